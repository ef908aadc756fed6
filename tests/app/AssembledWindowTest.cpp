// The window a user opens, assembled as the program assembles it (the document, its
// WindowAssembly and every real subsystem, offscreen, no stand-ins), with a short movie, a
// second clip and three effects. Every outlet the code reads is made; every enabled command
// of the menus and every button the window shows acts, observably (the model, an undo step
// with the document marked modified, a window or popover, a seek, a view's state), or says
// why it cannot; every capability a lower layer asks of an effect is offered by a real one.
//
// What does not hold yet is listed once, in `knownFaults` below, each with what is wrong.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QLabel>
#include <QMenuBar>
#include <QMenu>
#include <QScrollArea>
#include <QSet>
#include <QSlider>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <memory>

#include "DocumentTestSupport.h"
#include "WindowInput.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "playback/PreviewDisplay.h"
#include "chain/ChainEditor.h"
#include "composition/CompositionPopovers.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "timeline/TimelineView.h"
#include "controls/WindowOutlets.h"
#include "model/EffectChain.h"
#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/AudioFileWell.h"
#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/ClipMediaWell.h"
#include "model/capabilities/CompositionMediaFilter.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "model/capabilities/DistortionPanelFilter.h"
#include "model/capabilities/DrawingContextFilter.h"
#include "model/capabilities/EffectPlayerPanel.h"
#include "model/capabilities/EffectVideoSeeking.h"
#include "model/capabilities/ExportScaledFilter.h"
#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterControl.h"
#include "model/capabilities/FilterMediaWell.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/FilterWellImport.h"
#include "model/capabilities/FontMenuFilter.h"
#include "model/capabilities/FramesDrawingEffect.h"
#include "model/capabilities/ImageKeyPanelFilter.h"
#include "model/capabilities/ImageWellPicture.h"
#include "model/capabilities/ImageWellReaderFilter.h"
#include "model/capabilities/KeyframedFilter.h"
#include "model/capabilities/LayerMediaWell.h"
#include "model/capabilities/LiveAnimationFilter.h"
#include "model/capabilities/MaskPreviewWell.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/MediaWellLoading.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/PathFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/PlayerPanelEffect.h"
#include "model/capabilities/PositionPad.h"
#include "model/capabilities/PositionPadFilter.h"
#include "model/capabilities/PresetTimedMediaFilter.h"
#include "model/capabilities/PreviewScaledFilter.h"
#include "model/capabilities/RenderedAudioFilter.h"
#include "model/capabilities/SceneObjectFilter.h"
#include "model/capabilities/SecondsTimedFilter.h"
#include "model/capabilities/StartPointFilter.h"
#include "model/capabilities/TextFieldFilter.h"
#include "model/capabilities/TiltShiftGuide.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "model/capabilities/TimeRangeFilter.h"
#include "model/capabilities/VideoCarryingEffect.h"
#include "model/capabilities/VideoReaderFilter.h"
#include "model/capabilities/VideoRectangleView.h"
#include "controls/MousePositionView.h"
#include "effects/FilterClassRegistry.h"
#include "overlay/MouseEventsView.h"
#include "panels/ControlFactory.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "model/WindowActivity.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UndoManager.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "platform/imagebrowser/ImageBrowser.h"
#include "chain/ProjectState.h"
#include "store/LibraryBrowserController.h"
#include "store/ProjectFile.h"
#include "controls/Alert.h"
#include "controls/ColoredButton.h"
#include "controls/PlayPauseButton.h"
#include "composition/CutCompositionController.h"
#include "panels/BorderedImageView.h"
#include "panels/MediaView.h"
#include "panels/MusicView.h"
#include "store/PresetsViewController.h"
#include "timeline/FilterTimesView.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineTimesView.h"
#include "overlay/RecordView.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace assembledwindowtest {

