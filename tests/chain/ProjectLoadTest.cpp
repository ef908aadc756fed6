/*
 * Saves projects to a temporary file, loads them into a test window and checks what the window
 * then holds, what it reports and what it would write again. A test describes a project as a
 * dictionary, or fills a window and takes its dictionary; the fixture archives it, loads it and
 * waits until the opening is complete before handing the window back. Alerts are caught in a list
 * rather than shown, so a test can count and read them. Comparisons go through the archiver, so
 * both sides have the form a file gives them. The cases cover a full round trip, refused files,
 * unknown effects, missing or renamed media, and values outside their ranges.
 */
#include <gtest/gtest.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "ProjectTestSupport.h"
#include "support/TestEnvironment.h"
#include "model/ParameterSet.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "playback/PlaybackEngine.h"
#include "controls/Alert.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace projectloadtest {

using namespace chaintest;
namespace ps = ParameterSet;

// Stands in for the real window's panels: it gives the two effects used here fake controls and
// keeps hold of those, so a test can read what a load put into them or set them as a user would.
class Window : public projecttest::ProjectWindow
{
public:
    // The callback has to be in place before any effect is added. It runs for effects added by
    // hand as well as for those a load adds, which is why the round trip test finds a pop-up after
    // addPresetEffect.
    explicit Window(const QString &medium) : ProjectWindow(medium)
    {
        // Each panel the load adds gets the controls the window gave it.
        onPanelAdded = [this](const std::shared_ptr<FilterPanelRecord> &panel, const FilterEntryRef &main) {
            // The effect's name comes from its filter's own attributes, and decides which controls
            // the panel gets; an effect with another name gets none.
            const QString name = main->filterObject->attributes().value("CIAttributeFilterName").toString();
            // The control starts at 0.5, so a test that expects 0.25 or 0.75 can tell a restored
            // value from one that was left alone.
            if (name == "VignetteEffectFilter")
                addControl(panel, new FakeSlider(0, 1), "inputIntensity", main, 0.5);
            if (name == "MaskFilter") {
                popUps.append(new FakePopUp(QStringList{"No mask"})); // the panel owns it
                effect(main)->masksPopUp = popUps.last();
                // The starting value is a null mask reference wrapped in a variant, not an index:
                // the record holds the mask itself, while the file holds a position in the pop-up.
                addControl(panel, popUps.last(), "inputMaskIndex", main, QVariant::fromValue(MaskRecordRef()));
                // The window owns the well and the effect gets a plain pointer. Holding the wells
                // through unique_ptr keeps that pointer good when the vector grows and moves its
                // elements.
                wells.push_back(std::make_unique<FakeMediaWell>());
                effect(main)->well = wells.back().get();
            }
        };
    }
    // Plain pointers in the order the mask effects were added; their panels own the pop-ups, so an
    // entry is good only as long as its panel lives.
    QList<FakePopUp *> popUps;
    std::vector<std::unique_ptr<FakeMediaWell>> wells;
};

// Gives every test its own folder, a medium for the window to open and a list of the alerts
// raised.
class ProjectLoad : public ::testing::Test
{
protected:
    // A failed ASSERT here makes the test framework skip the test body, so no test runs without
    // its folder or medium.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        medium = dir.filePath("holiday.mov");
        ASSERT_TRUE(projecttest::writeMedium(medium));
        // Message and informative text are joined into one entry, so a test can search both at
        // once and the size of the list is the number of alerts.
        Alert::setPresenter([this](QWidget *, const QString &message, const QString &informative) {
            alerts << message + "\n" + informative;
        });
    }
    // The presenter captures the fixture, so it must be taken away before the fixture is
    // destroyed.
    void TearDown() override { Alert::setPresenter(nullptr); }
    // Loads `project` into a new window and waits for the completion.
    // `withStrip`: the window has a frames strip.
    std::unique_ptr<Window> opened(const QVariantMap &project, bool withStrip = false)
    {
        // The name is the same on every call: a second call in one test overwrites the first file,
        // and a test can read the file back under this name after the load.
        const QString path = dir.filePath("project.ombrelfx");
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a window.
        EXPECT_TRUE(KeyedArchiver::archiveRootObjectToFile(project, path));
        auto window = std::make_unique<Window>(medium);
        // The strip has to be there before the load, so that the markers read have somewhere to
        // go.
        if (withStrip)
            window->giveStrip();
        // True means the file was accepted; the opening goes on after this call returns, hence the
        // wait below.
        EXPECT_TRUE(window->loadDocumentStateFromURL(QUrl::fromLocalFile(path)));
        // The waiting lambda takes a plain pointer, since the unique_ptr stays here to be
        // returned.
        Window *w = window.get();
        // Until its opening completes, the window holds the project only in part.
        EXPECT_TRUE(testenv::waitUntil([w] { return w->presetsGroup()->count() == 0 && !w->activity.projectIsOpening(); }));
        testenv::spin();
        return window;
    }
    QTemporaryDir dir;
    QString medium;
    QStringList alerts;
};

