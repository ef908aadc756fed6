// Projects saved by an earlier version of the program open with every value they hold. The
// files under tests/fixtures/projects/ were written by the window's own save, driven by
// tests/app/SavedProjectsMakerTest.cpp of the commit that added them (`git log --
// tests/fixtures/projects` finds it); the values below are the ones set before saving,
// so a change to how projects are read, how the chain is modelled or how panels bind their
// controls shows up here as a value that no longer comes back.
//
// The files name their media by bookmarks of /tmp/ombrel-project-fixtures/…, which need not
// exist where this runs: each file is copied with its bookmarks pointed at the same movie
// made anew under the same file name. Nothing else in the file is touched.

#include <gtest/gtest.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QSlider>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

#include "DocumentTestSupport.h"
#include "timeline/TimelineView.h"
#include "app/GLVideoController.h"
#include "chain/ChainEditor.h"
#include "chain/FilterPanelRecord.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "controls/ToneCurveView.h"
#include "model/KeyFrame.h"
#include "model/MaskRecord.h"
#include "model/PathRecord.h"
#include "model/ParameterSet.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaTime.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "controls/SliderDoubleValue.h"
#include "app/WindowAssembly.h"
#include "panels/PanelRecordList.h"

namespace savedprojectstest {

constexpr int kWait = 60000;
// Slider values went through single precision on their way into the file.
constexpr double kFloat = 1e-6;

const QString kStoredMediaFolder = QStringLiteral("/tmp/ombrel-project-fixtures");

Filter *effectAt(GLVideoController *c, qsizetype index)
{
    const auto &entries = c->chain().objectValues().allFilters;
    return entries && index < entries->size() && entries->at(index) ? entries->at(index)->filterObject.get() : nullptr;
}

// The value a panel shows for `key` of `effect`: a slider's, a field's or a pop-up's.
std::optional<double> shownValue(GLVideoController *c, Filter *effect, const QString &key)
{
    for (const auto &[view, record] : c->assembly().panelRecords().panelRecords()) {
        for (const auto &[object, control] : record ? record->objects : decltype(record->objects)()) {
            if (!control || control->objectKey != key || control->objectFilter.data() != effect)
                continue;
            if (auto *slider = dynamic_cast<FilterSliderControl *>(object.data()))
                return slider->floatValue();
            if (auto *field = dynamic_cast<FilterTextFieldControl *>(object.data()))
                return field->stringValue().toDouble();
            if (auto *popUp = dynamic_cast<FilterPopUpControl *>(object.data()))
                return popUp->indexOfSelectedItem();
        }
    }
    return std::nullopt;
}

// The tone-curve control of `effect`'s panel.
ToneCurveView *toneCurveOf(GLVideoController *c, Filter *effect)
{
    for (const auto &[view, record] : c->assembly().panelRecords().panelRecords()) {
        for (const auto &[object, control] : record ? record->objects : decltype(record->objects)()) {
            if (control && control->objectFilter.data() == effect)
                if (auto *curve = qobject_cast<ToneCurveView *>(object.data()))
                    return curve;
        }
    }
    return nullptr;
}

class SavedProjects : public doctest::RealWindowFixture
{
protected:
    // The fixture `name` copied into the test's folder with its media beside it; empty when
    // a step failed (the failure says which).
    QString relocated(const QString &name)
    {
        const QVariant root = KeyedUnarchiver::unarchiveObjectWithFile(testenv::fixturePath("projects/" + name));
        if (root.typeId() != QMetaType::QVariantMap) {
            ADD_FAILURE() << name.toStdString() << " does not read as a project";
            return {};
        }
        QVariantMap project = root.toMap();
        bool ok = true;
        const auto moved = [&](const QVariant &bookmark) -> QVariant {
            const QString stored = BookmarkData::lastKnownPath(bookmark.toByteArray());
            if (QFileInfo(stored).path() != kStoredMediaFolder) {
                ADD_FAILURE() << "unexpected medium " << stored.toStdString();
                ok = false;
                return bookmark;
            }
            const QString here = dir.filePath(QFileInfo(stored).fileName());
            if (!QFile::exists(here) && !QFile::copy(MediaFixtures::indexedFrames(), here)) {
                ADD_FAILURE() << "cannot make " << here.toStdString();
                ok = false;
            }
            return BookmarkData::bookmarkDataWithPath(here);
        };
        project.insert("fileURL", moved(project.value("fileURL")));
        QVariantList clips = project.value("globalVideoArray").toList();
        for (QVariant &clip : clips) {
            QVariantMap record = clip.toMap();
            record.insert("parameterVideoBookmark", moved(record.value("parameterVideoBookmark")));
            clip = record;
        }
        project.insert("globalVideoArray", clips);
        const QString path = dir.filePath(name);
        if (!ok || !KeyedArchiver::archiveRootObjectToFile(project, path))
            return {};
        return path;
    }

