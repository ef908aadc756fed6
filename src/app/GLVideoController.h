#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/Dispatch.h"

class ColoredButton;
class CutCompositionController;
class Document;
class FilterTimesView;
class ImageBrowserController;
class LibraryBrowserController;
class PlayPauseButton;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QScrollArea;
class QSlider;
class QWidget;
class TimelineView;
class VideoCompositionController;

// The playback controller of one document window: it holds the window's state, opens the
// medium, plays it and carries the outlets of the window's views. The members here are
// those the document window relies on; the playback pipeline overrides the virtual ones
// when it lands. The defaults keep a window usable without it: a medium is accepted when
// it is a movie or audio file, and nothing is played.
//
// Everything runs on the main thread except where said.
class GLVideoController : public QObject
{
    Q_OBJECT

public:
    explicit GLVideoController(QObject *parent = nullptr);
    ~GLVideoController() override;

    // ---- State read by the window ---------------------------------------------------

    bool viewControlsEnabled = false;
    bool controllerIsWorking = false;
    bool videoURLIsFromDocument = false;
    QPointer<Document> document;
    bool needsToWaitForBlackFrames = false;
    bool libraryViewIsHidden = false;
    bool notifyAudioMetering = true;
    virtual void setNotifyAudioMetering(bool notify) { notifyAudioMetering = notify; }

    // Set first thing when the window closes: completions that arrive afterwards (a
    // pending set-up, the project's bookmark group, the importing queue) do nothing.
    std::atomic<bool> windowIsClosing{false};

    // Why the last set-up of a medium failed, in words for the user; empty otherwise.
    QString setupFailureReason() const;
    void setSetupFailureReason(const QString &reason);

    // The main medium's bookmark data; written on the bookmark queue, read on the main thread.
    QByteArray playerBookmarkData() const;
    void setPlayerBookmarkData(const QByteArray &data);

    // Project settings of the window (empty: none).
    bool preferencesWantsCustomSettings = false;
    std::optional<double> preferencesFPS;
    std::optional<unsigned> preferencesWidth;
    std::optional<unsigned> preferencesHeight;
    QColor preferencesColor; // invalid: none
    std::optional<unsigned> preferencesColorSpace;
    bool preferencesTimelineMouseMoved = false;
    std::optional<unsigned> previewMaxSizeIndex;
    virtual void updatePreviewMaxSizeForIndex(unsigned index) { previewMaxSizeIndex = index; }

    // The values of the project-settings sheet.
    std::optional<double> projectSettingsFPS;
    std::optional<unsigned> projectSettingsWidth;
    std::optional<unsigned> projectSettingsHeight;
    QColor projectSettingsColor;
    std::optional<unsigned> projectSettingsColorSpace;

    // ---- Player -------------------------------------------------------------------------

    // Opens `url` as the window's medium. True when the set-up has begun: `semaphore`
    // (optional) is then signalled exactly once, on the main thread, when it has run or
    // failed. False when it cannot begin; nothing is signalled and setupFailureReason()
    // says why. May be called on any thread.
    virtual bool setupVideoPlayerWithURL(const QUrl &url, const DispatchSemaphoreRef &semaphore);
    // Whether there is a player (a medium set up) and whether its asset is loaded.
    virtual bool player() const { return m_hasPlayer; }
    virtual bool playerAsset() const { return m_hasPlayer; }
    virtual double playerRate() const { return 0.0; }
    virtual void pausePlayer() {}
    virtual bool isPlaying() const { return playerRate() != 0.0; }
    // The player's current item is ready to play, and its current time in seconds.
    virtual bool playerItemIsReadyToPlay() const { return m_hasPlayer; }
    virtual double playerCurrentTime() const { return 0.0; }
    QUrl assetURL() const;

    virtual void removeAllObservers() {}
    virtual void clearPlayer();
    virtual void updatePlaceholderImageForUntitledDocument() {}

    // ---- Project writer ----------------------------------------------------------------

    // The archived project dictionary of the window, or empty.
    virtual QByteArray documentStateData() const;
    // [file URL, optional tag names]: writes the project atomically; on success the file
    // becomes the document's, with the project type, unchanged. False when nothing was written.
    virtual bool saveDocumentStateToURL(const QVariantList &arguments);

