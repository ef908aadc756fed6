/*
 * Converts masks between records in memory and the variant dictionaries they are stored as, and
 * also edits and compares their submask lists. A top-level mask goes through storedRecord and
 * fromStoredRecord, which leave the stroke to the path's own key functions, while a submask goes
 * through archivedSubmask and fromArchivedSubmask, which box points and times directly. Both
 * routes share writeSettings and readSettings, so a setting has one key and one check wherever it
 * occurs. Reading fills a fresh local record and hands it out only when everything passed, with
 * the cause of a refusal in `reason`.
 */
#include "model/MaskRecord.h"

#include <cmath>
#include <limits>

#include "model/ParameterSet.h"
#include "platform/foundation/KeyedArchiver.h"

namespace maskrecord {

// Bound by reference so that the path's keys are shared rather than copied during static
// initialisation, whose order between source files is not fixed.
const QString &kPoints = PathRecord::pointsKey;
const QString &kTimes = PathRecord::timesKey;
const QString &kName = PathRecord::nameKey;
const QString &kProposedTime = PathRecord::proposedTimeKey;
const QString kType = QStringLiteral("maskType");
const QString kSmoothing = QStringLiteral("maskSmoothing");
const QString kBrushSize = QStringLiteral("maskBrushSize");
const QString kClipType = QStringLiteral("maskClipType");
const QString kClipX = QStringLiteral("maskClipXPercent");
const QString kClipY = QStringLiteral("maskClipYPercent");
const QString kClipAngle = QStringLiteral("maskClipAngle");
const QString kIsEraser = QStringLiteral("maskIsEraser");
const QString kSubmasks = QStringLiteral("maskSubmasks");

// The result is false in every case, so a bool function can refuse in one return statement;
// functions returning an optional ignore it and return nullopt themselves. `reason` may be null.
bool refuse(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return false;
}

// Copies value, timescale and flags without normalising them, so boxedTime gets the same bits
// back. The fourth field is written as 0 and is not read again.
QVariant archivedTime(const MediaTime &t)
{
    return QVariant::fromValue(KeyedArchiveTime{t.value, t.timescale, t.flags, 0});
}

// The archive's time object as the media time it was written from, bits as they were (a
// time of a hand-made scale of 0 stays invalid: MediaTime never divides by it).
std::optional<MediaTime> boxedTime(const QVariant &value)
{
    // The type must match exactly; a plain number of seconds is not converted into a time.
    if (value.metaType() != QMetaType::fromType<KeyedArchiveTime>())
        return std::nullopt;
    const KeyedArchiveTime t = value.value<KeyedArchiveTime>();
    MediaTime time;
    time.value = t.value;
    time.timescale = t.timescale;
    time.flags = t.flags;
    return time;
}

} // namespace maskrecord

void MaskRecord::addSubmask(const MaskRecordRef &submask)
{
    if (!maskSubmasks)
        maskSubmasks.emplace();
    maskSubmasks->append(submask);
}

// Matches by address, not content, and takes out the first match only. The list stays present when
// it becomes empty, which storedRecord and sameContent both distinguish from a mask without a
// list. Removal may release the last reference, so the caller needs its own one to go on using
// `submask`.
bool MaskRecord::removeSubmask(const MaskRecord *submask)
{
    if (!maskSubmasks)
        return false;
    for (qsizetype i = 0; i < maskSubmasks->size(); ++i) {
        if (maskSubmasks->at(i).get() == submask) {
            maskSubmasks->removeAt(i);
            return true;
        }
    }
    return false;
}

void MaskRecord::writeSettings(QVariantMap &stored) const
{
    using namespace maskrecord;
    // The kinds are written as integers because ParameterSet::number, which reads them back,
    // accepts only built-in numeric types.
    stored.insert(kType, qint64(maskType));
    stored.insert(kSmoothing, maskSmoothing);
    stored.insert(kBrushSize, maskBrushSize);
    stored.insert(kClipType, qint64(maskClipType));
    stored.insert(kClipX, maskClipXPercent);
    stored.insert(kClipY, maskClipYPercent);
    stored.insert(kClipAngle, maskClipAngle);
    stored.insert(kIsEraser, maskIsEraser);
}