// Text of a variant for failure messages. The temporary QDebug ends with its statement, so what it
// wrote has reached `text` before it is returned.
std::string shown(const QVariant &v)
{
    QString text;
    QDebug(&text) << v;
    return text.toStdString();
}

// Passes a dictionary through the archiver and back in memory, so its values have the types a read
// file gives them and compare equal to values that were loaded.
QVariantMap archived(const QVariantMap &m)
{
    return KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(m)).toMap();
}

// Sets a value of nearly every kind a project holds, saves window a, opens the result in window b
// and compares the two dictionaries key by key.
TEST_F(ProjectLoad, ASavedWindowReopensToTheSameProject)
{
    Window a(medium);
    a.addPresetEffect("VignetteEffectFilter");
    a.addPresetEffect("MaskFilter");
    const FilterEntryRef vignette = a.objectValues().allFilters->at(0);
    const FilterEntryRef mask = a.objectValues().allFilters->at(1);
    // Values that differ from one another, so that swapped coordinates or swapped ends of the
    // transition would show.
    a.effect(vignette)->start = QPointF(0.25, 0.75);
    vignette->filterTransition = {10, 20};
    // Writes to the record behind the vignette's first control, replacing the 0.5 it was added
    // with.
    a.recordOf(a.panelRecords().at(0).second, a.panelRecords().at(0).second->objects.at(0).first)->objectValue = 0.75;
    auto path = std::make_shared<PathRecord>();
    path->pathName = "Swoop";
    path->pathPercentPoints = {QPointF(0.1, 0.2)};
    path->pathTimes = {MediaTime::make(20, 600)};
    path->pathProposedTime = MediaTime::make(1200, 600);
    auto submask = std::make_shared<MaskRecord>();
    submask->pathPercentPoints = {QPointF(0.3, 0.4)};
    // A timescale other than 600 on purpose: 7/90 s is 46.67 six-hundredths, so a load that
    // converted it to 600 would have to round and the comparison would fail.
    submask->pathTimes = {MediaTime::make(7, 90)};
    auto blob = std::make_shared<MaskRecord>();
    blob->pathName = "Blob";
    blob->maskType = MaskRecord::Type::ClipShape;
    blob->pathPercentPoints = {QPointF(0.5, 0.5)};
    blob->pathTimes = {MediaTime::make(0, 600)};
    blob->addSubmask(submask);
    a.pathsArray() = {path};
    a.masksArray() = {blob};
    // The choice is set on both sides, as a user's click would leave it: the effect holds the
    // mask, and the pop-up shows item 1, because item 0 is "No mask".
    a.effect(mask)->mask = blob;
    a.popUps.front()->items = {"No mask", "Blob"};
    a.popUps.front()->selected = 1;
    a.effect(vignette)->path = path;
    auto keyFrame = std::make_shared<KeyFrame>();
    // In memory a keyframe points to its filter object; in the file it carries the effect's index,
    // so loading has to join the two again.
    keyFrame->filterKeyFrameFilter = vignette->filterObject.get();
    keyFrame->filterKeyFrameTime = MediaTime::make(3, 1);
    keyFrame->filterKeyFrameData = {{ps::presetFilters, QVariantList{"VignetteEffectFilter"}}};
    a.chain.setKeyFrames({keyFrame}, nullptr);
    // Stored out of order, B at 4 s before A at 1 s, to show below that loading sorts them.
    a.giveStrip().setStoredMarkers(QVariantList{QVariantMap{{"markerName", "B"}, {"markerValue", 4.0}},
                                                QVariantMap{{"markerName", "A"}, {"markerValue", 1.0}}});

    const QVariantMap saved = archived(a.projectDictionary());
    std::unique_ptr<Window> b = opened(saved, true);
    const QVariantMap reopened = archived(b->projectDictionary());
    // The markers are not among these keys; they are checked by name through the strip further
    // down.
    for (const char *key : {"presetFilters", "presetFilterParameters", "presetValues", "globalPaths", "globalMasks",
                            "globalFilterKeyFrames", "globalVideoArray", "globalIndexOfMainTrack"})
        // As bytes: a NaN time compares equal to itself there.
        EXPECT_EQ(KeyedArchiver::archivedDataWithRootObject(reopened.value(key)),
                  KeyedArchiver::archivedDataWithRootObject(saved.value(key))) << key << "\n" << shown(reopened.value(key)) << "\n"
                                                         << shown(saved.value(key));
    // Markers come back in time order.
    EXPECT_EQ(b->strip->storedMarkers().at(0).toMap().value("markerName"), QVariant("A"));
    EXPECT_EQ(b->effect(b->objectValues().allFilters->at(0))->start, QPointF(0.25, 0.75));
    ASSERT_EQ(b->masksArray().size(), 1);
    // Compares the references, not the contents: a copy of the mask would look the same, yet later
    // edits to the listed mask would not reach the effect.
    EXPECT_EQ(b->effect(b->objectValues().allFilters->at(1))->mask, b->masksArray().first())
        << "the effect takes the listed mask itself";
    EXPECT_EQ(b->masksArray().first()->name(), "Blob");
    // Loading must not count as an edit, or undo would take the opened project apart.
    EXPECT_FALSE(b->undoManager()->canUndo());
    EXPECT_TRUE(alerts.isEmpty());
}

