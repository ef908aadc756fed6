// A new user's first session, in the real document window with the real controller: open
// a movie, play it, use the transport and the volume, open the scopes, add an effect from
// the add-effect pop-up, edit it, undo, pause, remove and bring it back, close the window.
// The controls are driven the way the user drives them (clicks, slider moves, the pop-up's
// choice, the Edit menu), and what the user would see or hear is checked: the picture the
// preview shows, the sound the player sends out, the slider, the labels, the panels.
//
// There is no sound device here: the player's output runs on the wall clock, and the test
// installs one that also listens to what it is given.
//
// Set OMBREL_WALKTHROUGH_SHOTS to a folder to keep pictures of the window along the way.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

#include "DocumentTestSupport.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "playback/PreviewDisplay.h"
#include "playback/VideoRateStops.h"
#include "chain/ChainEditor.h"
#include "controls/PlayPauseButton.h"
#include "chain/FilterPanelRecord.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "platform/media/AudioMix.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/ManualPlayerClock.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/WallClockAudioOutput.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "controls/RGBParadeView.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "playback/PlaybackEngine.h"
#include "app/WindowAssembly.h"
#include "panels/PanelRecordList.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace newuserwalkthroughtest {

namespace {

// Generous: the suite runs under the sanitizers on a shared machine.
constexpr int kWait = 60000;

// ---- What the player sends to the sound output ----

struct Heard
{
    std::atomic<float> peak{0.0f};
    std::atomic<qint64> frames{0};
    void reset()
    {
        peak = 0.0f;
        frames = 0;
    }
};

Heard &heard()
{
    static Heard h;
    return h;
}

// A clock the test moves on itself in place of the wall clock (null: the wall clock), the
// output last made on it and the window it plays for. The movie lasts four seconds: on the
// wall clock a loaded machine can spend them on the test's own steps and play it to its end
// before the step that listens to it.
struct DrivenClock
{
    ManualPlayerClockRef clock;
    std::atomic<WallClockAudioOutput *> output{nullptr};
    GLVideoController *controller = nullptr;
};

DrivenClock &driven()
{
    static DrivenClock d;
    return d;
}

// The wall-clock output (on the driven clock when there is one), listening to every block
// it takes.
class ListeningOutput : public WallClockAudioOutput
{
public:
    ListeningOutput() : WallClockAudioOutput(driven().clock)
    {
        if (driven().clock)
            driven().output = this;
    }
    ~ListeningOutput() override
    {
        WallClockAudioOutput *self = this;
        driven().output.compare_exchange_strong(self, nullptr);
        stop();
    }

protected:
    void consume(const float *interleaved, int64_t frames) override
    {
        float peak = 0.0f;
        for (int64_t i = 0; i < frames * kChannels; ++i)
            peak = std::max(peak, std::abs(interleaved[i]));
        float seen = heard().peak.load();
        while (peak > seen && !heard().peak.compare_exchange_weak(seen, peak)) {
        }
        heard().frames += frames;
    }
};

// Moves the driven clock on by 10 ms once the sound render has filled its lead (or has no
// more to render), for as long as a loaded machine needs, then lets the window's threads and
// timers run. Does nothing on the wall clock.
void stepClock()
{
    DrivenClock &d = driven();
    if (!d.clock)
        return;
    if (WallClockAudioOutput *output = d.output.load(); output && d.controller) {
        const double sampleRate = output->sampleRate();
        testenv::waitUntil([&] {
            const double rate = d.controller->playback().playerRate();
            if (rate <= 0.0)
                return true;
            const double ahead = double(output->ring().writePosition() - output->playedFrames());
            const double left = (4.0 - d.controller->playback().playerCurrentTime()) / rate * sampleRate;
            return ahead >= 0.2 * sampleRate || ahead >= left - 4096;
        }, kWait);
    }
    d.clock->advance(0.01);
    testenv::spin(1);
}

// The loudest sample sent out from now until `frames` more frames have gone out (or the
// wait ran out).
float loudestOfNext(qint64 frames)
{
    heard().reset();
    testenv::waitUntil([&] {
        stepClock();
        return heard().frames.load() >= frames;
    }, kWait);
    return heard().peak.load();
}

// ---- What the preview shows ----

QImage shownImage(const GLVideoController *c)
{
    const SampleBufferDisplayLayer *layer = c->assembly().display().videoLayer();
    return layer ? layer->displayedImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Mean spread between the largest and the smallest colour component over (part of) the
// picture: 0 for grey, large for the colour pattern.
double colourfulness(const QImage &image, double fromX = 0.0, double toX = 1.0)
{
    if (image.isNull())
        return -1;
    const int x0 = int(image.width() * fromX), x1 = int(image.width() * toX);
    double sum = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); y += 3) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = x0; x < x1; x += 3) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            sum += std::max({r, g, b}) - std::min({r, g, b});
            ++count;
        }
    }
    return count ? sum / double(count) : -1;
}

