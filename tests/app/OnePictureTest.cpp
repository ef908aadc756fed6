// One composition made in the real window as a user makes it, and the same frames of it as
// the preview shows them, as real exports to H.264 and to ProRes write them (read back with
// the decoder) and as Save Frame writes them: three clips, one split inside a frame, one
// played twice as fast, one reversed, a dissolve, colour controls keyframed with an edit
// made past the last keyframe, a title, a blur, an equaliser and music over parts of it.
// Each clip draws its source frame's number into its pictures, so every picture names the
// frame it shows: at times around each keyframe, split, speed change and range edge, all
// four name the same frame, show the same pixels within the codec's loss, and the export's
// sound gives each tone the level the effects ask for.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>
#include <vector>

#include "DocumentTestSupport.h"
#include "WindowInput.h"
#include "app/Document.h"
#include "app/ExportSavePanel.h"
#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "app/WindowExport.h"
#include "chain/FilterPanelRecord.h"
#include "composition/CompositionPopovers.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "controls/WindowOutlets.h"
#include "export/VideoExporter.h"
#include "model/EffectChain.h"
#include "model/KeyFrame.h"
#include "model/capabilities/TextFieldFilter.h"
#include "panels/PanelRecordList.h"
#include "platform/image/Filter.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/SampleBuffer.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewDisplay.h"
#include "support/FrameCode.h"
#include "support/MediaFixtures.h"
#include "support/PictureCompare.h"
#include "support/TestEnvironment.h"
#include "support/ToneLevels.h"
#include "timeline/FilterTimesView.h"

namespace onepicturetest {

constexpr int kWait = 20000;
constexpr int kWidth = 320, kHeight = 180;
constexpr double kRate = 30;

// A clip of the composition: the row its numbers are drawn in and the frequency of its tone.
struct Source
{
    int row;
    double frequency;
};
constexpr Source kSources[] = {{0, 250}, {1, 1000}, {2, 4000}};
constexpr double kMusicTone = 3000;
// Where the first clip is split, and how long the dissolve from the second into the third is.
constexpr double kSplit = 0.77, kDissolve = 0.4;
// The frame half-way through the dissolve (2.8 s), where each clip shows at half.
constexpr int kDissolveMiddle = 84;
// The effects' ranges, seconds of the composition (4.6 s long).
constexpr std::pair<double, double> kBlur{1.5, 2.5}, kTitle{0.5, 3.5}, kEqualiser{1.2, 2.4}, kMusic{3.2, 4.2};
// The equaliser's gains at 250 Hz (the first clip's tone) and 1 kHz (the second's), dB.
constexpr double kLowGain = -12, kMiddleGain = 6;
// The colour controls' keyframes, and the time of the edit made past the last one.
constexpr double kKeyFrames[] = {1.0, 2.2};
constexpr double kLateEdit = 3.4;

// 2 s of a moving test pattern at 320 x 180 and 30 fps, frame N's number in row `row` of
// the band above it, with a tone of amplitude 1/4 at `frequency`, 48 kHz stereo.
QString numberedClip(const Source &source)
{
    const QString path = QDir(MediaFixtures::directory()).filePath(QStringLiteral("numbered-%1.mp4").arg(source.row));
    if (QFileInfo::exists(path))
        return path;
    const int rows = int(std::size(kSources));
    const QString picture = QStringLiteral("[0:v]format=yuv420p,geq=lum='%1':cb='%2':cr='%3'[v]")
                                .arg(framecode::lumaExpression(source.row, rows, kWidth),
                                     framecode::chromaExpression(rows, QStringLiteral("cb")),
                                     framecode::chromaExpression(rows, QStringLiteral("cr")));
    const bool made = MediaFixtures::runFfmpeg(
        {"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1x%2:r=30:d=2").arg(kWidth).arg(kHeight), "-f", "lavfi", "-i",
         QStringLiteral("sine=f=%1:r=48000:d=2,volume=0.5").arg(source.frequency), "-filter_complex", picture, "-map",
         "[v]", "-map", "1:a", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-color_range", "tv",
         "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-c:a", "aac", "-b:a", "256k",
         "-shortest", path});
    return made ? path : QString();
}

