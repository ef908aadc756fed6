// Edits made in the panels of the real window while the player is paused, as a user makes
// them, and what the preview's display surface then shows: a title follows each key typed
// into its field, as the face and the size follow their controls, with no commit, play or
// seek; an edit made while a keyframe is current goes into it at its own time and keys
// itself at the playhead elsewhere, so that the frame shown after it, the same frame after a
// seek away and back, and the frame an export writes there are one picture, and a value set
// and then keyed with Add Keyframe leaves the keyframe before it as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include "DocumentTestSupport.h"
#include "app/Document.h"
#include "app/ExportSavePanel.h"
#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "app/WindowExport.h"
#include "chain/ChainEditor.h"
#include "chain/FilterPanelRecord.h"
#include "controls/ContextMenuModel.h"
#include "export/VideoExporter.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/TextFieldFilter.h"
#include "panels/PanelRecordList.h"
#include "platform/image/Filter.h"
#include "platform/media/SampleBuffer.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewDisplay.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineView.h"

namespace pausededittest {

class PausedEditTest : public doctest::RealWindowFixture
{
protected:
    // The window on `path` with the effect `title` chosen from its pop-up; the effect.
    Filter *openWithEffect(const QString &path, const QString &title)
    {
        c = open(path);
        if (!c || !testenv::waitUntil([&] { return !displayed().isNull(); }, kRealWindowWait))
            return nullptr;
        const WindowOutlets &o = c->outlets();
        for (QComboBox *popUp : {o.adjustmentsPopUp.data(), o.colorsAndFiltersPopUp.data(), o.postProductionPopUp.data()})
            if (doctest::chooseInPopUp(popUp, title))
                break;
        if (!testenv::waitUntil([&] { return c->chain().entries().size() == 1; }, kRealWindowWait))
            return nullptr;
        testenv::spin(20);
        return c->chain().entries().first()->filterObject.get();
    }

    // The picture the preview's display surface shows, and the time of its frame.
    QImage displayed() const
    {
        SampleBufferDisplayLayer *layer = c->assembly().display().videoLayer();
        return layer ? layer->displayedImage().copy() : QImage();
    }
    double displayedTime() const
    {
        SampleBufferDisplayLayer *layer = c->assembly().display().videoLayer();
        const SampleBufferRef sample = layer ? layer->currentSampleBuffer() : nullptr;
        return sample ? sample->presentationTimeStamp().seconds() : -1;
    }
    // The display shows another picture than `before` once the event loop has run.
    bool changesFrom(const QImage &before) const
    {
        return testenv::waitUntil([&] {
            const QImage now = displayed();
            return !now.isNull() && now != before;
        }, 5000);
    }
    // The playhead at `seconds`, the frame there on the display.
    bool seek(double seconds)
    {
        c->playback().gotoTime(seconds);
        return testenv::waitUntil([&] {
            return std::abs(c->playback().playerCurrentTime() - seconds) < 0.02
                   && std::abs(displayedTime() - seconds) < 0.05 && !displayed().isNull();
        }, kRealWindowWait);
    }
    // A keyframe of the effect at the playhead, as a user adds it: a click on the effect's
    // row, then Composition > Add Keyframe's keys; the preview's frame shown with it.
    bool addKeyFrame()
    {
        const FilterTimesView *rows = c->outlets().filterTimesView;
        QAction *item = document->menuItem(QStringLiteral("addPlayerTimeKeyFrameToDocumentFrom"));
        if (rows->filterObjects.isEmpty() || !item)
            return false;
        const auto [start, end] = FilterTimesView::rowTimes(rows->filterObjects.first());
        QTest::mouseClick(c->outlets().filterTimesView, Qt::LeftButton, {},
                          QPoint(int(rows->contentWidth() * (start + end) / 2), FilterTimesView::rowHeight / 2));
        document->activateWindow();
        QApplication::setActiveWindow(document);
        if (!QTest::qWaitForWindowActive(document))
            return false;
        const quint64 shown = c->playback().previewPipeline().staticPixelBufferUpdates;
        const qsizetype before = c->chain().filterKeyFrames().size();
        const QList<std::shared_ptr<KeyFrame>> records = c->chain().filterKeyFrames();
        QTest::keySequence(document, item->shortcut());
        const bool rendered =
            testenv::waitUntil([&] { return c->playback().previewPipeline().staticPixelBufferUpdates > shown; }, 5000);
        testenv::spin(20);
        // A keyframe added, or the one at the playhead replaced.
        return rendered && (c->chain().filterKeyFrames().size() > before || c->chain().filterKeyFrames() != records);
    }
    // The effect's keyframes blend, as the choice of its row's menu turns them on.
    bool blendKeyFrames()
    {
        TimelineView *timeline = c->outlets().timelineView;
        const ContextMenuItems items = timeline->filterMenuItems(0);
        const ContextMenuItem *item = findContextMenuItem(items, QStringLiteral("Interpolate key frame values"));
        if (!item || item->checked)
            return false;
        timeline->runMenuCommand(item->command, item->representedObject);
        return true;
    }

