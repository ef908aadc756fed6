#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "composition/ClipFrameList.h"
#include "platform/imagebrowser/ImageBrowserDataSource.h"
#include "platform/media/MediaTime.h"

class Filter;
class ImageBrowserForegroundLayer;
class ImageBrowserView;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QWidget;
class TextFieldNumberFormatter;
class VideoCarryingEffect;
class VideoCompositionController;
class VideoFrameImage;

// The timeline's cut and split band: fractions 0 to 1 of the chosen clip's currentDuration
// and the clip it belongs to (NotFound: none). The timeline hands its band in by value.
struct CutSplitBand
{
    double cutSplitStart = 0.0;
    double cutSplitEnd = 1.0;
    qsizetype lastCutSplitBlock = -1;
};

// The window's views the editor's popover is anchored to, each null where the window has
// none: under the timeline's background while its button is checked, else over the scroll
// view the bottom area shows now (it changes with the window's mode), else over the
// effects' title bar.
struct CutEditorViews
{
    QPointer<QAbstractButton> timelineButton;
    QPointer<QWidget> timelineBackgroundView;
    std::function<QWidget *()> scrollViewInWindow;
    QPointer<QWidget> filtersTitleView;
};

// The precision editor of one window: a row of titled thumbnails of one clip (clip mode) or
// of the video a media-carrying effect plays (filter mode), a start and an end handle over
// the row, two time fields, a context menu, and the cut, split and trim edits made from the
// selection or from the timeline's band. It lives in the clip list's precision popover.
//
// Units: a handle's fraction of the row width stands for that fraction of the clip's part
// (currentDuration source seconds, currentDuration / speed seconds as played; the fields
// count played seconds from the clip's start) or of the effect's media. Main thread only.
class CutCompositionController : public QObject, public ImageBrowserDataSource, public ImageBrowserDelegate
{
    Q_OBJECT

public:
    static constexpr qsizetype NotFound = -1;

    explicit CutCompositionController(QObject *parent = nullptr);
    ~CutCompositionController() override;

    // ---- Outlets --------------------------------------------------------------------------

    // The window's views, once the window has made them.
    void setViews(const CutEditorViews &views) { m_views = views; }
    // The window's clip list (its clips, indexOfMenuItem, working flag, popover, host).
    VideoCompositionController *videoCompositionController() const;
    void setVideoCompositionController(VideoCompositionController *clips);
    // The row of frames (an ImageBrowserView; "currentPercentTime": the position chosen on
    // it, 0 to 1; "moveStartPath": the start handle is the one being moved).
    QWidget *imageBrowserView() const;
    void setImageBrowserView(QWidget *row);
    QLineEdit *cutSplitStartTextField() const;
    void setCutSplitStartTextField(QLineEdit *field);
    QLineEdit *cutSplitEndTextField() const;
    void setCutSplitEndTextField(QLineEdit *field);
    // The panel of the two fields that "Edit time..." slides into the popover's left 200 points.
    QWidget *cutSplitView() const;
    QAbstractButton *trimButton() const;
    QAbstractButton *cutButton() const;
    QAbstractButton *splitButton() const;
    // The popover's content view and the row as laid in it.
    QWidget *contentView() const;

    // The row shows the current effect's own video, not a clip's.
    bool videoFramesRelativeToFilter() const { return m_videoFramesRelativeToFilter; }
    void setVideoFramesRelativeToFilter(bool relative) { m_videoFramesRelativeToFilter = relative; }
    const std::weak_ptr<Filter> &currentFilter() const { return m_currentFilter; }
    void setCurrentFilter(std::weak_ptr<Filter> effect) { m_currentFilter = std::move(effect); }
    // Raised each time a row that had items is replaced; each item carries the value it was
    // made with, so the browser draws every cell of a new row afresh.
    quint64 frameVersion() const { return m_frameVersion; }
    const QList<std::shared_ptr<VideoFrameImage>> &frameImages() const { return m_frameImages; }

