/*
 * Validates a binary property list in place and turns it into QVariant trees. Control starts in
 * `check`: `readTrailer` sets the sizes, count and table position that every later lookup relies
 * on, then `walk` explores the reference graph with an explicit stack and sums what the list would
 * expand to. `object` is the shared parser, called by the walk, the string and UID lookups and the
 * decoder alike, so they agree on what is well formed. `decode` comes last; it recurses from the
 * top object and caches results by object number. Failure is reported by a false return or an
 * invalid QVariant, with the cause of a refused check left in `m_failure`.
 */
#include "platform/foundation/PropertyListTable.h"

#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace propertylisttable {

// Seconds between the Unix epoch and 2001-01-01, the reference date of the format.
constexpr qint64 epochOffsetMs = 978307200000LL;
// Dates further than this from 2001 are taken as damage (about 3 million years: beyond
// any file time, well inside QDateTime's range).
constexpr double maximumDateSeconds = 1e14;
// Dictionaries up to this many keys are checked for a repeated key pair by pair; larger
// ones through a hash of each key.
constexpr quint64 pairwiseKeyCheck = 16;

// `n` must be 1 to 8: `readTrailer` holds the offset and reference sizes to that range, and
// `object` does the same for the numbers inside objects.
inline quint64 readBigEndian(const uchar *p, int n)
{
    return PropertyListTable::bigEndian(p, n);
}

// Character `i` of a string object's payload, as UTF-16.
inline char16_t characterAt(const uchar *payload, int type, quint64 i)
{
    // UTF-16 is stored high byte first, so the bytes 0x20 0xAC give U+20AC. An ASCII payload byte
    // is widened unsigned, so 0xE9 gives U+00E9.
    return type == PropertyListTable::AsciiString ? char16_t(payload[i])
                                                  : char16_t((payload[2 * i] << 8) | payload[2 * i + 1]);
}

} // namespace propertylisttable

// A container on the walk's current path. `next` is the slot to visit next, counting a
// dictionary's keys before its values; `nodes` and `bytes` are the expanded totals of the members
// finished so far, with `nodes` starting at 1 for the container itself.
struct PropertyListTable::Frame
{
    quint64 index;
    Object object;
    quint64 next = 0;
    quint64 nodes = 1;
    quint64 bytes = 0;
    quint32 height = 0;
};

// Keeps a bare pointer into `data`, so the array must also stay unmodified while the table is in
// use: a resize or detach could move the bytes.
PropertyListTable::PropertyListTable(const QByteArray &data)
    : m_p(reinterpret_cast<const uchar *>(data.constData())), m_size(quint64(data.size()))
{
}

// The failure is set to Damaged first, so a step below needs to name a cause only when it is a
// more specific one. The trailer must come before the walk, which has no sizes or top object
// without it.
bool PropertyListTable::check()
{
    m_failure = Failure::Damaged;
    if (!readTrailer() || !walk())
        return false;
    m_failure = Failure::None;
    return true;
}