    // The control of the effect's panel that edits `key`, and the value field of its slider.
    template<class Control>
    Control *control(const QString &key) const
    {
        for (const auto &[view, panel] : c->assembly().panelRecords().panelRecords())
            for (const auto &[object, record] : panel->objects)
                if (record->objectKey == key)
                    if (auto *found = dynamic_cast<Control *>(object.data()))
                        return found;
        return nullptr;
    }
    QLineEdit *valueField(const QString &key) const
    {
        QObject *slider = control<QObject>(key);
        for (const auto &[view, panel] : c->assembly().panelRecords().panelRecords())
            for (const auto &[boundField, boundSlider] : panel->bindings)
                if (slider && boundSlider.data() == slider)
                    return qobject_cast<QLineEdit *>(boundField.data());
        return nullptr;
    }
    // Types `text` over what `field` holds and commits it with Return.
    static void typeOver(QWidget *field, const QString &text)
    {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        testenv::spin(20);
    }

    QTemporaryDir dir;
    GLVideoController *c = nullptr;
};

// ---- Titles ----------------------------------------------------------------------------------

class PausedTitleTest : public PausedEditTest
{
protected:
    bool openWithTitle()
    {
        effect = openWithEffect(MediaFixtures::colourPatternWithTone(), QStringLiteral("Text"));
        auto *texted = dynamic_cast<TextFieldFilter *>(effect);
        field = texted ? dynamic_cast<QWidget *>(texted->textField()) : nullptr;
        return field;
    }
    std::string title() const { return dynamic_cast<FilterTextFieldControl *>(field)->stringValue().toStdString(); }

    Filter *effect = nullptr;
    QWidget *field = nullptr;
};

TEST_F(PausedTitleTest, EachEditOfATitleShowsOnTheDisplayAsItIsMade)
{
    ASSERT_TRUE(openWithTitle());
    ASSERT_FALSE(c->playback().isPlaying());
    QImage shown = displayed();

    // Typed, with no Return: each text shows as it stands.
    QTest::keyClicks(field, QStringLiteral("HELLO TITLE"));
    ASSERT_TRUE(changesFrom(shown)) << "the typed title shows without a commit, play or seek";
    const QImage hello = displayed();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("SECOND"));
    ASSERT_TRUE(changesFrom(hello)) << "the changed title shows in place of the old one";
    shown = displayed();
    // The commit adds nothing to what shows.
    QTest::keyClick(field, Qt::Key_Return);
    testenv::spin(50);
    EXPECT_TRUE(displayed() == shown);
    EXPECT_EQ(title(), "SECOND");

    // The face and the size, as a user changes them.
    auto *face = control<QComboBox>(QStringLiteral("inputSelectedFont"));
    QLineEdit *size = valueField(QStringLiteral("inputSize"));
    ASSERT_TRUE(face && size);
    QTest::keyClick(face, Qt::Key_Down);
    EXPECT_TRUE(changesFrom(shown)) << "a new face shows";
    shown = displayed();
    typeOver(size, QStringLiteral("60"));
    EXPECT_TRUE(changesFrom(shown)) << "a new size shows";
}

