#pragma once

#include "platform/media/Asset.h"
#include "platform/media/CompositionTrack.h"

#include <memory>
#include <set>
#include <vector>

class Composition;
class MutableComposition;
using CompositionRef = std::shared_ptr<Composition>;
using MutableCompositionRef = std::shared_ptr<MutableComposition>;

// An asset made of composition tracks. copy() gives an immutable snapshot that any thread
// may read; mutableCopy() an independent editable one. Its values are always loaded.
class Composition : public Asset
{
public:
    // Independent values: editing one never shows in another.
    CompositionRef copy() const;
    MutableCompositionRef mutableCopy() const;

    // Always loaded: the handler runs once, on a worker thread.
    void loadValuesAsynchronouslyForKeys(const QStringList &keys, std::function<void()> handler) override;
    KeyValueStatus statusOfValueForKey(const QString &key, QString *error = nullptr) const override;
    void cancelLoading() override {}

    bool playable() const override;
    // The end of the longest track; zero without content.
    MediaTime duration() const override;
    std::vector<AssetTrackRef> tracks() const override;

protected:
    Composition() = default;
    // Fills `target` with copies of this composition's tracks, made as `Track` objects.
    template<typename Track>
    void copyTracksInto(Composition &target) const;

    std::vector<CompositionTrackRef> m_tracks;
    // Every identifier ever given out, so a removed track's identifier is not reused.
    std::set<PersistentTrackID> m_usedTrackIDs;
};
