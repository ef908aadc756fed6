#include "app/EffectsBarLayout.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace effectsbarlayout {

constexpr int margin = 4, spacing = 3;

// The width the row gives a control: its size hint within its least and greatest widths.
int widthOf(const QWidget *control)
{
    return control ? std::clamp(control->sizeHint().width(), control->minimumWidth(), control->maximumWidth()) : 0;
}

} // namespace effectsbarlayout

EffectsBarLayout::EffectsBarLayout(QWidget *bar, const QList<QWidget *> &controls, QWidget *lastControl)
    : QObject(bar), m_bar(bar), m_lastControl(lastControl)
{
    using namespace effectsbarlayout;
    m_row = new QHBoxLayout(bar);
    m_row->setContentsMargins(margin, 0, margin, 0);
    m_row->setSpacing(spacing);
    for (QWidget *control : controls) {
        if (!control)
            continue;
        m_controls << control;
        m_row->addWidget(control, 0, Qt::AlignVCenter);
    }
    m_row->addStretch(1);
    if (lastControl && lastControl->parentWidget() == bar)
        m_row->addWidget(lastControl, 0, Qt::AlignVCenter);
    bar->installEventFilter(this);
}

EffectsBarLayout::~EffectsBarLayout() = default;

int EffectsBarLayout::leastWidth() const
{
    using namespace effectsbarlayout;
    int width = 2 * margin;
    int count = 0;
    for (const QPointer<QWidget> &control : m_controls) {
        if (control) {
            width += widthOf(control);
            ++count;
        }
    }
    if (m_lastControl) {
        width += widthOf(m_lastControl);
        ++count;
    }
    return width + spacing * std::max(0, count - 1);
}

bool EffectsBarLayout::eventFilter(QObject *watched, QEvent *event)
{
    // The toggle taken back into the bar goes to its end again; leaving, the layout lets go
    // of it by itself.
    if (watched == m_bar && event->type() == QEvent::ChildAdded && m_lastControl
        && static_cast<QChildEvent *>(event)->child() == m_lastControl.data() && m_row->indexOf(m_lastControl) < 0)
        m_row->addWidget(m_lastControl, 0, Qt::AlignVCenter);
    return QObject::eventFilter(watched, event);
}