    // Waits until the load has put everything back: the chain's panels, the clips, and the
    // playhead at the saved time (the load's last step).
    bool loaded(GLVideoController *c, qsizetype panels, qsizetype clips, double time)
    {
        const bool done = testenv::waitUntil([&] {
            VideoCompositionController *v = c->outlets().videoCompositionController;
            return c->assembly().panelRecords().panelRecords().size() == panels && v && v->videoImages().size() == clips
                && !v->videoCompositionIsWorking() && std::abs(c->playback().playerCurrentTime() - time) < 0.02;
        }, kWait);
        testenv::spin(300);
        return done;
    }

    // Saves the window and compares the file with the stored one it opened: the same
    // dictionary but for the media references (made here) and the thumbnail (drawn here).
    void expectSavedAsStored(GLVideoController *c, const QString &name)
    {
        const QString resaved = dir.filePath("resaved-" + name);
        ASSERT_TRUE(c->saveDocumentStateToURL({QUrl::fromLocalFile(resaved)}));
        const auto comparable = [](const QString &path) {
            QVariantMap project = KeyedUnarchiver::unarchiveObjectWithFile(path).toMap();
            project.remove("fileURL");
            project.remove("globalVideoThumbnail");
            QVariantList clips = project.value("globalVideoArray").toList();
            for (QVariant &clip : clips) {
                QVariantMap record = clip.toMap();
                record.remove("parameterVideoBookmark");
                clip = record;
            }
            project.insert("globalVideoArray", clips);
            return project;
        };
        const QVariantMap stored = comparable(testenv::fixturePath("projects/" + name));
        QVariantMap written = comparable(resaved);
        // These files were written before the window kept markers: it now writes its (empty)
        // list of them.
        if (!stored.contains("globalMarkers")) {
            EXPECT_EQ(written.value("globalMarkers"), QVariant(QVariantList()));
            written.remove("globalMarkers");
        }
        EXPECT_EQ(written.keys(), stored.keys());
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            // NaN (a path begun without a player) is not equal to itself: compare the text.
            QString a, b;
            QDebug(&a) << it.value();
            QDebug(&b) << written.value(it.key());
            EXPECT_EQ(b.toStdString(), a.toStdString()) << it.key().toStdString();
        }
    }

    QTemporaryDir dir;
};

struct Input
{
    const char *key;
    double value;
};

struct EffectCase
{
    const char *name;
    double start, end;         // seconds of the composition
    double fadeIn, fadeOut;    // percent
    QList<Input> inputs;       // the effect's inputs, which its panel shows too
};

void expectEffects(GLVideoController *c, const QList<EffectCase> &expected)
{
    const auto &entries = c->chain().objectValues().allFilters;
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const EffectCase &e = expected.at(i);
        SCOPED_TRACE(testing::Message() << "entry " << i << " " << e.name);
        const FilterEntryRef &entry = entries->at(i);
        ASSERT_TRUE(entry && entry->filterObject);
        Filter *effect = entry->filterObject.get();
        EXPECT_EQ(effect->name(), QString::fromLatin1(e.name));
        EXPECT_TRUE(entry->filterState) << "a project keeps no paused state";
        ASSERT_EQ(entry->filterTime.size(), 2);
        EXPECT_NEAR(entry->filterTime.at(0).seconds(), e.start, 0.002);
        EXPECT_NEAR(entry->filterTime.at(1).seconds(), e.end, 0.002);
        EXPECT_EQ(entry->filterTransition, (QList<double>{e.fadeIn, e.fadeOut}));
        for (const Input &input : e.inputs) {
            SCOPED_TRACE(input.key);
            const QVariant value = effect->valueForKey(QString::fromLatin1(input.key));
            bool number = false;
            EXPECT_NEAR(value.toDouble(&number), input.value, kFloat);
            EXPECT_TRUE(number) << value.typeName();
            const std::optional<double> onPanel = shownValue(c, effect, input.key);
            ASSERT_TRUE(onPanel);
            EXPECT_NEAR(*onPanel, input.value, kFloat);
        }
    }
}