void keepPicture(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("OMBREL_WALKTHROUGH_SHOTS");
    if (folder.isEmpty() || !window)
        return;
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// A user's drag of a slider's knob to `position`, released there; the window gets a
// moment after the release, as it does between a user's moves (a drag's undo step is
// registered then).
void dragSlider(QAbstractSlider *slider, int position)
{
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    slider->setSliderDown(false);
    testenv::spin(50);
}

void click(QAbstractButton *button)
{
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    // The click has to land on the button as the window shows it.
    ASSERT_TRUE(button->window()->rect().contains(button->mapTo(button->window(), button->rect().center())))
        << button->objectName().toStdString() << " lies outside the window";
    QTest::mouseClick(button, Qt::LeftButton);
    // A moment before the next move: the window handles what the click posted (each click
    // is then one undo step, as a user's clicks are).
    testenv::spin(50);
}

QString labelText(const QPointer<QLabel> &label)
{
    return label ? label->text() : QString();
}

template<class Control>
Control *controlForKey(const FilterPanelRecord &record, const QString &key)
{
    for (const auto &[object, control] : record.objects) {
        if (control && control->objectKey == key) {
            if (auto *typed = dynamic_cast<Control *>(object.data()))
                return typed;
        }
    }
    return nullptr;
}

QAbstractButton *buttonTitled(QWidget *panel, const QStringList &titles)
{
    for (QAbstractButton *button : panel->findChildren<QAbstractButton *>()) {
        if (titles.contains(button->text()))
            return button;
    }
    return nullptr;
}

// Edit > Undo, once the menu offers it (a moment after the edit, as for a user).
void chooseUndo(Document *document)
{
    testenv::spin(50);
    QAction *undo = document->menuItem(QStringLiteral("undoWithValidation"));
    ASSERT_TRUE(undo);
    ASSERT_TRUE(testenv::waitUntil([&] { return document->validateMenuItem(undo); }, kWait));
    document->performMenuItem(undo);
}

class NewUserWalkthrough : public ::testing::Test
{
protected:
    NewUserWalkthrough()
    {
        AudioOutput::setFactory([] { return std::make_unique<ListeningOutput>(); });
        delegate.applicationWillFinishLaunching();
        // A new user: no project settings of their own.
        delegate.setPreferencesWantsCustomSettings(false);
    }
    ~NewUserWalkthrough() override
    {
        if (document)
            document->closeDocument();
        testenv::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return document.isNull();
        }, kWait);
        AudioOutput::setFactory({});
        driven().clock.reset();
        driven().controller = nullptr;
    }

    // Opens the movie the way the Open command does and waits until its first frame shows.
    GLVideoController *openMovie()
    {
        const QString movie = MediaFixtures::colourPatternWithTone();
        EXPECT_FALSE(movie.isEmpty());
        document = Document::completeOpeningOfDocumentURL(QUrl::fromLocalFile(movie));
        if (!document)
            return nullptr;
        GLVideoController *c = document->videoController();
        const bool ready = testenv::waitUntil(
            [&] {
                return c->viewControlsEnabled() && c->playback().playerItemIsReadyToPlay()
                       && colourfulness(shownImage(c)) > 40;
            },
            kWait);
        EXPECT_TRUE(ready) << "the movie did not show: " << c->playback().setupFailureReason().toStdString();
        return ready ? c : nullptr;
    }

    AppDelegate delegate;
    doctest::AlertCatcher alerts;
    QPointer<Document> document;
};