// Three ways to fail: bytes that cannot be decoded, a good archive whose root is a list instead of
// a dictionary, and a path with no file. After each one the window must still hold its effect.
TEST_F(ProjectLoad, WhatIsNotAProjectChangesNothing)
{
    Window w(medium);
    w.addPresetEffect("VignetteEffectFilter");
    const QString junk = dir.filePath("junk.ombrelfx");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Starts with the marker of a binary property list, so looking at the first bytes alone would
    // not be enough to refuse it.
    file.write("bplist00 but not really");
    // Closing flushes the buffered bytes, so the load below reads the whole content.
    file.close();
    const QString list = dir.filePath("list.ombrelfx");
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(QVariantList{1, 2}, list));
    for (const QString &path : {junk, list, dir.filePath("missing.ombrelfx")}) {
        EXPECT_FALSE(w.loadDocumentStateFromURL(QUrl::fromLocalFile(path))) << path.toStdString();
        EXPECT_EQ(w.objectValues().allFilters->size(), 1);
    }
}

// The known effect has index 1 in the file but becomes entry 0 in the window, because the unknown
// one before it is not built. Its parameters and values must still be matched by the file's index.
TEST_F(ProjectLoad, AnUnknownEffectLeavesTheOthersTheirValuesAndIsReported)
{
    const QVariantMap project{
        {"presetFilters", QVariantList{"NoSuchEffect", "VignetteEffectFilter"}},
        {"presetFilterParameters",
         QVariantList{QVariantMap{{"parameterFilterIndex", 0}},
                      QVariantMap{{"parameterFilterIndex", 1}, {"parameterStartPoint", QVariantList{0.5, 0.125}}}}},
        {"presetValues", QVariantList{QVariantMap{{"presetFilterValue", QVariantMap{{"inputIntensity", 0.25}}},
                                                  {"presetFilterIndex", 1},
                                                  {"presetFilterIdentifier", ps::notFound}}}},
    };
    std::unique_ptr<Window> w = opened(project);
    ASSERT_EQ(w->objectValues().allFilters->size(), 1);
    const FilterEntryRef vignette = w->objectValues().allFilters->at(0);
    EXPECT_EQ(w->effect(vignette)->start, QPointF(0.5, 0.125));
    // 0.25 comes from the file; had the value gone to the wrong effect, the control would still
    // hold its starting 0.5.
    EXPECT_EQ(w->recordOf(w->panelRecords().at(0).second, w->panelRecords().at(0).second->objects.at(0).first)->objectValue,
              QVariant(0.25));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().startsWith("Some media of this project could not be found.")) << alerts.first().toStdString();
    EXPECT_TRUE(alerts.first().contains("NoSuchEffect"));
}