bool PropertyListTable::readTrailer()
{
    using propertylisttable::readBigEndian;
    if (quint64(PropertyList::maximumDataSize) < m_size) {
        m_failure = Failure::TooLarge;
        return false;
    }
    // The smallest size considered is 41 bytes: the 8-byte header, one byte of object and the
    // 32-byte trailer. Without this test the trailer pointer below could lie before the data.
    if (m_size < 8 + 1 + 32)
        return false;
    if (std::memcmp(m_p, "bplist00", 8) != 0)
        return false;
    const uchar *t = m_p + m_size - 32;
    m_offsetSize = t[6];
    m_refSize = t[7];
    m_count = readBigEndian(t + 8, 8);
    m_top = readBigEndian(t + 16, 8);
    m_tableOffset = readBigEndian(t + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
        return false;
    // Bounding the count here also bounds the per-object vectors that `walk` and `decode` allocate
    // from it.
    if (m_count > PropertyList::maximumNodes) {
        m_failure = Failure::TooManyObjects;
        return false;
    }
    if (m_count < 1 || m_top >= m_count)
        return false;
    const quint64 tableEnd = m_size - 32;
    // The table must start after the header and at least one object byte, hence 9, and may not
    // reach into the trailer.
    if (m_tableOffset < 9 || m_tableOffset > tableEnd)
        return false;
    // Dividing avoids the overflow that count times offset size could give. With 10 bytes between
    // the table's start and the trailer and 3-byte offsets, at most 3 objects fit. Once this
    // holds, `offsetOf` can read the entry of any index below the count without a bounds test.
    if (m_count > (tableEnd - m_tableOffset) / quint64(m_offsetSize))
        return false;
    return true;
}

// Parses the marker and length of one object and checks that its payload lies before the offset
// table. The references in a container are not followed or checked here; that is left to the
// caller. On failure `out` may be partly filled and must not be used.
bool PropertyListTable::object(quint64 index, Object &out) const
{
    quint64 pos = 0;
    if (!offsetOf(index, pos))
        return false;
    const quint64 limit = m_tableOffset;
    const uchar marker = m_p[pos++];
    const int type = marker >> 4;
    const int info = marker & 0x0F;
    out = Object{};
    out.marker = marker;
    out.payload = pos;
    // `offsetOf` guarantees a marker before the limit, and `pos` moves on only after a successful
    // fit, so the subtraction cannot wrap below zero.
    auto fits = [&](quint64 bytes) { return bytes <= limit - pos; };
    switch (type) {
    case Boolean: // booleans only: null and fill bytes are not part of what we read
        return info == 0x8 || info == 0x9;
    case Integer:
        out.leafBytes = 8;
        // The low nibble is a power of two: marker 0x12 is an integer of 1 << 2 = 4 bytes, and
        // 0x14 one of 16 bytes. The budget counts 8 bytes whatever the stored width, as for the
        // other numeric leaves.
        return info <= 4 && fits(quint64(1) << info);
    case Real:
        out.leafBytes = 8;
        return (info == 2 || info == 3) && fits(quint64(1) << info);
    case Date:
        out.leafBytes = 8;
        return info == 3 && fits(8);
    case Uid:
        out.leafBytes = 8;
        // A UID stores its byte count less one, so 0x81 is followed by two bytes; more than 8
        // would not fit a quint64.
        return info <= 7 && fits(quint64(info) + 1);
    case Data:
    case AsciiString:
    case Utf16String:
    case Array:
    case Dictionary:
        break;
    default:
        return false;
    }
    quint64 count = quint64(info);
    // A low nibble of 15 means that the count follows as an integer object of 1, 2, 4 or 8 bytes.
    // For 0x5F 0x10 0x14 the count is 0x14, so the string has 20 characters and its payload starts
    // three bytes after the marker's own position.
    if (info == 0x0F) {
        if (!fits(1))
            return false;
        const uchar intMarker = m_p[pos++];
        if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3)
            return false;
        const int n = 1 << (intMarker & 0x0F);
        if (!fits(quint64(n)))
            return false;
        count = propertylisttable::readBigEndian(m_p + pos, n);
        pos += quint64(n);
    }
    if (count > limit) // also keeps the products below from overflowing
        return false;
    quint64 bytes = 0;
    switch (type) {
    case Data:
    case AsciiString:
        bytes = count;
        out.leafBytes = count;
        break;
    case Utf16String:
        bytes = count * 2;
        out.leafBytes = count * 2;
        break;
    case Array:
        out.kind = Kind::Array;
        bytes = count * quint64(m_refSize);
        break;
    case Dictionary:
        out.kind = Kind::Dictionary;
        // The count is of pairs, and a pair takes two references: 3 pairs with 2-byte references
        // take 12 bytes.
        bytes = count * 2 * quint64(m_refSize);
        break;
    }
    if (!fits(bytes))
        return false;
    // Strings holding a NUL are refused: we never write them, and readers built on C
    // strings (libplist among them) cut them short or abort on them.
    if (type == AsciiString && std::memchr(m_p + pos, 0, size_t(count)))
        return false;
    if (type == Utf16String) {
        for (quint64 i = 0; i < count; ++i) {
            if (m_p[pos + 2 * i] == 0 && m_p[pos + 2 * i + 1] == 0)
                return false;
        }
    }
    out.payload = pos;
    out.count = count;
    return true;
}

