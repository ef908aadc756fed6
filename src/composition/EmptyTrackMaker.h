#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

#include "composition/VideoImage.h"

class AssetExportSession;
class VideoCompositionController;

// Empty (black, silent) tracks: a movie "EmptyTrack - %.2fs.mov" in "Other Files", made
// once per name from the base movie "EmptyTrack.mov" (640x480, QuickTime) and reused, and
// its insertion as a black-frames clip at the insertion time, splitting the clip found
// there when the time falls well inside it. The playback controller fronts the two
// operations (exportEmptyTrackOfDuration, addEmptyTrackAtCurrentTime); the window is
// reached through the clip list's CompositionHost and its clock. Main thread only; the export runs on
// its session's worker and hands the insertion back to the main thread.
class EmptyTrackMaker
{
public:
    explicit EmptyTrackMaker(VideoCompositionController &clips) : m_clips(clips) {}

    // "EmptyTrack - 30.00s.mov" for 30 s (two decimals: 30.001 and 30.004 share it).
    static QString fileNameForDuration(double seconds);
    // Strictly between 0.5 s and 3600 s.
    static bool acceptsDuration(double seconds);

    // Where a black clip goes for the composition time `t`: the first clip whose range
    // [a, a + currentDuration / speed] holds t, the fraction f of it elapsed, and whether f
    // lies within the split bounds (inclusive). None when no clip holds t. Empty tracks
    // split within the single-precision bounds 0.05 and 0.95 (0.0500000007 and
    // 0.9499999881, so that exactly 0.05 falls below); the black-frames command within
    // 0.05 and 0.95 themselves.
    struct Insertion
    {
        qsizetype clip = -1;
        double fraction = 0;
        bool split = false;
    };
    struct SplitBounds
    {
        double lower = 0;
        double upper = 0;
    };
    static constexpr SplitBounds kEmptyTrackBounds{double(0.05f), double(0.95f)};
    static constexpr SplitBounds kBlackFramesBounds{0.05, 0.95};
    static std::optional<Insertion> insertionFor(const QList<VideoImageRef> &clips, double t,
                                                 SplitBounds bounds = kEmptyTrackBounds);
    // The index the black clip takes: after the first piece of a split clip; otherwise before
    // the clip when f is below one half, after it from one half up.
    static qsizetype dropIndexFor(const Insertion &insertion, bool splitDone);

    // Where the next empty track goes (composition seconds): the player's time for the
    // popover's button, the replaced clip's start for a replacement.
    double replaceTimeOfInsertion() const { return m_replaceTimeOfInsertion; }
    void setReplaceTimeOfInsertion(double seconds) { m_replaceTimeOfInsertion = seconds; }

    // The popover's button (no duration: the field's, at the player's time) or a
    // replacement's request of `seconds` at the insertion time already set. Nothing while
    // the playback controller works or its item is not ready, or for a duration not
    // accepted; a replacement whose track cannot be made finishes the rebuild it deferred.
    void exportEmptyTrackOfDuration(std::optional<double> seconds);
    // Inserts the movie at `url` as a black clip at the insertion time (see Insertion), one
    // main-loop turn later.
    void addEmptyTrackAtCurrentTime(const QUrl &url);

private:
    // The base movie, copied again from the resources when it is missing or has no tracks.
    QString baseMoviePath() const;
    void exportFailed(bool replacement);

    VideoCompositionController &m_clips;
    double m_replaceTimeOfInsertion = 0;
    // Exports in progress (a window that closes cancels them as they go).
    std::vector<std::shared_ptr<AssetExportSession>> m_exports;
};