// The alert names the first twenty things missing and counts the rest.
TEST_F(ProjectLoad, TheMissingAlertNamesTheFirstTwentyAndCountsTheRest)
{
    // The closing x keeps one name from being part of another: without it, "NoSuchEffect1" would
    // also be found inside "NoSuchEffect10" and prove nothing.
    QVariantList names;
    for (int i = 0; i < 31; ++i)
        names << QStringLiteral("NoSuchEffect%1x").arg(i);
    std::unique_ptr<Window> w = opened({{"presetFilters", names}});
    ASSERT_EQ(alerts.size(), 1);
    // Names 0 to 19 must appear and 20 to 30 must not, which leaves the 11 that the last check
    // expects to be counted.
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(alerts.first().contains(QStringLiteral("NoSuchEffect%1x").arg(i)), i < 20) << i;
    EXPECT_TRUE(alerts.first().contains("… and 11 more.")) << alerts.first().toStdString();
}

// The unknown effect sits between two known ones, so the saved indexes are right only if its place
// is counted both before and after it.
TEST_F(ProjectLoad, AnUnknownEffectIsWrittenBackInItsPlace)
{
    // Holds a key no effect here uses, to show that the record is kept whole and not rebuilt from
    // the keys the program knows.
    const QVariantMap unknownParameters{{"parameterFilterIndex", 1}, {"parameterFilterTimes", QVariantList{0.25, 0.5}},
                                        {"parameterSomethingNew", "kept"}};
    const QVariantMap unknownValue{{"presetFilterValue", QVariantMap{{"inputMystery", 3}}},
                                   {"presetFilterIndex", 1},
                                   {"presetFilterIdentifier", ps::notFound}};
    const QVariantMap unknownKeyFrame{{"filterKeyFrameFilter", 1}, {"filterKeyFrameTime", 2.0},
                                      {"filterKeyFrameData", QVariantMap{{"presetFilters", QVariantList{"NoSuchEffect"}}}}};
    const QVariantMap project{
        {"presetFilters", QVariantList{"VignetteEffectFilter", "NoSuchEffect", "VignetteEffectFilter"}},
        {"presetFilterParameters",
         QVariantList{QVariantMap{{"parameterFilterIndex", 0}}, unknownParameters, QVariantMap{{"parameterFilterIndex", 2}}}},
        {"presetValues", QVariantList{unknownValue,
                                      QVariantMap{{"presetFilterValue", QVariantMap{{"inputIntensity", 0.25}}},
                                                  {"presetFilterIndex", 2},
                                                  {"presetFilterIdentifier", ps::notFound}}}},
        {"globalFilterKeyFrames", QVariantList{unknownKeyFrame}},
    };
    std::unique_ptr<Window> w = opened(project);
    // The window builds only the two vignettes; the second is entry 1 here but must be saved with
    // index 2.
    ASSERT_EQ(w->objectValues().allFilters->size(), 2);

    // Saved at once: in its place, as it was read, the effects around it at their indexes.
    const auto indexesOf = [](const QVariantList &records, const char *key) {
        // Collects the index stored in each record, in record order, so a whole list can be
        // compared in one check.
        QList<qint64> indexes;
        for (const QVariant &r : records)
            indexes << r.toMap().value(key).toLongLong();
        return indexes;
    };
    QVariantMap saved = archived(w->projectDictionary());
    EXPECT_EQ(saved.value("presetFilters").toList(), project.value("presetFilters").toList());
    QVariantList parameters = saved.value("presetFilterParameters").toList();
    ASSERT_EQ(parameters.size(), 3);
    EXPECT_EQ(parameters.at(1).toMap(), unknownParameters);
    EXPECT_EQ(indexesOf(parameters, "parameterFilterIndex"), (QList<qint64>{0, 1, 2}));
    // Looked for with contains, because these checks do not depend on the order of the values.
    EXPECT_TRUE(saved.value("presetValues").toList().contains(unknownValue));
    EXPECT_TRUE(saved.value("presetValues").toList().contains(QVariantMap{
        {"presetFilterValue", QVariantMap{{"inputIntensity", 0.25}}}, {"presetFilterIndex", 2}, {"presetFilterIdentifier", ps::notFound}}));
    EXPECT_EQ(saved.value("globalFilterKeyFrames").toList(), QVariantList{unknownKeyFrame});

    // The effect before it goes: it moves up with the one that followed it.
    w->removeFilterFrom(w->panelRecords().at(0).first);
    saved = archived(w->projectDictionary());
    EXPECT_EQ(saved.value("presetFilters").toList(), (QVariantList{"NoSuchEffect", "VignetteEffectFilter"}));
    parameters = saved.value("presetFilterParameters").toList();
    ASSERT_EQ(parameters.size(), 2);
    EXPECT_EQ(parameters.at(0).toMap().value("parameterSomethingNew"), QVariant("kept"));
    EXPECT_EQ(indexesOf(parameters, "parameterFilterIndex"), (QList<qint64>{0, 1}));
    EXPECT_EQ(indexesOf(saved.value("presetValues").toList(), "presetFilterIndex"), (QList<qint64>{0, 1}));
    // The kept keyframe belongs to the unknown effect, so its index follows from 1 to 0.
    EXPECT_EQ(indexesOf(saved.value("globalFilterKeyFrames").toList(), "filterKeyFrameFilter"), (QList<qint64>{0}));
}

