#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>

#include "composition/VideoImage.h"
#include "platform/media/TimeRange.h"

class QScrollArea;
class TimelineTimesView;
class PlaybackClock;
class PlaybackTransport;
class TimelineView;
class VideoCompositionController;

// The thumbnail table of a window's whole composition and the passes that fill it: the
// pictures of every clip that fall in the clip's playing part, each with its composition
// time, grouped by clip. The frames strip shows the table as one row of cells; the first
// pass also sizes the timeline (its duration, its width and its ruler), places the
// playhead and lets the window be used; every rebuild refills the table from the
// thumbnails the clips keep (only clips new to the list make pictures) and may lengthen
// the timeline, never shorten it.
//
// Each pass carries a generation: a pass started while another is pending supersedes it,
// and only the latest pass's completion fills the table, so that two passes never list
// their clips twice. A pass sets up its clips' thumbnails and gathers its table a slice at a
// time, over as many turns of the event loop as it takes. Main thread only; the clips'
// thumbnails are made elsewhere and are complete when a pass completes.
class TimelineThumbnails : public QObject
{
    Q_OBJECT

public:
    // The table: the cells' pictures (each read when its cell is drawn) and their composition
    // times (media times at their clip's time scale), and how many cells each clip gave, in
    // clip order. Plain lists: a long project's strip has hundreds of thousands of cells.
    struct Table
    {
        QList<ClipPicture> imagesArray;
        QList<MediaTime> timesArray;
        QVariantList groupsArray;
        void clear();
    };

    // What the passes work with; each may be missing (a window being built or closed).
    struct Neighbours
    {
        QPointer<VideoCompositionController> clips;
        QPointer<TimelineView> timeline;
        QPointer<TimelineTimesView> ruler;
        QPointer<QScrollArea> timelineScrollView;
        PlaybackClock *clock = nullptr;
        PlaybackTransport *transport = nullptr;
        // The end of the first pass: the timeline button enabled and the window's controls.
        std::function<void()> firstPassCompleted;
        // A refresh ended with the player's item not ready: the playhead waits for it.
        std::function<void()> playheadWaitsForItem;
    };

    explicit TimelineThumbnails(QObject *parent = nullptr);

signals:
    // The table is filled: the frames strip takes it ("updateImageBrowserView").
    void tableFilled();

public:

    void setNeighbours(const Neighbours &neighbours) { m_n = neighbours; }
    // The clip list alone (a window whose timeline is not built yet still fills its table).
    void setClips(VideoCompositionController *clips) { m_n.clips = clips; }
    Table &table() { return m_table; }
    const Table &table() const { return m_table; }

    // The first pass of a window, and the refresh that ends every rebuild.
    void previewThumbnails();
    void updateThumbnails();
    // How many passes have been started, and whether one is pending.
    quint64 generation() const { return m_generation; }
    bool passIsPending() const { return m_pending; }

    // ---- The table's rules ---------------------------------------------------------------

    // Appends the clips' cells to the table: each clip's pictures whose source time lies in
    // its playing part, at composition time a + (t - currentStart) / speed; one picture at
    // the clip's start when none does (its poster, or black, for a clip without any).
    static void gatherStripThumbnails(const QList<VideoImageRef> &clips, Table &table);
    // The same gathering in steps: where the next step goes on (the clip, and the composition
    // time its cells start at).
    struct Gathering
    {
        qsizetype next = 0;
        double at = 0;
    };
    // Appends whole clips' cells from `gathering.next` on until at least `cells` cells were
    // added; true once every clip is in.
    static bool gatherStripThumbnails(const QList<VideoImageRef> &clips, Table &table, Gathering &gathering,
                                      qsizetype cells);
    // What a pass does in one turn of the event loop: a long project has tens of thousands
    // of clips and hundreds of thousands of cells, which in one turn kept the window from
    // answering.
    static constexpr int millisecondsPerTurn = 8;
    static constexpr qsizetype cellsPerTurn = 50'000;
    // Seconds the timeline shows for the clips' whole sources: the first pass's rule
    // (never under 600) and the refresh's (no floor); both rounded up.
    static double firstPassTimelineDuration(const QList<VideoImageRef> &clips);
    static double refreshTimelineDuration(const QList<VideoImageRef> &clips);

    // Composition seconds at a fraction of the strip's width (0 at or below 0 or without
    // clips, the clips' whole length at or above 1).
    static double timeForPercent(double fraction, const QList<VideoImageRef> &clips, const Table &table);
    // The range between the strip's handles (x in a strip `width` wide), at `timeScale`;
    // the empty range when the handles do not enclose a positive span.
    static TimeRange selectedTimeRange(double startX, double endX, double width, int32_t timeScale,
                                       const QList<VideoImageRef> &clips, const Table &table);
    // The strip x of a composition time, cells `pitch` wide in a strip `width` wide; a
    // boundary time belongs to the earlier clip; 0 without clips.
    static double xForTime(double seconds, double pitch, double width, const QList<VideoImageRef> &clips,
                           const Table &table);
    // The x of a composition time in the frames strip `owner` (an ImageBrowserView) over
    // this table; 0 for any other view.
    double getXInFramesViewForTime(double seconds, const QWidget *owner, const QList<VideoImageRef> &clips) const;

private:
    void startPass(bool first);
    struct Pass;
    void setUpClips(const std::shared_ptr<Pass> &pass);
    void gatherPass(const std::shared_ptr<Pass> &pass);
    void completePass(bool first, const QList<VideoImageRef> &clips);
    void sizeTimelineAndRuler();
    void placePlayhead();

    Neighbours m_n;
    Table m_table;
    quint64 m_generation = 0;
    bool m_pending = false;
    bool m_raisedWorking = false;
    // A first pass began and no pass has completed it yet: a refresh that overtakes it
    // completes it in its stead.
    bool m_firstPassOwed = false;
};