// 3 s of a tone of amplitude 1/4 at kMusicTone, 48 kHz stereo: the music.
QString musicFile()
{
    const QString path = QDir(MediaFixtures::directory()).filePath(QStringLiteral("one-picture-music.m4a"));
    if (!QFileInfo::exists(path)
        && !MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("sine=f=%1:r=48000:d=3,volume=0.5").arg(kMusicTone),
                                      "-ac", "2", "-c:a", "aac", "-b:a", "256k", path}))
        return {};
    return path;
}

// A movie's frames, decoded as the program reads them.
std::vector<QImage> decodedFrames(const QString &path)
{
    std::vector<QImage> frames;
    const AssetRef movie = Asset::assetWithURL(QUrl::fromLocalFile(path));
    if (!movie || movie->tracksWithMediaType(MediaTypeVideo).empty())
        return frames;
    const AssetReaderRef reader = AssetReader::assetReaderWithAsset(movie);
    const auto output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        movie->tracksWithMediaType(MediaTypeVideo).front(),
        QVariantMap{{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(kCVPixelFormatType_32BGRA)}});
    if (!output || !reader->canAddOutput(output))
        return frames;
    reader->addOutput(output);
    if (!reader->startReading())
        return frames;
    while (const SampleBufferRef sample = output->copyNextSampleBuffer())
        if (const PixelBufferRef buffer = sample->imageBuffer()) {
            buffer->lockBaseAddress();
            frames.push_back(QImage(static_cast<const uchar *>(buffer->baseAddress()), buffer->width(), buffer->height(),
                                    qsizetype(buffer->bytesPerRow()), QImage::Format_ARGB32)
                                 .convertToFormat(QImage::Format_RGB32));
            buffer->unlockBaseAddress();
        }
    return frames;
}

class OnePicture : public doctest::RealWindowFixture
{
protected:
    OnePicture()
    {
        Alert::setQuestionPresenter([this](QWidget *, const QString &message, const QString &) {
            questions << message;
            return true;
        });
    }
    ~OnePicture() override { Alert::setQuestionPresenter(nullptr); }

    VideoCompositionController *clips() const { return c->outlets().videoCompositionController; }
    bool idle() const { return document && document->isIdle(); }
    bool settle() { return testenv::waitUntil([&] { return idle(); }, kWait); }

    // Chooses a menu item as the user does: once the menu shows it enabled.
    bool choose(const char *identifier) { return doctest::chooseWhenEnabled(document, identifier, kWait); }
    // Presses a menu item's keys in the window.
    bool press(const char *identifier)
    {
        QAction *item = document->menuItem(QString::fromLatin1(identifier));
        if (!item || !testenv::waitUntil([&] { return document->validateMenuItem(item); }, kWait))
            return false;
        document->activateWindow();
        QApplication::setActiveWindow(document);
        if (!QTest::qWaitForWindowActive(document))
            return false;
        QTest::keySequence(document, item->shortcut());
        testenv::spin(20);
        return true;
    }
    // Clicks the item titled `title` of a context menu that popped up.
    static bool clickMenuItem(QMenu *menu, const QString &title)
    {
        if (!menu || !testenv::waitUntil([&] { return menu->isVisible(); }, 5000))
            return false;
        for (QAction *action : menu->actions())
            if (action->text().remove(QLatin1Char('&')) == title && action->isEnabled()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                testenv::spin(20);
                return true;
            }
        return false;
    }
    // Types `text` over what `field` holds and commits it with Return.
    static void typeOver(QWidget *field, const QString &text)
    {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        testenv::spin(20);
    }

    // ---- The clip strip ----

    QPoint clipCell(qsizetype k) const
    {
        VideoCompositionBrowserView *strip = clips()->imageBrowserView();
        return strip->viewportRectOf(strip->itemFrameAtIndex(k)).center().toPoint();
    }
    void clickClip(qsizetype k, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(clips()->imageBrowserView()->viewport(), button, {}, clipCell(k));
        testenv::spin(20);
    }
    // The clip menu of clip k, its item `title` chosen.
    bool chooseForClip(qsizetype k, const QString &title)
    {
        if (!settle())
            return false;
        clickClip(k, Qt::RightButton);
        return clickMenuItem(clips()->itemMenu(), title);
    }

    // ---- The effects ----