// A stored time read back: the same count of the same time scale.
void expectTime(const MediaTime &t, int64_t value, int32_t timescale)
{
    EXPECT_TRUE(t.isValid());
    EXPECT_EQ(t.value, value);
    EXPECT_EQ(t.timescale, timescale);
}

// A stroke read back: its name, its points exactly, and its times (at one scale) and start
// time as the counts they were drawn with.
void expectStroke(const PathRecord &stroke, const QString &name, const QList<QPointF> &points,
                  const QList<int64_t> &times, int32_t timescale, int64_t proposed, int32_t proposedScale)
{
    ASSERT_TRUE(stroke.pathName);
    EXPECT_EQ(*stroke.pathName, name);
    EXPECT_EQ(stroke.pathPercentPoints, points);
    ASSERT_EQ(stroke.pathTimes.size(), times.size());
    for (qsizetype i = 0; i < times.size(); ++i)
        expectTime(stroke.pathTimes.at(i), times.at(i), timescale);
    expectTime(stroke.pathProposedTime, proposed, proposedScale);
}

struct MaskSettings
{
    MaskRecord::Type type;
    double smoothing, brushSize;
    MaskRecord::ClipShape clipType;
    double clipX, clipY, clipAngle;
    bool eraser;
};

void expectMaskSettings(const MaskRecord &mask, const MaskSettings &s)
{
    EXPECT_EQ(mask.maskType, s.type);
    EXPECT_EQ(mask.maskSmoothing, s.smoothing);
    EXPECT_EQ(mask.maskBrushSize, s.brushSize);
    EXPECT_EQ(mask.maskClipType, s.clipType);
    EXPECT_EQ(mask.maskClipXPercent, s.clipX);
    EXPECT_EQ(mask.maskClipYPercent, s.clipY);
    EXPECT_EQ(mask.maskClipAngle, s.clipAngle);
    EXPECT_EQ(mask.maskIsEraser, s.eraser);
}

// A keyframe's parameter set: one effect, its fades, and its inputs' values by key.
void expectKeyFrameData(const QVariantMap &data, const QList<Input> &values)
{
    EXPECT_EQ(data.value(ParameterSet::presetFilters).toList(), QVariantList{"CIColorControls"});
    const QVariantList parameters = data.value(ParameterSet::presetFilterParameters).toList();
    ASSERT_EQ(parameters.size(), 1);
    EXPECT_EQ(parameters.first().toMap().value(ParameterSet::parameterFilterIndex).toLongLong(), 0);
    EXPECT_EQ(parameters.first().toMap().value(ParameterSet::parameterFilterTransitions).toList(), (QVariantList{0.0, 0.0}));
    const QVariantList entries = data.value(ParameterSet::presetValues).toList();
    ASSERT_EQ(entries.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariantMap entry = entries.at(i).toMap();
        const QVariantMap value = entry.value(ParameterSet::presetFilterValue).toMap();
        ASSERT_EQ(value.size(), 1);
        EXPECT_EQ(value.firstKey(), QString::fromLatin1(values.at(i).key)) << "entries in stored order";
        EXPECT_NEAR(value.first().toDouble(), values.at(i).value, kFloat) << values.at(i).key;
        EXPECT_EQ(entry.value(ParameterSet::presetFilterIndex).toLongLong(), 0);
        EXPECT_EQ(entry.value(ParameterSet::presetFilterIdentifier).toLongLong(), ParameterSet::notFound);
    }
}

