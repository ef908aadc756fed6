#include <gtest/gtest.h>

#include <QDebug>
#include <QFile>
#include <QTemporaryDir>

#include "ProjectTestSupport.h"
#include "support/TestEnvironment.h"
#include "model/ParameterSet.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "playback/PlaybackEngine.h"
#include "controls/Alert.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace projectloadtest {

using namespace chaintest;
namespace ps = ParameterSet;

class Window : public projecttest::ProjectWindow
{
public:
    explicit Window(const QString &medium) : ProjectWindow(medium)
    {
        // Each panel the load adds gets the controls the window gave it.
        onPanelAdded = [this](const std::shared_ptr<FilterPanelRecord> &panel, const FilterEntryRef &main) {
            const QString name = main->filterObject->attributes().value("CIAttributeFilterName").toString();
            if (name == "VignetteEffectFilter")
                addControl(panel, new FakeSlider(0, 1), "inputIntensity", main, 0.5);
            if (name == "MaskFilter") {
                popUps.append(new FakePopUp(QStringList{"No mask"})); // the panel owns it
                effect(main)->masksPopUp = popUps.last();
                addControl(panel, popUps.last(), "inputMaskIndex", main, QVariantMap());
            }
        };
    }
    QList<FakePopUp *> popUps;
};

class ProjectLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        medium = dir.filePath("holiday.mov");
        ASSERT_TRUE(projecttest::writeMedium(medium));
        Alert::setPresenter([this](QWidget *, const QString &message, const QString &informative) {
            alerts << message + "\n" + informative;
        });
    }
    void TearDown() override { Alert::setPresenter(nullptr); }
    // Loads `project` into a new window and waits for the completion.
    std::unique_ptr<Window> opened(const QVariantMap &project)
    {
        const QString path = dir.filePath("project.ombrelfx");
        EXPECT_TRUE(KeyedArchiver::archiveRootObjectToFile(project, path));
        auto window = std::make_unique<Window>(medium);
        EXPECT_TRUE(window->loadDocumentStateFromURL(QUrl::fromLocalFile(path)));
        Window *w = window.get();
        EXPECT_TRUE(testenv::waitUntil([w] { return w->presetsGroup()->count() == 0; }));
        testenv::spin();
        return window;
    }
    QTemporaryDir dir;
    QString medium;
    QStringList alerts;
};

std::string shown(const QVariant &v)
{
    QString text;
    QDebug(&text) << v;
    return text.toStdString();
}

QVariantMap archived(const QVariantMap &m)
{
    return KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(m)).toMap();
}