TEST_F(ProjectLoad, KeyFramesOfUnknownEffectsAreSavedInTimeOrderAmongTheOthers)
{
    // Effect 0 is known, effect 1 is not: its keyframes are kept as read and merged back by
    // time, those of one time after the known effect's, in their own order.
    const auto keyFrame = [](qint64 effect, double time, const char *name, const char *tag = nullptr) {
        // The optional tag tells apart keyframes that share both effect and time, whose order
        // could not be checked otherwise.
        QVariantMap data{{"presetFilters", QVariantList{name}}};
        if (tag)
            data.insert("tag", tag);
        return QVariantMap{{"filterKeyFrameFilter", effect}, {"filterKeyFrameTime", time}, {"filterKeyFrameData", data}};
    };
    // The records are listed out of time order, with two unknown ones and a known one all at 2 s,
    // and a last one that has no time at all.
    const QVariantMap project{
        {"presetFilters", QVariantList{"VignetteEffectFilter", "NoSuchEffect"}},
        {"presetFilterParameters", QVariantList{QVariantMap{{"parameterFilterIndex", 0}}, QVariantMap{{"parameterFilterIndex", 1}}}},
        {"globalFilterKeyFrames",
         QVariantList{keyFrame(1, 4.0, "NoSuchEffect", "last"), keyFrame(0, 2.0, "VignetteEffectFilter"),
                      keyFrame(1, 2.0, "NoSuchEffect", "first of two"), keyFrame(1, 0.5, "NoSuchEffect"),
                      keyFrame(0, 1.0, "VignetteEffectFilter"), keyFrame(1, 2.0, "NoSuchEffect", "second of two"),
                      QVariantMap{{"filterKeyFrameFilter", 1}, {"filterKeyFrameData", QVariantMap{{"presetFilters", QVariantList{"NoSuchEffect"}}}}}}},
    };
    std::unique_ptr<Window> w = opened(project);
    ASSERT_EQ(w->objectValues().allFilters->size(), 1);

    const QVariantList saved = archived(w->projectDictionary()).value("globalFilterKeyFrames").toList();
    QStringList order;
    for (const QVariant &item : saved) {
        const QVariantMap k = item.toMap();
        // Writes each keyframe as effect@time and its tag if it has one, for example "1@2 first of
        // two", so the whole order is compared as one list of strings.
        order << QStringLiteral("%1@%2%3").arg(k.value("filterKeyFrameFilter").toLongLong())
                     .arg(k.value("filterKeyFrameTime").toDouble())
                     .arg(k.value("filterKeyFrameData").toMap().contains("tag")
                              ? " " + k.value("filterKeyFrameData").toMap().value("tag").toString() : QString());
    }
    // A record without a time sorts as time 0, as it always did.
    EXPECT_EQ(order, (QStringList{"1@0", "1@0.5", "0@1", "0@2", "1@2 first of two", "1@2 second of two", "1@4 last"}));
}

