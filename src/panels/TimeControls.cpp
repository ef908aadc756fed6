/*
 * Carries the user's actions on sliders, fields, switches and thumbnail strips to the
 * PlaybackEngine, and puts the resulting time, rate and volume back on the widgets. Widget signals
 * come in through the connections made by connectTransportControls, strip positions through the
 * notifications registered by observeTimeFromBrowserViews. Both read m_views when they run, so
 * setViews has to come before them. Slider handlers read the exact value, which the connections
 * refresh before calling them. Strip positions are first converted from a share of the strip to
 * seconds, and a rate change takes the same path whether it comes from the slider or from undo.
 */
#include "panels/TimeControls.h"

#include "audio/PlayerAudioTap.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "controls/SliderDoubleValue.h"
#include "controls/TextFieldNumberFormatter.h"
#include "model/WindowActivity.h"
#include "model/capabilities/EffectVideoSeeking.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"
#include "playback/VideoRateStops.h"
#include "playback/PlaybackWindow.h"
#include "playback/PlayerInformation.h"
#include "timeline/FilterTimesView.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineThumbnails.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "model/TimeDisplayMode.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointF>
#include <QPointer>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Seconds of the clips before clip `k` (clips past the list add nothing).
double startOfClip(const QList<VideoImageRef> &clips, qsizetype k)
{
    // With clips of 4, 6 and 5 seconds, k = 2 gives 10, and k = 3 or more gives the full 15. A k
    // of zero or below gives 0, because the loop never starts.
    double start = 0;
    for (qsizetype i = 0; i < k && i < clips.size(); ++i)
        start += clips.at(i)->playingLength();
    return start;
}

double lengthOfClip(const QList<VideoImageRef> &clips, qsizetype k)
{
    // An index outside the list counts as a clip of no length. The cut editor's branch relies on
    // this when it passes -1 for lack of a clip strip.
    return k >= 0 && k < clips.size() ? clips.at(k)->playingLength() : 0.0;
}

// Runs `action` when Return, Enter or Tab is pressed in its parent field. Return and Enter
// end there; Tab goes on to move the focus.
class KeyAction : public QObject
{
public:
    // The field is the QObject parent, so it owns this filter and destroys it along with itself.
    // The action can therefore outlive whatever it captured, and has to guard those objects
    // itself.
    KeyAction(QLineEdit *field, std::function<void()> action) : QObject(field), m_action(std::move(action))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent() || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab)
            return false;
        // The action runs before the field handles the key, so it reads the text as it stands at
        // the press. Returning true for Return and Enter then keeps the event from the QLineEdit;
        // false for Tab lets the normal focus change follow.
        m_action();
        return key != Qt::Key_Tab;
    }

private:
    std::function<void()> m_action;
};

// Shows `seconds` in one of the cut editor's time fields, through its own formatter.
void showInField(QLineEdit *field, double seconds)
{
    if (!field)
        return;
    // The formatter is installed as the field's validator. With another validator, or none, the
    // cast gives null and the plain number text is used.
    const auto *formatter = dynamic_cast<const TextFieldNumberFormatter *>(field->validator());
    field->setText(formatter ? formatter->stringFromNumber(seconds) : QString::number(seconds));
    field->update();
}

} // namespace

// Everything passed by reference is kept as a reference, so those objects must outlive this one.
// Only the undo manager may be null.
TimeControls::TimeControls(TimeDisplayMode &timeDisplay, const WindowActivity &activity, UndoManager *undoManager,
                           PlaybackEngine &playback, const TimelineThumbnails &thumbnails,
                           PlayerInformationHost &information, const ProjectSettings &settings)
    : m_timeDisplay(timeDisplay), m_activity(activity), m_undoManager(undoManager),
      m_thumbnails(thumbnails), m_playback(playback), m_information(information), m_settings(settings)
{
    // This signal is what brings a new volume to the taps: setAudioVolumeFrom only sets the
    // engine's volume and never touches the taps itself.
    connect(&m_playback, &PlaybackEngine::volumeChanged, this, &TimeControls::updatePlayerTapGains);
}

// The engine's collaborators must already name a window when this is called, since the pointer is
// dereferenced directly.
PlaybackWindow &TimeControls::window() const { return *m_playback.collaborators().window; }

