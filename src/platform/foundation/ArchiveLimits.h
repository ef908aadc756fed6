#pragma once

#include <QtGlobal>

// What the program's property lists and keyed archives (projects, presets, indexes) may
// hold. The readers refuse a file past any of these limits and the writers refuse to write
// one, from the same constants counted the same way, so that whatever is written reads back.
// Files come from outside: each limit bounds the work a damaged or hostile file can cause,
// and each lies far above what a real file needs.
namespace ArchiveLimits {

// Bytes of one file, read whole into memory.
inline constexpr qint64 maximumDataSize = 512LL * 1024 * 1024;

// Values of an archived tree, each reference to a shared value counted on its own, as a
// walk of the tree meets them. An archive may refer to one object from many places: seven
// levels of forty references to one array are 10^11 values in a file of a few kilobytes.
// Everything that reads a tree may walk it whole, so this bounds that work. A real project
// of a thousand effects, 100,000 keyframes and 100,000 clips holds about a fifth of it.
inline constexpr quint64 maximumExpandedValues = 10'000'000;

// Objects of a property list's table, and its nodes once its own shared references are
// expanded. A keyed archive spends on each of its objects at most six objects and twelve
// nodes (a boxed time: its dictionary with five keys, four numbers, the number others refer
// to it by, its place in the list of objects), and one node on each reference to one,
// besides a few hundred for its header and class records; so a tree within
// maximumExpandedValues always fits.
inline constexpr quint64 maximumPlistNodes = 13 * maximumExpandedValues + 4096;

// Bytes of a property list's leaves, each counted once per reference to it (a number or
// a reference eight, a string or data its length). A keyed archive refers to its own keys
// ("NS.objects" and the like, at most sixteen bytes) and numbers once per node, and to its
// other strings and data once, so a list within maximumPlistNodes and maximumDataSize
// always fits.
inline constexpr quint64 maximumExpandedBytes = 16 * maximumPlistNodes + quint64(maximumDataSize);

// Nesting of a property list's arrays and dictionaries. A keyed archive nests three deep
// (its objects refer to one another by number); other lists are small and shallow.
inline constexpr int maximumPlistDepth = 128;

// Nesting of archived containers. Drawn masks nest their submasks a few levels deep; the
// readers and writers recurse once per level.
inline constexpr int maximumObjectDepth = 256;

} // namespace ArchiveLimits
