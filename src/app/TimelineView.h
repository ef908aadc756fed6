#pragma once

#include <QPointer>
#include <QWidget>

// The timeline of one window, as far as the document window uses it: the cut/split
// range, the selected effect, its height rule and the commands the menus forward.
class TimelineView : public QWidget
{
    Q_OBJECT

public:
    explicit TimelineView(QWidget *parent = nullptr) : QWidget(parent) {}

    static constexpr qsizetype NotFound = -1;

    double cutSplitStart = 0.0;
    double cutSplitEnd = 1.0;
    qsizetype lastCutSplitBlock = NotFound;
    qsizetype indexOfSelectedFilter = NotFound;
    bool isCutSplit = false;
    double frameHeight = 60.0;
    double frameHoffset = 20.0;
    QPointer<QWidget> timelineTimesView;

    virtual double calculateTotalHeight() const { return 0.0; }
    virtual void addDuplicateVideoFrom(QObject *) {}
    virtual void addDuplicateVideoWithCurrentTrimFrom(QObject *) {}
    virtual void timelineCutVideoFromMenu(QObject *) {}
    virtual void timelineSplitVideoFromMenu(QObject *) {}
    virtual void addFilterParametersToCurrentKeyFrameFrom(QObject *) {}
};