TEST_F(SavedProjects, EffectsWithValuesKeyframesPathsAndMasksOpenAsSaved)
{
    const QString project = relocated("effects.ombrelfx");
    ASSERT_FALSE(project.isEmpty());
    GLVideoController *c = open(project);
    ASSERT_TRUE(c);
    ASSERT_TRUE(loaded(c, 5, 1, 1.5)) << "panels " << c->assembly().panelRecords().panelRecords().size() << ", at " << c->playback().playerCurrentTime();
    EXPECT_TRUE(alerts.shown.isEmpty());

    // The chain: a companion before the tone curve and the look pack, fades on the hue and
    // the tone curve (both of its entries), a time range on the temperature, and the colour
    // controls at their second keyframe, where the project was saved.
    expectEffects(c, {
        {"HueFilter", 0, 2, 10, 20, {{"inputHue", 90}}},
        {"TemperatureAndTintFilter", 0.5, 1.5, 0, 0,
         {{"inputTemperatureLevel", 8875}, {"inputTintLevel", -20}, {"inputLevel", 6500}}},
        {"CIHighlightShadowAdjust", 0, 2, 0, 35,
         {{"inputShadowAmount", 0.2}, {"inputRadius", 0}, {"inputHighlightAmount", 1}}},
        {"ToneCurveFilter", 0, 2, 0, 35, {}},
        {"CIHighlightShadowAdjust", 0, 2, 0, 0,
         {{"inputShadowAmount", 0}, {"inputRadius", 0}, {"inputHighlightAmount", 1}}},
        {"CCFilter", 0, 2, 0, 0, {{"inputSelectedFilter", 3}, {"inputIntensity", 0.55}}},
        {"CIColorControls", 0, 2, 0, 0, {{"inputSaturation", 1.4}, {"inputBrightness", 0.2}, {"inputContrast", 1.375}}},
    });
    ToneCurveView *curve = toneCurveOf(c, effectAt(c, 3));
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->moves(), QList<bool>(5, false));
    EXPECT_EQ(curve->percentPoints(),
              (QList<QPointF>{{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}}));
    for (const char *key : {"filterTransitionTimeStart", "filterTransitionTimeEnd"}) {
        SCOPED_TRACE(key);
        const bool in = QByteArray(key).endsWith("Start");
        EXPECT_EQ(shownValue(c, effectAt(c, 0), key), in ? 10.0 : 20.0);
        EXPECT_EQ(shownValue(c, effectAt(c, 2), key), in ? 0.0 : 35.0) << "a pair's fields edit its first effect";
    }

    // Keyframes of the colour controls, in time order, at the player's time scale.
    const QList<std::shared_ptr<KeyFrame>> &keyFrames = c->chain().filterKeyFrames();
    ASSERT_EQ(keyFrames.size(), 2);
    const struct
    {
        double seconds;
        bool interpolated;
        qint64 direction;
        QList<Input> values;
    } expectedKeyFrames[] = {
        {0.5, false, 0, {{"filterTransitionTimeEnd", 0}, {"filterTransitionTimeStart", 0}, {"inputBrightness", 0.2},
                         {"inputContrast", 1}, {"inputSaturation", 0.4}}},
        {1.5, true, 1, {{"filterTransitionTimeEnd", 0}, {"filterTransitionTimeStart", 0}, {"inputBrightness", 0.2},
                        {"inputContrast", 1.375}, {"inputSaturation", 1.4}}},
    };
    for (qsizetype i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << "keyframe " << i);
        const KeyFrame &k = *keyFrames.at(i);
        EXPECT_EQ(k.filterKeyFrameFilter.data(), effectAt(c, 6));
        EXPECT_NEAR(k.filterKeyFrameTime.seconds(), expectedKeyFrames[i].seconds, 1e-9);
        EXPECT_EQ(k.filterKeyFrameTime.timescale, c->playback().videoTimeScale());
        EXPECT_TRUE(k.filterKeyFramePreviousData.isEmpty());
        EXPECT_EQ(k.filterKeyFrameInterpolated, expectedKeyFrames[i].interpolated);
        EXPECT_EQ(k.filterKeyFrameAngleDirection, expectedKeyFrames[i].direction);
        expectKeyFrameData(k.filterKeyFrameData, expectedKeyFrames[i].values);
    }

    // Paths: points and times exactly as drawn; a path begun without a player has no time.
    const QList<PathRecordRef> paths = c->chain().pathsArray();
    ASSERT_EQ(paths.size(), 2);
    ASSERT_TRUE(paths.at(0) && paths.at(1));
    expectStroke(*paths.at(0), "Swoop", {{0.25, 0.5}, {0.75, 0.5}, {0.5, 0.9}}, {0, 20, 45}, 600, 1200, 600);
    {
        const PathRecord &ball = *paths.at(1);
        ASSERT_TRUE(ball.pathName);
        EXPECT_EQ(*ball.pathName, "Tracked ball");
        EXPECT_EQ(ball.pathPercentPoints, (QList<QPointF>{{0.1, 0.125}}));
        ASSERT_EQ(ball.pathTimes.size(), 1);
        expectTime(ball.pathTimes.first(), 0, 30000);
        EXPECT_FALSE(ball.pathProposedTime.isValid());
    }

    // Masks: a selection with an eraser brush stroke as its submask, and a clip shape.
    using Type = MaskRecord::Type;
    using Shape = MaskRecord::ClipShape;
    const QList<MaskRecordRef> masks = c->chain().masksArray();
    ASSERT_EQ(masks.size(), 2);
    ASSERT_TRUE(masks.at(0) && masks.at(1));
    {
        const MaskRecord &face = *masks.at(0);
        expectStroke(face, "Face", {{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.8}, {0.3, 0.8}}, {0, 5, 10, 15}, 600, 150, 600);
        expectMaskSettings(face, {Type::Selection, 0.25, 0.1, Shape::Rectangle, 0.3, 0.3, 0.0, false});
        ASSERT_TRUE(face.maskSubmasks);
        ASSERT_EQ(face.maskSubmasks->size(), 1);
        ASSERT_TRUE(face.maskSubmasks->first());
        const MaskRecord &stroke = *face.maskSubmasks->first();
        expectStroke(stroke, "", {{0.4, 0.4}, {0.45, 0.5}}, {0, 10}, 600, 300, 600);
        expectMaskSettings(stroke, {Type::Brush, 0.0, 0.05, Shape::Rectangle, 0.3, 0.3, 0.0, true});
        EXPECT_FALSE(stroke.maskSubmasks);

        const MaskRecord &corner = *masks.at(1);
        expectStroke(corner, "Corner", {{0.8, 0.2}}, {0}, 600, 0, 600);
        expectMaskSettings(corner, {Type::ClipShape, 0.0, 0.1, Shape::Triangle, 0.4, 0.25, 30.0, false});
        EXPECT_FALSE(corner.maskSubmasks);
    }

    // The view state.
    EXPECT_FLOAT_EQ(c->playback().volume(), 0.5f);
    EXPECT_EQ(sliderDoubleValue(c->outlets().videoRateSlider), 7.0);
    EXPECT_EQ(c->outlets().timelineView->zoomValue(), 2.0);
    EXPECT_NEAR(c->playback().playerCurrentTime(), 1.5, 0.02);
    const QList<VideoImageRef> clips = c->outlets().videoCompositionController->videoImages();
    ASSERT_EQ(clips.size(), 1);
    EXPECT_TRUE(clips.first()->isMainTrack);
    EXPECT_EQ(clips.first()->startTime, 0.0);
    EXPECT_EQ(clips.first()->endTime, 2.0);
    EXPECT_EQ(clips.first()->scaleFactor, 1.0);
    EXPECT_EQ(clips.first()->customName, "");

    expectSavedAsStored(c, "effects.ombrelfx");
}