TEST_F(ProjectLoad, AnEffectMediumThatIsMissingIsReportedAndWrittenBack)
{
    // Its whole folder goes: a file written later where it was could take its inode.
    ASSERT_TRUE(QDir(dir.path()).mkdir("pictures"));
    const QString picture = dir.filePath("pictures/logo.png");
    ASSERT_TRUE(projecttest::writeMedium(picture));
    // The bookmark has to be made while the picture exists; the folder is removed only afterwards.
    const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(picture);
    ASSERT_FALSE(bookmark.isEmpty());
    ASSERT_TRUE(QDir(dir.filePath("pictures")).removeRecursively());
    // The value names the medium by path, while the parameters carry both bookmark and path; all
    // three have to survive a save although nothing was found.
    const QVariantMap mediaValue{{"presetFilterValue", QVariantMap{{"presetFilterMediaURL", picture}}},
                                 {"presetFilterIndex", 0},
                                 {"presetFilterIdentifier", ps::notFound}};
    const QVariantMap project{
        {"presetFilters", QVariantList{"MaskFilter"}},
        {"presetFilterParameters",
         QVariantList{QVariantMap{{"parameterFilterIndex", 0}, {"parameterImageData", bookmark}, {"parameterImagePath", picture}}}},
        {"presetValues", QVariantList{mediaValue}},
    };
    std::unique_ptr<Window> w = opened(project);
    ASSERT_EQ(w->objectValues().allFilters->size(), 1);
    // The well stays empty: the old path must not be shown as if the picture were there.
    EXPECT_TRUE(w->wells.front()->url.isEmpty());
    // The completion follows the failed look-up's task on the main queue.
    ASSERT_TRUE(testenv::waitUntil([this] { return !alerts.isEmpty(); }));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().contains("Effect “")) << alerts.first().toStdString();
    EXPECT_TRUE(alerts.first().contains(picture)) << alerts.first().toStdString();

    const QVariantMap saved = archived(w->projectDictionary());
    const QVariantMap parameters = saved.value("presetFilterParameters").toList().value(0).toMap();
    // A save must not drop the reference to a medium it could not find, or the project could no
    // longer find the picture once it is back.
    EXPECT_EQ(parameters.value("parameterImageData").toByteArray(), bookmark);
    EXPECT_EQ(parameters.value("parameterImagePath").toString(), picture);
    EXPECT_TRUE(saved.value("presetValues").toList().contains(mediaValue)) << shown(saved.value("presetValues"));
}