TEST_F(NewUserWalkthrough, PlaysTheMovieWithSoundAndFollowsTheTransport)
{
    // The movie's time moves only while the test waits for it to.
    driven().clock = ManualPlayerClock::create(0.0);
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    driven().controller = c;
    keepPicture(document, QStringLiteral("01_opened"));

    // What the window tells about the movie.
    ASSERT_TRUE(c->outlets().videoSlider);
    EXPECT_NEAR(c->outlets().videoSlider->maximum(), 4000, 50);
    EXPECT_EQ(c->outlets().videoSlider->value(), 0);
    EXPECT_EQ(labelText(c->outlets().videoInfoTextField), QStringLiteral("320 x 180 , mp4"));
    EXPECT_EQ(labelText(c->outlets().additionalVideoInfoTextField), QStringLiteral("25.00 fps , 48000.0 Hz"));
    EXPECT_EQ(labelText(c->outlets().labelEnd), QStringLiteral("-00:00:04"));
    const QString startLabel = labelText(c->outlets().labelStart);

    // Play: the picture, the slider, the labels and the sound move.
    const QImage first = shownImage(c);
    click(c->outlets().playPauseButton);
    ASSERT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == 1.0; }, kWait));
    EXPECT_FALSE(c->viewControlsEnabled()) << "editing stops while playing";
    EXPECT_TRUE(c->outlets().playPauseButton->isPlay()) << "the button shows the pause symbol";
    ASSERT_TRUE(testenv::waitUntil([&] {
        stepClock();
        return c->outlets().videoSlider->value() >= 1250;
    }, kWait)) << "slider at " << c->outlets().videoSlider->value() << ", player at " << c->playback().playerCurrentTime();
    EXPECT_TRUE(testenv::waitUntil([&] { return shownImage(c) != first; }, kWait));
    // A new medium shows its times as clock texts.
    EXPECT_EQ(startLabel, QStringLiteral("00:00:00"));
    EXPECT_TRUE(testenv::waitUntil([&] { return labelText(c->outlets().labelStart) != startLabel; }, kWait));
    EXPECT_TRUE(testenv::waitUntil([&] { return labelText(c->outlets().labelEnd) != QStringLiteral("-00:00:04"); }, kWait));
    EXPECT_GT(loudestOfNext(9600), 0.08f) << "the tone is heard";
    keepPicture(document, QStringLiteral("02_playing"));

    // Volume: the preview's slider scales the sound at once; mute silences it.
    dragSlider(c->outlets().audioSlider, 300);
    EXPECT_NEAR(c->playback().playerState().currentVolume, 0.3, 1e-6);
    // The frames already on their way keep their loudness; after them, 0.3 of it.
    EXPECT_TRUE(testenv::waitUntil([&] { return loudestOfNext(4800) < 0.06f; }, kWait));
    EXPECT_GT(loudestOfNext(4800), 0.02f);
    click(c->outlets().muteAudioCheck);
    EXPECT_TRUE(c->playback().playerState().globalAudioIsMuted);
    // The frames already on their way may still sound; after them, silence.
    testenv::waitUntil([&] { return loudestOfNext(4800) == 0.0f; }, kWait);
    EXPECT_EQ(loudestOfNext(4800), 0.0f);
    click(c->outlets().muteAudioCheck);
    dragSlider(c->outlets().audioSlider, 1000);
    EXPECT_TRUE(testenv::waitUntil([&] { return loudestOfNext(4800) > 0.08f; }, kWait));

    // Pause: the player stops where it is and editing comes back.
    click(c->outlets().playPauseButton);
    ASSERT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == 0.0 && c->viewControlsEnabled(); }, kWait));
    EXPECT_TRUE(c->outlets().playPauseButton->isPause()) << "the button shows the play symbol";
    const double pausedAt = c->playback().playerCurrentTime();
    for (int i = 0; i < 30; ++i)
        stepClock();
    EXPECT_EQ(c->playback().playerCurrentTime(), pausedAt);

    // Scrub: the knob dragged to 1.5 s shows the frame of 1.5 s.
    const QImage beforeScrub = shownImage(c);
    dragSlider(c->outlets().videoSlider, 1500);
    EXPECT_TRUE(testenv::waitUntil([&] { return std::abs(c->playback().playerCurrentTime() - 1.5) < 0.05; }, kWait))
        << "player at " << c->playback().playerCurrentTime();
    EXPECT_TRUE(testenv::waitUntil([&] { return shownImage(c) != beforeScrub; }, kWait));
    EXPECT_TRUE(testenv::waitUntil([&] { return labelText(c->outlets().labelStart) == QStringLiteral("00:00:01"); }, kWait))
        << labelText(c->outlets().labelStart).toStdString();

    // A click in the position slider's groove, three quarters along, puts the player there
    // (Qt's own styles move the knob a page step towards it): a seek, not an edit.
    const bool couldUndo = c->assembly().undoManager().canUndo();
    QSlider *position = c->outlets().videoSlider;
    QTest::mouseClick(position, Qt::LeftButton, {}, QPoint(position->width() * 3 / 4, position->height() / 2));
    testenv::spin(50);
    EXPECT_NEAR(position->value(), 3000, 300);
    EXPECT_TRUE(testenv::waitUntil([&] { return std::abs(c->playback().playerCurrentTime() - position->value() / 1000.0) < 0.05; }, kWait))
        << "player at " << c->playback().playerCurrentTime() << ", slider at " << position->value();
    EXPECT_FALSE(position->isSliderDown());
    EXPECT_EQ(c->assembly().undoManager().canUndo(), couldUndo);

    // Fast forward from pause plays at 2, then 4; rewind turns back at -2; the play button
    // stops any of them.
    click(c->outlets().fastForwardButton);
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == 2.0; }, kWait));
    click(c->outlets().fastForwardButton);
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == 4.0; }, kWait));
    click(c->outlets().rewindButton);
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == -2.0; }, kWait));
    click(c->outlets().playPauseButton);
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == 0.0 && c->viewControlsEnabled(); }, kWait));

    // The rate slider: a stop above normal speed plays faster; back to the middle, normal.
    ASSERT_TRUE(c->outlets().videoRateSlider);
    ASSERT_TRUE(c->outlets().videoRateSlider->isEnabled());
    dragSlider(c->outlets().videoRateSlider, 7000);
    const double fast = videoRateForStop(7);
    EXPECT_GT(fast, 1.0);
    EXPECT_TRUE(testenv::waitUntil([&] { return std::abs(c->playback().playerRate() - fast) < 1e-3; }, kWait));
    click(c->outlets().playPauseButton);
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == 0.0; }, kWait));
    dragSlider(c->outlets().videoRateSlider, 5000);
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == 1.0; }, kWait));
    click(c->outlets().playPauseButton);
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == 0.0 && c->viewControlsEnabled(); }, kWait));

    // Playing to the end stops there; play again starts from the beginning.
    dragSlider(c->outlets().videoSlider, 3800);
    click(c->outlets().playPauseButton);
    EXPECT_TRUE(testenv::waitUntil([&] {
        stepClock();
        return c->playback().playerRate() == 0.0 && c->playback().playerCurrentTime() > 3.9;
    }, kWait)) << "player at " << c->playback().playerCurrentTime();
    click(c->outlets().playPauseButton);
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == 1.0 && c->playback().playerCurrentTime() < 2.0; }, kWait));

    // Closing while playing: the window holds its movie as a clip, so it stays until the
    // movie is paused; then it goes, and nothing is left running.
    document->close();
    testenv::spin(50);
    ASSERT_FALSE(document.isNull());
    EXPECT_FALSE(document->isClosing());
    click(c->outlets().playPauseButton);
    EXPECT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == 0.0 && c->viewControlsEnabled(); }, kWait));
    // The rate slider's moves were edits of the window's work: it asks before it goes.
    int asked = 0;
    Alert::setSaveQuestionPresenter([&](QWidget *, const QString &, const QString &) {
        ++asked;
        return Alert::SaveAnswer::DontSave;
    });
    document->close();
    Alert::setSaveQuestionPresenter(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(testenv::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return document.isNull();
    }, kWait)) << "the window stayed open once paused";
}

