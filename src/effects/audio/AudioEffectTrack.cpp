/*
 * Works on one effect's track by its identifier in the places that must agree: the composition,
 * the mix the effect edits and the mix the player's item renders. For the lookup and the removal,
 * -1 means no track, and null compositions, mixes and players are accepted. Two helpers turn an
 * input table into declarations and keys, and takeChanged tells an effect when its inputs need
 * passing on.
 */
#include "effects/audio/AudioEffectTrack.h"

#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterInput.h"
#include "platform/media/AudioMix.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"

#include <algorithm>

namespace AudioEffectTrack {

QList<FilterInput> inputsOfRows(std::span<const InputRow> rows)
{
    QList<FilterInput> inputs{FilterInput::image(kCIInputImageKey)};
    for (const InputRow &row : rows) {
        FilterInput in = FilterInput::number(QString::fromLatin1(row.key), row.value, kCIAttributeTypeScalar);
        in.range(row.minimum, row.maximum).slider(row.minimum, row.maximum).identity(row.value);
        in.display(QString::fromUtf8(row.displayName));
        // A null group leaves the attribute unset rather than empty.
        if (row.group)
            in.with(QStringLiteral("parameterGroup"), QString::fromUtf8(row.group));
        inputs.append(in);
    }
    return inputs;
}

QStringList keysOfRows(std::span<const InputRow> rows)
{
    QStringList keys;
    for (const InputRow &row : rows)
        keys.append(QString::fromLatin1(row.key));
    return keys;
}

std::vector<AudioMixInputParametersRef> parametersForTrack(const MutableAudioMix *mix, int32_t trackID)
{
    std::vector<AudioMixInputParametersRef> found;
    if (!mix || trackID == -1)
        return found;
    for (const AudioMixInputParametersRef &parameters : mix->inputParameters()) {
        if (parameters && parameters->trackID() == trackID)
            found.push_back(parameters);
    }
    return found;
}

void removeTrack(MutableComposition *composition, MutableAudioMix *mix, int32_t trackID)
{
    if (trackID == -1)
        return;
    // A null composition skips this step alone; the mix is still cleaned up.
    if (const MutableCompositionTrackRef track = composition ? composition->trackWithTrackID(trackID) : nullptr)
        composition->removeTrack(track);
    if (!mix)
        return;
    std::vector<AudioMixInputParametersRef> kept;
    // Null entries are kept. A matching entry is left out, and its tap is detached as well because
    // the object is shared and may still be held elsewhere.
    for (const AudioMixInputParametersRef &parameters : mix->inputParameters()) {
        if (!parameters || parameters->trackID() != trackID) {
            kept.push_back(parameters);
        } else if (const auto editable = std::dynamic_pointer_cast<MutableAudioMixInputParameters>(parameters)) {
            editable->setAudioTapProcessor({});
        }
    }
    mix->setInputParameters(std::move(kept));
}

void giveItemFreshAudioMix(const Player *player, const MutableAudioMix *mix, int32_t trackID)
{
    const PlayerItemRef item = player ? player->currentItem() : nullptr;
    const AudioMixRef itemMix = item ? item->audioMix() : nullptr;
    if (!itemMix || !mix)
        return;
    const auto &inputs = itemMix->inputParameters();
    const bool carriesTrack = std::any_of(inputs.begin(), inputs.end(), [trackID](const AudioMixInputParametersRef &p) {
        return p && p->trackID() == trackID;
    });
    if (!carriesTrack)
        return;
    std::vector<AudioMixInputParametersRef> copies;
    // Copies keep the item's mix apart from the one the effect goes on editing.
    for (const AudioMixInputParametersRef &parameters : mix->inputParameters())
        copies.push_back(parameters ? parameters->copy() : parameters);
    const MutableAudioMixRef fresh = MutableAudioMix::audioMix();
    fresh->setInputParameters(std::move(copies));
    // None first, so that the item lets go of its render's taps before taking the new mix.
    item->setAudioMix({});
    item->setAudioMix(fresh);
}

// Compares at float precision and stores the rounded value: an input of 0.1 is held as about
// 0.10000000149 and equals itself on the next call, where a stored double 0.1 would differ each
// time. Seeding the last values with NaN makes the first call return true.
bool takeChanged(const Filter &effect, std::initializer_list<std::pair<const char *, double *>> inputs)
{
    const auto value = [&effect](const char *key) { return double(float(effect.numberOrDefault(QLatin1String(key)))); };
    bool differs = false;
    for (const auto &[key, last] : inputs)
        differs = differs || value(key) != *last;
    if (differs) {
        for (const auto &[key, last] : inputs)
            *last = value(key);
    }
    return differs;
}

} // namespace AudioEffectTrack