    ImageBrowserView *browser() const;
    ImageBrowserForegroundLayer *overlay() const;
    // The effect of filter mode as the editor uses it; null without one or for an effect
    // that carries no video.
    VideoCarryingEffect *currentVideoEffect() const;

    // ---- Set-up -----------------------------------------------------------------------------

    // The row's look and behaviour, the editor as its data source and delegate, its overlay
    // with the handles at 0, the two fields styled; clip mode.
    void awakeFromNib();
    // Makes the precision popover (the row, the time panel, Trim, Cut and Split) in
    // `window`, hands it to the clip list and runs the set-up.
    void buildPopover(QWidget *window);
    static std::unique_ptr<TextFieldNumberFormatter> formatterForTextField();
    void textFieldSetup(QLineEdit *field);
    virtual void clearForegroundLayerOwner();

    // ---- The row --------------------------------------------------------------------------

    qsizetype numberOfItemsInImageBrowser(ImageBrowser *browser) override;
    ImageBrowserItemRef imageBrowserItemAtIndex(ImageBrowser *browser, qsizetype index) override;
    void imageBrowserCellWasRightClickedAtIndex(ImageBrowser *browser, qsizetype index, QMouseEvent *event) override;
    void imageBrowserBackgroundWasRightClicked(ImageBrowser *browser, QMouseEvent *event) override;

    // Replaces the row's items (one per image, titled by its time) and reloads the row.
    void updateDataSourceWithArray(const QList<ClipPicture> &images, const QList<MediaTime> &times);
    // The row of clip k (its thumbnails inside its part, times as played), both handles and
    // both fields at 0, the length label.
    void updateCutCompositionWithIndex(qsizetype index);
    // The row width: (cell width + horizontal spacing) x columns; 0 without a row.
    double rowWidth() const;
    // The selection's fractions: start raised to 0, end lowered to 1.
    std::pair<double, double> selectionFractions() const;

    // ---- Handles, fields, inversion, markers ----------------------------------------------

    // One handle of clip `index` by a time into the clip as played (clip mode); a start at
    // or past the clip's end, or an end at 0, is refused whole.
    void updateLayerWithTime(double seconds, qsizetype index, bool isForStartTime, bool sendNotification);
    // The fields' action (Return, and Tab): applies the typed time of `sender`.
    void updateLayerTimeFrom(QLineEdit *sender);
    // "Edit time...": slides the time panel in over 0.25 s, once.
    virtual void updateLayerTime(QObject *sender);
    void invertSelectionVideo(QObject *sender);
    void invertSelectionVideoFilter(QObject *sender);
    // Marker commands; `markerTime` is composition seconds.
    void goToCutSplitMarkerTime(double markerTime);
    void updateStartToMarkerTime(double markerTime);
    void updateEndToMarkerTime(double markerTime);
    void addCutSplitMarker(QObject *sender);
    // Runs one of the editor's commands by name one main-loop turn later.
    void executeEditorActionForSelector(const QString &selector, const QVariant &object);

    // One entry of the context menu: a command (with its marker time for the marker
    // commands), a separator, or a parent of a submenu.
    struct MenuItem
    {
        QString title;
        QString action;
        QVariant representedObject;
        bool isSeparator = false;
        QList<MenuItem> submenu;
    };
    // The "Item Menu" for the present mode; empty while the clip list is busy.
    QList<MenuItem> contextMenuItems() const;
    // Builds the menu and pops it up at the event (none while busy).
    QMenu *menuForViewEvent(QMouseEvent *event);
    // Runs a menu command by its action name.
    bool runEditorCommand(const QString &action, const QVariant &object);
    // The context menu last shown.
    QMenu *itemMenu() const;
    // The length label under the row ("%.2f s" of what the editor shows).
    QLabel *currentDurationCutSplitLabel() const;

    // ---- The openings' part ---------------------------------------------------------------