// Compares without building a QString. The counts are in characters for both string forms, so a
// length mismatch is settled before the payload is touched.
bool PropertyListTable::isString(quint64 index, QLatin1StringView text) const
{
    Object o;
    if (!object(index, o) || !o.isString() || o.count != quint64(text.size()))
        return false;
    const uchar *payload = m_p + o.payload;
    if (o.type() == AsciiString)
        return std::memcmp(payload, text.data(), size_t(o.count)) == 0;
    for (quint64 i = 0; i < o.count; ++i) {
        // The cast through uchar keeps a character above 0x7F from being sign-extended where char
        // is signed, which would make it differ from the stored one.
        if (propertylisttable::characterAt(payload, Utf16String, i) != char16_t(uchar(text.at(qsizetype(i)).toLatin1())))
            return false;
    }
    return true;
}

// The view points into the table's bytes and has no terminating NUL, so it must be used with its
// length. A UTF-16 string gives false even if its characters are all ASCII.
bool PropertyListTable::asciiString(quint64 index, QLatin1StringView &text) const
{
    Object o;
    if (!object(index, o) || o.type() != AsciiString)
        return false;
    text = QLatin1StringView(reinterpret_cast<const char *>(m_p + o.payload), qsizetype(o.count));
    return true;
}

bool PropertyListTable::uid(quint64 index, quint64 &value) const
{
    Object o;
    if (!object(index, o) || o.type() != Uid)
        return false;
    value = propertylisttable::readBigEndian(m_p + o.payload, (o.marker & 0x0F) + 1);
    return true;
}

// Rejects leaves that are well formed but have no QVariant form. `walk` asks this for the leaves
// it meets, so that `leaf` does not fail on them later.
bool PropertyListTable::leafHasValue(const Object &object) const
{
    using propertylisttable::readBigEndian;
    const uchar *payload = m_p + object.payload;
    switch (object.type()) {
    case Integer:
        // 128-bit integers: only values that fit a signed 64-bit one have a form here.
        return (object.marker & 0x0F) != 4
            || (readBigEndian(payload, 8) == 0 && readBigEndian(payload + 8, 8) <= quint64(std::numeric_limits<qint64>::max()));
    case Date: {
        const quint64 bits = readBigEndian(payload, 8);
        double seconds = 0;
        std::memcpy(&seconds, &bits, 8);
        return std::isfinite(seconds) && std::fabs(seconds) <= propertylisttable::maximumDateSeconds;
    }
    default:
        return true;
    }
}