namespace {

// Generous: the suite runs under the sanitizers on a shared machine.
constexpr int kWait = 60000;

// ---- What does not hold yet ----------------------------------------------------------

// Outlets, commands and buttons known not to hold yet, each with what is wrong; each is
// skipped by name, and the list shrinks as they are mended.
const QSet<QString> &knownFaults()
{
    static const QSet<QString> faults{};
    return faults;
}

bool knownFault(const QString &name)
{
    return knownFaults().contains(name);
}

// ---- The outlets ----------------------------------------------------------------------

struct Outlet
{
    const char *name;
    std::function<const QObject *(const WindowOutlets &)> read;
};

#define OUTLET(member) Outlet{#member, [](const WindowOutlets &o) -> const QObject * { return o.member.data(); }}

// Every outlet of the window, in the order of their declaration. The size check below
// fails when one is added without being listed here.
const QList<Outlet> &allOutlets()
{
    static const QList<Outlet> outlets{
        OUTLET(videoCompositionController), OUTLET(cutCompositionController), OUTLET(libraryController),
        OUTLET(imagesBrowserController), OUTLET(timelineView), OUTLET(filterTimesView),
        OUTLET(videoTitleView), OUTLET(videoView), OUTLET(videoControlsView),
        OUTLET(originalPreviewButton), OUTLET(splitPreviewCheck), OUTLET(rgbParadeButton), OUTLET(rgbParadePanel),
        OUTLET(rgbParadeView), OUTLET(rgbParadeLightnessSlider),
        OUTLET(videoSlider), OUTLET(audioSlider), OUTLET(videoRateSlider), OUTLET(globalVolumeTimelineSlider),
        OUTLET(muteAudioCheck), OUTLET(timeMinutesCheck), OUTLET(labelStart), OUTLET(labelEnd),
        OUTLET(infoTimeTextField), OUTLET(playPauseButton), OUTLET(fastForwardButton), OUTLET(rewindButton),
        OUTLET(gotoTimePopover), OUTLET(gotoTimeLabel), OUTLET(gotoTimeTextField),
        OUTLET(videoInfoTextField), OUTLET(additionalVideoInfoTextField), OUTLET(colorSpaceTextField),
        OUTLET(videoFrameRateView),
        OUTLET(adjustmentsPopUp), OUTLET(colorsAndFiltersPopUp), OUTLET(postProductionPopUp), OUTLET(presetsButton),
        OUTLET(resetButton), OUTLET(reorderButton), OUTLET(filtersTitleView), OUTLET(filtersPopUpView),
        OUTLET(filtersArrayView), OUTLET(filterTimesScrollView), OUTLET(scrollView), OUTLET(scrollViewInWindow),
        OUTLET(presetsWindow), OUTLET(presetsTextField), OUTLET(presetAddToFilterChainCheck),
        OUTLET(presetsViewController),
        OUTLET(maskOptionsButton), OUTLET(pathOptionsButton), OUTLET(trackingOptionsButton),
        OUTLET(trackingHowToUseButton), OUTLET(recordView), OUTLET(pathRecordView), OUTLET(maskRecordView),
        OUTLET(trackingRecordView), OUTLET(recordLabel),
        OUTLET(animateLibraryButton), OUTLET(animateRightViewsButton), OUTLET(animateBottomViewsButton),
        OUTLET(libraryTitleView), OUTLET(libraryView), OUTLET(libraryScrollView),
        OUTLET(timelineBackgroundView), OUTLET(timelineBackgroundLeftView), OUTLET(timelineScrollView),
        OUTLET(timelineTimesScrollView), OUTLET(timelineTimesView), OUTLET(timelineVerticalZoomSlider),
        OUTLET(timelineButton), OUTLET(videoFramesScrollView), OUTLET(videoCompositionScrollView),
        OUTLET(imagesView), OUTLET(editorCompositionButton), OUTLET(editorTextField),
        OUTLET(duplicateIconButton), OUTLET(duplicateTimeIconButton), OUTLET(trimIconButton),
        OUTLET(speedIconButton), OUTLET(cutIconButton), OUTLET(splitIconButton),
        OUTLET(audioMeteringView), OUTLET(audioMeteringBackgroundView), OUTLET(audioMeteringLabelLeft),
        OUTLET(audioMeteringLabelRight), OUTLET(audioMeteringPercentZero), OUTLET(audioMeteringPercentOne),
        OUTLET(projectSettingsWindow), OUTLET(importingVideoWindow), OUTLET(projectSettingsAsPreferencesCheck),
        OUTLET(projectSettingsWantsCustomSettingsCheck), OUTLET(projectsSettingsFPSTextField),
        OUTLET(projectsSettingsWidthTextField), OUTLET(projectsSettingsHeightTextField),
        OUTLET(projectsSettingsColorWell), OUTLET(projectSettingsColorSpacePopUpButton),
    };
    return outlets;
}

#undef OUTLET

// Every outlet is a guarded pointer of one size: a new one makes the struct larger than the
// list above.
constexpr size_t kOutletCount = 98;
static_assert(sizeof(WindowOutlets) == kOutletCount * sizeof(QPointer<QObject>),
              "an outlet was added or removed: list it in allOutlets()");

// ---- What the user sees ----------------------------------------------------------------

// The window's work and views as the user meets them, taken before and after each step.
struct Look
{
    QVariantMap project;    // the project as it would be saved, without the playhead and thumbnail
    double time = 0;
    double rate = 0;
    int steps = 0;          // undo steps closed since the window opened
    bool edited = false;
    QList<QPointer<QWidget>> windows; // visible windows, sheets and popovers
    int told = 0;           // alerts and questions
    qsizetype clipboards = 0;
    qsizetype library = 0;
    double libraryZoom = 0;
    QString view;           // visibility, place, state and text of the window's views
    qint64 picture = 0;     // the preview's picture
    int panels = 0;         // file panels answered
    double volume = 0;      // the sound's volume, 0 when muted
    QString mode;           // what the mouse does on the video and the timeline
};

// What changed between two looks.
enum Seen : unsigned {
    Nothing = 0,
    Edit = 1 << 0,      // the model, with an undo step and the document marked modified
    Window = 1 << 1,    // a window, sheet, popover or panel came up
    Seek = 1 << 2,      // the playhead moved
    View = 1 << 3,      // a view of the window changed (layout, a mode, a label)
    Picture = 1 << 4,   // the preview shows another picture
    Clipboard = 1 << 5, // clips or effects were copied
    Library = 1 << 6,   // the media library has other items or another zoom
    Told = 1 << 7,      // the user was told something, or asked
    Rate = 1 << 8,      // playback started, stopped or changed speed
    Saved = 1 << 9,     // the work was written and the document is no longer modified
    LostEdit = 1 << 10, // the model changed without an undo step or without the modified mark
    Model = 1 << 11,    // the model changed, undo step or not (undo, redo, revert)
    Sound = 1 << 12,    // the sound is louder, softer or muted
    Step = 1 << 13,     // an undo step, the document marked modified (the model as saved or not)
    Mode = 1 << 14,     // the mouse draws, tracks, snaps or marks otherwise
};

QString describe(unsigned seen)
{
    static const char *names[] = {"edit", "window", "seek", "view", "picture", "clipboard", "library",
                                  "told", "rate", "saved", "lost edit", "model", "sound", "step", "mode"};
    QStringList words;
    for (unsigned bit = 0; bit < std::size(names); ++bit)
        if (seen & (1u << bit))
            words << QString::fromLatin1(names[bit]);
    return words.isEmpty() ? QStringLiteral("nothing") : words.join(QStringLiteral(", "));
}

// The keys whose values differ, and within a list of records which record and key.
QStringList differingKeys(const QVariantMap &a, const QVariantMap &b)
{
    const auto same = [](const QVariant &x, const QVariant &y) {
        return KeyedArchiver::archivedDataWithRootObject(x) == KeyedArchiver::archivedDataWithRootObject(y);
    };
    QStringList keys;
    QSet<QString> all(a.keyBegin(), a.keyEnd());
    all.unite(QSet<QString>(b.keyBegin(), b.keyEnd()));
    for (const QString &key : all) {
        if (same(a.value(key), b.value(key)))
            continue;
        const QVariantList x = a.value(key).toList(), y = b.value(key).toList();
        if (x.size() != y.size() || x.isEmpty()) {
            keys << QStringLiteral("%1 (%2 → %3)").arg(key).arg(x.size()).arg(y.size());
            continue;
        }
        for (qsizetype i = 0; i < x.size(); ++i)
            for (const QString &inner : differingKeys(x.at(i).toMap(), y.at(i).toMap()))
                keys << QStringLiteral("%1[%2].%3").arg(key).arg(i).arg(inner);
    }
    keys.sort();
    return keys;
}

// A line per visible widget of `root`: its name or class, place, checked state and text;
// `skip` (the control just used) is left out, whose own state says nothing of its work.
void describeViews(const QWidget *root, const QWidget *skip, QString &out)
{
    for (const QObject *child : root->children()) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (!widget || widget == skip || !widget->isVisible() || widget->isWindow())
            continue;
        out += widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
        const QRect r = widget->geometry();
        out += QStringLiteral(" %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            out += QStringLiteral(" [%1] %2").arg(button->isChecked()).arg(button->text());
        else if (const auto *label = qobject_cast<const QLabel *>(widget))
            out += QLatin1Char(' ') + label->text();
        out += QLatin1Char('\n');
        describeViews(widget, skip, out);
    }
}

class AssembledWindow : public doctest::RealWindowFixture
{
protected:
    AssembledWindow()
    {
        // The per-user folders with the resource movies in them, as the program starts.
        delegate.awakeFromNib();
        // Questions are answered "Cancel" unless a step says otherwise; each one counts as told.
        Alert::setQuestionPresenter([this](QWidget *, const QString &message, const QString &) {
            questions << message;
            return answerQuestions;
        });
        Alert::setSaveQuestionPresenter([this](QWidget *, const QString &message, const QString &) {
            questions << message;
            return Alert::SaveAnswer::Cancel;
        });
    }
    ~AssembledWindow() override
    {
        Alert::setQuestionPresenter(nullptr);
        Alert::setSaveQuestionPresenter(nullptr);
    }

