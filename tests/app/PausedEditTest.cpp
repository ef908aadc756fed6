// Edits made in the panels of the real window while the player is paused, as a user makes
// them, and what the preview's display surface then shows: a title follows each key typed
// into its field, as the face and the size follow their controls, with no commit, play or
// seek; an edit made while a keyframe is current goes into that keyframe, so that the frame
// shown after it, the same frame after a seek away and back, and the frame an export writes
// there are one picture.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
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
    // A keyframe of the effect at the playhead, as the timeline's command adds it, and the
    // preview's frame shown with it.
    bool addKeyFrame()
    {
        const quint64 shown = c->playback().previewPipeline().staticPixelBufferUpdates;
        c->chainEditor().addFilterParametersToCurrentKeyFrame(0);
        const bool rendered =
            testenv::waitUntil([&] { return c->playback().previewPipeline().staticPixelBufferUpdates > shown; }, 5000);
        testenv::spin(20);
        return rendered;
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

TEST_F(PausedTitleTest, ATitleCommittedWhileAKeyframeIsCurrentGoesIntoTheKeyframe)
{
    ASSERT_TRUE(openWithTitle());
    // Keyframes of the title at 0.5 s and 1.5 s, each added first and then given its title.
    for (const auto &[seconds, words] : {std::pair{0.5, "EARLY"}, std::pair{1.5, "LATE"}}) {
        ASSERT_TRUE(seek(seconds));
        ASSERT_TRUE(addKeyFrame());
        typeOver(field, QString::fromLatin1(words));
    }
    ASSERT_TRUE(seek(2.0));
    ASSERT_EQ(title(), "LATE");
    const QImage late = displayed();

    typeOver(field, QStringLiteral("EDITED"));
    ASSERT_TRUE(changesFrom(late));
    const QImage edited = displayed();
    const EffectFrameValues exported = c->chainEditor().keyFrameValuesForFilter(
        effect, MediaTime::makeWithSeconds(2.0, 600), EffectFrameSteps::KeyFrameFrame::Export);
    EXPECT_EQ(exported.text.value_or(QString()).toStdString(), "EDITED") << "an export writes the title shown";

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

} // namespace pausededittest
