#pragma once

#include <QHash>
#include <QStringList>

#include "composition/CompositionHost.h"
#include "composition/MediaLibrary.h"
#include "composition/VideoCompositionController.h"
#include "model/TimelineMarkers.h"
#include "model/WindowActivity.h"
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

    int rebuilds = 0;
    // The clip list asking, when a test gives it: whether it waited for black frames at each
    // rebuild.
    const VideoCompositionController *clips = nullptr;
    QList<bool> rebuildsWaiting;
    int stripReloads = 0;
    QStringList failures, alerts, questions;
    bool answer = true;
    // The clip commands' side.
    QList<QPair<double, bool>> seeks; // seconds, exactly
    TimelineClipState *timeline = nullptr;
    int timelineRedisplays = 0;
    int clipboardPosts = 0;

    void rearrangeCompositionWithNewAssetTracks() override
    {
        ++rebuilds;
        rebuildsWaiting << (clips && clips->clipList().needsToWaitForBlackFrames());
    }
    void reloadClipStrip() override { ++stripReloads; }
    void seekFromClipCommand(double seconds, bool exactly) override { seeks.append({seconds, exactly}); }
    TimelineClipState *timelineClipState() const override { return timeline; }
    void timelineNeedsDisplay() override { ++timelineRedisplays; }
    void postClipboardSynchronisation() override { ++clipboardPosts; }

    // The frames strip's overlay and the precision editor.
    QVariantList groups;
    // The frames strip puts a composition time at this many points per second.
    double pointsPerSecond = 10;
    QVariantList groupsArray() const override { return groups; }
    double xInFramesViewForTime(double seconds, QWidget *) const override { return seconds * pointsPerSecond; }
};

// The window's media library as the clips use it, recording the bookmarks it is given back
// and the files it is asked to import.
struct FakeMediaLibrary : MediaLibrary
{
    QHash<QString, QByteArray> items;
    QList<QPair<QByteArray, QString>> updates;
    QList<QList<QUrl>> imports;
    QHash<QString, QByteArray> mediaURLs() const override { return items; }
    void updatePathsDataWithUpdatedBookmarkData(const QByteArray &data, const QString &path) override
    {
        updates.append({data, path});
    }
    bool setupMediaURLs(const QList<QUrl> &urls) override
    {
        imports << urls;
        return true;
    }
};

// The document's markers as the clips use them: `selected` is the one the naming popover
// names; markers added at the player's time are counted.
struct FakeDocumentMarkers : TimelineMarkers
{
    QList<MarkerRecord> list;
    qsizetype selected = -1;
    int adds = 0;
    QList<MarkerRecord> markersArray() const override { return list; }
    bool removeMarkerWithUndo(qsizetype) override { return false; }
    void renameMarkerAt(qsizetype) override {}
    void addPlayerTimeMarker() override { ++adds; }
    bool renameSelectedMarker(const QString &name) override
    {
        if (selected < 0 || selected >= list.size())
            return false;
        list[selected].markerName = name;
        return true;
    }
};
