// Makes the saved projects under tests/fixtures/projects/ with the program as it stood when
// they were made: a real window, effects added and edited through their panels as a user
// edits them, keyframes captured at player times, drawn paths and masks, further clips with
// trims, speeds, transitions and fades, then the window's own save. Runs only when
// OMBREL_MAKE_PROJECT_FIXTURES names the folder to write them to; SavedProjectsTest reads
// them back, and its expected values are the ones set here.

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointF>
#include <QTest>

#include <cmath>

#include "DocumentTestSupport.h"
#include "app/GLVideoController.h"
#include "chain/ChainEditor.h"
#include "chain/FilterPanelRecord.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "model/EffectChain.h"
#include "model/KeyFrame.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaTime.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

namespace savedprojectsmakertest {

constexpr int kWait = 60000;

// Keeps the two folders and the steps a test is written in. The panel steps look a control up by
// effect name and key, work it as a user would, then spin the event loop so that queued work runs
// before the next step. An ASSERT in a step ends that step only, with the failure recorded.
class SavedProjectsMaker : public doctest::RealWindowFixture
{
protected:
    void SetUp() override
    {
        out = qEnvironmentVariable("OMBREL_MAKE_PROJECT_FIXTURES");
        // A skip in SetUp also keeps the test body from running, so an ordinary run neither opens
        // a window nor writes a file.
        if (out.isEmpty())
            GTEST_SKIP() << "set OMBREL_MAKE_PROJECT_FIXTURES to a folder to make the saved projects";
        // The media the projects refer to, at a place named in their bookmarks; the reading
        // test makes the same media again and points the bookmarks at them.
        media = QStringLiteral("/tmp/ombrel-project-fixtures");
        QDir().mkpath(media);
        // The three files are copies of one movie; their different names are what tells the clips
        // apart when the project is read back.
        for (const char *name : {"main.mp4", "beach.mp4", "harbour.mp4"}) {
            const QString path = QDir(media).filePath(QString::fromLatin1(name));
            // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
            // The result of remove is ignored because there may be nothing to remove.
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(MediaFixtures::indexedFrames(), path));
        }
    }

    // Gives the first record that lists an effect of this name, or a null record when no panel has
    // it.
    FilterPanelRecordRef panelOf(GLVideoController *c, const QString &effect)
    {
        for (const auto &[view, record] : c->panelRecords()) {
            for (const FilterEntryRef &entry : record->filters) {
                if (entry && entry->filterObject && entry->filterObject->name() == effect)
                    return record;
            }
        }
        return {};
    }
    QObject *control(GLVideoController *c, const QString &effect, const QString &key)
    {
        const FilterPanelRecordRef record = panelOf(c, effect);
        // Without a record the conditional gives an empty container, so the loop is passed over
        // and the lookup ends in the failure below. The callers' casts then turn the null result
        // into null, and their ASSERT stops them.
        for (const auto &[object, r] : record ? record->objects : decltype(record->objects)()) {
            if (r && r->objectKey == key)
                return object.data();
        }
        ADD_FAILURE() << "no control " << key.toStdString() << " on " << effect.toStdString();
        return nullptr;
    }
    // A user's drag of a slider's knob to `fraction` of its travel.
    void drag(GLVideoController *c, const QString &effect, const QString &key, double fraction)
    {
        auto *slider = qobject_cast<QAbstractSlider *>(control(c, effect, key));
        ASSERT_TRUE(slider);
        // The slider has to be down while it moves: setSliderPosition emits sliderMoved only then,
        // and letting go emits sliderReleased. The fraction is rounded to the nearest whole step
        // of the slider's range.
        slider->setSliderDown(true);
        slider->setSliderPosition(slider->minimum() + int(std::lround(fraction * (slider->maximum() - slider->minimum()))));
        slider->setSliderDown(false);
        testenv::spin(50);
    }
    void type(GLVideoController *c, const QString &effect, const QString &key, const QString &text)
    {
        auto *field = qobject_cast<QLineEdit *>(control(c, effect, key));
        ASSERT_TRUE(field);
        field->setText(text);
        // setText alone emits neither returnPressed nor editingFinished; the Return key ends the
        // edit as a user does.
        QTest::keyClick(field, Qt::Key_Return);
        testenv::spin(50);
    }
    void choose(GLVideoController *c, const QString &effect, const QString &key, int index)
    {
        auto *popUp = qobject_cast<QComboBox *>(control(c, effect, key));
        ASSERT_TRUE(popUp);
        popUp->setCurrentIndex(index);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so it is
        // emitted by hand.
        emit popUp->activated(index);
        testenv::spin(50);
    }
    void seek(GLVideoController *c, double seconds)
    {
        c->setCurrentTime(seconds);
        // The player may reach the new time later than the call returns. Keyframes and saves
        // depend on that time, so wait until it is within 0.02 s.
        ASSERT_TRUE(testenv::waitUntil([&] { return std::abs(c->playerCurrentTime() - seconds) < 0.02; }, kWait));
        testenv::spin(200);
    }
    // The place in the chain can differ from the order of adding, since some effects bring
    // companion entries: CIColorControls is added fifth below, but the reading test finds it at
    // index 6. Gives -1 when no entry has the name.
    qsizetype chainIndexOf(GLVideoController *c, const QString &effect)
    {
        const QList<FilterEntryRef> &entries = *c->objectValues().allFilters;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i)->filterObject->name() == effect)
                return i;
        }
        return -1;
    }
    void save(GLVideoController *c, const QString &name)
    {
        const QString path = QDir(out).filePath(name);
        ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(path)}));
        qDebug().noquote() << name << QFile(path).size() << "bytes";
        // Reads the file back only to print its keys and values; comparing them is left to the
        // reading test.
        const QVariantMap project = KeyedUnarchiver::unarchiveObjectWithFile(path).toMap();
        for (auto it = project.begin(); it != project.end(); ++it)
            qDebug().noquote() << it.key() << it.value();
    }

    // `out` receives the projects and `media` holds their movies. `media` must stay equal to
    // kStoredMediaFolder in the reading test, which fails on a bookmark to any other folder.
    QString out, media;
};