    // The effect `title` chosen from the pop-up that offers it, its row the last.
    Filter *addEffect(const QString &title)
    {
        if (!settle())
            return nullptr;
        const qsizetype before = c->chain().entries().size();
        const WindowOutlets &o = c->outlets();
        bool chosen = false;
        for (QComboBox *popUp : {o.adjustmentsPopUp.data(), o.colorsAndFiltersPopUp.data(), o.postProductionPopUp.data()})
            if (!chosen && doctest::chooseInPopUp(popUp, title))
                chosen = true;
        if (!chosen || !testenv::waitUntil([&] { return c->chain().entries().size() == before + 1 && idle(); }, kWait))
            return nullptr;
        testenv::spin(50);
        return c->chain().entries().last()->filterObject.get();
    }
    // The middle of effect row `row` in the effect rows.
    QPoint rowPoint(qsizetype row) const
    {
        const FilterTimesView *rows = c->outlets().filterTimesView;
        const auto [s, e] = FilterTimesView::rowTimes(rows->filterObjects.at(row));
        return QPointF(rows->contentWidth() * (s + e) / 2, FilterTimesView::rowHeight * (double(row) + 0.5)).toPoint();
    }
    void clickRow(qsizetype row)
    {
        QTest::mouseClick(c->outlets().filterTimesView, Qt::LeftButton, {}, rowPoint(row));
        testenv::spin(20);
    }
    // Effect row `row` set to [start, end] s through its menu's "Edit Time..." popover.
    bool setRowRange(qsizetype row, double start, double end)
    {
        FilterTimesView *rows = c->outlets().filterTimesView;
        QTest::mouseClick(rows, Qt::RightButton, {}, rowPoint(row));
        if (!clickMenuItem(rows->itemMenu(), QStringLiteral("Edit Time...")))
            return false;
        QLineEdit *from = rows->startTimeTextField(), *to = rows->endTimeTextField();
        if (!from || !to || !testenv::waitUntil([&] { return from->isVisible(); }, 5000))
            return false;
        // The end first when the range moves later, so that the start never passes it.
        const auto [s, e] = FilterTimesView::rowTimes(rows->filterObjects.at(row));
        (void)e;
        const double length = c->playback().compositionDuration();
        if (start > s * length) {
            typeOver(to, QString::number(end));
            typeOver(from, QString::number(start));
        } else {
            typeOver(from, QString::number(start));
            typeOver(to, QString::number(end));
        }
        if (rows->popover)
            rows->popover->close();
        return settle();
    }

    // The control of `effect`'s panel that edits `key`, and the value field of its slider.
    template<class Control>
    Control *control(const Filter *effect, const QString &key) const
    {
        for (const auto &[view, panel] : c->assembly().panelRecords().panelRecords()) {
            if (std::none_of(panel->filters.begin(), panel->filters.end(),
                             [&](const FilterEntryRef &entry) { return entry->filterObject.get() == effect; }))
                continue;
            panel->completeControls();
            for (const auto &[object, record] : panel->objects)
                if (record->objectKey == key)
                    if (auto *found = dynamic_cast<Control *>(object.data()))
                        return found;
        }
        return nullptr;
    }
    QLineEdit *valueField(const Filter *effect, const QString &key) const
    {
        QObject *slider = control<QObject>(effect, key);
        for (const auto &[view, panel] : c->assembly().panelRecords().panelRecords())
            for (const auto &[field, bound] : panel->bindings)
                if (slider && bound.data() == slider)
                    return qobject_cast<QLineEdit *>(field.data());
        return nullptr;
    }

    // ---- The preview ----

