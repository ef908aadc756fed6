#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QBoxLayout;
class QWidget;

// The bar above the effects' rows holds the clip strip's buttons, the effects' buttons, the
// drawing tools, the voice-over's record button and, while the timeline is hidden, the
// bottom area's toggle: more than its old fixed places left room for (the presets button lay
// over the record button). This lays them out in one row, from the left in the order given,
// the bottom area's toggle at the right end whenever it is in the bar, hidden controls
// taking no room; and says how wide the bar must be for all of them to show at once, which
// the window keeps as its least width. Main thread.
class EffectsBarLayout : public QObject
{
    Q_OBJECT

public:
    // `controls` are children of `bar` already; `lastControl`, the bottom area's toggle,
    // comes and goes (the timeline's layout moves it to the controls bar and back).
    EffectsBarLayout(QWidget *bar, const QList<QWidget *> &controls, QWidget *lastControl);
    ~EffectsBarLayout() override;

    // The width at which every control of the bar shows, each at its own width, whether
    // shown now or not.
    int leastWidth() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_bar;
    QList<QPointer<QWidget>> m_controls;
    QPointer<QWidget> m_lastControl;
    QBoxLayout *m_row = nullptr;
};