TEST_F(NewUserWalkthrough, ScopesShowTheMovieAndSplitPreviewComparesIt)
{
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);

    // The parade opens beside the window and draws the shown frame.
    click(c->outlets().rgbParadeButton);
    ASSERT_TRUE(c->outlets().rgbParadePanel);
    EXPECT_TRUE(testenv::waitUntil([&] { return c->outlets().rgbParadePanel->isVisible(); }, kWait));
    auto *parade = qobject_cast<RGBParadeView *>(c->outlets().rgbParadeView);
    ASSERT_TRUE(parade);
    EXPECT_TRUE(testenv::waitUntil([&] { return !parade->lumaImage().isNull(); }, kWait));
    keepPicture(c->outlets().rgbParadePanel, QStringLiteral("03_parade"));

    // Split preview without an effect shows the frame itself, full width.
    const QImage whole = shownImage(c);
    click(c->outlets().splitPreviewCheck);
    EXPECT_TRUE(c->playback().previewPipeline().splitPreviewAndOriginalImage);
    testenv::spin(100);
    EXPECT_EQ(shownImage(c).size(), whole.size());

    // With a greying effect, the left half is the movie and the right half the result.
    ASSERT_TRUE(doctest::chooseInPopUp(c->outlets().adjustmentsPopUp, QStringLiteral("Color Controls")));
    ASSERT_TRUE(c->chain().objectValues().allFilters && c->chain().objectValues().allFilters->size() == 1);
    const std::shared_ptr<Filter> effect = c->chain().objectValues().allFilters->first()->filterObject;
    const FilterPanelRecordRef record = c->assembly().panelRecords().panelRecords().value(0).second;
    ASSERT_TRUE(record);
    auto *saturation = controlForKey<PanelSlider>(*record, QStringLiteral("inputSaturation"));
    ASSERT_TRUE(saturation);
    dragSlider(saturation, 0);
    EXPECT_TRUE(testenv::waitUntil([&] { return shownImage(c).width() == 2 * whole.width(); }, kWait));
    const QImage split = shownImage(c);
    EXPECT_GT(colourfulness(split, 0.0, 0.5), 40);
    EXPECT_LT(colourfulness(split, 0.5, 1.0), 8);
    keepPicture(document, QStringLiteral("04_split"));

    // Show-original wins over the split: the untouched frame, full width.
    click(c->outlets().originalPreviewButton);
    EXPECT_TRUE(testenv::waitUntil([&] { return shownImage(c).width() < split.width(); }, kWait));
    EXPECT_GT(colourfulness(shownImage(c)), 40);
    click(c->outlets().originalPreviewButton);
    click(c->outlets().splitPreviewCheck);
    EXPECT_TRUE(testenv::waitUntil([&] { return colourfulness(shownImage(c)) < 8; }, kWait));
}