TEST_F(PausedTitleTest, ATitleCommittedAtAKeyframeGoesIntoItAndAfterItKeysItself)
{
    ASSERT_TRUE(openWithTitle());
    auto exported = [&](double seconds) {
        return c->chainEditor()
            .keyFrameValuesForFilter(effect, MediaTime::makeWithSeconds(seconds, 600), EffectFrameSteps::KeyFrameFrame::Export)
            .text.value_or(QString())
            .toStdString();
    };
    // Keyframes of the title at 0.5 s and 1.5 s, each added first and then given its title.
    for (const auto &[seconds, words] : {std::pair{0.5, "EARLY"}, std::pair{1.5, "LATE"}}) {
        ASSERT_TRUE(seek(seconds));
        ASSERT_TRUE(addKeyFrame());
        typeOver(field, QString::fromLatin1(words));
    }
    ASSERT_EQ(c->chain().filterKeyFrames().size(), 2);
    ASSERT_TRUE(seek(2.0));
    ASSERT_EQ(title(), "LATE");
    const QImage late = displayed();

    typeOver(field, QStringLiteral("EDITED"));
    ASSERT_TRUE(changesFrom(late));
    const QImage edited = displayed();
    EXPECT_EQ(c->chain().filterKeyFrames().size(), 3);
    EXPECT_EQ(exported(2.0), "EDITED") << "an export writes the title shown";
    EXPECT_EQ(exported(1.7), "LATE") << "the keyframe before keeps its title";

    ASSERT_TRUE(seek(1.0));
    EXPECT_EQ(title(), "EARLY");
    ASSERT_TRUE(seek(2.0));
    EXPECT_EQ(title(), "EDITED") << "a seek away and back keeps the title";
    EXPECT_TRUE(testenv::waitUntil([&] { return displayed() == edited; }, 5000));
}

// ---- Keyframed values --------------------------------------------------------------------------

class PausedKeyFrameEditTest : public PausedEditTest
{
protected:
    // A 64x48, 30 fps, 2 s movie of one colour that a saturation change shows plainly and no
    // saturation up to 1.5 takes out of range.
    QString movie()
    {
        const QString path = dir.filePath(QStringLiteral("colour.mp4"));
        const bool made = MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "color=c=0xAA5046:s=64x48:r=30:d=2", "-c:v",
                                                    "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p",
                                                    path});
        return made ? path : QString();
    }
    // The colour in the middle of a picture.
    static QColor middle(const QImage &image)
    {
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }
    static int distance(const QColor &a, const QColor &b)
    {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    }
    // How far a colour is from grey.
    static int chroma(const QColor &c)
    {
        return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
    }
    // The playhead on frame `n` of the 30 fps movie, that frame on the display, and the colour
    // in its middle.
    QColor shownAtFrame(int n)
    {
        const double seconds = n / 30.0;
        c->playback().gotoTime(seconds);
        const bool landed = testenv::waitUntil([&] { return std::abs(displayedTime() - seconds) < 0.004; }, kRealWindowWait);
        testenv::spin(50);
        return landed ? middle(displayed()) : QColor();
    }
    // The user's flow: at 0.5 s the saturation set to 0 and keyed with Add Keyframe, the
    // keyframes set to blend, then at 1.5 s the saturation set to 1.5 and keyed.
    bool greyThenSaturated()
    {
        if (!openWithEffect(movie(), QStringLiteral("Color Controls")))
            return false;
        QLineEdit *saturation = valueField(QStringLiteral("inputSaturation"));
        if (!saturation || !seek(0.5))
            return false;
        typeOver(saturation, QStringLiteral("0"));
        if (!addKeyFrame() || !blendKeyFrames())
            return false;
        first = c->chain().filterKeyFrames().value(0);
        firstSet = first ? first->filterKeyFrameData : QVariantMap();
        if (!seek(1.5))
            return false;
        document->updateChangeCount(false);
        const QImage grey = displayed();
        typeOver(saturation, QStringLiteral("1.5"));
        // The value set keys itself at the playhead: an edit of the document.
        keyedBySetting = c->chain().filterKeyFrames().size() == 2 && document->isDocumentEdited();
        return changesFrom(grey) && addKeyFrame() && c->chain().filterKeyFrames().size() == 2;
    }
    std::shared_ptr<KeyFrame> first;
    QVariantMap firstSet;
    bool keyedBySetting = false;

    // The movie exported through File > Export… and its panel; empty when it failed.
    QString exportMovie()
    {
        QAction *item = document->menuItem(QStringLiteral("exportDocumentAs"));
        if (!item || !testenv::waitUntil([&] { return document->validateMenuItem(item); }, kRealWindowWait))
            return {};
        document->performMenuItem(item);
        testenv::spin(20);
        auto *panel = qobject_cast<ExportSavePanel *>(document->currentSavePanel());
        if (!panel)
            return {};
        const QString path = dir.filePath(QStringLiteral("exported.mov"));
        panel->setDirectory(dir.path());
        if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(path).fileName());
        panel->accept();
        VideoExporter &exporter = document->windowExport()->exporter();
        if (!testenv::waitUntil([&] { return exporter.completionSheetIsOpen(); }, kRealWindowWait))
            return {};
        exporter.videoSavedOkFrom(nullptr);
        return path;
    }
    // Frame `n` of a movie, decoded.
    QImage frame(const QString &path, int n)
    {
        const QString still = dir.filePath(QStringLiteral("frame.png"));
        const bool made =
            MediaFixtures::runFfmpeg({"-i", path, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(n), "-vframes", "1", still});
        return made ? QImage(still) : QImage();
    }
};