QVariant point(double x, double y)
{
    return QPointF(x, y);
}
// A count of 1/scale seconds: time(20, 600) is 20/600 s, about 0.033 s, and time(1200, 600) is 2
// s.
QVariant time(int64_t value, int32_t scale)
{
    return QVariant::fromValue(MediaTime::make(value, scale));
}

// Effects of several kinds edited through their panels, keyframes, paths and masks, and the
// view state a project keeps.
TEST_F(SavedProjectsMaker, EffectsKeyframesPathsAndMasks)
{
    GLVideoController *c = open(QDir(media).filePath("main.mp4"));
    ASSERT_TRUE(c);
    // The order matters, as the reading test checks the chain entry by entry.
    for (const char *name : {"HueFilter", "TemperatureAndTintFilter", "ToneCurveFilter", "CCFilter", "CIColorControls"})
        ASSERT_TRUE(c->addFilterFrom(QString::fromLatin1(name))) << name;
    testenv::spin(200);

    // A quarter of the travel reads back as a hue of 90, and the two fields as fades of 10 and 20
    // percent.
    drag(c, "HueFilter", "inputHue", 0.25);
    type(c, "HueFilter", "filterTransitionTimeStart", "10");
    type(c, "HueFilter", "filterTransitionTimeEnd", "20");

    drag(c, "TemperatureAndTintFilter", "inputTemperatureLevel", 0.75);
    drag(c, "TemperatureAndTintFilter", "inputTintLevel", 0.4);
    // The range is given in fractions of the composition: 0.25 to 0.75 of 2 s is 0.5 s to 1.5 s.
    ASSERT_TRUE(c->chainEditor().applyFilterTimeRange(
        c->objectValues().allFilters->at(chainIndexOf(c, "TemperatureAndTintFilter"))->filterObject.get(), 0.25, 0.75));

    // This slider is on the tone curve's panel, but its value belongs to the companion
    // CIHighlightShadowAdjust before it, where it reads back as 0.2. The fade of 35 is expected on
    // both entries.
    drag(c, "ToneCurveFilter", "inputShadowAmount", 0.6);
    type(c, "ToneCurveFilter", "filterTransitionTimeEnd", "35");

    choose(c, "CCFilter", "inputSelectedFilter", 3);
    drag(c, "CCFilter", "inputIntensity", 0.5);

    // Keyframes of the colour controls: one held at 0.5 s, one at 1.5 s that would blend on
    // and whose angles turn downwards.
    const qsizetype colour = chainIndexOf(c, "CIColorControls");
    // Seek first, then edit, then capture: the keyframe takes the player's time and the values the
    // effect has at that moment.
    seek(c, 0.5);
    drag(c, "CIColorControls", "inputSaturation", 0.2);
    drag(c, "CIColorControls", "inputBrightness", 0.6);
    c->chainEditor().copyFilterAtIndex(colour, false, true);
    seek(c, 1.5);
    // Brightness is not touched again, so the second keyframe carries the 0.2 set for the first;
    // saturation goes from 0.4 to 1.4.
    drag(c, "CIColorControls", "inputSaturation", 0.7);
    drag(c, "CIColorControls", "inputContrast", 0.3);
    // Set before the capture, which takes the direction from the chain: the first keyframe reads
    // back with 0, the second with 1.
    c->chainEditor().chain().setAngleInterpolationDirection(1);
    c->chainEditor().copyFilterAtIndex(colour, false, true);
    // Also guards the at(1) below.
    ASSERT_EQ(c->filterKeyFrames().size(), 2);
    c->filterKeyFrames().at(1)->filterKeyFrameInterpolated = true;

    // Paths and masks as the drawing overlay makes them.
    c->pathsArray().append(QVariantMap{{"pathName", "Swoop"},
                                       {"pathPercentPoints", QVariantList{point(0.25, 0.5), point(0.75, 0.5), point(0.5, 0.9)}},
                                       {"pathTimes", QVariantList{time(0, 600), time(20, 600), time(45, 600)}},
                                       {"pathProposedTime", time(1200, 600)}});
    // The default MediaTime stands for a path begun without a player, and has to come back as not
    // valid.
    c->pathsArray().append(QVariantMap{{"pathName", "Tracked ball"},
                                       {"pathPercentPoints", QVariantList{point(0.1, 0.125)}},
                                       {"pathTimes", QVariantList{time(0, 30000)}},
                                       {"pathProposedTime", QVariant::fromValue(MediaTime())}});
    // Built first because it is stored inside the "Face" mask below. Type 1 reads back as a brush
    // and clip type 1 as a rectangle. The qint64 casts make the variants hold 64-bit integers
    // instead of int.
    const QVariantMap submask{{"pathName", ""},
                              {"pathPercentPoints", QVariantList{point(0.4, 0.4), point(0.45, 0.5)}},
                              {"pathTimes", QVariantList{time(0, 600), time(10, 600)}},
                              {"pathProposedTime", time(300, 600)},
                              {"maskType", qint64(1)},
                              {"maskSmoothing", 0.0},
                              {"maskBrushSize", 0.05},
                              {"maskClipType", qint64(1)},
                              {"maskClipXPercent", 0.3},
                              {"maskClipYPercent", 0.3},
                              {"maskClipAngle", 0.0},
                              {"maskIsEraser", true}};
    // Points and times run in parallel, one time for each point. Type 0 reads back as a selection.
    c->masksArray().append(QVariantMap{{"pathName", "Face"},
                                       {"pathPercentPoints", QVariantList{point(0.3, 0.3), point(0.7, 0.3), point(0.7, 0.8), point(0.3, 0.8)}},
                                       {"pathTimes", QVariantList{time(0, 600), time(5, 600), time(10, 600), time(15, 600)}},
                                       {"pathProposedTime", time(150, 600)},
                                       {"maskType", qint64(0)},
                                       {"maskSmoothing", 0.25},
                                       {"maskBrushSize", 0.1},
                                       {"maskClipType", qint64(1)},
                                       {"maskClipXPercent", 0.3},
                                       {"maskClipYPercent", 0.3},
                                       {"maskClipAngle", 0.0},
                                       {"maskIsEraser", false},
                                       {"maskSubmasks", QVariantList{submask}}});
    // Type 2 reads back as a clip shape and clip type 5 as a triangle. It has no maskSubmasks key,
    // and the reading test expects no submask list on it.
    c->masksArray().append(QVariantMap{{"pathName", "Corner"},
                                       {"pathPercentPoints", QVariantList{point(0.8, 0.2)}},
                                       {"pathTimes", QVariantList{time(0, 600)}},
                                       {"pathProposedTime", time(0, 600)},
                                       {"maskType", qint64(2)},
                                       {"maskSmoothing", 0.0},
                                       {"maskBrushSize", 0.1},
                                       {"maskClipType", qint64(5)},
                                       {"maskClipXPercent", 0.4},
                                       {"maskClipYPercent", 0.25},
                                       {"maskClipAngle", 30.0},
                                       {"maskIsEraser", false}});

    // The other project leaves volume and rate alone and reads back 1.0 and 5.0, so 0.5 and 7.0
    // can only come from the file.
    c->setVolume(0.5f);
    GLVideoController::setSliderDoubleValue(c->videoRateSlider(), 7.0);
    c->setTimelineZoomValue(2.0);
    // Saved at the second keyframe: the panel's values are that keyframe's, as the load
    // will apply them there.
    seek(c, 1.5);
    save(c, "effects.ombrelfx");
}