TEST_F(ProjectLoad, ARenewedMediaBookmarkIsTheFilesOnlyChange)
{
    // A picture renamed within its folder: its bookmark still finds it, and is stale.
    const QString before = dir.filePath("logo.png"), after = dir.filePath("renamed logo.png");
    ASSERT_TRUE(projecttest::writeMedium(before));
    const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(before);
    ASSERT_TRUE(QFile::rename(before, after));
    // Checks the premise first: the old bookmark must lead to the renamed file and be reported
    // stale, otherwise the load would have no reason to renew it.
    bool stale = false;
    ASSERT_EQ(BookmarkData::resolve(bookmark, &stale), after);
    ASSERT_TRUE(stale);
    // The current time and a key of an unfamiliar name are there to show that renewing the
    // bookmark carries the other entries over untouched.
    const QVariantMap project{
        {"globalCurrentTime", 1.5},
        {"somethingNewer", "kept"},
        {"presetFilters", QVariantList{"MaskFilter"}},
        {"presetFilterParameters",
         QVariantList{QVariantMap{{"parameterFilterIndex", 0}, {"parameterImageData", bookmark}, {"parameterImagePath", before}}}},
        {"presetValues", QVariantList{QVariantMap{{"presetFilterValue", QVariantMap{{"presetFilterMediaURL", before}}},
                                                  {"presetFilterIndex", 0},
                                                  {"presetFilterIdentifier", ps::notFound}}}},
    };
    std::unique_ptr<Window> w = opened(project);
    EXPECT_EQ(w->wells.front()->url, QUrl::fromLocalFile(after));
    EXPECT_TRUE(alerts.isEmpty());

    // The test never saves; the file on disk is read again to see what the load itself wrote into
    // it.
    QVariantMap rewritten = KeyedUnarchiver::unarchiveObjectWithFile(dir.filePath("project.ombrelfx")).toMap();
    QVariantList parameters = rewritten.value("presetFilterParameters").toList();
    ASSERT_EQ(parameters.size(), 1);
    QVariantMap p = parameters.at(0).toMap();
    const QByteArray renewed = p.value("parameterImageData").toByteArray();
    EXPECT_NE(renewed, bookmark);
    // Set to true beforehand, so the check below passes only if resolving the new bookmark really
    // writes false.
    stale = true;
    EXPECT_EQ(BookmarkData::resolve(renewed, &stale), after);
    EXPECT_FALSE(stale);
    // Put the old bookmark back: the rest of the file is as it was.
    p.insert("parameterImageData", bookmark);
    rewritten.insert("presetFilterParameters", QVariantList{p});
    // Compared as archived bytes. As only the bookmark was put back, this also shows that
    // parameterImagePath still holds the old path after the renewal.
    EXPECT_EQ(KeyedArchiver::archivedDataWithRootObject(rewritten), KeyedArchiver::archivedDataWithRootObject(project));
}

TEST_F(ProjectLoad, RateVolumeZoomAndMasksAreReadWithinTheirRanges)
{
    // The stored rate is the number of a stop, not a speed: stop 7 plays at 4.0, and a missing or
    // too high stop falls back to 1.0. Stop 0 is expected as 0.1f widened to double, about
    // 0.1000000015, which differs from 0.1 by more than the comparison allows.
    const struct {
        const char *name;
        QVariant rate;
        double expected;
    } rates[] = {{"stop 7", 7.0, 4.0}, {"past the stops", 11.0, 1.0}, {"missing", QVariant(), 1.0}, {"stop 0", 0, double(0.1f)}};
    for (const auto &r : rates) {
        SCOPED_TRACE(r.name);
        QVariantMap project{{"globalCurrentTime", 2.0}};
        // For the "missing" case the key is left out entirely, rather than stored with an empty
        // value.
        if (r.rate.isValid())
            project.insert("globalVideoRate", r.rate);
        EXPECT_DOUBLE_EQ(opened(project)->engine.playerState().videoRate, r.expected);
    }
    // A masks pop-up of 0, or past the list, gives no mask.
    for (const qint64 choice : {0, 5}) {
        const QVariantMap project{
            {"presetFilters", QVariantList{"MaskFilter"}},
            {"presetFilterParameters", QVariantList{QVariantMap{{"parameterFilterIndex", 0}}}},
            {"presetValues", QVariantList{QVariantMap{{"presetFilterValue", QVariantMap{{"inputMaskIndex", choice}}},
                                                      {"presetFilterIndex", 0},
                                                      {"presetFilterIdentifier", ps::notFound}}}},
            {"globalMasks", QVariantList{QVariantMap{{"pathName", "Blob"}, {"pathPercentPoints", QVariantList{}},
                                                     {"pathTimes", QVariantList{}}}}},
        };
        std::unique_ptr<Window> w = opened(project);
        EXPECT_FALSE(w->effect(w->objectValues().allFilters->at(0))->mask) << choice;
        // The pop-up still lists the project's mask after "No mask"; a choice out of range affects
        // the selection, not the list.
        EXPECT_EQ(w->popUps.front()->items, (QStringList{"No mask", "Blob"}));
    }
}

} // namespace projectloadtest