TimeControls::~TimeControls()
{
    // Drops the registrations that observeTimeFromBrowserViews made with this object as the
    // observer.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- Seeking ------------------------------------------------------------------------------

void TimeControls::setCurrentTimeFrom(QSlider *slider)
{
    // The slider already stands where the user put it: updateVideoSliderFromImageView
    // stays as it is.
    m_playback.setCurrentTime(roundedToSingle(sliderDoubleValue(slider)));
}

void TimeControls::gotoTimeFrom(QLineEdit *field)
{
    // Not-a-number stands for "no usable time". It stays in place for a missing field and for text
    // that neither branch below can read, and gotoTime is called with it all the same.
    double t = std::numeric_limits<double>::quiet_NaN();
    if (field) {
        if (const auto *formatter = dynamic_cast<const TextFieldNumberFormatter *>(field->validator())) {
            if (const std::optional<double> number = formatter->numberFromString(field->text()))
                t = *number;
        } else {
            bool ok = false;
            // Without a formatter the text is read in the C locale, so the decimal sign is a point
            // whatever the system language: " 2.5 " gives 2.5.
            const double number = QLocale::c().toDouble(field->text().trimmed(), &ok);
            if (ok)
                t = number;
        }
    }
    m_playback.gotoTime(t);
}

void TimeControls::setCurrentTimeFromBrowserView(const QObject *sender)
{
    if (!sender)
        return;
    const TimeControlsViews &views = m_views;
    VideoCompositionController *clipStrip = views.videoCompositionController;
    // A share of the strip's width, not seconds. A sender without the property reads as 0, the
    // start of the strip.
    const double p = sender->property("currentPercentTime").toDouble();
    const QList<VideoImageRef> clips = clipStrip ? clipStrip->videoImages() : QList<VideoImageRef>();

    if (clipStrip && sender == clipStrip->imageBrowserView()) {
        // The clip strip: each clip takes an equal share of the strip.
        const double a = double(clips.size()) * p;
        // With clips of 4, 6 and 5 seconds and p = 0.5, a is 1.5, so lo = 1 and hi = 2: the target
        // is 4 seconds for the first clip plus half of the second's 6, which makes 7. When a is
        // whole, lo equals hi and the position is a clip boundary. That case needs its own branch,
        // because the first formula would have a fraction of 0 and land on the start of the clip
        // before. At p = 1 the target is the total length.
        const qsizetype hi = qsizetype(std::ceil(a)), lo = qsizetype(std::floor(a));
        double target = 0;
        if (lo < hi)
            target = startOfClip(clips, hi - 1) + (a - double(lo)) * lengthOfClip(clips, hi - 1);
        else if (hi > 0)
            target = startOfClip(clips, hi);
        // Unlike the position slider's own seek, a seek from a strip has to bring the slider
        // along, so the job is marked before the seek is started.
        m_playback.setPending(PlaybackJob::UpdateVideoSliderFromImageView);
        m_playback.setCurrentTimeWithMaximumPrecision(target);
        return;
    }

    if (views.cutCompositionController && sender == views.cutCompositionController->imageBrowserView()) {
        CutCompositionController &cut = *views.cutCompositionController;
        // The strip says through this property which of its two handles is moving. A missing
        // property reads as false and selects the end field.
        QLineEdit *field = sender->property("moveStartPath").toBool() ? cut.cutSplitStartTextField()
                                                                      : cut.cutSplitEndTextField();
        // The lock below holds a shared reference, which keeps the effect alive until the seek
        // call has returned.
        if (cut.videoFramesRelativeToFilter()) {
            // The strip shows the effect's own video: only the effect's player moves.
            const std::shared_ptr<Filter> effect = cut.currentFilter().lock();
            auto *video = dynamic_cast<EffectVideoSeeking *>(effect.get());
            auto *medium = dynamic_cast<MediaAssetFilter *>(effect.get());
            // Both capabilities are needed, one to move the video and the other to know its
            // length. An effect that has gone or lacks either leaves the field and the players as
            // they were.
            if (!video || !medium)
                return;
            // A length that isn't numeric counts as zero, which keeps c at 0 instead of passing an
            // unusable value to the field and the seek.
            const MediaTime length = medium->hasPlayerAsset() ? medium->playerAssetDuration() : MediaTime::zero();
            const double c = p * (length.isNumeric() ? length.seconds() : 0.0);
            showInField(field, c);
            video->seekEffectVideoToTime(c);
            return;
        }
        // The field shows the time within the clip, while the seek needs the time within the whole
        // composition. With clips of 4 and 6 seconds, k = 1 and p = 0.5, the field gets 3 and the
        // seek goes to 4 + 3 = 7. Without a clip strip k is -1, and both are 0.
        const qsizetype k = clipStrip ? clipStrip->indexOfMenuItem() : -1;
        const double c = p * lengthOfClip(clips, k);
        showInField(field, c);
        m_playback.setPending(PlaybackJob::UpdateVideoSliderFromImageView);
        m_playback.setCurrentTimeWithMaximumPrecision(startOfClip(clips, k) + c);
        return;
    }

    if (views.imagesView && sender == views.imagesView) {
        // The frames strip: each clip takes as much of it as it has thumbnails.
        const double a = p * double(m_thumbnails.table().imagesArray.size());
        // The walk consumes a thumbnails clip by clip, adding the matching part of each clip's
        // length. With 2 and 3 thumbnails for clips of 4 and 6 seconds, p = 0.6 gives a = 3: the
        // first clip uses 2 and adds 4 seconds, the second uses 1 of its 3 and adds 2, so the
        // target is 6.
        double accumulated = 0, target = 0;
        for (qsizetype i = 0; i < clips.size() && accumulated < a; ++i) {
            const double g = m_thumbnails.table().groupsArray.value(i).toDouble();
            // Keeps the division by g below from meeting zero. An index past the end of
            // groupsArray also reads as 0 and is skipped here.
            if (!(g > 0))
                continue;
            const double s = std::min(g, a - accumulated);
            accumulated += s;
            target += s / g * clips.at(i)->playingLength();
        }
        m_playback.setPending(PlaybackJob::UpdateVideoSliderFromImageView);
        m_playback.setCurrentTimeWithMaximumPrecision(target);
    }
}

void TimeControls::observeTimeFromBrowserViews()
{
    const TimeControlsViews &views = m_views;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QString name = QStringLiteral("setCurrentTimeFromBrowserView");
    QPointer<TimeControls> self(this);
    const auto observe = [&](const QObject *strip) {
        // Without its strip a registration would hear every strip of every window.
        if (!strip)
            return;
        // Removing first leaves one registration per strip however often this runs; otherwise one
        // move of a strip would seek several times.
        center.removeObserver(this, name, strip);
        center.addObserver(this, name, strip, [self](const Notification &n) {
            if (self)
                self->setCurrentTimeFromBrowserView(n.object);
        });
    };
    observe(views.videoCompositionController ? views.videoCompositionController->imageBrowserView() : nullptr);
    observe(views.cutCompositionController ? views.cutCompositionController->imageBrowserView() : nullptr);
    observe(views.imagesView);
}

void TimeControls::takeTimelineMouseSeekTime(double seconds)
{
    TimelineView *timeline = m_views.timelineView;
    // The seek times belong to a drag in progress, so a seek that lands while the button is up
    // leaves them alone.
    if (timeline && timeline->drag().isMouseDown) {
        timeline->drag().mouseMovedLastSeekTime = seconds;
        timeline->drag().mouseMovedTempLastSeekTime = seconds;
    }
}

void TimeControls::moveVideoSliderTo(double seconds) { setSliderDoubleValue(m_views.information.videoSlider, seconds); }

void TimeControls::updateTimelineCursorWithTime(double seconds)
{
    const TimeControlsViews &views = m_views;
    // The timeline shows max(composition, timelineDuration) across its width.
    const double D = m_playback.compositionDuration();
    const double W = views.timelineView ? double(views.timelineView->width()) : 0.0;
    const double T = views.timelineView ? views.timelineView->timelineDuration() : 0.0;
    const double span = std::max(D, T);
    // With a composition of 10 seconds, a timelineDuration of 20 and a width of 800, second 5
    // falls at 800 * 5 / 20 = 200. An empty span or a time that isn't finite puts the cursor at 0,
    // which avoids a division by zero. The ruler still receives the unchanged seconds as its time
    // value.
    const double x = span > 0 && std::isfinite(seconds) ? W * seconds / span : 0.0;
    if (TimelineTimesView *ruler = views.timelineTimesView) {
        ruler->setCurrentMousePoint(QPointF(x, 0.0));
        ruler->setCurrentTimeValue(seconds);
        ruler->setCanSeekTime(true);
        ruler->update();
    }
    if (views.timelineView)
        views.timelineView->update();
}

// ---- Time display, rate and volume ----------------------------------------------------------

void TimeControls::audioTimeDateFrom(QAbstractButton *box)
{
    const TimeControlsViews &views = m_views;
    m_timeDisplay.setGlobalTimeIsInMinutes(box && box->isChecked());
    // Read back after setting, so that the views below follow the mode in force. A null box counts
    // as unchecked.
    const bool inMinutes = m_timeDisplay.globalTimeIsInMinutes();
    if (views.imagesBrowserController)
        views.imagesBrowserController->setFrameImagesTimeIsInMinutes(inMinutes);
    if (views.videoCompositionController) {
        // Each clip carries its own copy of the mode, so these flags must be set before the strips
        // are repainted further down.
        for (const VideoImageRef &clip : views.videoCompositionController->videoImages())
            clip->videoTimeIsInMinutes = inMinutes;
    }
    const QList<QWidget *> shown{
        views.imagesBrowserController ? views.imagesBrowserController->imageBrowserView.data() : nullptr,
        views.videoCompositionController ? views.videoCompositionController->imageBrowserView() : nullptr,
        views.filterTimesView, views.timelineView, views.timelineTimesView};
    for (QWidget *view : shown) {
        if (view)
            view->update();
    }
    // At once, without waiting for a tick (the labels leave it alone without an item).
    PlayerInformation(m_playback, m_settings, m_timeDisplay, m_information, m_views.information).updateInfoTimeTextField();
    // A time scale of zero or less can't express a time, so 600 takes its place: 2.5 seconds then
    // becomes 1500 units.
    window().updateLabelsTimeWithCurrentTime(MediaTime::makeWithSeconds(
        m_playback.currentTime(), m_playback.videoTimeScale() > 0 ? m_playback.videoTimeScale() : 600));
}

void TimeControls::changeVideoRateFrom(QSlider *slider) { applyVideoRateStop(sliderDoubleValue(slider)); }

void TimeControls::changeVideoRateFromUndoRecord(const QVariantMap &record)
{
    // Despite its key, the record holds a slider stop and not a rate, as written by
    // applyVideoRateStop. It must go through videoRateForStop again and can't be handed to the
    // engine directly.
    const float stop = record.value(QStringLiteral("videoRate")).toFloat();
    setSliderDoubleValue(m_views.videoRateSlider, double(stop));
    // Taking the same path as the slider registers the opposite change in turn, which is how an
    // undo gets its redo.
    applyVideoRateStop(double(stop));
}

void TimeControls::applyVideoRateStop(double stop)
{
    // Compared as float below, the type videoRateForStop's result is kept in, so that a difference
    // in precision alone doesn't count as a change.
    const float rate = videoRateForStop(stop);
    // The undo step is the window's (its slider moves back with it); the rate is the
    // playback's.
    if (rate != float(m_playback.playerState().videoRate)) {
        if (UndoManager *undo = m_undoManager) {
            // The record must be built before updateVideoRateAfterEvent runs at the end, because
            // it takes the stop of the rate still in force.
            const QVariantMap record{{QStringLiteral("videoRate"), stopForVideoRate(m_playback.playerState().videoRate)}};
            undo->registerUndoWithTarget(
                this, [this](const QVariant &object) { changeVideoRateFromUndoRecord(object.toMap()); }, record);
        }
    }
    // Reached for an unchanged rate as well; the comparison above decides only whether an undo
    // step is registered.
    m_playback.updateVideoRateAfterEvent(rate);
}

void TimeControls::setAudioVolumeFrom(QSlider *slider)
{
    const TimeControlsViews &views = m_views;
    QSlider *other = slider == views.audioSlider ? views.globalVolumeTimelineSlider : views.audioSlider;
    // Either kind of work is enough to block the change: the window's controller being busy, or
    // the clip strip's composition being under way.
    const bool working = m_activity.controllerIsWorking() ||
                         (views.videoCompositionController && views.videoCompositionController->videoCompositionIsWorking());
    if (working) {
        // The composition is being rebuilt: the sliders snap back and the sound stays.
        setSliderDoubleValue(slider, m_playback.playerState().currentVolume);
        setSliderDoubleValue(other, m_playback.playerState().currentVolume);
        return;
    }
    m_playback.setVolume(float(sliderDoubleValue(slider)));
    // The other slider takes the volume the engine now reports, not the first slider's value, so
    // it shows what was actually set.
    setSliderDoubleValue(other, m_playback.playerState().currentVolume);
}

// The taps are the audio subsystem's: the audio thread reads the new gain on its next buffer.
void TimeControls::updatePlayerTapGains()
{
    if (!m_playback.played().audioMix)
        return;
    // The taps hang on the mix's input parameters, while the tracks are listed in audioTrackIDs.
    // The loop below pairs the two by track ID, and a mix entry whose ID isn't in that list keeps
    // its gain.
    const std::vector<AudioMixInputParametersRef> mixParameters = m_playback.played().audioMix->inputParameters();
    for (const QVariant &entry : std::as_const(m_playback.played().audioTrackIDs)) {
        const auto track = entry.toMap()
                               .value(QStringLiteral("audioMixParameters"))
                               .value<std::shared_ptr<MutableAudioMixInputParameters>>();
        // An entry without parameters, or with a value of another type, yields a null pointer here
        // and is passed over.
        if (!track)
            continue;
        for (const AudioMixInputParametersRef &parameters : mixParameters) {
            if (!parameters || parameters->trackID() != track->trackID())
                continue;
            // The first match only; a match without a tap is skipped.
            PlayerAudioTap::setPlayerTapGain(parameters->audioTapProcessor(), m_playback.playerState().currentVolume);
            break;
        }
    }
}

void TimeControls::muteAllAudioTracksFrom(QAbstractButton *box)
{
    // The state is stored first and then applied from the stored value, so the two agree. A null
    // box means unmuted.
    m_playback.playerState().globalAudioIsMuted = box && box->isChecked();
    m_playback.muteAllAudioTracks(m_playback.playerState().globalAudioIsMuted);
}

// ---- The window's controls ----------------------------------------------------------------

void TimeControls::connectTransportControls()
{
    // Dropping the earlier connections keeps a second call from running each action twice, and
    // releases controls that a later setViews has replaced.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    const TimeControlsViews &views = m_views;

    // A user's move of a slider: its exact value follows the thousandths the slider holds.
    const auto takeUserValue = [](QSlider *slider) {
        // The slider itself holds whole thousandths, so 2500 becomes 2.5. This must come before
        // the handler, which would otherwise read the exact value left from an earlier change.
        slider->setProperty("doubleValue", slider->value() / 1000.0);
    };
    if (QSlider *slider = views.information.videoSlider) {
        // Every move seeks, dragging included.
        m_connections << connect(slider, &QSlider::valueChanged, this, [this, slider, takeUserValue] {
            takeUserValue(slider);
            setCurrentTimeFrom(slider);
        });
    }
    if (QSlider *slider = views.videoRateSlider) {
        // One change per click, key or drag: the rate moves in whole stops.
        const auto change = [this, slider] {
            // Snaps the slider to the nearest stop before the rate is read from it: a slider value
            // of 3400 is 3.4 and becomes stop 3.
            setSliderDoubleValue(slider, std::round(slider->value() / 1000.0));
            changeVideoRateFrom(slider);
        };
        m_connections << connect(slider, &QSlider::valueChanged, this, [slider, change] {
            // Values passed during a drag are ignored, and sliderReleased applies the last one, so
            // a whole drag makes at most one undo step. Keys and clicks that don't hold the handle
            // take effect here.
            if (!slider->isSliderDown())
                change();
        });
        m_connections << connect(slider, &QSlider::sliderReleased, this, change);
    }
    for (QSlider *slider : {views.audioSlider, views.globalVolumeTimelineSlider}) {
        if (!slider)
            continue;
        m_connections << connect(slider, &QSlider::valueChanged, this, [this, slider, takeUserValue] {
            takeUserValue(slider);
            setAudioVolumeFrom(slider);
        });
    }
    if (QAbstractButton *box = views.muteAudioCheck)
        m_connections << connect(box, &QAbstractButton::toggled, this, [this, box] { muteAllAudioTracksFrom(box); });
    if (QAbstractButton *box = views.timeMinutesCheck)
        m_connections << connect(box, &QAbstractButton::toggled, this, [this, box] { audioTimeDateFrom(box); });
    if (QLineEdit *field = views.gotoTimeTextField) {
        // Sent on Return and on Tab whatever the text: a field whose formatter refuses the
        // text (a pasted "-3", letters) still goes, to 0. Qt's own returnPressed would stay
        // silent for such a text.
        const QString name = QStringLiteral("gotoTimeKeyAction");
        // The key action is a child object of the field and isn't covered by m_connections, so a
        // previous one has to be deleted by name. Left in place, it would run the seek a second
        // time on each key.
        for (QObject *old : field->findChildren<QObject *>(name, Qt::FindDirectChildrenOnly))
            delete old;
        // The field owns the key action and may outlast this object, hence the guarded pointer.
        QPointer<TimeControls> self(this);
        auto *action = new KeyAction(field, [self, field] {
            if (self)
                self->gotoTimeFrom(field);
        });
        // The name is what lets the next call find and replace this action.
        action->setObjectName(name);
    }
    // The time-display box shows the mode in force, whoever set it before the box was there.
    m_timeDisplay.setGlobalTimeIsInMinutes(m_timeDisplay.globalTimeIsInMinutes());
}
