#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

#include "ProjectTestSupport.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "controls/Alert.h"
#include "model/MaskRecord.h"
#include "model/ParameterSet.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "store/ProjectBudget.h"
#include "store/ProjectFile.h"
#include "support/ProjectGenerators.h"
#include "support/TestEnvironment.h"

// Files made to burden the reader (one object referred to from many places, many clip
// records, many effects, many keyframes) open and save again within the project's budgets,
// or are refused with the reason, before anything of them is built. The sanitizers watch
// every load; the speed of each kind is measured by bench_project_io.
namespace projecthostilefilestest {

using namespace chaintest;
namespace ps = ParameterSet;

// A count as the messages write it, in the user's locale.
QString n(qint64 count)
{
    return QLocale().toString(count);
}

class ProjectHostileFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        medium = dir.filePath("holiday.mov");
        ASSERT_TRUE(projecttest::writeMedium(medium));
        Alert::setPresenter([this](QWidget *, const QString &message, const QString &) { alerts << message; });
    }
    void TearDown() override { Alert::setPresenter(nullptr); }

    // `data` written as the project file; its path.
    QString written(const QByteArray &data, const QString &name = "hostile.ombrelfx")
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(data), data.size());
        return path;
    }
    // A window (with a clip list) that loaded the file at `path`; null when it refused it.
    std::unique_ptr<projecttest::ProjectWindow> opened(const QString &path)
    {
        auto window = std::make_unique<projecttest::ProjectWindow>(medium);
        window->outlets.videoCompositionController = &clips;
        window->handOutViews();
        if (!window->loadDocumentStateFromURL(QUrl::fromLocalFile(path)))
            return nullptr;
        projecttest::ProjectWindow *w = window.get();
        EXPECT_TRUE(testenv::waitUntil([w] { return w->presetsGroup()->count() == 0 && !w->activity.projectIsOpening(); }, 120000));
        testenv::spin();
        return window;
    }
    // The window's project saved, read back and checked: the saved file is never refused,
    // holds what the budget said a save could hold at most, and reads as `saved`.
    QVariantMap savedAgain(projecttest::ProjectWindow &window, const QString &readFrom, QVariantMap *saved = nullptr)
    {
        KeyedUnarchiver::ReadReport read;
        const QVariantMap original = KeyedUnarchiver::unarchiveObjectWithFile(readFrom, &read).toMap();
        const QString path = written(window.documentStateData(), "saved.ombrelfx");
        QString reason;
        const std::optional<QVariantMap> back = ProjectFile::readProject(path, &reason);
        EXPECT_TRUE(back) << reason.toStdString();
        KeyedUnarchiver::ReadReport again;
        KeyedUnarchiver::unarchiveObjectWithFile(path, &again);
        EXPECT_LE(again.values, ProjectBudget::savedValues(original, read.values));
        if (saved)
            *saved = back.value_or(QVariantMap());
        return back.value_or(QVariantMap());
    }

    QTemporaryDir dir;
    QString medium;
    VideoCompositionController clips;
    QStringList alerts;
};

QVariantMap project(const QString &medium)
{
    return {{"fileURL", BookmarkData::bookmarkDataWithPath(medium)}, {"globalVolume", 1.0}, {"globalVideoRate", 5.0}};
}