    // The window with its movie, a second clip and three effects, idle; null when it never
    // got there.
    GLVideoController *openWorkingWindow()
    {
        const QString movie = MediaFixtures::colourPatternWithTone();
        const QString second = MediaFixtures::indexedFrames();
        if (movie.isEmpty() || second.isEmpty())
            return nullptr;
        GLVideoController *c = open(movie);
        if (!c)
            return nullptr;
        window = c;
        QObject::connect(&c->assembly().undoManager(), &UndoManager::stepClosed, &context, [this] { ++steps; });
        // Composition › Add Video, its panel answered with the second movie.
        panels.choose(second);
        EXPECT_TRUE(chooseFromMenu(QStringLiteral("addVideoToCompositionFrom")));
        const bool added = testenv::waitUntil(
            [&] { return c->outlets().videoCompositionController->videoImages().size() == 2 && idle(); }, kWait);
        panels.choose({});
        EXPECT_TRUE(added) << "the second clip did not arrive";
        if (!added)
            return nullptr;
        const struct
        {
            QComboBox *popUp;
            const char *title;
        } effects[] = {{c->outlets().adjustmentsPopUp, "Sepia Tone"},
                       {c->outlets().colorsAndFiltersPopUp, "Vignette"},
                       {c->outlets().postProductionPopUp, "Text"}};
        for (const auto &effect : effects)
            EXPECT_TRUE(choose(effect.popUp, QString::fromLatin1(effect.title))) << effect.title;
        const qsizetype count = c->chain().objectValues().allFilters.value_or(QList<FilterEntryRef>()).size();
        EXPECT_EQ(count, 3);
        return count == 3 ? c : nullptr;
    }

    bool idle() const { return document && document->isIdle(); }

    // ---- The user's input: clicks, drags and keys ------------------------------------------

    // The menu item of that identifier chosen from its menu by clicks.
    bool chooseFromMenu(const QString &identifier)
    {
        return doctest::chooseMenuItem(
            document->menuBar(), [&](const QAction *item) { return item->objectName() == identifier; }, kWait);
    }

    // The pop-up's item of that title chosen by mouse and keys, then the window idle again
    // with the choice's undo step closed.
    bool choose(QComboBox *popUp, const QString &title)
    {
        const int index = popUp->findText(title);
        if (index < 0 || !doctest::chooseFromPopUp(popUp, index, kWait))
            return false;
        const bool settled = testenv::waitUntil([&] { return idle(); }, kWait);
        // The next choice is the user's next action: this one's undo step closes first.
        testenv::spin(50);
        return settled;
    }

    // A click on clip `index` of the clip strip.
    void clickClip(qsizetype index)
    {
        doctest::clickClip(window, index);
        testenv::waitUntil([&] { return idle(); }, kWait);
    }

    // A click on the position slider where its knob stands at `seconds`, again until the
    // player stands there (after an undo the player is made again and misses a seek).
    bool seekTo(double seconds)
    {
        QSlider *slider = window->outlets().videoSlider;
        const auto there = [&] { return std::abs(window->playback().playerCurrentTime() - seconds) < kSeekReach; };
        return testenv::waitUntil([&] {
            if (there())
                return true;
            if (idle() && window->playback().playerItemIsReadyToPlay()) {
                const double lowest = slider->minimum(), highest = slider->maximum();
                const double fraction = highest > lowest ? (seconds * 1000 - lowest) / (highest - lowest) : 0.0;
                doctest::clickThroughWindow(slider, doctest::sliderPointAt(slider, fraction));
                testenv::waitUntil([&] { return there() || !idle(); }, 500);
            }
            return there();
        }, kWait);
    }
    // A click on the position slider lands within a pixel's time of where it is aimed.
    static constexpr double kSeekReach = 0.06;

    void showTimeline()
    {
        QAbstractButton *button = window->outlets().timelineButton;
        if (!document->timelineShown()) {
            ASSERT_TRUE(testenv::waitUntil([&] { return button->isEnabled() && idle(); }, kWait));
            QTest::mouseClick(button, Qt::LeftButton);
        }
        ASSERT_TRUE(testenv::waitUntil([&] { return document->timelineShown() && idle(); }, kWait));
    }

    // A point of the timeline's clip row at composition time `seconds`.
    QPoint clipRowAt(double seconds, double y = -1) const
    {
        return doctest::timelineClipRowAt(window->outlets().timelineView, seconds, y).toPoint();
    }
    // The window as a user sees it ready for the mouse on the timeline and the effect rows:
    // idle, its clips laid out and its player ready (after an undo the player is made again).
    void waitForTheMouse()
    {
        const WindowOutlets &o = window->outlets();
        ASSERT_TRUE(testenv::waitUntil([&] {
            return idle() && !o.videoCompositionController->videoCompositionIsWorking()
                   && o.filterTimesView->filterViewAcceptsMouseEvents && window->playback().playerItemIsReadyToPlay();
        }, kWait));
    }
    // A click on the timeline: on a clip it selects that clip, between the clip row and the
    // effect rows it selects nothing.
    void clickTimeline(QPoint at)
    {
        waitForTheMouse();
        QTest::mouseClick(window->outlets().timelineView.data(), Qt::LeftButton, {}, at);
        testenv::waitUntil([&] { return idle(); }, kWait);
    }
    void clickTimelineClip(qsizetype index)
    {
        const QList<VideoImageRef> &clips = window->outlets().videoCompositionController->videoImages();
        double start = 0;
        for (qsizetype i = 0; i < index; ++i)
            start += clips.at(i)->playingLength();
        clickTimeline(clipRowAt(start + clips.at(index)->playingLength() / 2));
    }
    void clickTimelineBetweenRows()
    {
        const TimelineView *t = window->outlets().timelineView;
        clickTimeline(clipRowAt(0.5, t->frameHeight() + t->frameHoffset() / 2));
    }
    // A range marked on the first clip in the range mode, the timeline zoomed in as far as
    // it goes by Ctrl and the wheel (a timeline shows ten minutes at least: the short clips
    // are a few points wide until then). A click at the clip's first quarter puts the range's
    // start there, and its end is dragged from near the clip's end to its last quarter (half
    // the clip: cut and split want at least a second of it).
    void markRange()
    {
        showTimeline();
        TimelineView *timeline = window->outlets().timelineView;
        if (QAbstractButton *range = timeline->views().cutSplitButton; range && !range->isChecked())
            QTest::mouseClick(range, Qt::LeftButton);
        ASSERT_TRUE(testenv::waitUntil([&] { return idle(); }, kWait));
        for (int notch = 0; notch < 20; ++notch) {
            const QPointF over = clipRowAt(0.5);
            QWheelEvent wheel(over, timeline->mapToGlobal(over), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(timeline, &wheel);
        }
        ASSERT_TRUE(testenv::waitUntil([&] { return idle(); }, kWait));
        const double length = window->outlets().videoCompositionController->videoImages().first()->playingLength();
        clickTimeline(clipRowAt(length / 4));
        waitForTheMouse();
        QTest::mousePress(timeline, Qt::LeftButton, {}, clipRowAt(length * 0.9));
        doctest::dragTo(timeline, clipRowAt(length * 0.8));
        doctest::dragTo(timeline, clipRowAt(length * 0.75));
        QTest::mouseRelease(timeline, Qt::LeftButton, {}, clipRowAt(length * 0.75));
        ASSERT_TRUE(testenv::waitUntil([&] { return idle(); }, kWait));
        ASSERT_TRUE(timeline->hasCutSplitRange());
    }
    // A click on the bar of effect `row`: on the timeline while it is shown, else in the
    // effect rows above the clip strip.
    void clickEffect(qsizetype row)
    {
        const WindowOutlets &o = window->outlets();
        waitForTheMouse();
        if (document->timelineShown())
            QTest::mouseClick(o.timelineView.data(), Qt::LeftButton, {},
                              doctest::timelineEffectRowCentre(o.timelineView, row).toPoint());
        else
            QTest::mouseClick(o.filterTimesView.data(), Qt::LeftButton, {},
                              doctest::effectRowCentre(o.filterTimesView, row).toPoint());
        testenv::waitUntil([&] { return idle(); }, kWait);
    }

    Look look(const QWidget *skip = nullptr) const
    {
        Look l;
        GLVideoController *c = window;
        QVariantMap project = c->projectState().projectDictionary();
        project.remove(ProjectFile::globalCurrentTime);
        project.remove(ProjectFile::globalVideoThumbnail);
        l.project = project;
        l.time = c->playback().playerCurrentTime();
        l.rate = c->playback().playerRate();
        l.steps = steps;
        l.edited = document->isDocumentEdited();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget != document)
                l.windows << widget;
        l.told = int(alerts.shown.size() + questions.size());
        const VideoCompositionController *clips = c->outlets().videoCompositionController;
        l.clipboards = clips->clipboard().pasteboardVideoImages().size() + clips->clipboard().pasteboardVideoFilters().size();
        if (const LibraryBrowserController *library = document->libraryController()) {
            l.library = library->mediaObjects().size();
            l.libraryZoom = library->imageBrowserView() ? library->imageBrowserView()->zoomValue() : 0;
        }
        describeViews(document, skip, l.view);
        l.panels = panels.answered();
        l.volume = c->playback().playerState().globalAudioIsMuted ? 0.0 : c->playback().playerState().currentVolume;
        if (const auto *video = qobject_cast<const MouseEventsView *>(c->outlets().videoView.data()))
            l.mode += QStringLiteral("video %1%2%3 ").arg(video->recordPath()).arg(video->recordMask()).arg(video->recordTracking());
        if (const TimelineView *timeline = c->outlets().timelineView)
            l.mode += QStringLiteral("timeline %1%2%3").arg(timeline->drag().isMagnetic).arg(timeline->drag().isCutSplit).arg(timeline->drag().isReordering);
        if (const SampleBufferDisplayLayer *layer = c->assembly().display().videoLayer()) {
            const QImage shown = layer->displayedImage();
            l.picture = qint64(qHashBits(shown.constBits(), size_t(shown.sizeInBytes())));
        }
        return l;
    }

