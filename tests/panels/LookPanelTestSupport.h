#pragma once

// A window without a player for the look panels: a filter column and filter-times rows
// (from the builder fixture), and a preview that runs the held frame through the chain
// with the real preview step and keeps what reached the display surface.

#include <QComboBox>
#include <QImage>
#include <QPointF>
#include <QString>

#include <memory>

#include "BuilderTestSupport.h"
#include "panels/FilterPopUps.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerStateFollower.h"
#include "playback/PlayerInformationHost.h"
#include "model/ProjectSettings.h"
#include "model/TimeDisplayMode.h"
#include "playback/PlayerReload.h"
#include "support/FollowingNeighbours.h"
#include "timeline/FilterTimesView.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"

class QComboBox;
class ToneCurveView;

namespace looktest {

// The window as the look panels meet it, without the window's controller: the panels'
// builder and the chain's editor over a chain (the builder fixture's window), a held frame
// rendered through the chain by the real preview step onto a display surface that keeps
// what it was given, the player's following of the panels' media wells, filter-times rows
// and the add-effect pop-ups.
class LookWindow : public buildertest::PanelWindow,
                   public PreviewSource,
                   public PreviewSurface,
                   public FollowingNeighbours
{
public:
    LookWindow();
    ~LookWindow() override;

    // The window's operations the tests call, as the window hands them on.
    QWidget *addFilterFrom(const QString &name) { return editor.addFilterFrom(name); }
    FilterView *addFilter(const QString &name, FilterView *toView, quint64 maskOption, bool completeView,
                          const QString &title = QString())
    {
        return builder.addFilter(name, toView, maskOption, completeView, title);
    }
    void addMenuLUTFilter(const QUrl &url) { editor.addMenuLUTFilter(url); }
    PanelRecordStore::PanelRecords &panelRecords() { return panels.panelRecords(); }
    void setViewControlsEnabled(bool enabled) override { FactoryHost::setViewControlsEnabled(enabled); }
    // The add-effect pop-ups.
    void setAdjustmentsPopUp(QComboBox *popUp) { m_popUpViews.adjustmentsPopUp = popUp; }
    void setColorsAndFiltersPopUp(QComboBox *popUp) { m_popUpViews.colorsAndFiltersPopUp = popUp; }
    void setupFilterPopUpButtons()
    {
        popUps.setViews(m_popUpViews);
        popUps.setupFilterPopUpButtons();
    }
    void popUpColorFilterFrom(QObject *sender) { popUps.popUpColorFilterFrom(sender); }

    // Makes `frame` the held frame, as a new frame from the player would (buffers and
    // rendering context made for its size), and renders it through the chain.
    void holdFrame(const QImage &frame);
    // What the display surface was given last, once the event loop has run; null before
    // anything was shown.
    QImage shownImage() const;

    // The player: a frame held, nothing playing; the builder's engine over the chain, with
    // this window as its source, surface and neighbours.
    bool playerItemIsReadyToPlay() const override { return true; }
    bool isPlaying() const override { return false; }
    double playerCurrentTime() const override { return playerTime; }
    double currentTime() const override { return playerTime; }
    int32_t videoTimeScale() const override { return m_playback.videoTimeScale(); }
    double compositionStartTime() const override { return m_playback.compositionStartTime(); }
    const PlayerTimeRecord &playerCurrentTimeRecord() const override { return m_playback.playerCurrentTimeRecord(); }
    void setPlayerCurrentTimeRecord(const PlayerTimeRecord &record) override { m_playback.setPlayerCurrentTimeRecord(record); }
    FilterTimesView *filterTimesView() const { return times.get(); }
    void updateFilterAssetNameForFilter(Filter *filter) override { editor.updateFilterAssetNameForFilter(filter); }

    // PreviewSource: the held frame is all there is.
    bool outputHasNewPixelBufferForItemTime(const MediaTime &) override { return false; }
    PixelBufferRef outputCopyPixelBufferForItemTime(const MediaTime &) override { return {}; }
    void outputRequestNotificationOfMediaDataChange(double) override {}
    // PreviewSurface: keeps what it is given.
    bool videoLayerIsReadyForMoreMediaData() const override { return true; }
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sample) override
    {
        shownBuffer = sample ? sample->imageBuffer() : PixelBufferRef();
    }
    void showWindowForFirstFrame() override {}

    // PlayerNeighbours: a still frame, no document, no timeline.
    bool videoURLIsFromDocument() const override { return false; }
    void loadProjectOfMedium() override {}
    TimelineSelection timelineSelection() const override { return {}; }
    void updateTimelineView() override {}
    void moveTimelinePlayhead(double, bool) override {}
    QObject *mediaWellOfFilter(Filter *filter) const override { return editor.mediaWellOfFilter(filter); }

    PixelBufferRef shownBuffer;
    std::unique_ptr<FilterTimesView> times;

private:
    // The reload (never made here) and its time display: no labels.
    struct Information : PlayerInformationHost
    {
        double duration() const override { return 0; }
        TimeRange currentSelectedTimeRange() const override { return TimeRange::zero(); }
    } m_information;
    ProjectSettings m_reloadSettings;
    TimeDisplayMode m_mode;
    PlayerReload m_reload{m_playback, m_chain, m_reloadSettings, m_mode, *this, m_information};

public:
    PlayerStateFollower follower{m_playback, m_chain, m_reload, *this, *this};
    FilterPopUps popUps{[this](const QString &name) { return editor.addFilterFrom(name); }};

private:
    FilterPopUpViews m_popUpViews;
};

// A short H.264 clip (240 pixels wide, 0.3 s) of the application's sample picture, made
// with the media fixtures' ffmpeg; empty when it could not be made.
QString sampleClip();
// Its frame at 0.1 s as the player would deliver it.
QImage clipFrame();

// A BGRA buffer's pixels as an image (a deep copy).
QImage imageOfBuffer(const PixelBuffer &buffer);
// Mean absolute difference of the colour channels, 0 to 255; the images are of one size.
double meanDifference(const QImage &a, const QImage &b);
// Mean Rec. 709 luma, 0 to 255.
double meanLuma(const QImage &image);

// A drag on a tone-curve control as a user makes it: press on a point, move with the
// button held, release; positions in the control's bottom-left coordinates.
void drag(ToneCurveView *view, QPointF from, QPointF to);
// Mean absolute change of one channel between two pictures of one size, 0 to 255.
double channelChange(const QImage &a, const QImage &b, int (*channel)(QRgb));

// Where a test saves its pictures for a person to look at: the folder named by the
// environment variable OMBREL_LOOK_SHOTS (made when missing); empty when it is not set.
QString shotsFolder();

} // namespace looktest