    QImage displayed() const
    {
        SampleBufferDisplayLayer *layer = c->assembly().display().videoLayer();
        return layer ? layer->displayedImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    double displayedTime() const
    {
        SampleBufferDisplayLayer *layer = c->assembly().display().videoLayer();
        const SampleBufferRef sample = layer ? layer->currentSampleBuffer() : nullptr;
        return sample ? sample->presentationTimeStamp().seconds() : -1;
    }
    // The playhead at `seconds` by a precise seek, the frame there on the display.
    bool seek(double seconds)
    {
        PlaybackEngine &playback = c->playback();
        playback.setCurrentTimeWithMaximumPrecision(seconds);
        return testenv::waitUntil([&] {
            return !playback.playerState().isSeeking && std::abs(playback.playerCurrentTime() - seconds) < 1e-3
                   && std::abs(displayedTime() - seconds) < 1e-3 && !displayed().isNull();
        }, kWait);
    }

    // File > Save Frame of the frame shown, written to `path` through its panel, read back.
    QImage saveFrame(const QString &path)
    {
        if (!choose("writeFrameToURLFrom"))
            return {};
        QFileDialog *panel = document->currentSavePanel();
        if (!panel)
            return {};
        panel->setDirectory(QFileInfo(path).absolutePath());
        if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(path).fileName());
        QMetaObject::invokeMethod(panel, "accept");
        QImage still;
        testenv::waitUntil([&] { return still.load(path); }, kWait);
        return still.convertToFormat(QImage::Format_RGB32);
    }
    // File > Export to `path` with the codec titled `codec`, its other choices as the panel
    // offers them, the finished movie's frames decoded again.
    bool exportMovie(const QString &path, const QString &codec)
    {
        if (!choose("exportDocumentAs"))
            return false;
        auto *panel = qobject_cast<ExportSavePanel *>(document->currentSavePanel());
        if (!panel || !doctest::chooseInPopUp(panel->saveDlgPopUpButtonCodec, codec))
            return false;
        panel->setDirectory(QFileInfo(path).absolutePath());
        if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(path).fileName());
        panel->accept();
        VideoExporter &exporter = document->windowExport()->exporter();
        if (!testenv::waitUntil([&] { return exporter.completionSheetIsOpen(); }, 10 * kWait))
            return false;
        exporter.videoSavedOkFrom(nullptr);
        return QFileInfo(path).isFile() && settle();
    }

    GLVideoController *c = nullptr;
    QStringList questions;
    QTemporaryDir dir;
};