TEST_F(PausedKeyFrameEditTest, TheFrameShownAfterAnEditIsTheFrameSeekedBackToAndExported)
{
    ASSERT_TRUE(openWithEffect(movie(), QStringLiteral("Color Controls")));
    QLineEdit *saturation = valueField(QStringLiteral("inputSaturation"));
    ASSERT_TRUE(saturation);

    // A keyframe added at 0.5 s and then made grey; one added at 1 s and then saturated.
    for (const auto &[seconds, value] : {std::pair{0.5, "0"}, std::pair{1.0, "1.5"}}) {
        ASSERT_TRUE(seek(seconds));
        ASSERT_TRUE(addKeyFrame());
        const QImage before = displayed();
        typeOver(saturation, QString::fromLatin1(value));
        ASSERT_TRUE(changesFrom(before));
    }
    const QColor edited = middle(displayed());
    EXPECT_GT(edited.red() - edited.green(), 100) << "more saturated than the movie's (170, 80, 70)";

    ASSERT_TRUE(seek(0.6));
    const QColor grey = middle(displayed());
    EXPECT_LE(std::max({grey.red(), grey.green(), grey.blue()}) - std::min({grey.red(), grey.green(), grey.blue()}), 2);
    ASSERT_TRUE(seek(1.5));
    EXPECT_LE(distance(middle(displayed()), edited), 1) << "a seek away and back shows the edit again";

    const QString exported = exportMovie();
    ASSERT_FALSE(exported.isEmpty());
    const QColor written = middle(frame(exported, 45)); // 1.5 s
    ASSERT_TRUE(written.isValid());
    EXPECT_LE(distance(written, edited), 4) << "the export writes the frame the preview shows";
}

// A keyframe, then a value set later and keyed there with Add Keyframe: the first keyframe
// keeps its values and the frames blend from it to the new one, in the preview as in the
// export.
TEST_F(PausedKeyFrameEditTest, AValueSetAfterAKeyframeAndThenKeyedBlendsFromThatKeyframe)
{
    ASSERT_TRUE(greyThenSaturated());
    EXPECT_TRUE(keyedBySetting);
    const QList<std::shared_ptr<KeyFrame>> records = c->chain().filterKeyFrames();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.first(), first);
    EXPECT_EQ(first->filterKeyFrameData, firstSet) << "the keyframe at 0.5 s keeps its values";
    EXPECT_NEAR(records.last()->filterKeyFrameTime.seconds(), 1.5, 0.02);

    // Frames at 0.5 s, 1 s and 1.5 s: grey, half way, saturated.
    const QColor shown[] = {shownAtFrame(15), shownAtFrame(30), shownAtFrame(45)};
    EXPECT_LE(chroma(shown[0]), 2);
    EXPECT_GT(chroma(shown[1]), chroma(shown[0]) + 20);
    EXPECT_GT(chroma(shown[2]), chroma(shown[1]) + 20);
    EXPECT_GT(chroma(shown[2]), 100) << "more saturated than the movie's (170, 80, 70)";

    const QString exported = exportMovie();
    ASSERT_FALSE(exported.isEmpty());
    for (int i = 0; i < 3; ++i) {
        const QColor written = middle(frame(exported, 15 * (i + 1)));
        ASSERT_TRUE(written.isValid());
        EXPECT_LE(distance(written, shown[i]), 4) << "frame " << 15 * (i + 1) << ": the export writes what the preview shows";
    }
}