TEST_F(NewUserWalkthrough, AddsAnEffectEditsUndoesPausesRemovesAndGetsItBack)
{
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    auto *column = c->outlets().scrollView ? c->outlets().scrollView->widget() : nullptr;
    ASSERT_TRUE(column);

    // The add-effect pop-up offers the effect; choosing it adds a panel and one undo step.
    ASSERT_TRUE(c->outlets().adjustmentsPopUp && c->outlets().adjustmentsPopUp->isEnabled());
    ASSERT_TRUE(doctest::chooseInPopUp(c->outlets().adjustmentsPopUp, QStringLiteral("Color Controls")));
    EXPECT_EQ(c->outlets().adjustmentsPopUp->currentIndex(), 0) << "the pop-up shows its heading again";
    ASSERT_TRUE(c->chain().objectValues().allFilters && c->chain().objectValues().allFilters->size() == 1);
    const std::shared_ptr<Filter> effect = c->chain().objectValues().allFilters->first()->filterObject;
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->name(), QStringLiteral("CIColorControls"));
    ASSERT_EQ(c->assembly().panelRecords().panelRecords().size(), 1);
    const QPointer<QWidget> panel = c->assembly().panelRecords().panelRecords().first().first;
    const FilterPanelRecordRef record = c->assembly().panelRecords().panelRecords().first().second;
    ASSERT_TRUE(panel && record);
    EXPECT_EQ(panel->parentWidget(), column);
    EXPECT_TRUE(testenv::waitUntil([&] { return panel->isVisible(); }, kWait));
    EXPECT_TRUE(c->assembly().undoManager().canUndo());
    testenv::spin(50);
    keepPicture(document, QStringLiteral("05_panel_added"));

    // Dragging the saturation slider to its left end greys the picture, as one undo step.
    auto *saturation = controlForKey<PanelSlider>(*record, QStringLiteral("inputSaturation"));
    ASSERT_TRUE(saturation);
    ASSERT_TRUE(saturation->isEnabled());
    dragSlider(saturation, 0);
    EXPECT_NEAR(effect->valueForKey(QStringLiteral("inputSaturation")).toDouble(), 0.0, 1e-6);
    EXPECT_TRUE(testenv::waitUntil([&] { return colourfulness(shownImage(c)) < 8; }, kWait));
    keepPicture(document, QStringLiteral("06_greyed"));

    // Edit > Undo takes the slider and the picture back.
    chooseUndo(document);
    EXPECT_NEAR(effect->valueForKey(QStringLiteral("inputSaturation")).toDouble(), 1.0, 1e-6);
    EXPECT_NEAR(saturation->floatValue(), 1.0, 1e-4);
    EXPECT_TRUE(testenv::waitUntil([&] { return colourfulness(shownImage(c)) > 40; }, kWait));

    // The Pause button is a toggle that shows its state: off pauses the effect, on brings it
    // back; undo toggles it again.
    dragSlider(saturation, 0);
    EXPECT_TRUE(testenv::waitUntil([&] { return colourfulness(shownImage(c)) < 8; }, kWait));
    QAbstractButton *pause = buttonTitled(panel, {QStringLiteral("Pause")});
    ASSERT_TRUE(pause);
    EXPECT_TRUE(pause->isCheckable());
    EXPECT_TRUE(pause->isChecked());
    click(pause);
    EXPECT_FALSE(pause->isChecked());
    EXPECT_EQ(pause->text(), QStringLiteral("Activate"));
    EXPECT_FALSE(record->filters.first()->filterState);
    EXPECT_TRUE(testenv::waitUntil([&] { return colourfulness(shownImage(c)) > 40; }, kWait));
    keepPicture(document, QStringLiteral("07_paused"));
    click(pause);
    EXPECT_TRUE(pause->isChecked());
    EXPECT_EQ(pause->text(), QStringLiteral("Pause"));
    EXPECT_TRUE(record->filters.first()->filterState);
    EXPECT_TRUE(testenv::waitUntil([&] { return colourfulness(shownImage(c)) < 8; }, kWait));
    chooseUndo(document);
    EXPECT_FALSE(pause->isChecked());
    EXPECT_EQ(pause->text(), QStringLiteral("Activate"));
    EXPECT_FALSE(record->filters.first()->filterState);
    EXPECT_TRUE(testenv::waitUntil([&] { return colourfulness(shownImage(c)) > 40; }, kWait));
    click(pause);
    EXPECT_TRUE(testenv::waitUntil([&] { return colourfulness(shownImage(c)) < 8; }, kWait));

    // Remove: the panel and the effect go, the movie shows untouched.
    QAbstractButton *remove = buttonTitled(panel, {QStringLiteral("Remove")});
    ASSERT_TRUE(remove);
    click(remove);
    EXPECT_TRUE(c->chain().objectValues().allFilters.value_or(QList<FilterEntryRef>()).isEmpty());
    EXPECT_TRUE(c->assembly().panelRecords().panelRecords().isEmpty());
    EXPECT_TRUE(panel.isNull() || panel->parentWidget() != column);
    EXPECT_TRUE(testenv::waitUntil([&] { return colourfulness(shownImage(c)) > 40; }, kWait));

    // Undo: the very same panel and effect come back, with its setting, and grey the picture.
    chooseUndo(document);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parentWidget(), column);
    EXPECT_TRUE(testenv::waitUntil([&] { return panel->isVisible(); }, kWait));
    ASSERT_EQ(c->assembly().panelRecords().panelRecords().size(), 1);
    EXPECT_EQ(c->assembly().panelRecords().panelRecords().first().first, panel);
    ASSERT_TRUE(c->chain().objectValues().allFilters && c->chain().objectValues().allFilters->size() == 1);
    EXPECT_EQ(c->chain().objectValues().allFilters->first()->filterObject, effect);
    EXPECT_NEAR(effect->valueForKey(QStringLiteral("inputSaturation")).toDouble(), 0.0, 1e-6);
    EXPECT_TRUE(testenv::waitUntil([&] { return colourfulness(shownImage(c)) < 8; }, kWait));
    keepPicture(document, QStringLiteral("08_back"));

    // And the panel still works: the restored slider edits the restored effect.
    dragSlider(saturation, PanelSliderValue::steps / 2);
    EXPECT_GT(effect->valueForKey(QStringLiteral("inputSaturation")).toDouble(), 0.5);
    EXPECT_TRUE(testenv::waitUntil([&] { return colourfulness(shownImage(c)) > 20; }, kWait));
}

