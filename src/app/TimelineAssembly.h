#pragma once

#include <QObject>
#include <QPointer>
#include <QHash>
#include <QRect>

#include <memory>

class GLVideoController;
class TimelineView;

// Puts a window's timeline together: the ruler in a scroll view of its own above the
// timeline, the timeline's tool bar and zoom popover, the scroll positions they share, and
// the neighbours the timeline works with (the clips and the cut editor, the effect rows and
// the chain with its editor, the player). It lives as long as the timeline.
class TimelineAssembly : public QObject
{
    Q_OBJECT

public:
    // Builds the parts into the window's timeline area, which holds `timeline` in its scroll
    // view; the window's controller has its outlets and subsystems made.
    static void assemble(GLVideoController &controller, TimelineView *timeline);

    ~TimelineAssembly() override;

    // The ruler and the timeline fill the area right of its left column.
    void layOut();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TimelineAssembly(GLVideoController &controller, TimelineView *timeline);
    void buildRuler();
    void buildToolBar();

    // The column's tools as they stand in an area of one unit (325 points): a taller area
    // keeps them at its foot, leaving the top to the level meter.
    QHash<QWidget *, QRect> m_columnTools;
    GLVideoController &m_controller;
    QPointer<TimelineView> m_timeline;
};