// Further clips with trims, speeds, a transition, fades and names, and an effect on part
// of the composition.
TEST_F(SavedProjectsMaker, ClipsWithTrimsSpeedsAndTransitions)
{
    GLVideoController *c = open(QDir(media).filePath("main.mp4"));
    ASSERT_TRUE(c);
    VideoCompositionController *composition = c->videoCompositionController();
    for (const char *name : {"beach.mp4", "harbour.mp4"}) {
        // Clips are added one at a time, each waited for until the count has grown and the build
        // is idle. This fixes their order, which the indices below and the reading test rely on.
        const qsizetype before = composition->videoImages().size();
        ASSERT_TRUE(composition->setupPlayerAssetWithURL(QUrl::fromLocalFile(QDir(media).filePath(QString::fromLatin1(name)))));
        ASSERT_TRUE(testenv::waitUntil([&] {
            return composition->videoImages().size() == before + 1 && !composition->videoCompositionIsWorking();
        }, kWait));
    }
    QList<VideoImageRef> clips = composition->videoImages();
    ASSERT_EQ(clips.size(), 3);
    // The list holds references to the composition's own clips, so these edits reach them
    // directly.
    VideoImage &main = *clips.at(0), &beach = *clips.at(1), &harbour = *clips.at(2);
    // Leaves 1.8 s of the clip, from 0.1 to 1.9.
    main.startTime = 0.1;
    main.endTime = 1.9;
    main.transitionFadeInDuration = 0.3;
    main.transitionFadeInType = 1;
    // Same length as beach.transitionStartDuration below: the two fields describe one transition
    // from both sides, with its type kept on the outgoing clip.
    main.transitionEndDuration = 0.25;
    main.transitionType = 3;
    main.customName = "Opening";
    beach.startTime = 0.25;
    beach.endTime = 1.75;
    // The 1.5 s left by the trim last 0.75 s at double speed; the transition covers 0.25 s of
    // that, so 0.5 s follows the main clip.
    beach.scaleFactor = 2.0;
    beach.transitionStartDuration = 0.25;
    beach.customName = "Beach at dusk";
    harbour.endTime = 1.5;
    // 1.5 s at half speed last 3 s, which makes the composition 1.8 + 0.5 + 3 = 5.3 s long.
    harbour.scaleFactor = 0.5;
    harbour.transitionFadeOutDuration = 0.4;
    harbour.transitionFadeOutType = 2;
    // The assignments above only set fields. The build must be finished before the effect's range
    // is applied, as that range is worked out from the new length.
    c->updateDocumentComposition();
    ASSERT_TRUE(testenv::waitUntil([&] { return !composition->videoCompositionIsWorking(); }, kWait));
    testenv::spin(300);

    ASSERT_TRUE(c->addFilterFrom(QStringLiteral("RGBFilter")));
    testenv::spin(100);
    drag(c, "RGBFilter", "inputRed", 0.8);
    type(c, "RGBFilter", "filterTransitionTimeStart", "15");
    // The second half of 5.3 s, which reads back as 2.65 s to 5.3 s.
    ASSERT_TRUE(c->chainEditor().applyFilterTimeRange(c->objectValues().allFilters->at(0)->filterObject.get(), 0.5, 1.0));
    // The reading test takes the playhead's arrival at 2.0 s as the sign that the load is done.
    seek(c, 2.0);
    save(c, "clips.ombrelfx");
}

} // namespace savedprojectsmakertest