TEST_F(OnePicture, ThePreviewTheExportsAndTheStillsShowTheSameFrames)
{
    QStringList files;
    for (const Source &source : kSources)
        files << numberedClip(source);
    const QString music = musicFile();
    ASSERT_FALSE(files.contains(QString()) || music.isEmpty());

    c = open(files.at(0));
    ASSERT_TRUE(c);
    document->resize(1400, 900);
    ASSERT_TRUE(settle());
    {
        doctest::PanelAnswerer panels;
        for (int k = 1; k < 3; ++k) {
            panels.choose(files.at(k));
            ASSERT_TRUE(press("addVideoToCompositionFrom"));
            ASSERT_TRUE(testenv::waitUntil([&] { return clips()->videoImages().size() == k + 1 && idle(); }, kWait));
        }
    }

    // Clip 1 split inside a frame, in the precision editor a click on it opens in the
    // cutting mode: the range from its start to 0.77 s marked by typed times.
    QTest::mouseClick(clips()->cutButton(), Qt::LeftButton);
    clickClip(0);
    CutCompositionController *editor = clips()->cutEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(testenv::waitUntil([&] { return editor->cutSplitEndTextField()->isVisible(); }, kWait));
    typeOver(editor->cutSplitEndTextField(), QString::number(kSplit));
    QTest::mouseClick(editor->splitButton(), Qt::LeftButton);
    ASSERT_TRUE(testenv::waitUntil([&] { return clips()->videoImages().size() == 4 && idle(); }, kWait)) << alerts.shown.size();
    if (QWidget *popover = clips()->popovers().accurateCompositionPopover())
        popover->close();
    QTest::mouseClick(clips()->cutButton(), Qt::LeftButton);

    // Clip 2 played twice as fast, with a dissolve into clip 3, which is reversed.
    ASSERT_TRUE(chooseForClip(2, QStringLiteral("Speed...")));
    typeOver(clips()->popovers().scaleTextField(), QStringLiteral("2"));
    ASSERT_TRUE(settle());
    clips()->popovers().closeVideoPopovers();
    ASSERT_TRUE(chooseForClip(2, QStringLiteral("Transition...")));
    typeOver(clips()->popovers().transitionEndTimeTextField(), QString::number(kDissolve));
    ASSERT_TRUE(settle());
    clips()->popovers().closeVideoPopovers();
    ASSERT_TRUE(chooseForClip(3, QStringLiteral("Invert...")));
    ASSERT_TRUE(testenv::waitUntil([&] { return clips()->videoImages().at(3)->isReversed && idle(); }, kWait))
        << questions.join(QStringLiteral("; ")).toStdString();

    Filter *colour = addEffect(QStringLiteral("Color Controls"));
    Filter *blur = addEffect(QStringLiteral("Gaussian Blur"));
    Filter *title = addEffect(QStringLiteral("Text"));
    Filter *equaliser = addEffect(QStringLiteral("Audio Equalizer"));
    ASSERT_TRUE(colour && blur && title && equaliser);
    {
        doctest::PanelAnswerer panels;
        panels.choose(music);
        ASSERT_TRUE(choose("addAudioMixToCompositionFrom"));
        ASSERT_TRUE(testenv::waitUntil([&] { return c->chain().entries().size() == 5 && idle(); }, kWait));
    }
    Filter *tune = c->chain().entries().last()->filterObject.get();
    testenv::spin(200);
    // Their ranges, values and title.
    ASSERT_TRUE(setRowRange(1, kBlur.first, kBlur.second));
    ASSERT_TRUE(setRowRange(2, kTitle.first, kTitle.second));
    ASSERT_TRUE(setRowRange(3, kEqualiser.first, kEqualiser.second));
    ASSERT_TRUE(setRowRange(4, kMusic.first, kMusic.second));
    QLineEdit *radius = valueField(blur, QStringLiteral("inputRadius"));
    QLineEdit *low = valueField(equaliser, QStringLiteral("inputGain250"));
    QLineEdit *middle = valueField(equaliser, QStringLiteral("inputGain1K"));
    auto *texted = dynamic_cast<TextFieldFilter *>(title);
    QWidget *words = texted ? dynamic_cast<QWidget *>(texted->textField()) : nullptr;
    QLineEdit *tuneMix = valueField(tune, QStringLiteral("inputAudioMix"));
    ASSERT_TRUE(radius && low && middle && words && tuneMix);
    typeOver(radius, QStringLiteral("3"));
    typeOver(low, QString::number(kLowGain));
    typeOver(middle, QString::number(kMiddleGain));
    typeOver(words, QStringLiteral("ONE PICTURE"));
    // Small and low, under the band of numbers.
    QLineEdit *size = valueField(title, QStringLiteral("inputSize"));
    QLineEdit *lower = valueField(title, QStringLiteral("inputYAdjust"));
    ASSERT_TRUE(size && lower);
    typeOver(size, QStringLiteral("24"));
    typeOver(lower, QStringLiteral("-0.3"));
    ASSERT_TRUE(settle());

    // The colour controls keyframed at two times, each keyframe added and then edited, and an
    // edit made past the last one.
    QLineEdit *saturation = valueField(colour, QStringLiteral("inputSaturation"));
    QLineEdit *brightness = valueField(colour, QStringLiteral("inputBrightness"));
    ASSERT_TRUE(saturation && brightness);
    clickRow(0);
    ASSERT_TRUE(seek(kKeyFrames[0]));
    ASSERT_TRUE(press("addPlayerTimeKeyFrameToDocumentFrom"));
    typeOver(saturation, QStringLiteral("0.3"));
    ASSERT_TRUE(seek(kKeyFrames[1]));
    ASSERT_TRUE(press("addPlayerTimeKeyFrameToDocumentFrom"));
    typeOver(saturation, QStringLiteral("1.6"));
    typeOver(brightness, QStringLiteral("0.1"));
    ASSERT_TRUE(seek(kLateEdit));
    typeOver(brightness, QStringLiteral("-0.1"));
    ASSERT_TRUE(settle());

    // The frames compared: inside the first clip, each side of the split, of each keyframe,
    // of the speed change and of the blur's range, in the dissolve, in the reversed clip and
    // past the last keyframe and the edit made there.
    const int frames[] = {10, 23, 24, 29, 31, 44, 46, 59, 61, 65, 67, 79, 84, 88, 100, 106, 130};
    struct Shot
    {
        int frame;
        QImage preview, still;
    };
    std::vector<Shot> shots;
    for (const int frame : frames) {
        ASSERT_TRUE(seek(frame / kRate)) << frame;
        Shot shot{frame, displayed().copy(), {}};
        shot.still = saveFrame(dir.filePath(QStringLiteral("frame-%1.tiff").arg(frame)));
        shots.push_back(shot);
    }

    const QString h264 = dir.filePath(QStringLiteral("one-picture.mp4")), prores = dir.filePath(QStringLiteral("one-picture.mov"));
    ASSERT_TRUE(exportMovie(h264, QStringLiteral("H.264")));
    ASSERT_TRUE(exportMovie(prores, QStringLiteral("ProRes 422 HQ")));
    const std::vector<QImage> fromH264 = decodedFrames(h264), fromProRes = decodedFrames(prores);
    EXPECT_EQ(fromH264.size(), size_t(std::lround(4.6 * kRate)));
    EXPECT_EQ(fromProRes.size(), size_t(std::lround(4.6 * kRate)));

    // The numbers each picture names, one for each clip's row (-1: that clip is not in it).
    const auto numbers = [](const QImage &picture) {
        std::vector<int> named;
        for (const Source &source : kSources)
            named.push_back(framecode::read(picture, source.row));
        return named;
    };
    const auto describe = [](const std::vector<int> &named) {
        QStringList words;
        for (const int n : named)
            words << QString::number(n);
        return words.join(QLatin1Char('/')).toStdString();
    };
    for (const Shot &shot : shots) {
        SCOPED_TRACE(testing::Message() << "frame " << shot.frame << " (" << shot.frame / kRate << " s)");
        const size_t i = size_t(shot.frame);
        ASSERT_LT(i, std::min(fromH264.size(), fromProRes.size()));
        ASSERT_EQ(shot.preview.size(), QSize(kWidth, kHeight)) << "the preview renders at scale 1";
        const std::vector<int> shown = numbers(shot.preview);
        // The source frame the edits put there: the split clip's own frame, the clip at 2x
        // two frames a frame from its start at 2 s, the reversed clip (from 2.6 s, its last
        // frame first) counting down.
        const auto [row, source] = shot.frame < 60   ? std::pair{0, shot.frame}
                                   : shot.frame < 90 ? std::pair{1, 2 * (shot.frame - 60)}
                                                     : std::pair{2, 137 - shot.frame};
        EXPECT_EQ(shown.at(size_t(row)), source) << "the source frame the edits put there";
        // Half-way through the dissolve the reversed clip's numbers read beside those of the
        // clip at 2x (which the exports and the still then name too).
        if (shot.frame == kDissolveMiddle) {
            EXPECT_EQ(shown.at(2), 137 - shot.frame) << "the incoming clip of the dissolve";
        }
        EXPECT_NE(shown, std::vector<int>(std::size(kSources), -1)) << "the preview names its frame";
        EXPECT_EQ(describe(numbers(fromProRes[i])), describe(shown)) << "ProRes";
        EXPECT_EQ(describe(numbers(fromH264[i])), describe(shown)) << "H.264";
        EXPECT_EQ(describe(numbers(shot.still)), describe(shown)) << "Save Frame";
        const double proresDiff = picturecompare::meanDifference(shot.preview, fromProRes[i]);
        const double proresSsim = picturecompare::ssim(shot.preview, fromProRes[i]);
        const double h264Diff = picturecompare::meanDifference(shot.preview, fromH264[i]);
        const double h264Ssim = picturecompare::ssim(shot.preview, fromH264[i]);
        const double stillDiff = picturecompare::meanDifference(shot.preview, shot.still);
        // Within 2 levels and an SSIM of 0.99 with ProRes; H.264 at its default quality loses
        // more of the pattern's fine detail, an SSIM of 0.97. The still is the preview's frame.
        EXPECT_LE(proresDiff, 2.0);
        EXPECT_GE(proresSsim, 0.99);
        EXPECT_GE(h264Ssim, 0.97);
        EXPECT_LE(stillDiff, 2.0);
        // ONEPICTURE_SHOTS names a folder to keep the four pictures of each time in.
        if (!qEnvironmentVariableIsEmpty("ONEPICTURE_SHOTS")) {
            const QDir out(qEnvironmentVariable("ONEPICTURE_SHOTS"));
            shot.preview.save(out.filePath(QStringLiteral("f%1-preview.png").arg(shot.frame)));
            fromProRes[i].save(out.filePath(QStringLiteral("f%1-prores.png").arg(shot.frame)));
            fromH264[i].save(out.filePath(QStringLiteral("f%1-h264.png").arg(shot.frame)));
            shot.still.save(out.filePath(QStringLiteral("f%1-still.png").arg(shot.frame)));
        }
        // The keyframes' brightness in a row of the band that carries no number (mid grey,
        // 128, in the sources; saturation leaves grey as it is): from the first keyframe on,
        // the value each one was given, and past the edit made after the last one, that edit.
        if (shot.frame / kRate >= kKeyFrames[0]) {
            const double brightness = shot.frame / kRate < kKeyFrames[1] ? 0.0 : shot.frame / kRate < kLateEdit ? 0.1 : -0.1;
            const auto grey = std::find(shown.begin(), shown.end(), -1);
            ASSERT_NE(grey, shown.end());
            const double level = framecode::squareLevel(shot.preview, int(grey - shown.begin()), 5);
            EXPECT_NEAR(level, 128 + 255 * brightness, 3) << "the brightness the keyframes ask for";
        }
        qInfo("frame %3d: numbers %s / prores %s / h264 %s / still %s; prores %.2f %.4f, h264 %.2f %.4f, still %.2f",
              shot.frame, describe(shown).c_str(), describe(numbers(fromProRes[i])).c_str(),
              describe(numbers(fromH264[i])).c_str(), describe(numbers(shot.still)).c_str(), proresDiff, proresSsim,
              h264Diff, h264Ssim, stillDiff);
    }

    // The exports' sound, frame by frame: each clip's tone as loud as in its source while the
    // clip plays (the dissolve's crossfade aside) and silent elsewhere, but lowered and raised
    // by the equaliser's gains in its range, and the music as loud as in its file in its range
    // and silent elsewhere.
    constexpr double kSampleRate = 48000;
    const auto sourceLevel = [&](const QString &file, double frequency) {
        return tonelevels::toneLevel(tonelevels::decodedSound(file, kSampleRate), kSampleRate, frequency, 0.2, 1.8);
    };
    struct Band
    {
        double frequency, level; // the level in its source, dB
        double from, to;         // where it plays, s
        double gain;             // the equaliser's gain of its band
    };
    const double dissolveStart = 3.0 - kDissolve;
    const Band bands[] = {
        {kSources[0].frequency, sourceLevel(files.at(0), kSources[0].frequency), 0, 2.0, kLowGain},
        {kSources[1].frequency, sourceLevel(files.at(1), kSources[1].frequency), 2.0, dissolveStart, kMiddleGain},
        {kSources[2].frequency, sourceLevel(files.at(2), kSources[2].frequency), 3.0, 4.6, 0},
        // The music as loud as its mix with the movie's sound says.
        {kMusicTone, sourceLevel(music, kMusicTone) + 20 * std::log10(tuneMix->text().toDouble()), kMusic.first, kMusic.second, 0},
    };
    const auto inside = [](double a, double b, double from, double to) { return a >= from - 1e-6 && b <= to + 1e-6; };
    for (const QString &movie : {h264, prores}) {
        SCOPED_TRACE(QFileInfo(movie).suffix().toStdString());
        const std::vector<float> sound = tonelevels::decodedSound(movie, kSampleRate);
        ASSERT_GE(sound.size(), size_t(4.55 * kSampleRate));
        QStringList wrong;
        for (int frame = 0; frame < int(std::lround(4.6 * kRate)); ++frame) {
            const double a = frame / kRate, b = (frame + 1) / kRate;
            for (const Band &band : bands) {
                const double heard = tonelevels::toneLevel(sound, kSampleRate, band.frequency, a, b);
                if (inside(a, b, band.from, band.to)) {
                    const double asked = band.level + (inside(a, b, kEqualiser.first, kEqualiser.second) ? band.gain : 0);
                    if (std::abs(heard - asked) > 1.0)
                        wrong << QStringLiteral("%1 Hz at %2-%3 s: %4 dB, asked %5").arg(band.frequency).arg(a, 0, 'f', 3)
                                     .arg(b, 0, 'f', 3).arg(heard, 0, 'f', 1).arg(asked, 0, 'f', 1);
                } else if ((b <= band.from || a >= band.to) && !(band.frequency == kSources[1].frequency && a >= dissolveStart && a < 3.0)
                           && !(band.frequency == kSources[2].frequency && a >= dissolveStart && a < 3.0)) {
                    if (heard > band.level - 40)
                        wrong << QStringLiteral("%1 Hz at %2-%3 s: %4 dB where it should be silent").arg(band.frequency)
                                     .arg(a, 0, 'f', 3).arg(b, 0, 'f', 3).arg(heard, 0, 'f', 1);
                }
            }
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace onepicturetest