// The plain numbers go straight into the members as they are read, so a refusal can leave the
// record half changed. Both callers therefore read into a local record and drop it on failure.
bool MaskRecord::readSettings(const QVariantMap &stored, QString *reason)
{
    using namespace maskrecord;
    // Each setting present must be a finite number; the kinds must also be whole and one of
    // theirs.
    const auto read = [&](const QString &key, double &into) {
        // An absent key leaves the target as it was, which in a fresh record is the member's
        // initial value.
        if (!stored.contains(key))
            return true;
        const std::optional<double> n = ParameterSet::number(stored.value(key));
        if (!n)
            return refuse(reason, QStringLiteral("its %1 is not a number").arg(key));
        into = *n;
        return true;
    };
    // Seeded from the current members so that an absent key also passes the checks below.
    double type = double(maskType), clipType = double(maskClipType), eraser = maskIsEraser ? 1 : 0;
    if (!read(kType, type) || !read(kSmoothing, maskSmoothing) || !read(kBrushSize, maskBrushSize)
        || !read(kClipType, clipType) || !read(kClipX, maskClipXPercent) || !read(kClipY, maskClipYPercent)
        || !read(kClipAngle, maskClipAngle) || !read(kIsEraser, eraser))
        return false;
    // A type of 1.5 differs from its floor 1 and is refused, as is 3. The check has to precede the
    // cast below, since converting a double outside the range of quint32 is undefined.
    if (type != std::floor(type) || type < 0 || type > 2)
        return refuse(reason, QStringLiteral("its mask type %1 is none of 0, 1 and 2").arg(type));
    if (clipType != std::floor(clipType) || clipType < 1 || clipType > 5)
        return refuse(reason, QStringLiteral("its clip shape %1 is none of 1 to 5").arg(clipType));
    maskType = Type(quint32(type));
    maskClipType = ClipShape(quint32(clipType));
    // Stored booleans arrive as 0 or 1, and another non-zero number also means eraser.
    maskIsEraser = eraser != 0;
    return true;
}

// Points and times become two parallel lists that fromArchivedSubmask pairs again by position. The
// submask key is not written, because its presence alone makes that function refuse the
// dictionary.
QVariantMap MaskRecord::archivedSubmask() const
{
    using namespace maskrecord;
    QVariantList points, times;
    for (const QPointF &p : pathPercentPoints)
        points.append(p);
    for (const MediaTime &t : pathTimes)
        times.append(archivedTime(t));
    QVariantMap archived{{kPoints, points}, {kTimes, times}, {kProposedTime, archivedTime(pathProposedTime)}};
    // Written only when set, so a missing name and an empty one stay different after reading.
    if (pathName)
        archived.insert(kName, *pathName);
    writeSettings(archived);
    return archived;
}

std::optional<MaskRecord> MaskRecord::fromArchivedSubmask(const QVariant &archived, QString *reason)
{
    using namespace maskrecord;
    if (archived.typeId() != QMetaType::QVariantMap) {
        refuse(reason, QStringLiteral("it is not a dictionary"));
        return std::nullopt;
    }
    const QVariantMap map = archived.toMap();
    // Refused even if the nested list is empty. This limits the nesting to one level, so reading
    // does not recurse.
    if (map.contains(kSubmasks)) {
        refuse(reason, QStringLiteral("it has submasks of its own"));
        return std::nullopt;
    }
    // A missing list counts as empty: a submask without both keys has an empty stroke, while one
    // with points but no times fails the size comparison below.
    const QVariant points = map.value(kPoints, QVariantList());
    const QVariant times = map.value(kTimes, QVariantList());
    if (points.typeId() != QMetaType::QVariantList || times.typeId() != QMetaType::QVariantList) {
        refuse(reason, QStringLiteral("its points or times are not lists"));
        return std::nullopt;
    }
    const QVariantList pointList = points.toList(), timeList = times.toList();
    if (pointList.size() != timeList.size() || pointList.size() > maximumPoints) {
        refuse(reason, QStringLiteral("it has %1 points and %2 times").arg(pointList.size()).arg(timeList.size()));
        return std::nullopt;
    }
    MaskRecord submask;
    for (qsizetype i = 0; i < pointList.size(); ++i) {
        const std::optional<MediaTime> t = boxedTime(timeList.at(i));
        // Only a boxed QPointF is accepted here, not a list of two numbers.
        if (pointList.at(i).typeId() != QMetaType::QPointF || !t) {
            refuse(reason, QStringLiteral("sample %1 is not a point with its time").arg(i));
            return std::nullopt;
        }
        submask.pathPercentPoints.append(pointList.at(i).toPointF());
        submask.pathTimes.append(*t);
    }
    if (map.contains(kName)) {
        if (map.value(kName).typeId() != QMetaType::QString) {
            refuse(reason, QStringLiteral("its name is not text"));
            return std::nullopt;
        }
        submask.pathName = map.value(kName).toString();
    }
    if (map.contains(kProposedTime)) {
        const std::optional<MediaTime> t = boxedTime(map.value(kProposedTime));
        if (!t) {
            refuse(reason, QStringLiteral("its start time is not a time"));
            return std::nullopt;
        }
        submask.pathProposedTime = *t;
    }
    if (!submask.readSettings(map, reason))
        return std::nullopt;
    return submask;
}