// A drag of a slider after a keyframe, through several moves of the mouse, keys one frame at
// the playhead with the value it leaves, and one Undo takes that keyframe out with the value.
TEST_F(PausedKeyFrameEditTest, ADragAfterAKeyframeKeysOneFrameInOneUndoStep)
{
    ASSERT_TRUE(openWithEffect(movie(), QStringLiteral("Color Controls")));
    QLineEdit *field = valueField(QStringLiteral("inputSaturation"));
    auto *slider = control<QSlider>(QStringLiteral("inputSaturation"));
    ASSERT_TRUE(field && slider && slider->orientation() == Qt::Horizontal);
    Filter *effect = c->chain().entries().first()->filterObject.get();
    const auto saturation = [&] { return effect->valueForKey(QStringLiteral("inputSaturation")).toDouble(); };
    ASSERT_TRUE(seek(0.5));
    typeOver(field, QStringLiteral("0"));
    ASSERT_TRUE(addKeyFrame());
    const QVariantMap firstSet = c->chain().filterKeyFrames().first()->filterKeyFrameData;
    ASSERT_TRUE(seek(1.5));
    const QImage grey = displayed();
    ASSERT_NEAR(saturation(), 0, 1e-6);
    document->updateChangeCount(false);

    // Pressed on the knob, moved right a quarter of the groove at a time, released.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    const QPoint knob =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    QPoint at = knob;
    for (int i = 0; i < 3; ++i) {
        at.rx() += slider->width() / 4;
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        testenv::spin(5);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
    testenv::spin(20);
    ASSERT_TRUE(changesFrom(grey));
    const double dragged = saturation();
    EXPECT_GT(dragged, 0.5);
    const QList<std::shared_ptr<KeyFrame>> records = c->chain().filterKeyFrames();
    ASSERT_EQ(records.size(), 2) << "one keyframe for the whole drag";
    EXPECT_EQ(records.first()->filterKeyFrameData, firstSet) << "the keyframe at 0.5 s keeps its values";
    EXPECT_NEAR(records.last()->filterKeyFrameTime.seconds(), 1.5, 0.02);
    EXPECT_NEAR(c->chainEditor()
                    .keyFrameValuesForFilter(effect, records.last()->filterKeyFrameTime, EffectFrameSteps::KeyFrameFrame::Export)
                    .inputs.value(QStringLiteral("inputSaturation"))
                    .toDouble(),
                dragged, 1e-6);
    EXPECT_TRUE(document->isDocumentEdited());

    const QImage saturated = displayed();
    const QKeySequence undo = document->menuItem(QStringLiteral("undoWithValidation"))->shortcut();
    document->activateWindow();
    QApplication::setActiveWindow(document);
    ASSERT_TRUE(QTest::qWaitForWindowActive(document));
    QTest::keySequence(document, undo);
    ASSERT_TRUE(changesFrom(saturated));
    EXPECT_EQ(c->chain().filterKeyFrames().size(), 1);
    EXPECT_NEAR(saturation(), 0, 1e-6) << "one Undo takes the whole drag back";
    EXPECT_LE(distance(middle(displayed()), middle(grey)), 1);
}

// An edit between two blended keyframes keys the frame shown there with the edit: the
// keyframes around it keep their values, and the frames just before, at and after it are one
// picture in the preview and in the export.
TEST_F(PausedKeyFrameEditTest, AnEditBetweenBlendedKeyframesKeysTheFrameShownThere)
{
    ASSERT_TRUE(greyThenSaturated());
    const QList<std::shared_ptr<KeyFrame>> outer = c->chain().filterKeyFrames();
    const QVariantMap lastSet = outer.last()->filterKeyFrameData;
    const QColor before = shownAtFrame(30);
    QLineEdit *brightness = valueField(QStringLiteral("inputBrightness"));
    ASSERT_TRUE(brightness);
    typeOver(brightness, QStringLiteral("0.1"));
    ASSERT_TRUE(testenv::waitUntil([&] { return distance(middle(displayed()), before) > 5; }, 5000));

    const QList<std::shared_ptr<KeyFrame>> records = c->chain().filterKeyFrames();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records.first()->filterKeyFrameData, firstSet);
    EXPECT_EQ(records.last()->filterKeyFrameData, lastSet) << "the keyframes around keep their values";
    EXPECT_NEAR(records.at(1)->filterKeyFrameTime.seconds(), 1.0, 0.01);
    const EffectFrameValues kept = c->chainEditor().keyFrameValuesForFilter(
        records.at(1)->filterKeyFrameFilter.data(), MediaTime::makeWithSeconds(1.0, 600), EffectFrameSteps::KeyFrameFrame::Export);
    EXPECT_NEAR(kept.inputs.value(QStringLiteral("inputSaturation")).toDouble(), 0.75, 1e-3) << "the blend shown there";
    EXPECT_NEAR(kept.inputs.value(QStringLiteral("inputBrightness")).toDouble(), 0.1, 1e-6);

    const QColor shown[] = {shownAtFrame(29), shownAtFrame(30), shownAtFrame(31)};
    const QString exported = exportMovie();
    ASSERT_FALSE(exported.isEmpty());
    for (int i = 0; i < 3; ++i) {
        const QColor written = middle(frame(exported, 29 + i));
        ASSERT_TRUE(written.isValid());
        EXPECT_LE(distance(written, shown[i]), 4) << "frame " << 29 + i << ": the export writes what the preview shows";
    }
}

} // namespace pausededittest
