#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QLatin1StringView>
#include <QVariant>

#include <vector>

// The object table of a binary property list ("bplist00"), checked whole before anything
// is read from it. `check` reads the trailer and walks every object reachable from the top
// once: it refuses anything out of bounds, cyclic, nested too deeply or expanding beyond a
// fixed budget, a dictionary key that is no string or that repeats, and a leaf that has no
// value (an integer past the signed 64-bit range, a date that is no number or absurdly far).
// Once it has passed, every object it reached can be read without further failure: as a
// value tree (`decode`), or object by object (`object`, `reference`, `leaf`) by a reader
// that builds its own kind of tree, such as the keyed archive's.
//
// The table reads the bytes in place: `data` must outlive it.
class PropertyListTable
{
public:
    enum class Kind : unsigned char { Leaf, Array, Dictionary };
    // The marker's high nibble of each kind of object.
    enum Type : int {
        Boolean = 0x0,
        Integer = 0x1,
        Real = 0x2,
        Date = 0x3,
        Data = 0x4,
        AsciiString = 0x5,
        Utf16String = 0x6,
        Uid = 0x8,
        Array = 0xA,
        Dictionary = 0xD
    };
    struct Object
    {
        Kind kind = Kind::Leaf;
        unsigned char marker = 0;
        quint64 payload = 0;   // offset of the bytes, characters or object references
        quint64 count = 0;     // characters, bytes, elements, or key/value pairs
        quint64 leafBytes = 0; // what a leaf adds to the expansion budget
        int type() const { return marker >> 4; }
        bool isString() const { return type() == AsciiString || type() == Utf16String; }
    };

    // Why `check` refused the table.
    enum class Failure : unsigned char { None, Damaged, TooLarge, TooManyObjects, TooDeep, ExpandsTooFar };

    explicit PropertyListTable(const QByteArray &data);

    bool check();
    Failure failure() const { return m_failure; }
    quint64 top() const { return m_top; }

    // The object at `index`; false for an index or object the check would refuse.
    bool object(quint64 index, Object &out) const;
    // Slot `slot` of an array (its elements) or a dictionary (its keys, then its values).
    // Inline, as offsetOf: a reader calls both several times for every object it reads.
    quint64 reference(const Object &container, quint64 slot) const
    {
        return bigEndian(m_p + container.payload + slot * quint64(m_refSize), m_refSize);
    }
    // Whether the object at `index` is a string equal to `text`.
    bool isString(quint64 index, QLatin1StringView text) const;
    // The characters of the object at `index`, in place, when it is a string of the ASCII form.
    bool asciiString(quint64 index, QLatin1StringView &text) const;
    // The value of the object at `index` when it is a UID.
    bool uid(quint64 index, quint64 &value) const;
    // The value of a leaf: bool, int or qint64, double, QDateTime (UTC), QByteArray, QString,
    // or a PropertyList::UID when `keepUIDs`; invalid otherwise.
    QVariant leaf(const Object &object, bool keepUIDs) const;
    // The value tree below the top object: each object decoded once and shared by every
    // reference to it (QVariant copies share their data).
    QVariant decode(bool keepUIDs);

    // The unsigned integer of `n` bytes (1 to 8) at `p`, most significant first.
    static quint64 bigEndian(const uchar *p, int n)
    {
        switch (n) {
        case 1:
            return p[0];
        case 2:
            return qFromBigEndian<quint16>(p);
        case 4:
            return qFromBigEndian<quint32>(p);
        case 8:
            return qFromBigEndian<quint64>(p);
        default: {
            quint64 value = 0;
            for (int i = 0; i < n; ++i)
                value = (value << 8) | p[i];
            return value;
        }
        }
    }

private:
    struct Frame;
    bool readTrailer();
    bool offsetOf(quint64 index, quint64 &offset) const
    {
        if (index >= m_count)
            return false;
        offset = bigEndian(m_p + m_tableOffset + index * quint64(m_offsetSize), m_offsetSize);
        return offset >= 8 && offset < m_tableOffset;
    }
    bool leafHasValue(const Object &object) const;
    bool keysRepeat(const Object &dictionary) const;
    bool sameString(const Object &a, const Object &b) const;
    bool accumulate(std::vector<Frame> &stack, quint64 nodes, quint64 bytes, quint32 height) const;
    bool walk();
    QVariant decodeObject(quint64 index, int depth);
    QVariant decodeValue(quint64 index, int depth);

    const uchar *m_p;
    quint64 m_size;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_top = 0;
    quint64 m_tableOffset = 0;
    bool m_keepUIDs = false;
    Failure m_failure = Failure::None;
    std::vector<QVariant> m_values;
    std::vector<uchar> m_decoded;
};