    static unsigned seenBetween(const Look &a, const Look &b)
    {
        unsigned seen = Nothing;
        if (!differingKeys(a.project, b.project).isEmpty()) {
            const bool undoable = b.steps > a.steps && b.edited;
            seen |= Model | (undoable ? Edit : LostEdit);
        }
        if (b.panels > a.panels)
            seen |= Window;
        for (const QPointer<QWidget> &w : b.windows)
            if (w && !a.windows.contains(w))
                seen |= Window;
        if (std::abs(a.time - b.time) > 1e-3)
            seen |= Seek;
        if (a.view != b.view)
            seen |= View;
        if (a.picture != b.picture)
            seen |= Picture;
        if (a.clipboards != b.clipboards)
            seen |= Clipboard;
        if (a.library != b.library || a.libraryZoom != b.libraryZoom)
            seen |= Library;
        if (b.told > a.told)
            seen |= Told;
        if (a.rate != b.rate)
            seen |= Rate;
        if (a.volume != b.volume)
            seen |= Sound;
        if (b.steps > a.steps && b.edited)
            seen |= Step;
        if (a.mode != b.mode)
            seen |= Mode;
        if (a.edited && !b.edited)
            seen |= Saved;
        return seen;
    }

    // Runs `act` and waits until the window shows one of `expected` (or the step's time is
    // up), then until it is idle again; what was seen. `skip`: the control used.
    unsigned perform(unsigned expected, const std::function<void()> &act, const QWidget *skip = nullptr,
                     int waitMs = kStepWait)
    {
        testenv::waitUntil([&] { return idle(); }, kWait);
        const Look before = look(skip);
        act();
        unsigned seen = Nothing;
        QDeadlineTimer deadline(waitMs);
        do {
            testenv::spin(40);
            seen = seenBetween(before, look(skip));
        } while (!((seen & (expected | LostEdit)) && idle()) && !deadline.hasExpired());
        // The rest of the step: its undo step closes at the end of the event loop's turn, and
        // work it started (a project read back, a clip loading) ends.
        Look after;
        for (QDeadlineTimer settled(kWait);;) {
            testenv::spin(60);
            testenv::waitUntil([&] { return idle(); }, kWait);
            after = look(skip);
            testenv::spin(150);
            if (differingKeys(after.project, look(skip).project).isEmpty() || settled.hasExpired())
                break;
        }
        seen = seenBetween(before, after);
        lastBefore = before;
        lastAfter = after;
        return seen;
    }

    // Edit > Undo as the user chooses it, `count` times, and the work is back as it was before
    // the last step.
    bool undoLastSteps(int count)
    {
        QAction *undo = document->menuItem(QStringLiteral("undoWithValidation"));
        for (int i = 1; i < count; ++i) {
            if (!testenv::waitUntil([&] { return idle() && document->validateMenuItem(undo); }, kWait))
                return false;
            if (!chooseFromMenu(undo->objectName()))
                return false;
        }
        return undoLastStep();
    }
    bool undoLastStep()
    {
        QAction *undo = document->menuItem(QStringLiteral("undoWithValidation"));
        if (!testenv::waitUntil([&] { return document->validateMenuItem(undo); }, kWait) || !chooseFromMenu(undo->objectName()))
            return false;
        const bool back =
            testenv::waitUntil([&] { return idle() && differingKeys(lastBefore.project, look().project).isEmpty(); }, kWait);
        if (!back)
            undoDifference = differingKeys(lastBefore.project, look().project).join(QStringLiteral(", ")).toStdString();
        return back;
    }

    // Closes what the last step brought up.
    void closeNewWindows()
    {
        for (const QPointer<QWidget> &w : lastAfter.windows)
            if (w && !lastBefore.windows.contains(w))
                w->close();
        testenv::spin(20);
    }

    // What the user was told last, for messages about a step that told something.
    std::string told(unsigned seen) const
    {
        if (!(seen & Told))
            return {};
        const QString last = !alerts.shown.isEmpty() ? alerts.shown.last().first + QLatin1Char(' ') + alerts.shown.last().second
                                                     : questions.value(questions.size() - 1);
        return " (\"" + last.toStdString() + "\")";
    }

    // What the last step changed in the model, for messages.
    std::string changedKeys() const
    {
        return differingKeys(lastBefore.project, lastAfter.project).join(QStringLiteral(", ")).toStdString();
    }

    // One step is about two seconds of sanitizer time; one that shows nothing waits this long.
    static constexpr int kStepWait = 15000;