TEST_F(ProjectHostileFiles, SharedSubtreesInManyPlacesOpenAndSaveAsSmallAsTheyCame)
{
    // One list of 2,000 numbers referred to 300 times from each of a marker, a clip record,
    // an unknown effect's dictionary and a keyframe's data, which a save keeps as read: 2.4
    // million values once expanded, in a file of a few hundred kilobytes. And one list of 20
    // points and times from 10 paths and 10 masks, and one submask from the masks 5 times
    // each, which become records of their own (written out in full).
    QVariantList numbers, points, times;
    for (int i = 0; i < 2000; ++i)
        numbers.append(i * 0.25);
    for (int i = 0; i < 20; ++i) {
        points.append(QVariant(QVariantList{i / 1000.0, 0.5}));
        times.append(QVariant(QVariantList{i / 30.0, 600}));
    }
    const QVariantList many(300, QVariant(numbers));
    QVariantMap p = project(medium);
    p.insert("globalMarkers", QVariantList{QVariantMap{{"markerValue", 1.0}, {"markerName", "A"}, {"extra", many}}});
    p.insert("globalVideoArray",
             QVariantList{QVariantMap{{"parameterVideoBookmark", BookmarkData::bookmarkDataWithPath(medium + ".gone")},
                                      {"parameterVideoEnd", 2.0},
                                      {"extra", many}}});
    p.insert("presetFilters", QVariantList{"NoSuchEffect", "VignetteEffectFilter"});
    p.insert("presetFilterParameters", QVariantList{QVariantMap{{"parameterFilterIndex", 0}, {"extra", many}}});
    const QVariantMap data{{"presetFilters", QVariantList{"VignetteEffectFilter"}}, {"extra", many}};
    p.insert("globalFilterKeyFrames",
             QVariantList{QVariantMap{{"filterKeyFrameTime", 1.0}, {"filterKeyFrameData", data}, {"filterKeyFrameFilter", 1}}});
    QVariantList paths, masks;
    const QVariantMap submask{{"pathPercentPoints", QVariantList{}}, {"pathTimes", QVariantList{}}};
    for (int i = 0; i < 10; ++i) {
        paths.append(QVariantMap{{"pathName", QString("P%1").arg(i)}, {"pathPercentPoints", points}, {"pathTimes", times}});
        masks.append(QVariantMap{{"pathName", QString("M%1").arg(i)},
                                 {"pathPercentPoints", points},
                                 {"pathTimes", times},
                                 {"maskSubmasks", QVariantList(5, QVariant(submask))}});
    }
    p.insert("globalPaths", paths);
    p.insert("globalMasks", masks);
    const QByteArray data0 = KeyedArchiver::archivedDataWithRootObject(p);
    ASSERT_FALSE(data0.isEmpty());
    EXPECT_LT(data0.size(), 300'000);
    const QString path = written(data0);
    KeyedUnarchiver::ReadReport read;
    KeyedUnarchiver::unarchiveObjectWithFile(path, &read);
    EXPECT_GT(read.values, 2'400'000u);

    std::unique_ptr<projecttest::ProjectWindow> w = opened(path);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->pathsArray().size(), 10);
    EXPECT_EQ(w->masksArray().size(), 10);
    EXPECT_EQ(w->filterKeyFrames().size(), 1);
    ASSERT_EQ(clips.videoImages().size(), 1);
    QVariantMap saved;
    savedAgain(*w, path, &saved);
    // What was kept as read stays shared: the saved file is about as small as the one read.
    EXPECT_LT(QFileInfo(dir.filePath("saved.ombrelfx")).size(), 4 * data0.size());
    for (const char *key : {"globalPaths", "globalMasks", "globalMarkers"})
        EXPECT_EQ(saved.value(key).toList().size(), p.value(key).toList().size()) << key;
    EXPECT_EQ(saved.value("globalMarkers").toList().first().toMap().value("extra"), QVariant(many));
    EXPECT_EQ(saved.value("globalVideoArray").toList().first().toMap().value("extra"), QVariant(many));
    EXPECT_EQ(saved.value("globalFilterKeyFrames").toList().first().toMap().value("filterKeyFrameData").toMap().value("extra"),
              QVariant(many));
    EXPECT_EQ(saved.value("globalMasks").toList().last().toMap().value("maskSubmasks").toList().size(), 5);
}