// A value typed into an effect's field and sent with Return is taken back by Ctrl+Z and
// given again by the redo keys, as by Edit > Undo and Redo: the field's own editor kept the
// keys, so they did nothing. While a value is being typed, Ctrl+Z still undoes the typing.
TEST_F(NewUserWalkthrough, TheUndoKeysTakeBackAValueTypedIntoAnEffectsField)
{
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    ASSERT_TRUE(doctest::chooseInPopUp(c->outlets().adjustmentsPopUp, QStringLiteral("Color Controls")));
    ASSERT_EQ(c->assembly().panelRecords().panelRecords().size(), 1);
    const FilterPanelRecordRef record = c->assembly().panelRecords().panelRecords().first().second;
    const std::shared_ptr<Filter> effect = c->chain().objectValues().allFilters->first()->filterObject;
    // The value field beside the saturation slider.
    auto *slider = controlForKey<PanelSlider>(*record, QStringLiteral("inputSaturation"));
    PanelTextField *field = nullptr;
    for (const auto &[value, bound] : record->bindings) {
        if (bound == slider)
            field = qobject_cast<PanelTextField *>(value.data());
    }
    ASSERT_TRUE(slider && field);
    testenv::spin(50);
    document->activateWindow();
    QApplication::setActiveWindow(document);
    ASSERT_TRUE(QTest::qWaitForWindowActive(document));
    const auto saturation = [&] { return effect->valueForKey(QStringLiteral("inputSaturation")).toDouble(); };
    ASSERT_NEAR(saturation(), 1.0, 1e-6);

    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0.25"));
    // Still typing: the keys undo the typing, not the document.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(field->text(), QStringLiteral("0.25"));
    EXPECT_EQ(c->assembly().panelRecords().panelRecords().size(), 1) << "the document's last step, the effect's addition, stays";
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0.25"));
    QTest::keyClick(field, Qt::Key_Return);
    testenv::spin(50);
    ASSERT_NEAR(saturation(), 0.25, 1e-6);
    ASSERT_TRUE(field->hasFocus());

    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    testenv::spin(50);
    EXPECT_NEAR(saturation(), 1.0, 1e-6) << "Ctrl+Z in the field takes the value back";
    EXPECT_TRUE(document->validateMenuItem(document->menuItem(QStringLiteral("redoWithValidation"))));
    // Redo's keys as its menu item shows them (Ctrl+Y here).
    QTest::keySequence(field, document->menuItem(QStringLiteral("redoWithValidation"))->shortcut());
    testenv::spin(50);
    EXPECT_NEAR(saturation(), 0.25, 1e-6) << "the redo keys give it again";
}