    QObject context;
    QPointer<GLVideoController> window;
    Look lastBefore, lastAfter;
    // What an undo that did not bring the work back left different.
    std::string undoDifference;
    int steps = 0;
    QStringList questions;
    bool answerQuestions = false;
    doctest::PanelAnswerer panels;
    QTemporaryDir files;
};

TEST_F(AssembledWindow, EveryOutletTheCodeReadsIsMade)
{
    GLVideoController *c = openWorkingWindow();
    ASSERT_TRUE(c);
    ASSERT_EQ(size_t(allOutlets().size()), kOutletCount);
    QStringList missing;
    for (const Outlet &outlet : allOutlets()) {
        const QString name = QString::fromLatin1(outlet.name);
        const bool made = outlet.read(c->outlets()) != nullptr;
        if (knownFault(name))
            continue;
        if (!made)
            missing << name;
    }
    EXPECT_TRUE(missing.isEmpty()) << "never made: " << missing.join(QStringLiteral(", ")).toStdString();
    // The preview's display layer is the display's own, made at start-up.
    EXPECT_TRUE(c->assembly().display().videoLayer());
}

// ---- The menus ----------------------------------------------------------------------------

// The items of the markers' submenu, named "marker" in the steps.
QSet<const QAction *> &markerItems()
{
    static QSet<const QAction *> items;
    return items;
}

// Every item of the window's menus, submenus included: its identifier (the object name), or
// its title for the few that have none; separators and submenu holders left out.
void collectMenuItems(QMenu *menu, QList<QAction *> &items)
{
    emit menu->aboutToShow();
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        // The markers' submenu lists the markers there are: its first item stands for them.
        if (item->objectName() == QStringLiteral("updateAppMarkersMenuFrom")) {
            if (item->menu() && !item->menu()->actions().isEmpty()) {
                items << item->menu()->actions().first();
                markerItems() << item->menu()->actions().first();
            }
            continue;
        }
        if (QMenu *sub = item->menu()) {
            collectMenuItems(sub, items);
            continue;
        }
        items << item;
    }
    emit menu->aboutToHide();
}

QString itemName(const QAction *item)
{
    if (markerItems().contains(item))
        return QStringLiteral("marker");
    return item->objectName().isEmpty() ? item->text() : item->objectName();
}

// A step of the walk through the menus: the item, what brings the window where the item can
// act, the file its panel is given, and what the user must see.
struct CommandStep
{
    QString name;
    unsigned expected;
    std::function<void()> prepare = {};
    QString choose = {};
    // Undo, redo and revert change the work without making a step of their own.
    bool changesWithoutStep = false;
    // For a command whose work goes on after its first edit is seen: true once it is done.
    std::function<bool()> finished = {};
    // The undo steps the command's work makes.
    int undoSteps = 1;
};

