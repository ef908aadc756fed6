#pragma once

#include <QList>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class AudioMixInputParameters;
class Filter;
class FilterInput;
class MutableAudioMix;
class MutableComposition;
class Player;

// What the audio effects (music, soundtrack, equaliser) do alike with their own track: their
// inputs declared from a table, the mix parameters that name the track, the track taken out
// again, the player's item handed a fresh mix, and the inputs passed on only when they left
// the values last applied. Main thread only.
namespace AudioEffectTrack {

struct InputRow
{
    const char *key;
    double minimum, maximum, value;
    const char *displayName;
    const char *group; // "parameterGroup", or null
};

// `inputImage` and one scalar input per row (slider range = range, identity = default).
QList<FilterInput> inputsOfRows(std::span<const InputRow> rows);
// The keys of the rows, in order.
QStringList keysOfRows(std::span<const InputRow> rows);

// Every parameters object of `mix` whose track identifier is `trackID`, in order.
std::vector<std::shared_ptr<AudioMixInputParameters>> parametersForTrack(const MutableAudioMix *mix,
                                                                         int32_t trackID);
// The track `trackID` out of `composition`, its parameters out of `mix` with their tap
// detached (either may be null).
void removeTrack(MutableComposition *composition, MutableAudioMix *mix, int32_t trackID);
// The player's item takes a mix of copies of `mix`, so that its render picks up a tap made
// after the item was; only when the item's mix holds parameters of `trackID`.
void giveItemFreshAudioMix(const Player *player, const MutableAudioMix *mix, int32_t trackID);

// Whether any input (key, value) differs from its value last applied (NaN never equal); if
// so, every one of them is taken as applied.
bool takeChanged(const Filter &effect, std::initializer_list<std::pair<const char *, double *>> inputs);

} // namespace AudioEffectTrack