// The kinds of records a real project holds many of, made by the generators the benchmark
// makes them large with: markers listed from the last (two at one time), keyframes and paths
// open in order and save again whole.
TEST_F(ProjectHostileFiles, GeneratedMarkersKeyframesAndPathsOpenInOrderAndSaveAgainWhole)
{
    namespace pg = projectgenerators;
    QVariantMap p = pg::merged(pg::project(medium), {pg::markers(300), pg::keyFrames(200), pg::paths(20, 50)});
    QVariantList markers = p.value("globalMarkers").toList();
    markers.append(QVariantMap{{"markerValue", 1.0}, {"markerName", "second at 1 s"}});
    p.insert("globalMarkers", markers);
    const QString path = written(KeyedArchiver::archivedDataWithRootObject(p));
    std::unique_ptr<projecttest::ProjectWindow> w = opened(path);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->filterKeyFrames().size(), 200);
    EXPECT_EQ(w->pathsArray().size(), 20);
    QVariantMap saved;
    savedAgain(*w, path, &saved);
    const QVariantList out = saved.value("globalMarkers").toList();
    ASSERT_EQ(out.size(), 301);
    for (qsizetype i = 1; i < out.size(); ++i)
        EXPECT_LE(out.at(i - 1).toMap().value("markerValue").toDouble(), out.at(i).toMap().value("markerValue").toDouble());
    EXPECT_EQ(out.at(100).toMap().value("markerName"), QVariant("M100"));
    EXPECT_EQ(out.at(101).toMap().value("markerName"), QVariant("second at 1 s"));
    EXPECT_EQ(saved.value("globalFilterKeyFrames").toList().size(), 200);
    EXPECT_EQ(saved.value("globalPaths").toList().size(), 20);
}

TEST_F(ProjectHostileFiles, SharedSubtreesPastTheBudgetAreRefusedWithTheirReason)
{
    // A mask whose submasks are 20 levels of a list holding the next one twice: two million
    // values, within the budget; then the top list made to hold the next one sixteen times,
    // sixteen million values in a file no larger.
    QVariant levels = QVariantMap{{"pathPercentPoints", QVariantList{}}, {"pathTimes", QVariantList{}}};
    for (int i = 0; i < 20; ++i)
        levels = QVariantList{levels, levels};
    QVariantMap p = project(medium);
    p.insert("globalMasks", QVariantList{QVariantMap{{"pathName", "M"}, {"maskSubmasks", levels}}});
    const QByteArray within = KeyedArchiver::archivedDataWithRootObject(p);
    ASSERT_FALSE(within.isEmpty());
    QString reason;
    EXPECT_TRUE(ProjectFile::readProject(written(within), &reason)) << reason.toStdString();

    QVariantMap table = PropertyList::objectWithData(within, PropertyList::UIDs::Keep).toMap();
    QVariantList objects = table.value("$objects").toList();
    for (QVariant &object : objects) {
        const QVariantList members = object.toMap().value("NS.objects").toList();
        // The first list of two equal references is the top one: containers come first.
        if (object.toMap().contains("NS.keys") || members.size() != 2
            || members.at(0).value<PropertyList::UID>().value != members.at(1).value<PropertyList::UID>().value)
            continue;
        QVariantMap top = object.toMap();
        top.insert("NS.objects", QVariantList(16, members.at(0)));
        object = top;
        break;
    }
    table.insert("$objects", objects);
    const QString path = written(PropertyList::dataWithObject(table));
    EXPECT_LT(QFileInfo(path).size(), within.size() + 100);
    EXPECT_FALSE(ProjectFile::readProject(path, &reason));
    EXPECT_EQ(reason, QString("It refers to its shared parts so often that, counted each time, they hold more than %1 "
                              "values.")
                          .arg(n(10'000'000)));
    projecttest::ProjectWindow w(medium);
    auto kept = std::make_shared<MaskRecord>();
    kept->pathName = "Kept";
    w.masksArray() = {kept};
    EXPECT_FALSE(w.loadDocumentStateFromURL(QUrl::fromLocalFile(path)));
    EXPECT_EQ(w.masksArray().size(), 1) << "the window is left as it was";
}

