/*
 * Passes the parent on to QWidget and adds no behaviour here.
 */
#include "controls/BackgroundView.h"

BackgroundView::BackgroundView(QWidget *parent)
    : QWidget(parent)
{
}

BackgroundView::~BackgroundView() = default;
