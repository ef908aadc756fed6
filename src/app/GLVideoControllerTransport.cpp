// Time and transport: the asset's length, the position a rebuilt player resumes at and the
// rate are the PlaybackEngine's (PlaybackEngineTransport.cpp) and these forward to it. The
// window keeps the time chosen on one of its strips, the time-display switch, the rate
// slider's undo, the display scale, and the wiring of its time controls.

#include "app/GLVideoController.h"

#include "composition/CutCompositionController.h"
#include "timeline/FilterTimesView.h"
#include "timeline/ImageBrowserController.h"
#include "controls/TextFieldNumberFormatter.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "model/capabilities/EffectVideoSeeking.h"
#include "playback/PlaybackEngine.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

namespace {

// Seconds of the clips before clip `k` (clips past the list add nothing).
double startOfClip(const QList<VideoImageRef> &clips, qsizetype k)
{
    double start = 0;
    for (qsizetype i = 0; i < k && i < clips.size(); ++i)
        start += clips.at(i)->playingLength();
    return start;
}

double lengthOfClip(const QList<VideoImageRef> &clips, qsizetype k)
{
    return k >= 0 && k < clips.size() ? clips.at(k)->playingLength() : 0.0;
}

// Runs `action` when Return, Enter or Tab is pressed in its parent field. Return and Enter
// end there; Tab goes on to move the focus.
class KeyAction : public QObject
{
public:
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
    const auto *formatter = dynamic_cast<const TextFieldNumberFormatter *>(field->validator());
    field->setText(formatter ? formatter->stringFromNumber(seconds) : QString::number(seconds));
    field->update();
}

} // namespace

double GLVideoController::assetDuration() const { return m_playback->assetDuration(); }

double GLVideoController::updateDocumentCurrentTime() { return m_playback->updateDocumentCurrentTime(); }

void GLVideoController::setCurrentTimeFromBrowserView(const QObject *sender)
{
    if (!sender)
        return;
    const double p = sender->property("currentPercentTime").toDouble();
    const QList<VideoImageRef> clips =
        videoCompositionController() ? videoCompositionController()->videoImages() : QList<VideoImageRef>();

    if (videoCompositionController() && sender == videoCompositionController()->imageBrowserView) {
        // The clip strip: each clip takes an equal share of the strip.
        const double a = double(clips.size()) * p;
        const qsizetype hi = qsizetype(std::ceil(a)), lo = qsizetype(std::floor(a));
        double target = 0;
        if (lo < hi)
            target = startOfClip(clips, hi - 1) + (a - double(lo)) * lengthOfClip(clips, hi - 1);
        else if (hi > 0)
            target = startOfClip(clips, hi);
        playback().phase.updateVideoSliderFromImageView = true;
        setCurrentTimeWithMaximumPrecision(target);
        return;
    }

    if (cutCompositionController() && sender == cutCompositionController()->imageBrowserView) {
        CutCompositionController &cut = *cutCompositionController();
        QLineEdit *field = sender->property("moveStartPath").toBool() ? cut.cutSplitStartTextField.data()
                                                                      : cut.cutSplitEndTextField.data();
        if (cut.videoFramesRelativeToFilter) {
            // The strip shows the effect's own video: only the effect's player moves.
            const std::shared_ptr<Filter> effect = cut.currentFilter.lock();
            auto *video = dynamic_cast<EffectVideoSeeking *>(effect.get());
            auto *medium = dynamic_cast<MediaAssetFilter *>(effect.get());
            if (!video || !medium)
                return;
            const MediaTime length = medium->hasPlayerAsset() ? medium->playerAssetDuration() : MediaTime::zero();
            const double c = p * (length.isNumeric() ? length.seconds() : 0.0);
            showInField(field, c);
            video->seekEffectVideoToTime(c);
            return;
        }
        const qsizetype k = videoCompositionController() ? videoCompositionController()->indexOfMenuItem : -1;
        const double c = p * lengthOfClip(clips, k);
        showInField(field, c);
        playback().phase.updateVideoSliderFromImageView = true;
        setCurrentTimeWithMaximumPrecision(startOfClip(clips, k) + c);
        return;
    }

    if (imagesView() && sender == imagesView()) {
        // The frames strip: each clip takes as much of it as it has thumbnails.
        const double a = p * double(imagesArray().size());
        double accumulated = 0, target = 0;
        for (qsizetype i = 0; i < clips.size() && accumulated < a; ++i) {
            const double g = groupsArray().value(i).toDouble();
            if (!(g > 0))
                continue;
            const double s = std::min(g, a - accumulated);
            accumulated += s;
            target += s / g * clips.at(i)->playingLength();
        }
        playback().phase.updateVideoSliderFromImageView = true;
        setCurrentTimeWithMaximumPrecision(target);
    }
}

void GLVideoController::observeTimeFromBrowserViews()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QString name = QStringLiteral("setCurrentTimeFromBrowserView");
    QPointer<GLVideoController> self(this);
    const auto observe = [&](const QObject *strip) {
        // Without its strip a registration would hear every strip of every window.
        if (!strip)
            return;
        center.removeObserver(this, name, strip);
        center.addObserver(this, name, strip, [self](const Notification &n) {
            if (self)
                self->setCurrentTimeFromBrowserView(n.object);
        });
    };
    observe(videoCompositionController() ? videoCompositionController()->imageBrowserView.data() : nullptr);
    observe(cutCompositionController() ? cutCompositionController()->imageBrowserView.data() : nullptr);
}

