#pragma once

#include <QHash>
#include <QStringList>

#include "composition/CompositionHost.h"
#include "composition/GLVideoLayerInstruction.h"
#include "controls/Alert.h"

// The window as the clip list sees it, recording what it is asked to do. While it lives it
// also answers the alerts and questions the clips show over the window: the reasons a file
// adds no clip, the other alerts, and the questions (answered with `answer`).
class FakeCompositionHost : public CompositionHost
{
public:
    FakeCompositionHost()
    {
        Alert::setPresenter([this](QWidget *, const QString &message, const QString &informative) {
            if (message == QLatin1String("The video could not be opened."))
                failures << informative;
            else
                alerts << message;
        });
        Alert::setQuestionPresenter([this](QWidget *, const QString &message, const QString &informative) {
            questions << message + " / " + informative;
            return answer;
        });
    }
    ~FakeCompositionHost() override
    {
        Alert::setPresenter(nullptr);
        Alert::setQuestionPresenter(nullptr);
    }

    bool waitForBlackFrames = false;
    bool closing = false;
    int rebuilds = 0;
    int stripReloads = 0;
    int frameImageUpdates = 0;
    QStringList failures, alerts, questions;
    bool answer = true;
    QHash<QString, QByteArray> library;
    QList<QPair<QByteArray, QString>> libraryUpdates;
    // The clip commands' side.
    QList<QPair<double, bool>> seeks; // seconds, exactly
    bool working = false;
    int layers = 0;
    GLVideoLayerInstructionRef transitionInstruction;
    TimelineClipState *timeline = nullptr;
    int timelineRedisplays = 0;
    QVariantList markerList;
    qsizetype selectedMarker = -1;
    int framesStripRedisplays = 0;
    int clipboardPosts = 0;

    bool needsToWaitForBlackFrames() const override { return waitForBlackFrames; }
    bool windowIsClosing() const override { return closing; }
    void rearrangeCompositionWithNewAssetTracks() override { ++rebuilds; }
    void reloadClipStrip() override { ++stripReloads; }
    void notifyUpdateFrameImages() override { ++frameImageUpdates; }
    QHash<QString, QByteArray> libraryMediaURLs() const override { return library; }
    void updateLibraryBookmarkData(const QByteArray &data, const QString &path) override
    {
        libraryUpdates.append({data, path});
    }
    void seekFromClipCommand(double seconds, bool exactly) override { seeks.append({seconds, exactly}); }
    bool controllerIsWorking() const override { return working; }
    int layerInstructionCount() const override { return layers; }
    std::shared_ptr<GLVideoLayerInstruction> transitionLayerInstruction() const override { return transitionInstruction; }
    TimelineClipState *timelineClipState() const override { return timeline; }
    void timelineNeedsDisplay() override { ++timelineRedisplays; }
    QVariantList markers() const override { return markerList; }
    void setMarkers(const QVariantList &list) override { markerList = list; }
    qsizetype currentSelectedMarker() const override { return selectedMarker; }
    void framesStripNeedsDisplay() override { ++framesStripRedisplays; }
    void postClipboardSynchronisation() override { ++clipboardPosts; }

    // The frames strip's overlay and the precision editor.
    QVariantList groups;
    double itemDuration = 0;
    double compositionLength = 0;
    // The frames strip puts a composition time at this many points per second.
    double pointsPerSecond = 10;
    int markerAdds = 0;
    QVariantList groupsArray() const override { return groups; }
    double playerItemDuration() const override { return itemDuration; }
    double compositionDuration() const override { return compositionLength; }
    double xInFramesViewForTime(double seconds, QWidget *) const override { return seconds * pointsPerSecond; }
    void addPlayerTimeMarker() override { ++markerAdds; }

    // ---- Empty tracks ----------------------------------------------------------------------
    QList<bool> waitFlags; // needsToWaitForBlackFrames as set
    void setNeedsToWaitForBlackFrames(bool wait) override
    {
        waitFlags << wait;
        waitForBlackFrames = wait;
    }
};