// The soundtrack effect replaces the source sound while it is active (until its own
// subsystem lands its track is not there, so active means silence). Taking it out and
// putting it back by undo rebuilds the playing item's audio mix: the rebuilt mix must still
// carry the taps, so the volume set before still holds.
TEST_F(NewUserWalkthrough, AnUndoneRemovalOfTheSoundtrackEffectRebuildsTheMixOfThePlayingItem)
{
    GLVideoController *c = openMovie();
    ASSERT_TRUE(c);
    dragSlider(c->outlets().audioSlider, 300);
    const auto playing = [&](bool on) {
        if ((c->playback().playerRate() != 0.0) != on)
            click(c->outlets().playPauseButton);
        return testenv::waitUntil([&] { return (c->playback().playerRate() != 0.0) == on && c->viewControlsEnabled() != on; },
                                  kWait);
    };
    // Once the frames sent before a change have gone out: silence, or the tone at the
    // volume set (0.3 of its peak of 0.125).
    const auto turnsSilent = [&] { return testenv::waitUntil([&] { return loudestOfNext(4800) == 0.0f; }, kWait); };
    const auto soundsAtTheVolumeSet = [&] {
        return testenv::waitUntil([&] {
            const float loudest = loudestOfNext(4800);
            return loudest > 0.02f && loudest < 0.06f;
        }, kWait);
    };
    // Plays, listens, pauses again (edits wait for the pause).
    const auto whilePlaying = [&](const std::function<bool()> &listen) {
        EXPECT_TRUE(playing(true));
        const bool heardRight = listen();
        EXPECT_TRUE(playing(false));
        return heardRight;
    };

    // The soundtrack effect's own panel has not landed: the generic panel stands in for it.
    const QString soundtrack = QStringLiteral("OmbrelAudioFilter");
    PanelBuilders::registerBuilder({soundtrack}, [](PanelBuilder &builder, const QString &name) {
        return builder.addFilter(name, nullptr, PanelViewMinYMargin, true);
    });
    const std::shared_ptr<void> unregister(nullptr, [soundtrack](void *) { PanelBuilders::unregisterBuilder({soundtrack}); });
    QWidget *panel = c->chainEditor().addFilterFrom(soundtrack);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(whilePlaying(turnsSilent)) << "the active soundtrack effect replaces the source sound";

    QAbstractButton *remove = buttonTitled(panel, {QStringLiteral("Remove")});
    ASSERT_TRUE(remove);
    click(remove);
    EXPECT_TRUE(whilePlaying(soundsAtTheVolumeSet)) << "the source sound is back";

    const PlayerItemRef item = c->playback().playerState().player->currentItem();
    ASSERT_TRUE(item);
    const AudioMixRef mixBefore = item->audioMix();
    chooseUndo(document);
    ASSERT_EQ(c->assembly().panelRecords().panelRecords().size(), 1);
    EXPECT_EQ(c->assembly().panelRecords().panelRecords().first().first.data(), panel);

    // The item plays a new mix, a copy of the composition's, taps included.
    EXPECT_EQ(c->playback().playerState().player->currentItem(), item);
    const AudioMixRef mixAfter = item->audioMix();
    ASSERT_TRUE(mixAfter);
    EXPECT_NE(mixAfter, mixBefore);
    ASSERT_TRUE(c->playback().played().audioMix);
    ASSERT_EQ(mixAfter->inputParameters().size(), c->playback().played().audioMix->inputParameters().size());
    for (size_t i = 0; i < mixAfter->inputParameters().size(); ++i) {
        const AudioMixInputParametersRef &copy = mixAfter->inputParameters().at(i);
        const AudioMixInputParametersRef &original = c->playback().played().audioMix->inputParameters().at(i);
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->trackID(), original->trackID());
        EXPECT_EQ(copy->audioTapProcessor(), original->audioTapProcessor());
    }
    EXPECT_TRUE(whilePlaying(turnsSilent)) << "the effect is back and active";

    // Paused, the source sound plays again at the volume set before.
    QAbstractButton *pause = buttonTitled(panel, {QStringLiteral("Pause")});
    ASSERT_TRUE(pause);
    click(pause);
    EXPECT_TRUE(whilePlaying(soundsAtTheVolumeSet)) << "the mix rebuilt by the undo still carries the volume";
}

} // namespace

} // namespace newuserwalkthroughtest