QVariantMap MaskRecord::storedRecord() const
{
    QVariantMap stored;
    writePathKeys(stored);
    writeSettings(stored);
    if (maskSubmasks) {
        QVariantList submasks;
        for (const MaskRecordRef &submask : *maskSubmasks) {
            // Null references are skipped, so the stored list can be shorter than the one in
            // memory.
            if (submask)
                submasks.append(submask->archivedSubmask());
        }
        stored.insert(maskrecord::kSubmasks, submasks);
    }
    return stored;
}

std::optional<MaskRecord> MaskRecord::fromStoredRecord(const QVariant &stored, QString *reason)
{
    using namespace maskrecord;
    if (stored.typeId() != QMetaType::QVariantMap) {
        refuse(reason, QStringLiteral("it is not a dictionary"));
        return std::nullopt;
    }
    const QVariantMap map = stored.toMap();
    MaskRecord mask;
    if (!mask.readPathKeys(map, reason) || !mask.readSettings(map, reason))
        return std::nullopt;
    if (map.contains(kSubmasks)) {
        if (map.value(kSubmasks).typeId() != QMetaType::QVariantList) {
            refuse(reason, QStringLiteral("its submasks are not a list"));
            return std::nullopt;
        }
        const QVariantList submasks = map.value(kSubmasks).toList();
        // Checked before the first submask is parsed, so an oversized list costs no further work;
        // exactly maximumSubmasks is still accepted.
        if (submasks.size() > maximumSubmasks) {
            refuse(reason, QStringLiteral("it has more than %1 submasks").arg(maximumSubmasks));
            return std::nullopt;
        }
        // Made even for an empty stored list, so that a mask that once had submasks is written the
        // same way again.
        mask.maskSubmasks.emplace();
        for (qsizetype i = 0; i < submasks.size(); ++i) {
            // Collected separately so that the position can be put in front: a bad name in the
            // third entry gives "submask 2: its name is not text", counting from 0.
            QString why;
            std::optional<MaskRecord> submask = fromArchivedSubmask(submasks.at(i), &why);
            if (!submask) {
                refuse(reason, QStringLiteral("submask %1: %2").arg(i).arg(why));
                return std::nullopt;
            }
            mask.maskSubmasks->append(std::make_shared<MaskRecord>(std::move(*submask)));
        }
    }
    return mask;
}

bool MaskRecord::sameContent(const MaskRecord &other) const
{
    // The casts select the path's ==, as the one for masks is deleted. Numbers are compared
    // exactly, without a tolerance.
    if (!(static_cast<const PathRecord &>(*this) == static_cast<const PathRecord &>(other))
        || maskType != other.maskType || maskSmoothing != other.maskSmoothing || maskBrushSize != other.maskBrushSize
        || maskClipType != other.maskClipType || maskClipXPercent != other.maskClipXPercent
        || maskClipYPercent != other.maskClipYPercent || maskClipAngle != other.maskClipAngle
        || maskIsEraser != other.maskIsEraser || maskSubmasks.has_value() != other.maskSubmasks.has_value())
        return false;
    if (!maskSubmasks)
        return true;
    if (maskSubmasks->size() != other.maskSubmasks->size())
        return false;
    // Order counts: the same two submasks swapped make the masks differ.
    for (qsizetype i = 0; i < maskSubmasks->size(); ++i) {
        const MaskRecordRef &a = maskSubmasks->at(i), &b = other.maskSubmasks->at(i);
        // Two null entries are equal and a null differs from a record. `*b` is reached only when
        // `a` is set, and the first test has then shown that `b` is too.
        if (bool(a) != bool(b) || (a && !a->sameContent(*b)))
            return false;
    }
    return true;
}