TEST_F(ProjectLoad, ASavedWindowReopensToTheSameProject)
{
    Window a(medium);
    a.addFilterForPresetName("VignetteEffectFilter");
    a.addFilterForPresetName("MaskFilter");
    const FilterEntryRef vignette = a.objectValues().allFilters->at(0);
    const FilterEntryRef mask = a.objectValues().allFilters->at(1);
    a.effect(vignette)->start = QPointF(0.25, 0.75);
    vignette->filterTransition = {10, 20};
    a.recordOf(a.panelRecords.at(0).second, a.panelRecords.at(0).second->objects.at(0).first)->objectValue = 0.75;
    const QVariantMap path{{"pathName", "Swoop"},
                           {"pathPercentPoints", QVariantList{QPointF(0.1, 0.2)}},
                           {"pathTimes", QVariantList{QVariant::fromValue(MediaTime::make(20, 600))}},
                           {"pathProposedTime", QVariant::fromValue(MediaTime::make(1200, 600))}};
    const QVariantMap submask{{"pathPercentPoints", QVariantList{QPointF(0.3, 0.4)}},
                              {"pathTimes", QVariantList{QVariant::fromValue(MediaTime::make(7, 90))}}};
    const QVariantMap blob{{"pathName", "Blob"},
                           {"maskType", 2},
                           {"pathPercentPoints", QVariantList{QPointF(0.5, 0.5)}},
                           {"pathTimes", QVariantList{QVariant::fromValue(MediaTime::make(0, 600))}},
                           {"pathProposedTime", QVariant::fromValue(MediaTime::invalid())},
                           {"maskSubmasks", QVariantList{submask}}};
    a.pathsArray() = {path};
    a.masksArray() = {blob};
    a.effect(mask)->mask = blob;
    a.popUps.front()->items = {"No mask", "Blob"};
    a.popUps.front()->selected = 1;
    a.effect(vignette)->path = path;
    auto keyFrame = std::make_shared<KeyFrame>();
    keyFrame->filterKeyFrameFilter = vignette->filterObject.get();
    keyFrame->filterKeyFrameTime = MediaTime::make(3, 1);
    keyFrame->filterKeyFrameData = {{ps::presetFilters, QVariantList{"VignetteEffectFilter"}}};
    a.filterKeyFrames() = {keyFrame};
    a.markers = QVariantList{QVariantMap{{"markerName", "B"}, {"markerValue", 4.0}},
                             QVariantMap{{"markerName", "A"}, {"markerValue", 1.0}}};

    const QVariantMap saved = archived(a.projectDictionary());
    std::unique_ptr<Window> b = opened(saved);
    const QVariantMap reopened = archived(b->projectDictionary());
    for (const char *key : {"presetFilters", "presetFilterParameters", "presetValues", "globalPaths", "globalMasks",
                            "globalFilterKeyFrames", "globalVideoArray", "globalIndexOfMainTrack"})
        // As bytes: a NaN time compares equal to itself there.
        EXPECT_EQ(KeyedArchiver::archivedDataWithRootObject(reopened.value(key)),
                  KeyedArchiver::archivedDataWithRootObject(saved.value(key))) << key << "\n" << shown(reopened.value(key)) << "\n"
                                                         << shown(saved.value(key));
    // Markers come back in time order.
    EXPECT_EQ(b->markers->at(0).toMap().value("markerName"), QVariant("A"));
    EXPECT_EQ(b->effect(b->objectValues().allFilters->at(0))->start, QPointF(0.25, 0.75));
    EXPECT_EQ(b->effect(b->objectValues().allFilters->at(1))->mask.value("pathName"), QVariant("Blob"));
    EXPECT_EQ(b->masksArray().size(), 1);
    EXPECT_FALSE(b->undoManager()->canUndo());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ProjectLoad, WhatIsNotAProjectChangesNothing)
{
    Window w(medium);
    w.addFilterForPresetName("VignetteEffectFilter");
    const QString junk = dir.filePath("junk.ombrelfx");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bplist00 but not really");
    file.close();
    const QString list = dir.filePath("list.ombrelfx");
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(QVariantList{1, 2}, list));
    for (const QString &path : {junk, list, dir.filePath("missing.ombrelfx")}) {
        EXPECT_FALSE(w.loadDocumentStateFromURL(QUrl::fromLocalFile(path))) << path.toStdString();
        EXPECT_EQ(w.objectValues().allFilters->size(), 1);
    }
}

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
    EXPECT_EQ(w->recordOf(w->panelRecords.at(0).second, w->panelRecords.at(0).second->objects.at(0).first)->objectValue,
              QVariant(0.25));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().startsWith("Some media of this project could not be found.")) << alerts.first().toStdString();
    EXPECT_TRUE(alerts.first().contains("NoSuchEffect"));
}

TEST_F(ProjectLoad, RateVolumeZoomAndMasksAreReadWithinTheirRanges)
{
    const struct {
        const char *name;
        QVariant rate;
        double expected;
    } rates[] = {{"stop 7", 7.0, 4.0}, {"past the stops", 11.0, 1.0}, {"missing", QVariant(), 1.0}, {"stop 0", 0, double(0.1f)}};
    for (const auto &r : rates) {
        SCOPED_TRACE(r.name);
        QVariantMap project{{"globalCurrentTime", 2.0}};
        if (r.rate.isValid())
            project.insert("globalVideoRate", r.rate);
        EXPECT_DOUBLE_EQ(opened(project)->playback().videoRate, r.expected);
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
        EXPECT_TRUE(w->effect(w->objectValues().allFilters->at(0))->mask.isEmpty()) << choice;
        EXPECT_EQ(w->popUps.front()->items, (QStringList{"No mask", "Blob"}));
    }
}

} // namespace projectloadtest
