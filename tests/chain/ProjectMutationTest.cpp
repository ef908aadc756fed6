#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <random>

#include "ProjectTestSupport.h"
#include "support/TestEnvironment.h"
#include "controls/Alert.h"
#include "model/ParameterSet.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

// Saved projects damaged on purpose (cut short, bits flipped, each key given a value of the
// wrong kind) are read or refused, never a crash: the sanitizers watch every load.
namespace projectmutationtest {

using namespace chaintest;
namespace ps = ParameterSet;

using Window = projecttest::ProjectWindow;

// Every key path of a tree ("a/3/b"), so that each value can be replaced in turn.
void collectPaths(const QVariant &value, const QStringList &prefix, QList<QStringList> &paths)
{
    if (!prefix.isEmpty())
        paths.append(prefix);
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            collectPaths(it.value(), prefix + QStringList{it.key()}, paths);
    } else if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i)
            collectPaths(list.at(i), prefix + QStringList{QString::number(i)}, paths);
    }
}

QVariant replaced(const QVariant &tree, const QStringList &path, const QVariant &value)
{
    if (path.isEmpty())
        return value;
    if (tree.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = tree.toMap();
        map.insert(path.first(), replaced(map.value(path.first()), path.mid(1), value));
        return map;
    }
    QVariantList list = tree.toList();
    const qsizetype i = path.first().toLongLong();
    list[i] = replaced(list.at(i), path.mid(1), value);
    return list;
}

TEST(ProjectMutation, DamagedProjectsAreReadOrRefusedNeverCrash)
{
    QTemporaryDir dir;
    const QString medium = dir.filePath("holiday.mov");
    ASSERT_TRUE(projecttest::writeMedium(medium));
    Alert::setPresenter([](QWidget *, const QString &, const QString &) {});

    // A project with a bit of everything.
    Window source(medium);
    source.addFilterForPresetName("VignetteEffectFilter");
    source.addFilterForPresetName("ToneCurveFilter");
    source.addFilterForPresetName("MaskFilter");
    const FilterEntryRef vignette = source.objectValues().allFilters->at(0);
    source.addControl(source.panelRecords().at(0).second, new FakeSlider(0, 1), "inputIntensity", vignette, 0.5);
    auto drawn = std::make_shared<PathRecord>();
    drawn->pathName = "P";
    drawn->pathPercentPoints = {QPointF(0.1, 0.2), QPointF(0.3, 0.4)};
    drawn->pathTimes = {MediaTime::make(0, 600), MediaTime::make(20, 600)};
    drawn->pathProposedTime = MediaTime::make(600, 600);
    auto submask = std::make_shared<MaskRecord>();
    submask->pathPercentPoints = {QPointF(0.5, 0.5)};
    submask->pathTimes = {MediaTime::make(1, 30)};
    auto mask = std::make_shared<MaskRecord>();
    mask->pathName = "M";
    mask->maskType = MaskRecord::Type::ClipShape;
    mask->addSubmask(submask);
    source.pathsArray() = {drawn};
    source.masksArray() = {mask};
    auto keyFrame = std::make_shared<KeyFrame>();
    keyFrame->filterKeyFrameFilter = vignette->filterObject.get();
    keyFrame->filterKeyFrameTime = MediaTime::make(1, 1);
    keyFrame->filterKeyFrameData = {{ps::presetFilters, QVariantList{"VignetteEffectFilter"}}};
    source.chain.setKeyFrames({keyFrame}, nullptr);
    QVariantMap project = source.projectDictionary();
    project.insert("globalMarkers", QVariantList{QVariantMap{{"markerName", "A"}, {"markerValue", 1.0}}});
    project.insert("globalVideoArray",
                   QVariantList{QVariantMap{{"parameterVideoBookmark", QByteArray("nowhere")},
                                            {"parameterVideoStart", 0.0},
                                            {"parameterVideoScaleFactor", 2.0}}});
    project.remove("globalVideoThumbnail"); // keeps the file small: the bit flips land in the rest
    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(project);
    ASSERT_FALSE(bytes.isEmpty());

    const QString path = dir.filePath("damaged.ombrelfx");
    int loaded = 0, refused = 0;
    auto tryLoad = [&](const QByteArray &data) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(data);
        out.close();
        Window w(medium);
        if (w.loadDocumentStateFromURL(QUrl::fromLocalFile(path))) {
            ++loaded;
            testenv::waitUntil([&w] { return w.presetsGroup()->count() == 0; });
            testenv::spin();
        } else {
            ++refused;
        }
    };

    std::mt19937 random(29);
    // Cut short at several places.
    for (int k = 1; k <= 8; ++k)
        tryLoad(bytes.left(bytes.size() * k / 9));
    // Single bits flipped.
    for (int k = 0; k < 60; ++k) {
        QByteArray flipped = bytes;
        const qsizetype at = qsizetype(random() % quint32(flipped.size()));
        flipped[at] = char(flipped.at(at) ^ char(1 << (random() % 8)));
        tryLoad(flipped);
    }
    // Each value in turn of a wrong kind.
    QList<QStringList> paths;
    collectPaths(project, {}, paths);
    const QVariant wrong[] = {QVariant(QString("text")), QVariant(qQNaN()), QVariant(-1),
                              QVariant(QVariantList{}), QVariant(QVariantMap{})};
    for (qsizetype k = 0; k < paths.size(); ++k) {
        const QVariant tree = replaced(project, paths.at(k), wrong[k % 5]);
        tryLoad(KeyedArchiver::archivedDataWithRootObject(tree));
    }
    Alert::setPresenter(nullptr);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace projectmutationtest
