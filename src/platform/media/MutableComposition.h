#pragma once

#include "platform/media/Composition.h"
#include "platform/media/MutableCompositionTrack.h"

#include <QString>

// The editable composition. The composition-wide edits apply to every track, so the tracks
// stay in step.
class MutableComposition : public Composition
{
public:
    static MutableCompositionRef composition();

    // A new empty track. `preferredTrackID` is used when it is valid and has never been
    // used in this composition; otherwise a new unique identifier is chosen. Null for an
    // empty media type.
    MutableCompositionTrackRef addMutableTrackWithMediaType(const MediaType &mediaType,
                                                           PersistentTrackID preferredTrackID = kPersistentTrackID_Invalid);
    // Removes the track from this composition; the caller's reference stays usable as a
    // detached track.
    void removeTrack(const std::shared_ptr<const AssetTrack> &track);

    // The editable tracks (Asset::tracks() gives the same objects as asset tracks).
    std::vector<MutableCompositionTrackRef> mutableTracks() const;
    std::vector<MutableCompositionTrackRef> tracksWithMediaType(const MediaType &mediaType) const;
    MutableCompositionTrackRef trackWithTrackID(PersistentTrackID trackID) const;

    // Inserts `timeRange` of every track of `asset` (a file asset or a composition) at
    // `atTime`: each source track goes into the first track of its media type not yet used
    // by this call, a new track being added when there is none; the tracks that receive
    // nothing get a gap of the same length, so content after `atTime` moves alike in every
    // track. Refused (error set, nothing changed) for bad ranges or times, a null asset, an
    // asset without tracks or a range outside all of them.
    bool insertTimeRange(const TimeRange &timeRange, const std::shared_ptr<const Asset> &asset, const MediaTime &atTime,
                         QString *error = nullptr);
    void insertEmptyTimeRange(const TimeRange &timeRange);
    void removeTimeRange(const TimeRange &timeRange);
    void scaleTimeRange(const TimeRange &timeRange, const MediaTime &duration);

private:
    friend class Composition;
    MutableComposition() = default;
};