TEST_F(ProjectHostileFiles, ClipRecordsOfMissingFilesBecomeOfflineClipsSharingOnePicture)
{
    // One record referred to 1,000 times, and 100 records of their own.
    QVariantMap record{{"parameterVideoBookmark", BookmarkData::bookmarkDataWithPath(medium + ".gone")},
                       {"parameterVideoEnd", 3.0},
                       {"parameterVideoName", "gone"},
                       {"parameterVideoOriginalName", "gone.mov"}};
    QVariantList records(1000, QVariant(record));
    for (int i = 0; i < 100; ++i) {
        record.insert("parameterVideoEnd", 1.0 + i);
        records.append(record);
    }
    QVariantMap p = project(medium);
    p.insert("globalVideoArray", records);
    const QString path = written(KeyedArchiver::archivedDataWithRootObject(p));
    EXPECT_LT(QFileInfo(path).size(), 30'000);

    std::unique_ptr<projecttest::ProjectWindow> w = opened(path);
    ASSERT_TRUE(w);
    const QList<VideoImageRef> list = clips.videoImages();
    ASSERT_EQ(list.size(), 1100);
    QSet<QString> names;
    for (const VideoImageRef &clip : list) {
        ASSERT_TRUE(clip->isOffline && clip->image);
        EXPECT_EQ(clip->image->constBits(), list.first()->image->constBits()) << "one black picture for all";
        names.insert(clip->posterName());
    }
    EXPECT_EQ(names.size(), 1100) << "each poster under a name of its own";
    EXPECT_EQ(list.at(1050)->endTime, 51.0);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(w->project.projectMissingItems().size(), 1100);

    QVariantMap saved;
    savedAgain(*w, path, &saved);
    const QVariantList back = saved.value("globalVideoArray").toList();
    ASSERT_EQ(back.size(), 1100);
    EXPECT_EQ(back.at(7).toMap().value("parameterVideoEnd"), QVariant(3.0));
    EXPECT_EQ(back.at(1099).toMap().value("parameterVideoEnd"), QVariant(100.0));
    // Untouched, each record goes back as read, and what the records shared (one record, one
    // bookmark) is written once again: the file is no larger than the one read but for the
    // thumbnail and the root's keys a save adds.
    EXPECT_LE(QFileInfo(dir.filePath("saved.ombrelfx")).size(),
              QFileInfo(path).size() + ProjectFile::thumbnailData(QImage()).size() + 2048);
    for (qsizetype i = 0; i < back.size(); ++i)
        ASSERT_EQ(back.at(i), records.at(i)) << "record " << i;

    // An offline clip edited is written with its change, its bookmark and names as read; the
    // others stay as they were.
    list.at(1050)->scaleFactor = 2.0;
    list.at(1050)->customName = "slow";
    savedAgain(*w, path, &saved);
    const QVariantMap edited = saved.value("globalVideoArray").toList().at(1050).toMap();
    EXPECT_EQ(edited.value("parameterVideoScaleFactor"), QVariant(2.0));
    EXPECT_EQ(edited.value("parameterVideoCustomName"), QVariant("slow"));
    EXPECT_EQ(edited.value("parameterVideoEnd"), QVariant(51.0));
    EXPECT_EQ(edited.value("parameterVideoBookmark"), record.value("parameterVideoBookmark"));
    EXPECT_EQ(saved.value("globalVideoArray").toList().at(1049), records.at(1049));

    // Past the budget of clips, the file is refused before anything is built.
    p.insert("globalVideoArray", QVariantList(ProjectBudget::maximumClips + 1, QVariant(record)));
    QString reason;
    EXPECT_FALSE(ProjectFile::readProject(written(KeyedArchiver::archivedDataWithRootObject(p)), &reason));
    EXPECT_EQ(reason, QString("It holds %1 clips; a project can hold %2.").arg(n(100'001), n(100'000)));
}

TEST_F(ProjectHostileFiles, ManyEffectsOpenAndSaveAndTooManyAreRefused)
{
    QVariantMap p = project(medium);
    QVariantList names, parameters, values;
    for (int i = 0; i < 300; ++i) {
        names.append(i % 3 ? "VignetteEffectFilter" : "NoSuchEffect");
        parameters.append(QVariantMap{{"parameterFilterIndex", i}, {"parameterFilterTransitions", QVariantList{1.0, 2.0}}});
        values.append(QVariantMap{{"presetFilterValue", QVariantMap{{"inputIntensity", 0.25}}},
                                  {"presetFilterIndex", i},
                                  {"presetFilterIdentifier", ps::notFound}});
    }
    p.insert("presetFilters", names);
    p.insert("presetFilterParameters", parameters);
    p.insert("presetValues", values);
    const QString path = written(KeyedArchiver::archivedDataWithRootObject(p));
    std::unique_ptr<projecttest::ProjectWindow> w = opened(path);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectValues().allFilters->size(), 200);
    QVariantMap saved;
    savedAgain(*w, path, &saved);
    EXPECT_EQ(saved.value("presetFilters").toList(), names);
    EXPECT_EQ(saved.value("presetFilterParameters").toList().size(), 300);
    EXPECT_EQ(saved.value("presetFilterParameters").toList().at(298).toMap().value("parameterFilterTransitions"),
              QVariant(QVariantList{1.0, 2.0}));

    p.insert("presetFilters", QVariantList(ProjectBudget::maximumEffects + 1, QVariant("NoSuchEffect")));
    QString reason;
    EXPECT_FALSE(ProjectFile::readProject(written(KeyedArchiver::archivedDataWithRootObject(p)), &reason));
    EXPECT_EQ(reason, QString("It holds %1 effects; a project can hold %2.").arg(n(5001), n(5000)));
    // Every mask effect's menu lists every mask: their product is bounded too.
    p.insert("presetFilters", QVariantList(400, QVariant("MaskFilter")));
    p.insert("globalMasks", QVariantList(300, QVariant(QVariantMap{{"pathName", "M"}})));
    EXPECT_FALSE(ProjectFile::readProject(written(KeyedArchiver::archivedDataWithRootObject(p)), &reason));
    EXPECT_EQ(reason, QString("Its 400 mask effects would each list its 300 masks; a project can list %1 in all.")
                          .arg(n(100'000)));
}

TEST_F(ProjectHostileFiles, KeyframesOfThreeKeysSaveWithAllSevenOrAreRefusedAtOnce)
{
    QVariantMap p = project(medium);
    p.insert("presetFilters", QVariantList{"VignetteEffectFilter"});
    const QVariantMap data{{"presetFilters", QVariantList{"VignetteEffectFilter"}}};
    QVariantList keyFrames;
    for (int k = 0; k < 5000; ++k)
        keyFrames.append(QVariantMap{{"filterKeyFrameTime", k * 0.01}, {"filterKeyFrameData", data}, {"filterKeyFrameFilter", 0}});
    p.insert("globalFilterKeyFrames", keyFrames);
    const QString path = written(KeyedArchiver::archivedDataWithRootObject(p));
    std::unique_ptr<projecttest::ProjectWindow> w = opened(path);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->filterKeyFrames().size(), 5000);
    QVariantMap saved;
    savedAgain(*w, path, &saved);
    const QVariantList back = saved.value("globalFilterKeyFrames").toList();
    ASSERT_EQ(back.size(), 5000);
    EXPECT_EQ(back.at(123).toMap().size(), 7);

    // One record of three keys and data of a hundred values referred to 90,000 times: 9.6
    // million values read, but the save would write 10.4 million. Refused when the file is
    // read, not when it is saved.
    QVariantList hundred;
    for (int i = 0; i < 95; ++i)
        hundred.append(i);
    QVariantMap heavy = keyFrames.first().toMap();
    heavy.insert("filterKeyFrameData", QVariantMap{{"presetFilters", QVariantList{"VignetteEffectFilter"}}, {"extra", hundred}});
    p.insert("globalFilterKeyFrames", QVariantList(90000, QVariant(heavy)));
    const QString big = written(KeyedArchiver::archivedDataWithRootObject(p));
    KeyedUnarchiver::ReadReport read;
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(big, &read).isValid());
    QString reason;
    EXPECT_FALSE(ProjectFile::readProject(big, &reason));
    EXPECT_EQ(reason, QString("It is too large to be saved again: a project can hold %1 values.").arg(n(10'000'000)));
}

} // namespace projecthostilefilestest
