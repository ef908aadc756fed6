#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "platform/media/TimeRange.h"

class CompositionPlayer;
struct CompositionBuildResult;
class DispatchQueue;
class ImageBrowserView;
class PlaybackClock;
class PlaybackTransport;
class QWidget;
class VideoCompositionController;

// What the rebuilds work on, read when they run (the window connects both after it has made
// this): the window's clip list and its frames strip (an ImageBrowserView); null where the
// window has none.
struct CompositionRebuildViews
{
    std::function<VideoCompositionController *()> clips;
    std::function<QWidget *()> framesStrip;
};

// The composition build on the window's clips and the rebuilds after an edit and after a
// project is read, with the frames strip's handles: on the window's clip list and frames
// strip, the player's clock and transport, and the player the compositions are built for.
// Main thread.
class CompositionRebuild : public QObject
{
    Q_OBJECT

public:
    CompositionRebuild(CompositionRebuildViews views, PlaybackClock &clock, PlaybackTransport &transport,
                       CompositionPlayer &player);
    ~CompositionRebuild() override;

    // The build on the window's clips: the main composition, the flat one, the audio mix with
    // a tap on each track, the compositor and the first instruction, kept by the player, and
    // the taps' view of the build published. Nothing without clips or a video composition.
    void updateCompositionsWithNewAssetTracks();
    // After a clip edit: the build, then (unless an empty track is on its way) both strips'
    // handles back at zero, compositionRearranged, the player time record's flags cleared
    // while the player stands within the new length, and the reload from 0.
    void rearrangeCompositionWithNewAssetTracks();
    // After a project is read: the build, the record marked as from the document, the reload;
    // a player that played (play pressed while the project opened) plays on once reloaded.
    void updateDocumentComposition();
    // The same, with the build made on a queue of this window's from the clips as they are
    // now, so that the window answers while it runs (some hundreds of milliseconds for ten
    // thousand clips); what it reads of each clip is taken on the main thread a slice of
    // 20 ms at a time. The result is adopted and the rest done on the main thread, then
    // `done` runs there. A build made on the window's clips meanwhile (an edit) stands: the
    // result is then dropped and only `done` runs. Nothing runs once this object is gone.
    void updateDocumentCompositionApart(std::function<void()> done);
    // The frames strip's handles on a range, proportionally to the composition's length.
    void updateFramesLayerWithTimeRange(const TimeRange &range);
    // The frames strip's handles at x positions of the strip (placed by the strip's own
    // placing of times: the marker commands).
    void placeFramesHandles(double startX, double endX);

signals:
    // After a clip edit's build, before the reload: the effects' times follow the new length
    // and the thumbnails are made anew.
    void compositionRearranged();

private:
    // The build's result kept by the player and published to the taps, the mix and the
    // first instruction.
    void publishBuild(const CompositionBuildResult &built);
    // What follows a project's build: the strip's cells drawn again, the record, the reload
    // (playing on when the player played).
    void finishDocumentComposition();

    // The clip list and the frames strip, null where the window has none.
    VideoCompositionController *clips() const;
    const ImageBrowserView *framesStrip() const;

    CompositionRebuildViews m_views;
    PlaybackClock &m_clock;
    PlaybackTransport &m_transport;
    CompositionPlayer &m_player;
    // A build made apart, its clips' facts gathered a slice at a time; then made on the queue.
    struct ApartBuild;
    void gatherClipFacts(const std::shared_ptr<ApartBuild> &apart);
    // Raised by every build started: a build made apart is adopted only while it is the last.
    quint64 m_builds = 0;
    std::shared_ptr<DispatchQueue> m_buildQueue;
};