// Expects an object that `object` accepted, since the payload is read without bounds tests.
QVariant PropertyListTable::leaf(const Object &object, bool keepUIDs) const
{
    using propertylisttable::readBigEndian;
    const uchar *payload = m_p + object.payload;
    const int info = object.marker & 0x0F;
    switch (object.type()) {
    case Boolean:
        return QVariant(info == 0x9);
    case Integer: {
        const int n = 1 << info;
        quint64 value = 0;
        if (n == 16) {
            if (readBigEndian(payload, 8) != 0)
                return {};
            value = readBigEndian(payload + 8, 8);
            if (value > quint64(std::numeric_limits<qint64>::max()))
                return {};
        } else {
            value = readBigEndian(payload, n); // 1, 2, 4 bytes unsigned; 8 signed
        }
        // Only the 8-byte form can come out negative: eight bytes of 0xFF give -1, while a single
        // 0xFF gives 255.
        const qint64 v = qint64(value);
        // The variant's type follows the value, not the stored width: 2147483647 comes out as int,
        // 2147483648 as qint64, and a 5 stored in eight bytes as int.
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return QVariant(int(v));
        return QVariant(v);
    }
    case Real: {
        if (info == 2) {
            const quint32 bits = quint32(readBigEndian(payload, 4));
            float f = 0;
            std::memcpy(&f, &bits, 4);
            return QVariant(double(f));
        }
        const quint64 bits = readBigEndian(payload, 8);
        double d = 0;
        std::memcpy(&d, &bits, 8);
        return QVariant(d);
    }
    case Date: {
        // Tested again because a caller may pass an object the walk did not reach. A NaN or huge
        // value has no defined result in the rounding below; the bound of 1e14 seconds gives 1e17
        // ms, which fits a qint64.
        if (!leafHasValue(object))
            return {};
        const quint64 bits = readBigEndian(payload, 8);
        double seconds = 0;
        std::memcpy(&seconds, &bits, 8);
        return QVariant(QDateTime::fromMSecsSinceEpoch(
            propertylisttable::epochOffsetMs + qint64(std::llround(seconds * 1000.0)), Qt::UTC));
    }
    case Data:
        return QVariant(QByteArray(reinterpret_cast<const char *>(payload), qsizetype(object.count)));
    case AsciiString:
        return QVariant(QString::fromLatin1(reinterpret_cast<const char *>(payload), qsizetype(object.count)));
    case Utf16String: {
        QString text(qsizetype(object.count), Qt::Uninitialized);
        QChar *out = text.data();
        for (quint64 i = 0; i < object.count; ++i)
            out[i] = QChar(propertylisttable::characterAt(payload, Utf16String, i));
        return QVariant(text);
    }
    case Uid:
        // The invalid value spreads upwards through `decodeValue`, so `decode(false)` gives
        // nothing at all for a list whose tree holds a UID.
        if (!keepUIDs)
            return {};
        return QVariant::fromValue(PropertyList::UID{readBigEndian(payload, info + 1)});
    default:
        return {};
    }
}

// Both objects must be strings. Two of the same form are compared as raw bytes; an ASCII and a
// UTF-16 string are compared character by character, so "a" stored as 0x61 equals "a" stored as
// 0x00 0x61.
bool PropertyListTable::sameString(const Object &a, const Object &b) const
{
    if (a.count != b.count)
        return false;
    const uchar *p = m_p + a.payload, *q = m_p + b.payload;
    if (a.type() == b.type())
        return std::memcmp(p, q, size_t(a.type() == AsciiString ? a.count : 2 * a.count)) == 0;
    for (quint64 i = 0; i < a.count; ++i) {
        if (propertylisttable::characterAt(p, a.type(), i) != propertylisttable::characterAt(q, b.type(), i))
            return false;
    }
    return true;
}

// Whether two keys of the dictionary are the same text (the same string object, or two
// objects of equal characters, whichever of the two string forms each takes). A key that is
// no string counts as a repeat: the dictionary is refused either way.
bool PropertyListTable::keysRepeat(const Object &dictionary) const
{
    const quint64 n = dictionary.count;
    // A lone key cannot repeat, so it has only to be a readable string.
    if (n == 1) {
        Object key;
        return !object(reference(dictionary, 0), key) || !key.isString();
    }
    if (n == 0)
        return false;
    // Small dictionaries use fixed arrays and need no heap allocation; 16 keys take at most 16 *
    // 15 / 2 = 120 comparisons.
    if (n <= propertylisttable::pairwiseKeyCheck) {
        Object keys[propertylisttable::pairwiseKeyCheck];
        quint64 indexes[propertylisttable::pairwiseKeyCheck];
        for (quint64 i = 0; i < n; ++i) {
            indexes[i] = reference(dictionary, i);
            if (!object(indexes[i], keys[i]) || !keys[i].isString())
                return true;
            for (quint64 j = 0; j < i; ++j) {
                // Equal object numbers settle the matter without reading the characters.
                if (indexes[i] == indexes[j] || sameString(keys[i], keys[j]))
                    return true;
            }
        }
        return false;
    }
    std::vector<Object> keys(n);
    for (quint64 i = 0; i < n; ++i) {
        if (!object(reference(dictionary, i), keys[i]) || !keys[i].isString())
            return true;
    }
    // The characters' hash, alike for both string forms; equal hashes are then compared.
    std::vector<std::pair<size_t, quint64>> hashed(n);
    for (quint64 i = 0; i < n; ++i) {
        size_t h = 14695981039346656037ULL;
        for (quint64 c = 0; c < keys[i].count; ++c)
            h = (h ^ propertylisttable::characterAt(m_p + keys[i].payload, keys[i].type(), c)) * 1099511628211ULL;
        hashed[i] = {h ^ size_t(keys[i].count), i};
    }
    // Sorting brings equal hashes together, so just the keys within such a run are compared. With
    // hashes 7, 7 and 9 one comparison is made, and two different texts that share a hash still
    // pass.
    std::sort(hashed.begin(), hashed.end());
    for (quint64 i = 0; i + 1 < n; ++i) {
        for (quint64 j = i + 1; j < n && hashed[j].first == hashed[i].first; ++j) {
            if (sameString(keys[hashed[i].second], keys[hashed[j].second]))
                return true;
        }
    }
    return false;
}