    // ---- Commands the document forwards -----------------------------------------------

    virtual void copyFilterAtIndex(qsizetype, bool, bool) {}
    virtual void pasteFilter() {}
    virtual void addMenuSoundtrackFilter() {}
    virtual void addMenuVideoCurrentFilter() {}
    virtual void addMenuVideoGreenScreenCurrentFilter() {}
    virtual void addMenuCameraFilter(const QUrl &) {}
    virtual QUrl writeFrameToSnapshot() { return {}; }
    virtual void addMenuSnapshotFilter(const QUrl &) {}
    virtual void writeFrameToURL(const QUrl &) {}
    virtual void addMenuMusicFilter(const QUrl &) {}
    virtual void addMenuVideoFilter(const QUrl &) {}
    virtual void addMenuLUTFilter(const QUrl &) {}
    virtual void addMenuGreenScreenVideoFilter(const QUrl &) {}
    virtual void addMenuCompositingFilter(const QUrl &) {}
    virtual void addMenuAnimatedCompositingFilter(const QUrl &) {}
    virtual void hideIconButtons(bool) {}
    // Drops the views' back references to the window's controllers.
    virtual void clearForegroundLayerOwner() {}

    // ---- Layout actions (the three region toggles) ------------------------------------

    void animateRightViewsFrom(ColoredButton *sender);
    void animateBottomViewsFrom(ColoredButton *sender);
    void animateLibraryFrom(ColoredButton *sender);

    // ---- Playback: fields, start-up, information, opening and set-up (playback/) -------
    // (section owned by the controller's fields and set-up work)

    // ---- Playback: frame loop, preview step, buffers, effect classes (playback/) --------
    // (section owned by the preview work)

    // ---- Filter chain: parameter sets and keyframes (chain/) ----------------------------
    // (section owned by the filter-chain work)

    // ---- Neighbours and outlets ---------------------------------------------------------

    QPointer<VideoCompositionController> videoCompositionController;
    QPointer<CutCompositionController> cutCompositionController;
    QPointer<LibraryBrowserController> libraryController;
    QPointer<ImageBrowserController> imagesBrowserController;
    QPointer<TimelineView> timelineView;
    QPointer<FilterTimesView> filterTimesView;

    QPointer<QWidget> videoTitleView, videoView, videoControlsView;
    QPointer<QWidget> timelineBackgroundView, timelineBackgroundLeftView, audioMeteringBackgroundView;
    QPointer<QScrollArea> timelineScrollView;
    QPointer<QSlider> timelineVerticalZoomSlider;
    QPointer<QAbstractButton> timelineButton;
    QPointer<QWidget> filtersTitleView;
    QPointer<QScrollArea> filterTimesScrollView, scrollViewInWindow;
    QPointer<QWidget> filtersPopUpView, filtersArrayView, videoFrameRateView, libraryTitleView, libraryView;
    QPointer<QScrollArea> scrollView, libraryScrollView;
    QPointer<PlayPauseButton> playPauseButton, fastForwardButton, rewindButton;
    QPointer<QWidget> presetsWindow, gotoTimePopover, rgbParadePanel;

    QPointer<QDialog> projectSettingsWindow, importingVideoWindow;
    QPointer<QCheckBox> projectSettingsAsPreferencesCheck, projectSettingsWantsCustomSettingsCheck;
    QPointer<QLineEdit> projectsSettingsFPSTextField, projectsSettingsWidthTextField, projectsSettingsHeightTextField;
    QPointer<QWidget> projectsSettingsColorWell;
    QPointer<QComboBox> projectSettingsColorSpacePopUpButton;

    // The vertical zoom of the timeline as a fraction (the slider shows hundredths).
    double timelineVerticalZoomValue() const;
    void setTimelineVerticalZoomValue(double value);

protected:
    void setHasPlayer(bool hasPlayer) { m_hasPlayer = hasPlayer; }
    void setAssetURL(const QUrl &url);

private:
    mutable std::mutex m_mutex;
    QString m_setupFailureReason;
    QByteArray m_playerBookmarkData;
    std::atomic<bool> m_hasPlayer{false};
    QUrl m_assetURL;
};