struct ClipCase
{
    const char *file;
    bool main;
    double start, end, speed;
    double transitionStart, transitionEnd, fadeIn, fadeOut;
    quint64 transitionType, fadeInType, fadeOutType;
    const char *customName;
    double currentStart, currentDuration; // the part on the main track, made by the build
};

TEST_F(SavedProjects, ClipsWithTrimsSpeedsTransitionsAndFadesOpenAsSaved)
{
    const QString project = relocated("clips.ombrelfx");
    ASSERT_FALSE(project.isEmpty());
    GLVideoController *c = open(project);
    ASSERT_TRUE(c);
    ASSERT_TRUE(loaded(c, 1, 3, 2.0)) << "at " << c->playback().playerCurrentTime();
    EXPECT_TRUE(alerts.shown.isEmpty());

    const ClipCase expected[] = {
        {"main.mp4", true, 0.1, 1.9, 1.0, 0, 0.25, 0.3, 0, 3, 1, 0, "Opening", 0.1, 1.8},
        {"beach.mp4", false, 0.25, 1.75, 2.0, 0.25, 0, 0, 0, 0, 0, 0, "Beach at dusk", 0.75, 1.0},
        {"harbour.mp4", false, 0.0, 1.5, 0.5, 0, 0, 0, 0.4, 0, 0, 2, "", 0.0, 1.5},
    };
    const QList<VideoImageRef> clips = c->outlets().videoCompositionController->videoImages();
    ASSERT_EQ(clips.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        const ClipCase &e = expected[i];
        SCOPED_TRACE(e.file);
        const VideoImage &clip = *clips.at(i);
        EXPECT_EQ(clip.assetURL.fileName(), QString::fromLatin1(e.file));
        EXPECT_EQ(clip.isMainTrack, e.main);
        EXPECT_FALSE(clip.isOffline || clip.isReversed || clip.isBlackFrames);
        EXPECT_EQ(clip.startTime, e.start);
        EXPECT_EQ(clip.endTime, e.end);
        EXPECT_EQ(clip.scaleFactor, e.speed);
        EXPECT_EQ(clip.transitionStartDuration, e.transitionStart);
        EXPECT_EQ(clip.transitionEndDuration, e.transitionEnd);
        EXPECT_EQ(clip.transitionFadeInDuration, e.fadeIn);
        EXPECT_EQ(clip.transitionFadeOutDuration, e.fadeOut);
        EXPECT_EQ(clip.transitionType, e.transitionType);
        EXPECT_EQ(clip.transitionFadeInType, e.fadeInType);
        EXPECT_EQ(clip.transitionFadeOutType, e.fadeOutType);
        EXPECT_EQ(clip.customName, QString::fromUtf8(e.customName));
        EXPECT_NEAR(clip.currentStart, e.currentStart, 1e-9);
        EXPECT_NEAR(clip.currentDuration, e.currentDuration, 1e-9);
        if (!e.main) {
            EXPECT_EQ(clip.originalName, QString::fromLatin1(e.file));
            EXPECT_EQ(clip.posterName(), QString::fromLatin1(e.file));
        }
    }
    // The composition: 1.8 s of the main clip, the last 0.25 s of them under the transition
    // to the beach, whose own part then starts 0.25 s later in it at double speed (0.5 s),
    // then 3 s of the harbour at half speed.
    EXPECT_NEAR(clips.at(0)->timeRange().start.seconds(), 0.0, 0.002);
    EXPECT_NEAR(clips.at(1)->timeRange().start.seconds(), 1.8, 0.002);
    EXPECT_NEAR(clips.at(2)->timeRange().start.seconds(), 2.3, 0.002);

    // The effect on the second half of the composition, with its fade-in.
    expectEffects(c, {{"RGBFilter", 2.65, 5.3, 15, 0, {{"inputRed", 1.6}, {"inputGreen", 1}, {"inputBlue", 1}}}});
    EXPECT_EQ(shownValue(c, effectAt(c, 0), "filterTransitionTimeStart"), 15.0);
    EXPECT_TRUE(c->chain().filterKeyFrames().isEmpty());
    EXPECT_TRUE(c->chain().pathsArray().isEmpty());
    EXPECT_TRUE(c->chain().masksArray().isEmpty());
    EXPECT_FLOAT_EQ(c->playback().volume(), 1.0f);
    EXPECT_EQ(sliderDoubleValue(c->outlets().videoRateSlider), 5.0);

    expectSavedAsStored(c, "clips.ombrelfx");
}

} // namespace savedprojectstest