// Adds the totals of a finished object to the container on top of the stack and tells whether the
// budget still holds. With an empty stack the finished object is the top one, and its own totals
// are tested instead.
bool PropertyListTable::accumulate(std::vector<Frame> &stack, quint64 nodes, quint64 bytes, quint32 height) const
{
    // Both operands are at most cap + 1: no overflow.
    const auto capped = [](quint64 a, quint64 b, quint64 cap) { return std::min(a + b, cap + 1); };
    if (stack.empty())
        return nodes <= PropertyList::maximumNodes && bytes <= PropertyList::maximumExpandedBytes;
    Frame &parent = stack.back();
    parent.nodes = capped(parent.nodes, nodes, PropertyList::maximumNodes);
    parent.bytes = capped(parent.bytes, bytes, PropertyList::maximumExpandedBytes);
    parent.height = std::max(parent.height, height + 1);
    return parent.nodes <= PropertyList::maximumNodes && parent.bytes <= PropertyList::maximumExpandedBytes;
}

// Depth-first over the reference graph: grey marks the current path (a grey object met
// again is a cycle); finished objects keep their expanded size and height, so a shared
// object is examined once however often it is referenced.
bool PropertyListTable::walk()
{
    enum : uchar { White, Grey, Black };
    // What is known of each object, side by side: one allocation, one cache line a visit.
    // Nodes stay within maximumNodes + 1 and heights within maximumDepth + 1.
    struct Seen
    {
        quint64 bytes = 0;
        quint32 nodes = 0;
        uchar height = 0;
        uchar state = White;
    };
    // Keeps `maximumNodes` + 1, the highest value a capped node sum can take, within the 32 bits
    // of `Seen::nodes`.
    static_assert(PropertyList::maximumNodes < std::numeric_limits<quint32>::max());
    static_assert(PropertyList::maximumDepth < std::numeric_limits<uchar>::max());
    std::vector<Seen> seen(m_count);
    std::vector<Frame> stack;

    // Whether the sums so far stay within the budget; past it, the table expands too far.
    auto accumulated = [&](quint64 n, quint64 b, quint32 h) {
        if (accumulate(stack, n, b, h))
            return true;
        m_failure = Failure::ExpandsTooFar;
        return false;
    };
    auto tooDeep = [&] {
        m_failure = Failure::TooDeep;
        return false;
    };
    // Handles one reference. A leaf or an already finished object is added to the parent at once;
    // a new container is pushed, and its totals reach the parent when it is popped.
    auto visit = [&](quint64 index) -> bool {
        Seen &known = seen[index];
        if (known.state == Grey)
            return false;
        if (known.state == Black) {
            if (stack.size() + known.height > size_t(PropertyList::maximumDepth))
                return tooDeep();
            // Adds the stored totals again for a shared object. An array that refers three times
            // to an array of 10 leaves counts 1 + 3 * 11 = 34 nodes, though the inner array is
            // walked once.
            return accumulated(known.nodes, known.bytes, known.height);
        }
        Object o;
        if (!object(index, o))
            return false;
        if (o.kind == Kind::Leaf) {
            if (!leafHasValue(o))
                return false;
            known = Seen{o.leafBytes, 1, 0, Black};
            return accumulated(1, o.leafBytes, 0);
        }
        if (stack.size() >= size_t(PropertyList::maximumDepth))
            return tooDeep();
        // The keys are checked before any member is visited, and once per dictionary, as a
        // finished one does not come back here.
        if (o.kind == Kind::Dictionary && keysRepeat(o))
            return false;
        known.state = Grey;
        stack.push_back(Frame{index, o});
        return true;
    };

    if (!visit(m_top))
        return false;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        // Keys are walked like values and count towards the budget: a dictionary of the ASCII key
        // "a" and an integer makes 3 nodes and 1 + 8 = 9 bytes.
        const quint64 slotCount = frame.object.kind == Kind::Dictionary ? frame.object.count * 2 : frame.object.count;
        if (frame.next < slotCount) {
            // The slot is advanced before the visit, because a push may reallocate the stack and
            // leave `frame` dangling; it must not be used after `visit`.
            const quint64 slot = frame.next++;
            const quint64 child = reference(frame.object, slot);
            if (child >= m_count || !visit(child))
                return false;
            continue;
        }
        // Copied because the pop destroys it. The pop has to come before the sums are added, or
        // the container would be added to itself instead of to its parent.
        const Frame done = frame;
        stack.pop_back();
        seen[done.index] = Seen{done.bytes, quint32(done.nodes), uchar(done.height + 1), Black};
        if (!accumulated(done.nodes, done.bytes, done.height + 1))
            return false;
    }
    return true;
}

