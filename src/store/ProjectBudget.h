#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtGlobal>

#include "platform/foundation/ArchiveLimits.h"

// What one project may hold, checked when its file is opened, before anything of it is built.
// Project files come from outside (mailed, downloaded, written by another version, damaged on
// a disk): each budget bounds the work such a file can cause and lies far above what a real
// project holds. Together with the archive's own limits (ArchiveLimits) they also make sure
// that a project that opens can always be saved again.
namespace ProjectBudget {

// Effects ("presetFilters" names). Each is built with its panel of controls when the project
// opens, about 2 ms and 170 KB apiece for a colour effect's panel of three sliders (two busy
// cores), and its panel stays in the filter column: 1,000 of them open in about 2 s, 5,000
// in 10 s or more and about 850 MB. A real chain holds tens.
inline constexpr qsizetype maximumEffects = 5'000;

// Clips besides the main one ("globalVideoArray" records). Each becomes a clip of the
// composition, opened from its file or kept offline; a real project holds hundreds.
inline constexpr qsizetype maximumClips = 100'000;

// Items of the masks menus: the menu of every mask effect lists every mask of the project, so
// a thousand mask effects and a thousand masks make a million items. A real project holds
// a few of each.
inline constexpr qsizetype maximumMaskMenuItems = 100'000;

// Values (as the archive counts them) that a save writes for one effect from its panel: its
// per-filter dictionaries and value entries, one per control, and its medium. The largest
// panels make about 200, and a test holds every effect of the menus below this; only what
// the file gave a control (a tone curve's points) can make more, and then no more than was
// read for the effect.
inline constexpr quint64 savedValuesPerEffect = 1'000;

// Values of a project once saved: what the archive reads back at most.
inline constexpr quint64 maximumSavedValues = ArchiveLimits::maximumExpandedValues;

static_assert(maximumEffects * savedValuesPerEffect <= maximumSavedValues / 2,
              "a chain of the most effects leaves room for the rest of a project");

// Why the project dictionary `project` (read with `values` values, each shared one counted
// per reference) is past a budget, or could not be saved again; empty when it is within them.
//
// A save writes every record in full and every effect from its panel, so it may write more
// than was read: three keys of a keyframe become seven, an empty clip record twenty. The
// check adds up what the save writes at most, record by record, and refuses the project
// when that passes what the archive reads back. What a save of a project that passed
// writes passes again, so a project saved and reopened is never refused.
QString refusal(const QVariantMap &project, quint64 values);

// Why a chain that holds `effects` effects (counted as a save names them, a companion pair
// once), `maskEffects` of them effects with a masks menu, in a window of `masks` masks, cannot
// take the effects named `names` besides (a preset's, the clipboard's, a drop's, a menu's);
// empty when it can. Every way effects arrive is held to the budgets a project is opened
// with, so that what a window holds always opens again.
QString additionRefusal(qsizetype effects, qsizetype maskEffects, qsizetype masks, const QStringList &names);

// The values a save of `project` writes at most (the sum the check above compares).
quint64 savedValues(const QVariantMap &project, quint64 values);

} // namespace ProjectBudget
