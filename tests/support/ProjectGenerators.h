#pragma once

// Project, preset and library files of a chosen size, made as a user's own saves would hold
// them (the keys and stored forms the program writes), for the tests that keep the cases
// small and for bench_project_io, which writes them large (its --write option leaves them in
// a folder to open by hand). Header only: the benchmarks include it without the tests' library.

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "model/ParameterSet.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/image/TiffEncoder.h"

namespace projectgenerators {

namespace ps = ParameterSet;

// The root every project starts from: its main medium (a file that must exist for the
// bookmark), the volume and the rate a save writes.
inline QVariantMap project(const QString &medium)
{
    return {{QStringLiteral("fileURL"), BookmarkData::bookmarkDataWithPath(medium)},
            {QStringLiteral("globalVolume"), 1.0},
            {QStringLiteral("globalVideoRate"), 5.0}};
}

// `count` effects named `name` (a colour effect by default), each with its per-filter
// dictionary over the whole piece and one value entry, as a save of its panel writes.
inline QVariantMap effects(int count, const QString &name = QStringLiteral("CIColorControls"))
{
    QVariantList names, parameters, values;
    for (int i = 0; i < count; ++i) {
        names.append(name);
        parameters.append(QVariantMap{{ps::parameterFilterIndex, i},
                                      {QStringLiteral("parameterFilterTimes"), QVariantList{0.0, 1.0}},
                                      {QStringLiteral("parameterFilterTransitions"), QVariantList{0.0, 0.0}}});
        values.append(QVariantMap{{ps::presetFilterValue, QVariantMap{{QStringLiteral("inputSaturation"), 0.5 + (i % 5) * 0.1}}},
                                  {ps::presetFilterIndex, i},
                                  {ps::presetFilterIdentifier, ps::notFound}});
    }
    return {{ps::presetFilters, names}, {ps::presetFilterParameters, parameters}, {ps::presetValues, values}};
}

// One colour effect and `count` keyframes of it, a tenth of a second apart, each holding the
// effect's saturation.
inline QVariantMap keyFrames(int count)
{
    QVariantMap made = effects(1);
    QVariantList frames;
    for (int k = 0; k < count; ++k) {
        const QVariantMap data{
            {ps::presetFilters, QVariantList{QStringLiteral("CIColorControls")}},
            {ps::presetValues, QVariantList{QVariantMap{
                                   {ps::presetFilterValue, QVariantMap{{QStringLiteral("inputSaturation"), (k % 7) * 0.25}}},
                                   {ps::presetFilterIndex, 0},
                                   {ps::presetFilterIdentifier, ps::notFound}}}}};
        frames.append(QVariantMap{{QStringLiteral("filterKeyFrameUpdated"), false},
                                  {QStringLiteral("filterKeyFramePreviousData"), QByteArray("")},
                                  {QStringLiteral("filterKeyFrameTime"), k * 0.1},
                                  {QStringLiteral("filterKeyFrameData"), data},
                                  {QStringLiteral("filterKeyFrameFilter"), 0},
                                  {QStringLiteral("filterKeyFrameInterpolated"), true},
                                  {QStringLiteral("filterKeyFrameAngleDirection"), 0}});
    }
    made.insert(QStringLiteral("globalFilterKeyFrames"), frames);
    return made;
}

// `count` markers, listed from the last to the first (a reader sorts them).
inline QVariantMap markers(int count)
{
    QVariantList list;
    for (int i = count - 1; i >= 0; --i)
        list.append(QVariantMap{{QStringLiteral("markerValue"), i * 0.01}, {QStringLiteral("markerName"), QStringLiteral("M%1").arg(i)}});
    return {{QStringLiteral("globalMarkers"), list}};
}

// `count` drawn paths of `points` points each, in their stored form.
inline QVariantMap paths(int count, int points)
{
    QVariantList list;
    for (int p = 0; p < count; ++p) {
        QVariantList at, times;
        for (int i = 0; i < points; ++i) {
            at.append(QVariant(QVariantList{double(i) / points, double((i * 7 + p) % points) / points}));
            times.append(QVariant(QVariantList{i / 30.0, 600}));
        }
        list.append(QVariantMap{{QStringLiteral("pathPercentPoints"), at},
                                {QStringLiteral("pathTimes"), times},
                                {QStringLiteral("pathName"), QStringLiteral("Path %1").arg(p + 1)},
                                {QStringLiteral("pathProposedTime"), QVariantList{0.0, 600}}});
    }
    return {{QStringLiteral("globalPaths"), list}};
}

// `count` keys no project holds ("k0", "k1", …) beside the root's own.
inline QVariantMap keys(int count)
{
    QVariantMap made;
    for (int i = 0; i < count; ++i)
        made.insert(QStringLiteral("k%1").arg(i), i);
    return made;
}

// `base` with every key of each of `parts`.
inline QVariantMap merged(QVariantMap base, std::initializer_list<QVariantMap> parts)
{
    for (const QVariantMap &part : parts)
        for (auto it = part.cbegin(); it != part.cend(); ++it)
            base.insert(it.key(), it.value());
    return base;
}

// The TIFF thumbnail a preset carries, about the size a save makes (462 x 260 of a 16:9 frame).
inline QByteArray presetThumbnail(int shade = 128)
{
    QImage picture(462, 260, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(shade, 255 - shade, 96));
    return TiffEncoder::encode(picture);
}

// A preset of `count` effects with its thumbnail.
inline QVariantMap preset(int count, const QString &name = QStringLiteral("CIColorControls"))
{
    QVariantMap made = effects(count, name);
    made.insert(QStringLiteral("presetThumbnailImage"), presetThumbnail());
    return made;
}

// Writes `root` as a keyed archive to `path`; false when it cannot.
inline bool write(const QVariantMap &root, const QString &path)
{
    return KeyedArchiver::archiveRootObjectToFile(root, path);
}

// A media library index ("paths") in `folder` naming each of `items` (library file names)
// as standing for `source`, of media kind `kind` (0: a picture).
inline bool writeLibraryIndex(const QString &folder, const QStringList &items, const QString &source, qint64 kind = 0)
{
    QVariantMap index;
    for (const QString &item : items) {
        index.insert(item, BookmarkData::bookmarkDataWithPath(source));
        index.insert(item + QStringLiteral(".type"), kind);
    }
    return write(index, QDir(folder).filePath(QStringLiteral("paths")));
}

} // namespace projectgenerators