    // Clip mode on clip k: Trim off, Cut and Split on, the row and handles of the clip.
    void showClip(qsizetype index);
    // Filter mode on the effect: Trim on, Cut and Split off, the effect's frames with its
    // range selected. False (nothing changed) for an effect without a video or frames.
    bool showEffectVideo(Filter *effect);
    // The editor opened on the video of a media-carrying effect (and the effect's player
    // panel raised); nothing while the clip list is busy or for an effect it refuses.
    virtual void addAccurateCutVideoFilter(Filter *effect);
    // The row, handles, fields and length label of the effect's video.
    void fillEffectVideo(VideoCarryingEffect &video);
    // The editor's handle to the effect's player position (start or end); refused when it
    // would cross the other handle.
    void moveHandleToEffectPlayer(Filter *effect, bool start);
    // The open popover on an effect's video follows the effect's medium: the new video's
    // frames once they are in, closed when the well was emptied.
    void followEffectMedium();
    // Shows the popover at the window's anchor, the time panel taken out.
    void presentPopover();
    bool popoverShown() const;

    // ---- Edits ------------------------------------------------------------------------------

    // Cut and split of clip indexOfMenuItem by the editor's selection, and by the timeline's
    // band (refused for the band [0, 1] or a band of another clip). Whole seconds decide:
    // a range that reaches an end of the clip shortens it in place, one inside it adds pieces.
    // A cut or split that cannot act tells the user why, in an alert over the window.
    virtual void cutVideo(QObject *sender);
    virtual void splitVideo(QObject *sender);
    virtual void cutVideoTimeline(const CutSplitBand &band);
    virtual void splitVideoTimeline(const CutSplitBand &band);
    // The rebuild after a cut in place, and the editor refilled unless from the timeline.
    void cutVideoInPlaceAtIndex(qsizetype index, bool isFromTimeline);
    // The selection as a source range [A, B]; none when it rounds to nothing.
    virtual std::optional<std::pair<double, double>> getStartAndEndTimeVideo();
    // "Trim" in filter mode: the effect plays the selected part of its media.
    void cutVideoFilter(QObject *sender);
    void updateFilterStartTime(QObject *sender);
    void updateFilterEndTime(QObject *sender);

private:
    // The selection read from handles (or a band) as the edits need it.
    struct ClipRange
    {
        qsizetype index = NotFound;
        double A = 0, B = 0;
        double S0 = 0, E0 = 0;
        double cs = 0;
    };
    std::optional<ClipRange> clipRangeFor(double s, double e) const;
    // The edits; why nothing was changed (empty when the clip was cut or split).
    QString cutClip(double s, double e, bool fromTimeline);
    QString splitClip(double s, double e, bool fromTimeline);
    // Why the chosen clip has no range to cut or split (empty when it has one).
    QString clipRefusal() const;
    // The alert of a cut (or split) that changed nothing, saying `why`.
    void sayWhyNot(bool cut, const QString &why) const;
    // Both handles (points and rectangles) at the fractions, the overlay and row redrawn.
    void placeHandles(double start, double end);
    void showInField(QLineEdit *field, double value) const;
    // Marks the start (or end) handle as the moving one, at `fraction` of the row.
    void setMovingHandle(bool start, double fraction);
    // Filter mode: the fields show the fractions of the medium, the handles stand at them.
    void showFilterSelection(double s, double e);
    void setModeButtons(bool filterMode);
    double effectDuration() const;

    QPointer<VideoCompositionController> m_videoCompositionController;
    CutEditorViews m_views;
    QPointer<QWidget> m_imageBrowserView;
    QPointer<QLineEdit> m_cutSplitStartTextField, m_cutSplitEndTextField;
    QPointer<QWidget> m_cutSplitView;
    QPointer<QAbstractButton> m_trimButton, m_cutButton, m_splitButton;
    QPointer<QWidget> m_contentView;
    bool m_videoFramesRelativeToFilter = false;
    std::weak_ptr<Filter> m_currentFilter;
    // The medium of the effect's video the row shows.
    QUrl m_shownEffectMedium;
    quint64 m_frameVersion = 0;
    QList<std::shared_ptr<VideoFrameImage>> m_frameImages;
    QPointer<QMenu> m_itemMenu;
    QPointer<QLabel> m_currentDurationCutSplitLabel;
};