// The caches are cleared on each call, since a result made with one `keepUIDs` may be wrong for
// the other. Before `check` has run the count is 0 and the result is invalid.
QVariant PropertyListTable::decode(bool keepUIDs)
{
    m_keepUIDs = keepUIDs;
    m_values.assign(m_count, QVariant());
    m_decoded.assign(m_count, 0);
    return decodeObject(m_top, 0);
}

// Per object, 0 means not started, 1 in progress and 2 decoded with its value stored. A failed
// object stays at 1, so a later reference to it fails at once.
QVariant PropertyListTable::decodeObject(quint64 index, int depth)
{
    // A leaf may sit at `maximumDepth` itself, one below the deepest container the walk lets
    // through, hence the strict comparison.
    if (index >= m_count || depth > PropertyList::maximumDepth)
        return {};
    if (m_decoded[index] == 2)
        return m_values[index];
    if (m_decoded[index] == 1)
        return {}; // a cycle; the check has refused these already
    m_decoded[index] = 1;
    QVariant value = decodeValue(index, depth);
    if (!value.isValid())
        return {};
    m_decoded[index] = 2;
    m_values[index] = value;
    return value;
}

// Builds one value from its members through `decodeObject`, which supplies the cache. Any invalid
// member makes the whole container invalid; there are no partial results.
QVariant PropertyListTable::decodeValue(quint64 index, int depth)
{
    Object o;
    if (!object(index, o))
        return {};
    switch (o.kind) {
    case Kind::Leaf:
        return leaf(o, m_keepUIDs);
    case Kind::Array: {
        QVariantList list;
        list.reserve(qsizetype(o.count));
        for (quint64 i = 0; i < o.count; ++i) {
            QVariant element = decodeObject(reference(o, i), depth + 1);
            if (!element.isValid())
                return {};
            list.append(std::move(element));
        }
        return QVariant(list);
    }
    case Kind::Dictionary: {
        QVariantMap map;
        for (quint64 i = 0; i < o.count; ++i) {
            const QVariant key = decodeObject(reference(o, i), depth + 1);
            if (key.typeId() != QMetaType::QString || map.contains(key.toString()))
                return {};
            // The values follow all the keys: with 3 pairs, the key in slot 1 has its value in
            // slot 4.
            QVariant value = decodeObject(reference(o, o.count + i), depth + 1);
            if (!value.isValid())
                return {};
            map.insert(key.toString(), std::move(value));
        }
        return QVariant(map);
    }
    }
    return {};
}