void GLVideoController::audioTimeDateFrom(QAbstractButton *box)
{
    setGlobalTimeIsInMinutes(box && box->isChecked());
    if (imagesBrowserController())
        imagesBrowserController()->setFrameImagesTimeIsInMinutes(globalTimeIsInMinutes());
    if (videoCompositionController()) {
        for (const VideoImageRef &clip : videoCompositionController()->videoImages())
            clip->videoTimeIsInMinutes = globalTimeIsInMinutes();
    }
    const QList<QWidget *> views{
        imagesBrowserController() ? imagesBrowserController()->imageBrowserView.data() : nullptr,
        videoCompositionController() ? videoCompositionController()->imageBrowserView.data() : nullptr,
        filterTimesView(), timelineView(), timelineTimesView()};
    for (QWidget *view : views) {
        if (view)
            view->update();
    }
    // At once, without waiting for a tick (the labels leave it alone without an item).
    updateInfoTimeTextField();
    updateLabelsTimeWithCurrentTime(
        MediaTime::makeWithSeconds(currentTime(), playback().videoTimeScale > 0 ? playback().videoTimeScale : 600));
}

// ---- Playback rate --------------------------------------------------------------------

float GLVideoController::videoRateForStop(double stop) { return PlaybackEngine::videoRateForStop(stop); }

int GLVideoController::stopForVideoRate(double rate) { return PlaybackEngine::stopForVideoRate(rate); }

void GLVideoController::changeVideoRateFrom(QSlider *slider)
{
    applyVideoRateStop(sliderDoubleValue(slider));
}

void GLVideoController::changeVideoRateFromUndoRecord(const QVariantMap &record)
{
    const float stop = record.value(QStringLiteral("videoRate")).toFloat();
    setSliderDoubleValue(videoRateSlider(), double(stop));
    applyVideoRateStop(double(stop));
}

void GLVideoController::applyVideoRateStop(double stop)
{
    const float rate = videoRateForStop(stop);
    // The undo step is the window's (its slider moves back with it); the rate is the
    // playback's.
    if (rate != float(playback().videoRate)) {
        if (UndoManager *undo = undoManager()) {
            const QVariantMap record{{QStringLiteral("videoRate"), stopForVideoRate(playback().videoRate)}};
            undo->registerUndoWithTarget(
                this, [this](const QVariant &object) { changeVideoRateFromUndoRecord(object.toMap()); }, record);
        }
    }
    m_playback->updateVideoRateAfterEvent(rate);
}

void GLVideoController::updateVideoRate(double rate) { m_playback->updateVideoRate(rate); }

double GLVideoController::pixelScaling() const
{
    return videoView() ? videoView()->devicePixelRatioF() : 1.0;
}

// ---- The window's controls ------------------------------------------------------------

void GLVideoController::connectTransportControls()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_transportConnections))
        disconnect(connection);
    m_transportConnections.clear();

    // A user's move of a slider: its exact value follows the thousandths the slider holds.
    const auto takeUserValue = [](QSlider *slider) {
        slider->setProperty("doubleValue", slider->value() / 1000.0);
    };
    if (QSlider *slider = videoSlider()) {
        // Every move seeks, dragging included.
        m_transportConnections << connect(slider, &QSlider::valueChanged, this, [this, slider, takeUserValue] {
            takeUserValue(slider);
            setCurrentTimeFrom(slider);
        });
    }
    if (QSlider *slider = videoRateSlider()) {
        // One change per click, key or drag: the rate moves in whole stops.
        const auto change = [this, slider] {
            setSliderDoubleValue(slider, std::round(slider->value() / 1000.0));
            changeVideoRateFrom(slider);
        };
        m_transportConnections << connect(slider, &QSlider::valueChanged, this, [slider, change] {
            if (!slider->isSliderDown())
                change();
        });
        m_transportConnections << connect(slider, &QSlider::sliderReleased, this, change);
    }
    for (QSlider *slider : {audioSlider(), globalVolumeTimelineSlider()}) {
        if (!slider)
            continue;
        m_transportConnections << connect(slider, &QSlider::valueChanged, this, [this, slider, takeUserValue] {
            takeUserValue(slider);
            setAudioVolumeFrom(slider);
        });
    }
    if (QAbstractButton *box = muteAudioCheck())
        m_transportConnections << connect(box, &QAbstractButton::toggled, this, [this, box] { muteAllAudioTracksFrom(box); });
    if (QAbstractButton *box = timeMinutesCheck())
        m_transportConnections << connect(box, &QAbstractButton::toggled, this, [this, box] { audioTimeDateFrom(box); });
    if (QLineEdit *field = gotoTimeTextField()) {
        // Sent on Return and on Tab whatever the text: a field whose formatter refuses the
        // text (a pasted "-3", letters) still goes, to 0. Qt's own returnPressed would stay
        // silent for such a text.
        const QString name = QStringLiteral("gotoTimeKeyAction");
        for (QObject *old : field->findChildren<QObject *>(name, Qt::FindDirectChildrenOnly))
            delete old;
        QPointer<GLVideoController> self(this);
        auto *action = new KeyAction(field, [self, field] {
            if (self)
                self->gotoTimeFrom(field);
        });
        action->setObjectName(name);
    }
}