TEST_F(AssembledWindow, EveryEnabledCommandActsOrSaysWhy)
{
    GLVideoController *c = openWorkingWindow();
    ASSERT_TRUE(c);
    VideoCompositionController *clips = c->outlets().videoCompositionController;
    TimelineView *timeline = c->outlets().timelineView;
    ASSERT_TRUE(clips && timeline);

    // What the panels are given.
    const QString movie = MediaFixtures::indexedFrames();
    const QString music = MediaFixtures::m4aWithCover();
    const QString picture = files.filePath(QStringLiteral("picture.png"));
    QImage square(32, 32, QImage::Format_RGB32);
    square.fill(Qt::red);
    ASSERT_TRUE(square.save(picture));
    const QString look = files.filePath(QStringLiteral("look.cube"));
    {
        QByteArray cube("LUT_3D_SIZE 2\n");
        for (int i = 0; i < 8; ++i)
            cube += QByteArray::number(i & 1) + ' ' + QByteArray::number((i >> 1) & 1) + ' ' + QByteArray::number(i >> 2) + '\n';
        doctest::writeFile(look, cube);
    }
    const QString project = files.filePath(QStringLiteral("work.ombrelfx"));
    const QString frame = files.filePath(QStringLiteral("frame.tiff"));

    // The second clip selected in the clip strip by a click on it.
    const auto selectClip = [&] {
        clickClip(1);
        ASSERT_EQ(clips->selectionIndexes(), QList<qsizetype>{1});
    };
    // A mix at the current time takes the clip selected on the timeline: without one (a click
    // beside the clips) it is not offered, after a click on the second clip it is.
    const auto selectClipOnTimeline = [&] {
        showTimeline();
        clickTimelineBetweenRows();
        EXPECT_FALSE(document->validateAction(QStringLiteral("addVideoMixCurrentToCompositionFrom")));
        EXPECT_FALSE(document->validateAction(QStringLiteral("addVideoGreenScreenMixCurrentToCompositionFrom")));
        clickTimelineClip(1);
        ASSERT_EQ(timeline->currentSelectedBlock(), 1);
    };
    const auto seekToTime = [&](double seconds) { ASSERT_TRUE(seekTo(seconds)) << c->playback().playerCurrentTime(); };
    // The first effect chosen by a click on its bar.
    const auto selectEffect = [&] {
        clickEffect(0);
        ASSERT_EQ(timeline->drag().indexOfSelectedFilter, 0);
    };
    // An edit to revert or to undo: an effect chosen from a pop-up.
    const auto addEffect = [&] { ASSERT_TRUE(choose(c->outlets().adjustmentsPopUp, QStringLiteral("Sepia Tone"))); };

    // In the order they run: each leaves the work as it found it (its edit undone) unless
    // it says otherwise.
    const QList<CommandStep> steps{
        // Edit, in the clip strip's mode.
        {QStringLiteral("copyVideoFrom"), Clipboard, selectClip},
        {QStringLiteral("pasteVideoFrom"), Edit},
        {QStringLiteral("copyFilterFrom"), Clipboard, selectEffect},
        {QStringLiteral("pasteFilterFrom"), Edit},
        {QStringLiteral("undoWithValidation"), Model, addEffect, {}, true},
        {QStringLiteral("redoWithValidation"), Model, {}, {}, true},
        // Composition.
        {QStringLiteral("addVideoToCompositionFrom"), Edit, {}, movie},
        {QStringLiteral("addSnapshotToCompositionFrom"), Edit},
        {QStringLiteral("addBlackFramesToStartCompositionFrom"), Edit},
        {QStringLiteral("addBlackFramesToEndCompositionFrom"), Edit},
        {QStringLiteral("removeVideoFrom"), Edit, selectClip},
        // The clip goes at once, and its black stand-in comes once its movie is written:
        // two steps, the second whenever the movie is done. No stand-in is made while the
        // player is made again (after the undo of the step before): the user sees it ready.
        {QStringLiteral("removeAndReplaceWithEmptyTrackFrom"), Edit,
         [&] {
             ASSERT_TRUE(testenv::waitUntil([&] { return c->playback().playerItemIsReadyToPlay(); }, kWait));
             selectClip();
         },
         {}, false,
         [clips] { return clips->videoImages().size() == 2 && clips->videoImages().at(1)->isBlackFrames; }, 2},
        // The first reversal of a file asks whether to make its reversed copy (declined here).
        {QStringLiteral("invertVideoFrom"), Told, selectClip},
        {QStringLiteral("addDuplicateVideoFrom"), Edit, selectClip},
        {QStringLiteral("addDuplicateVideoWithCurrentTrimFrom"), Edit, selectClip},
        {QStringLiteral("showEmptyTrackPopoverFrom"), Window},
        {QStringLiteral("addPlayerTimeMarkerToDocumentFrom"), Edit, [&] { seekToTime(1.0); }},
        // The markers' submenu offers a marker (the one above was undone): going to it seeks.
        {QStringLiteral("marker"), Seek, [&] {
             seekToTime(1.0);
             ASSERT_TRUE(chooseFromMenu(QStringLiteral("addPlayerTimeMarkerToDocumentFrom")));
             ASSERT_TRUE(testenv::waitUntil([&] { return idle(); }, kWait));
             testenv::spin(50);
             seekToTime(3.0);
         }},
        // Effects.
        {QStringLiteral("addAudioMixToCompositionFrom"), Edit, {}, music},
        {QStringLiteral("addSoundtrackFilterFrom"), Edit},
        {QStringLiteral("addVideoMixToCompositionFrom"), Edit, {}, movie},
        {QStringLiteral("addGreenScreenVideoMixToComposition"), Edit, {}, movie},
        {QStringLiteral("addCameraMixFrom"), Edit},
        {QStringLiteral("addLUTFrom"), Edit, {}, look},
        {QStringLiteral("addCompositingFilterFrom"), Edit, {}, picture},
        {QStringLiteral("addAnimatedCompositingFilterFrom"), Edit, {}, picture},
        // Library.
        {QStringLiteral("importVideoToLibrary"), Library, {}, movie},
        {QStringLiteral("importAudioToLibrary"), Library, {}, music},
        {QStringLiteral("importImageToLibrary"), Library, {}, picture},
        {QStringLiteral("30 %"), Library},
        {QStringLiteral("50 %"), Library},
        {QStringLiteral("70 %"), Library},
        {QStringLiteral("80 %"), Library},
        {QStringLiteral("100 %"), Library},
        // In timeline mode.
        {QStringLiteral("addBlackFramesToCurrentTimelineTimeFrom"), Edit, [&] { showTimeline(); seekToTime(1.0); }},
        {QStringLiteral("addVideoMixCurrentToCompositionFrom"), Edit, selectClipOnTimeline},
        {QStringLiteral("addVideoGreenScreenMixCurrentToCompositionFrom"), Edit, selectClipOnTimeline},
        {QStringLiteral("addPlayerTimeKeyFrameToDocumentFrom"), Edit, [&] { showTimeline(); selectEffect(); }},
        {QStringLiteral("cutVideoDocumentFrom"), Edit, [&] { markRange(); }},
        {QStringLiteral("splitVideoDocumentFrom"), Edit, [&] { markRange(); }},
        // File.
        {QStringLiteral("saveDocument"), Saved | Window, {}, project},
        {QStringLiteral("revertDocumentToSaved"), Model | Saved, [&] { addEffect(); answerQuestions = true; }, {}, true},
        {QStringLiteral("saveDocumentAs"), Window},
        {QStringLiteral("exportDocumentAs"), Window},
        {QStringLiteral("saveDocumentWithCurrentTimeRange"), Window},
        {QStringLiteral("writeFrameToURLFrom"), Window, {}, frame},
        {QStringLiteral("openPreferencesWindowFrom"), Window},
        {QStringLiteral("&Open…"), Window},
        {QStringLiteral("&New Project"), Window},
        {QStringLiteral("&Close"), Told, addEffect},
        {QStringLiteral("&Quit"), Told},
    };

    QList<QAction *> items;
    for (QMenu *menu : document->menuBar()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        collectMenuItems(menu, items);
    QStringList withoutStep;
    for (QAction *item : std::as_const(items)) {
        const QString name = itemName(item);
        const bool listed = std::any_of(steps.begin(), steps.end(), [&](const CommandStep &s) { return s.name == name; });
        if (!listed)
            withoutStep << name;
    }
    EXPECT_TRUE(withoutStep.isEmpty()) << "menu items no step tries: " << withoutStep.join(QStringLiteral(", ")).toStdString();

    for (const CommandStep &step : steps) {
        SCOPED_TRACE(step.name.toStdString());
        answerQuestions = false;
        if (step.prepare)
            step.prepare();
        // The item as its menu shows it now (the markers' submenu is made as it opens).
        items.clear();
        for (QMenu *menu : document->menuBar()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
            collectMenuItems(menu, items);
        QAction *item = nullptr;
        for (QAction *candidate : std::as_const(items))
            if (itemName(candidate) == step.name)
                item = candidate;
        ASSERT_TRUE(item) << "no such menu item";
        const bool fault = knownFault(step.name);
        const bool enabled = item->isEnabled() && document->validateAction(item->objectName());
        if (!enabled) {
            EXPECT_TRUE(fault) << "disabled where it should act";
            continue;
        }
        panels.choose(step.choose);
        const auto chosen = [&name = step.name](const QAction *candidate) { return itemName(candidate) == name; };
        const unsigned seen = perform(step.expected, [&] {
            EXPECT_TRUE(doctest::chooseMenuItem(document->menuBar(), chosen, kWait)) << "not reached in its menu";
        }, nullptr, fault ? 2000 : kStepWait);
        panels.choose({});
        const unsigned lost = step.changesWithoutStep ? 0u : (seen & LostEdit);
        if (!fault) {
            EXPECT_TRUE(seen & step.expected) << "expected " << describe(step.expected).toStdString() << ", saw "
                                              << describe(seen).toStdString() << told(seen);
            EXPECT_FALSE(lost) << "changed " << changedKeys() << " without an undo step and the modified mark";
        }
        if (step.finished) {
            EXPECT_TRUE(testenv::waitUntil([&] { return step.finished() && idle(); }, kWait)) << "its work did not end";
            lastAfter = this->look();
        }
        closeNewWindows();
        if ((seen & Edit) && !step.changesWithoutStep && !undoLastSteps(step.undoSteps)) {
            EXPECT_TRUE(fault) << "undo did not bring the work back: " << undoDifference;
            // A known fault that took more than one step: the next steps find the work as it was.
            for (int more = 0; fault && more < 3 && !undoLastStep(); ++more) {
            }
        }
    }
}

// Black frames inside a clip split it and go between its halves: the split and the frames
// are one undo step, which one undo takes back whole.
// Black frames and an empty track put in at the current time, inside a clip: the clip's
// split and the new clip between its halves are one undo step, which marks the document
// modified and which one Undo takes back whole.
TEST_F(AssembledWindow, ClipsAddedAtTheCurrentTimeAreOneUndoStep)
{
    GLVideoController *c = openWorkingWindow();
    ASSERT_TRUE(c);
    VideoCompositionController *clips = c->outlets().videoCompositionController;
    showTimeline();
    const struct
    {
        const char *what;
        std::function<void()> add;
    } additions[] = {
        {"black frames",
         [&] {
             ASSERT_TRUE(document->validateAction(QStringLiteral("addBlackFramesToCurrentTimelineTimeFrom")));
             ASSERT_TRUE(chooseFromMenu(QStringLiteral("addBlackFramesToCurrentTimelineTimeFrom")));
         }},
        {"an empty track",
         [&] {
             // Its popover, its length typed over the one it offers, and its button.
             ASSERT_TRUE(document->validateAction(QStringLiteral("showEmptyTrackPopoverFrom")));
             ASSERT_TRUE(chooseFromMenu(QStringLiteral("showEmptyTrackPopoverFrom")));
             const CompositionPopovers &popovers = clips->popovers();
             ASSERT_TRUE(testenv::waitUntil([&] { return popovers.emptyTrackPopover()->isVisible(); }, kWait));
             QLineEdit *length = popovers.emptyTrackTextField();
             QTest::mouseClick(length, Qt::LeftButton);
             QTest::keySequence(length, QKeySequence::SelectAll);
             QTest::keyClicks(length, QStringLiteral("2"));
             QTest::mouseClick(popovers.emptyTrackButton(), Qt::LeftButton);
         }},
    };
    for (const auto &addition : additions) {
        SCOPED_TRACE(addition.what);
        ASSERT_TRUE(seekTo(1.0)) << c->playback().playerCurrentTime();
        ASSERT_EQ(clips->videoImages().size(), 2);
        const int stepsBefore = steps;

        perform(Edit, addition.add);
        ASSERT_TRUE(testenv::waitUntil([&] { return clips->videoImages().size() == 4 && idle(); }, kWait));
        testenv::spin(50);
        EXPECT_TRUE(clips->videoImages().at(1)->isBlackFrames);
        EXPECT_EQ(steps, stepsBefore + 1);
        EXPECT_TRUE(document->isDocumentEdited());

        EXPECT_TRUE(undoLastStep()) << undoDifference;
        ASSERT_TRUE(testenv::waitUntil([&] { return clips->videoImages().size() == 2 && idle(); }, kWait));
    }
}

// ---- The buttons ------------------------------------------------------------------------

// The buttons the window shows, enabled, within it: push buttons, toggles and the drawn
// record buttons.
QList<QWidget *> shownButtons(QWidget *window)
{
    QList<QWidget *> shown;
    const QRect inside = window->rect();
    const auto candidate = [&](QWidget *w) {
        return w->isVisible() && w->isEnabled() && w->window() == window
               && inside.contains(w->mapTo(window, w->rect().center()));
    };
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (candidate(button))
            shown << button;
    for (RecordView *record : window->findChildren<RecordView *>())
        if (candidate(record))
            shown << record;
    return shown;
}

// A button's name in the steps: its object name, or for the unnamed buttons of the effects'
// panels their title.
QString buttonName(const QWidget *button)
{
    if (!button->objectName().isEmpty())
        return button->objectName();
    if (const auto *b = qobject_cast<const QAbstractButton *>(button))
        return QStringLiteral("panel: ") + b->text();
    return QString::fromLatin1(button->metaObject()->className());
}

struct ButtonStep
{
    QString name;
    unsigned expected;
    // A toggle is clicked again afterwards, so the next buttons find the window as it was.
    bool toggleBack = false;
    // Brings the window where the button can act.
    std::function<void()> prepare = {};
};

TEST_F(AssembledWindow, EveryShownButtonActsOrSaysWhy)
{
    GLVideoController *c = openWorkingWindow();
    ASSERT_TRUE(c);
    const auto fromTheMiddle = [this] { ASSERT_TRUE(seekTo(2.0)); };
    // A range marked on the first clip by a drag (the mouse modes tried before may have left
    // another mode on: the range's button is pressed first).
    const auto markRange = [this] { this->markRange(); };
    // The clip strip's buttons act on the clip a click chose.
    const auto onSecondClip = [this] { clickClip(1); };
    // Clicks the named button of the window.
    const auto click = [&](const char *name) {
        return [this, name] {
            if (auto *button = document->findChild<QAbstractButton *>(QLatin1String(name)); button && button->isEnabled())
                QTest::mouseClick(button, Qt::LeftButton);
            testenv::waitUntil([&] { return idle(); }, kWait);
        };
    };
    const QList<ButtonStep> steps{
        // Transport: each plays from the middle; the play button then stops it.
        {QStringLiteral("rewindButton"), Rate | Seek, false, fromTheMiddle},
        {QStringLiteral("playPauseButton"), Rate | Seek, false, fromTheMiddle},
        {QStringLiteral("fastForwardButton"), Rate | Seek, false, fromTheMiddle},
        {QStringLiteral("muteAudioCheck"), Sound, true},
        {QStringLiteral("timeMinutesCheck"), View, true},
        {QStringLiteral("timelineButton"), View, true},
        {QStringLiteral("bottomViewsButton"), View, true},
        {QStringLiteral("rightViewsButton"), View, true},
        {QStringLiteral("libraryButton"), View, true},
        {QStringLiteral("originalPreviewButton"), Picture, true},
        {QStringLiteral("splitPreviewCheck"), Picture, true},
        {QStringLiteral("rgbParadeButton"), Window},
        {QStringLiteral("expandCollapseButton"), View, true},
        {QStringLiteral("editorButton"), View, true},
        {QStringLiteral("cutButton"), View, true},
        // The clip strip's buttons: cut and split ask for a marked range first.
        {QStringLiteral("duplicateIconButton"), Edit, false, onSecondClip},
        {QStringLiteral("duplicateTimeIconButton"), Edit, false, onSecondClip},
        {QStringLiteral("trimIconButton"), Window, false, onSecondClip},
        {QStringLiteral("speedIconButton"), Window, false, onSecondClip},
        {QStringLiteral("cutIconButton"), Told, false, onSecondClip},
        {QStringLiteral("splitIconButton"), Told, false, onSecondClip},
        {QStringLiteral("resetFiltersButton"), Edit},
        {QStringLiteral("reorderButton"), View, true},
        {QStringLiteral("presetsButton"), Window},
        {QStringLiteral("recordView"), Told | Window},
        {QStringLiteral("pathRecordView"), Mode, true},
        {QStringLiteral("maskRecordView"), Mode, true},
        {QStringLiteral("trackingRecordView"), Mode, true},
        {QStringLiteral("pathOptionsButton"), Window},
        {QStringLiteral("maskOptionsButton"), Window},
        {QStringLiteral("trackingOptionsButton"), Window},
        {QStringLiteral("trackingHowToUseButton"), Window | Told},
        {QStringLiteral("panel: Remove"), Edit},
        // Pausing is an undo step; the project keeps no paused state.
        {QStringLiteral("panel: Pause"), Step},
        {QStringLiteral("panel: Activate"), Step},
        // In timeline mode.
        // The mouse modes of the timeline: each chooses its mode after the other was chosen.
        {QStringLiteral("cutSplitButton"), Mode, false, click("trimButton")},
        {QStringLiteral("trimButton"), Mode, false, click("cutSplitButton")},
        {QStringLiteral("moveFiltersButton"), Mode, false, click("reorderFiltersButton")},
        {QStringLiteral("reorderFiltersButton"), Mode, false, click("moveFiltersButton")},
        {QStringLiteral("timelineMagnetButton"), Mode, true},
        {QStringLiteral("timelineZoomButton"), Window},
        {QStringLiteral("timelineCutButton"), Edit, false, markRange},
        {QStringLiteral("timelineSplitButton"), Edit, false, markRange},
    };
    const auto stepFor = [&](const QString &name) -> const ButtonStep * {
        for (const ButtonStep &step : steps)
            if (step.name == name)
                return &step;
        return nullptr;
    };
    const auto pause = [&] {
        if (c->playback().playerRate() != 0.0)
            QTest::mouseClick(c->outlets().playPauseButton, Qt::LeftButton);
        ASSERT_TRUE(testenv::waitUntil([&] { return c->playback().playerRate() == 0.0 && idle(); }, kWait));
    };

    QSet<QString> tried;
    const auto tryShownButtons = [&] {
        for (QWidget *button : shownButtons(document)) {
            const QString name = buttonName(button);
            if (tried.contains(name))
                continue;
            tried << name;
            SCOPED_TRACE(name.toStdString());
            const ButtonStep *step = stepFor(name);
            if (!step) {
                ADD_FAILURE() << "no step tries this button";
                continue;
            }
            const bool fault = knownFault(name);
            const QPointer<QWidget> pressed(button);
            if (step->prepare)
                step->prepare();
            const unsigned seen = perform(step->expected, [button] { QTest::mouseClick(button, Qt::LeftButton); }, button,
                                          fault ? 2000 : kStepWait);
            if (!fault) {
                EXPECT_TRUE(seen & step->expected) << "expected " << describe(step->expected).toStdString() << ", saw "
                                                   << describe(seen).toStdString() << told(seen);
                EXPECT_FALSE(seen & LostEdit) << "changed " << changedKeys() << " without an undo step and the modified mark";
            }
            closeNewWindows();
            pause();
            if (seen & Edit) {
                EXPECT_TRUE(undoLastStep()) << "undo did not bring the work back: " << undoDifference;
            }
            if (step->toggleBack && pressed && pressed->isVisible() && pressed->isEnabled()) {
                QTest::mouseClick(pressed, Qt::LeftButton);
                testenv::waitUntil([&] { return idle(); }, kWait);
                closeNewWindows();
            }
        }
    };
    fromTheMiddle();
    tryShownButtons();
    // The timeline's own buttons.
    showTimeline();
    tryShownButtons();
}

// ---- The capabilities ---------------------------------------------------------------------

// A capability a lower layer asks for by casting, and whether an object offers it.
struct Capability
{
    const char *name;
    // Offered by an effect of the registry, or by a control a panel or the window makes.
    bool ofEffects;
    bool (*offeredBy)(QObject *object);
};

#define EFFECT(T) Capability{#T, true, [](QObject *o) { return dynamic_cast<T *>(o) != nullptr; }}
#define CONTROL(T) Capability{#T, false, [](QObject *o) { return dynamic_cast<T *>(o) != nullptr; }}

const QList<Capability> &capabilities()
{
    static const QList<Capability> all{
        EFFECT(AnimationTimeFilter), EFFECT(AudioMixFilter), EFFECT(CompositionMediaFilter),
        EFFECT(CurrentTimeFilter), EFFECT(DistortionPanelFilter), EFFECT(DrawingContextFilter),
        EFFECT(EffectVideoSeeking), EFFECT(ExportScaledFilter), EFFECT(SceneSizedFilter), EFFECT(FontMenuFilter),
        EFFECT(FramesDrawingEffect), EFFECT(ImageKeyPanelFilter), EFFECT(ImageWellReaderFilter),
        EFFECT(KeyframedFilter), EFFECT(LiveAnimationFilter), EFFECT(MaskingFilter), EFFECT(MediaAssetFilter),
        EFFECT(MediaWellFilter), EFFECT(FrameSizeInputFilter),
        EFFECT(FaceDetectingFilter), EFFECT(TiltShiftLayerOwner), EFFECT(ParameterSnapshotFilter), EFFECT(PathFilter),
        EFFECT(PlacedFilter), EFFECT(PlayerPanelEffect), EFFECT(PositionPadFilter), EFFECT(PresetTimedMediaFilter),
        EFFECT(PreviewScaledFilter), EFFECT(RenderedAudioFilter), EFFECT(SceneObjectPanelFilter),
        EFFECT(StartPointFilter), EFFECT(TextFieldFilter), EFFECT(TiltShiftLayerFilter), EFFECT(TimeRangeFilter),
        EFFECT(VideoCarryingEffect), EFFECT(VideoReaderFilter),
        CONTROL(AudioFileWell), CONTROL(ClipMediaWell), CONTROL(FilterColorWellControl), CONTROL(FilterControl),
        CONTROL(FilterMediaWell), CONTROL(FilterPopUpControl), CONTROL(FilterSliderControl),
        CONTROL(FilterTextFieldControl), CONTROL(FilterWellImport), CONTROL(ImageWellPicture), CONTROL(MediaViewWell),
        CONTROL(LayerMediaWell), CONTROL(MaskPreviewWell), CONTROL(MediaWellLoading), CONTROL(PositionPad),
        CONTROL(SceneObjectWell), CONTROL(VideoRectangleView),
    };
    return all;
}

#undef EFFECT
#undef CONTROL

// The interfaces declared among the capabilities that the code casts an object to.
QStringList castCapabilities()
{
    const QDir source(testenv::fixturePath(QStringLiteral("../../src")));
    QStringList declared;
    const QRegularExpression declaration(QStringLiteral(R"(^class (\w+)\b[^;]*$)"), QRegularExpression::MultilineOption);
    QDir capabilitiesFolder(source.filePath(QStringLiteral("model/capabilities")));
    for (const QString &header : capabilitiesFolder.entryList({QStringLiteral("*.h")}, QDir::Files)) {
        QFile file(capabilitiesFolder.filePath(header));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        auto matches = declaration.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext())
            declared << matches.next().captured(1);
    }
    QString code;
    QDirIterator files(source.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            code += QString::fromUtf8(file.readAll());
    }
    QStringList cast;
    for (const QString &name : std::as_const(declared)) {
        const QRegularExpression use(QStringLiteral(R"((dynamic|qobject)_cast<(const )?%1 ?\*>)").arg(name));
        if (use.match(code).hasMatch())
            cast << name;
    }
    return cast;
}

TEST(AssembledWindowEffects, EveryCapabilityALowerLayerAsksForIsOfferedByARealClass)
{
    // Every interface the code casts to has its check here.
    const QStringList cast = castCapabilities();
    ASSERT_FALSE(cast.isEmpty()) << "the sources were not found";
    QStringList unchecked;
    for (const QString &name : cast)
        if (std::none_of(capabilities().begin(), capabilities().end(),
                         [&](const Capability &c) { return QLatin1String(c.name) == name; }))
            unchecked << name;
    EXPECT_TRUE(unchecked.isEmpty()) << "cast to, with no check here: " << unchecked.join(QStringLiteral(", ")).toStdString();

    // Every effect the filter registry makes, by its name, as a window registers them.
    FilterClassRegistry::registerFilterClasses();
    std::vector<std::unique_ptr<Filter>> effects;
    for (const QString &name : FilterRegistry::filterNames())
        if (std::unique_ptr<Filter> effect = Filter::filterWithName(name))
            effects.push_back(std::move(effect));
    ASSERT_GE(effects.size(), size_t(FilterClassRegistry::registeredNames().size()));

    // Every kind of control a panel is made of, made by the window's control factory, and
    // the window's own video view and position pad.
    GLVideoController window;
    ControlFactory &factory = window.assembly().controlFactory();
    std::vector<std::unique_ptr<QObject>> controls;
    controls.emplace_back(factory.sliderBlockWithInfo({}));
    controls.emplace_back(factory.textFieldVectorBlockWithInfo({}));
    controls.emplace_back(factory.colorWellBlockWithInfo({}, Qt::red));
    controls.emplace_back(factory.popUpButtonBlockWithInfo({}));
    controls.emplace_back(factory.imageViewBlockWithInfo({}));
    controls.emplace_back(factory.mediaViewBlockWithInfo({}));
    controls.emplace_back(factory.musicViewBlockWithInfo({}));
    controls.emplace_back(new MousePositionView);
    controls.emplace_back(new MouseEventsView);

    QStringList unoffered;
    for (const Capability &capability : capabilities()) {
        if (!cast.contains(QLatin1String(capability.name)))
            continue;
        bool offered = false;
        if (capability.ofEffects) {
            for (const std::unique_ptr<Filter> &effect : effects)
                offered = offered || capability.offeredBy(effect.get());
        } else {
            for (const std::unique_ptr<QObject> &control : controls)
                offered = offered || capability.offeredBy(control.get());
        }
        if (!offered && !knownFault(QLatin1String(capability.name)))
            unoffered << QLatin1String(capability.name);
    }
    EXPECT_TRUE(unoffered.isEmpty()) << "asked for, offered by no real class: "
                                     << unoffered.join(QStringLiteral(", ")).toStdString();
}

} // namespace

} // namespace assembledwindowtest
