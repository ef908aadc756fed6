/*
 * Builds a container widget that itself takes no keyboard focus.
 */
#include "controls/FilterView.h"

FilterView::FilterView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

FilterView::~FilterView() = default;
