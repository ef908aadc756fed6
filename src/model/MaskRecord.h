#pragma once

#include <QList>
#include <QMetaType>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "model/PathRecord.h"

struct MaskRecord;
using MaskRecordRef = std::shared_ptr<MaskRecord>;

// A mask drawn over the video: a stroke (the path record's four fields, in the same drawn
// coordinates) drawn as a filled selection, a brush line or a preset clip shape, white, or
// black when it erases, into the mask picture the mask effects apply. Strokes added to a
// mask later are its submasks, drawn after it in order; a submask is a whole mask record of
// its own that never has submasks itself. Like paths, masks are shared (MaskRecordRef):
// adding a submask or renaming changes the one record every holder sees, and a mask effect
// redraws its picture whenever its mask is not the very record it last drew.
//
// Stored form: the path's four keys in their stored form and, as they are:
//   "maskType"          0 selection, 1 brush, 2 clip shape
//   "maskSmoothing"     number, kept with the record, not used for drawing
//   "maskBrushSize"     brush diameter, fraction of the picture's shorter side
//   "maskClipType"      1 rectangle, 2 rounded rectangle, 3 circle, 4 ellipse, 5 triangle
//   "maskClipXPercent", "maskClipYPercent"  the shape's size, fractions of the shorter side
//   "maskClipAngle"     degrees; positive turns the shape clockwise on screen
//   "maskIsEraser"      boolean
//   "maskSubmasks"      only when the mask has had one: its submasks in their archived form,
//                       each a dictionary of boxed points (QPointF) and boxed media times
//                       (KeyedArchiveTime) under the same keys, which the keyed archive
//                       writes as its own point and time objects.
// Reading is strict as the path's is: a setting of the wrong kind or outside its range, a
// submask that is not a mask or that has submasks, or more than maximumSubmasks of them
// refuses the whole mask. A setting that is absent takes its initial value below.
struct MaskRecord : PathRecord
{
    enum class Type : quint32 { Selection = 0, Brush = 1, ClipShape = 2 };
    enum class ClipShape : quint32 { Rectangle = 1, RoundedRectangle = 2, Circle = 3, Ellipse = 4, Triangle = 5 };

    static constexpr qsizetype maximumSubmasks = 4096;

    Type maskType = Type::Selection;
    double maskSmoothing = 0.0;
    double maskBrushSize = 0.1;
    ClipShape maskClipType = ClipShape::Rectangle;
    double maskClipXPercent = 0.3;
    double maskClipYPercent = 0.3;
    double maskClipAngle = 0.0;
    bool maskIsEraser = false;
    // Absent until the first submask is added.
    std::optional<QList<MaskRecordRef>> maskSubmasks;

    // The submask added at the end (the list made when there is none).
    void addSubmask(const MaskRecordRef &submask);
    // The very record taken out of the submasks; false when it is not one of them.
    bool removeSubmask(const MaskRecord *submask);

    QVariantMap storedRecord() const;
    static std::optional<MaskRecord> fromStoredRecord(const QVariant &stored, QString *reason = nullptr);

    // Same settings, stroke and submasks (compared by content, times as times). Masks have
    // no ==: the path's would compare the stroke alone.
    bool sameContent(const MaskRecord &other) const;
    friend bool operator==(const MaskRecord &, const MaskRecord &) = delete;

private:
    // The form a submask is archived in, and back.
    QVariantMap archivedSubmask() const;
    static std::optional<MaskRecord> fromArchivedSubmask(const QVariant &archived, QString *reason);
    // The mask's own settings onto `stored`, and back.
    void writeSettings(QVariantMap &stored) const;
    bool readSettings(const QVariantMap &stored, QString *reason);
};

Q_DECLARE_METATYPE(MaskRecordRef)
