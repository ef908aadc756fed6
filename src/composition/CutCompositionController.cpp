// The precision editor: its row of frames, the selection handles and time fields, the
// inversion of the selection, the marker commands, the context menu and the time panel.
// The edits it makes of the selection are in CutCompositionControllerEdits.cpp.
#include "composition/CutCompositionController.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "composition/CompositionHost.h"
#include "composition/ImageBrowserForegroundLayer.h"
#include "composition/ImageBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoFrameImage.h"
#include "controls/ContextMenuModel.h"
#include "controls/Popover.h"
#include "controls/TextFieldNumberFormatter.h"
#include "model/PlaybackTransport.h"
#include "model/TimelineMarkers.h"
#include "model/capabilities/VideoCarryingEffect.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/image/Filter.h"

namespace cutcompositioncontroller {

// The row's height in the popover, and the time panel's width.
constexpr int kRowHeight = 120;
// The slide in updateLayerTime starts the panel at minus this width and takes the same width from
// the row, so the panel's fixed size and the animation must keep sharing this value.
constexpr int kPanelWidth = 200;

// Filters a field's Tab: the field's action runs, then the focus moves on as usual.
class TabSender : public QObject
{
public:
    // The field is the parent, so the filter goes when the field goes and m_field needs no guard.
    // The editor may go first, hence its QPointer.
    TabSender(CutCompositionController *editor, QLineEdit *field) : QObject(field), m_editor(editor), m_field(field) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the plain Tab counts: Qt reports Shift+Tab as Key_Backtab, which moves the focus
        // back without applying the text.
        if (watched == m_field && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab && m_editor)
            m_editor->updateLayerTimeFrom(m_field);
        // The key is never swallowed. Returning true would stop Qt's own handling, and the focus
        // would stay in the field.
        return false;
    }

private:
    QPointer<CutCompositionController> m_editor;
    QLineEdit *m_field;
};

// The speed a length is divided by; a clip without one counts as playing at 1.
double speedOf(const VideoImage &clip)
{
    // Zero, negative and NaN factors fail the comparison and give 1, so callers can divide by the
    // result. With a factor of 2, a part of 10 s of the source plays for 5 s.
    return clip.scaleFactor > 0 ? clip.scaleFactor : 1.0;
}

// Where the popover opens: next to `rect` of `view`, above it (`aboveRect`) or below,
// `width` wide. No view: it is not shown.
struct EditorAnchor
{
    // editorAnchorIn fills these by position, so their order matters. A default-made anchor keeps
    // the null view that presentPopover takes as "do not show".
    QWidget *view = nullptr;
    QRectF rect;
    bool aboveRect = true;
    double width = 0;
};

// Under the timeline when it is shown, else over the bottom area's strip, else over the
// effects' title bar.
EditorAnchor editorAnchorIn(const CutEditorViews &o)
{
    if (o.timelineButton && o.timelineButton->isChecked() && o.timelineBackgroundView) {
        const double width = o.timelineBackgroundView->width();
        return {o.timelineBackgroundView, QRectF(0, 0, width, 120), false, width};
    }
    // The callback may be unset, and it may return null. isHidden is true only for a view that was
    // hidden itself, not for one whose parent is not on screen.
    if (QWidget *shown = o.scrollViewInWindow ? o.scrollViewInWindow() : nullptr; shown && !shown->isHidden())
        return {shown, QRectF(shown->rect()), true, double(shown->width())};
    if (o.filtersTitleView)
        return {o.filtersTitleView, QRectF(o.filtersTitleView->rect()), true, double(o.filtersTitleView->width())};
    return {};
}

} // namespace cutcompositioncontroller

CutCompositionController::CutCompositionController(QObject *parent) : QObject(parent)
{
    // An effect's video replaced in its well makes its frames anew and says so once they are
    // in; one whose well was emptied resets its time label.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The handler does not look at the notification: followEffectMedium compares the medium on
    // show with the effect's present one, so a message that concerns another effect changes
    // nothing here.
    for (const char *name : {"timelineViewShouldNeedsDisplay", "resetFilterTimeLabel"})
        center.addObserver(this, QString::fromLatin1(name), nullptr, [this](const Notification &) { followEffectMedium(); });
}

CutCompositionController::~CutCompositionController()
{
    // The observers' lambdas hold a bare `this`, so they must be unregistered before the object
    // goes.
    NotificationCenter::defaultCenter().removeObserver(this);
}

VideoCompositionController *CutCompositionController::videoCompositionController() const
{
    return m_videoCompositionController;
}

QWidget *CutCompositionController::imageBrowserView() const
{
    return m_imageBrowserView;
}

QLineEdit *CutCompositionController::cutSplitStartTextField() const
{
    return m_cutSplitStartTextField;
}

QLineEdit *CutCompositionController::cutSplitEndTextField() const
{
    return m_cutSplitEndTextField;
}

QWidget *CutCompositionController::cutSplitView() const
{
    return m_cutSplitView;
}

QAbstractButton *CutCompositionController::trimButton() const
{
    return m_trimButton;
}

QAbstractButton *CutCompositionController::cutButton() const
{
    return m_cutButton;
}

QAbstractButton *CutCompositionController::splitButton() const
{
    return m_splitButton;
}

QWidget *CutCompositionController::contentView() const
{
    return m_contentView;
}

QMenu *CutCompositionController::itemMenu() const
{
    return m_itemMenu;
}

QLabel *CutCompositionController::currentDurationCutSplitLabel() const
{
    return m_currentDurationCutSplitLabel;
}

void CutCompositionController::setVideoCompositionController(VideoCompositionController *clips)
{
    m_videoCompositionController = clips;
}

void CutCompositionController::setImageBrowserView(QWidget *row)
{
    m_imageBrowserView = row;
}

void CutCompositionController::setCutSplitStartTextField(QLineEdit *field)
{
    m_cutSplitStartTextField = field;
}

void CutCompositionController::setCutSplitEndTextField(QLineEdit *field)
{
    m_cutSplitEndTextField = field;
}

// Null when no row was set, when it has been destroyed or when the widget is of another type, so
// callers test the result each time.
ImageBrowserView *CutCompositionController::browser() const
{
    return qobject_cast<ImageBrowserView *>(m_imageBrowserView.data());
}

// The overlay belongs to the row and is there once awakeFromNib has installed it. Its mouse points
// are the editor's only record of the selection; nothing here keeps a copy.
ImageBrowserForegroundLayer *CutCompositionController::overlay() const
{
    ImageBrowserView *b = browser();
    return b ? dynamic_cast<ImageBrowserForegroundLayer *>(b->foregroundLayer()) : nullptr;
}

// The effect is held weakly, and the lock ends with this expression: the pointer is good only
// while another owner keeps the effect alive, so use it at once and do not store it.
VideoCarryingEffect *CutCompositionController::currentVideoEffect() const
{
    return dynamic_cast<VideoCarryingEffect *>(m_currentFilter.lock().get());
}

// ---- Set-up ---------------------------------------------------------------------------------

void CutCompositionController::awakeFromNib()
{
    // Puts the row, its overlay and both fields in their starting state, in clip mode. The row and
    // fields must be set before; buildPopover therefore calls this near its end. A second run on
    // the same fields would connect them twice.
    m_frameImages.clear();
    m_frameVersion = 0;
    if (ImageBrowserView *b = browser()) {
        // The time placing depends on a single row: rowWidth multiplies the columns by their pitch
        // and treats that length as the whole duration.
        b->setBrowserLayout(ImageBrowser::Layout::OneRow);
        b->setAllowsReordering(false);
        b->setAllowsMultipleSelection(false);
        b->setAllowsEmptySelection(true);
        b->setCellsStyleMask(ImageBrowser::Titled);
        b->setBackgroundColor(Qt::transparent);
        b->setIntercellSpacing(QSizeF(10, 0));
        b->setSelectionColor(QColor::fromRgbF(0.0f, 0.62f, 0.89f, 1.0f));
        b->setTitleColor(Qt::white);
        b->setZoomValue(1.0);
        b->ignoreRightMouse = false;
        b->setDataSource(this);
        b->setDelegate(this);
        auto layer = std::make_unique<ImageBrowserForegroundLayer>();
        layer->owner = b;
        layer->cutVideoController = this;
        // Both handles at zero stand for no selection; selectionFractions then gives {0, 0}, which
        // the inversions leave alone.
        layer->updateStartRectPosition(Point{0, 0});
        layer->updateEndRectPosition(Point{0, 0});
        // The row takes ownership here and `layer` is empty afterwards, so the overlay is
        // configured before this line and reached through overlay() later.
        b->setForegroundLayer(std::move(layer));
    }
    textFieldSetup(m_cutSplitStartTextField);
    textFieldSetup(m_cutSplitEndTextField);
    m_videoFramesRelativeToFilter = false;
    m_currentFilter.reset();
}

std::unique_ptr<TextFieldNumberFormatter> CutCompositionController::formatterForTextField()
{
    return CompositionPopovers::formatterForTextField();
}

void CutCompositionController::textFieldSetup(QLineEdit *field)
{
    if (!field)
        return;
    if (m_videoCompositionController) {
        CompositionPopovers::textFieldSetup(field);
    } else {
        // setValidator does not take ownership, so the formatter gets the field as its parent and
        // is deleted with it.
        auto *formatter = new TextFieldNumberFormatter(field);
        formatter->setAllowsNegativeNumbers(false);
        field->setValidator(formatter);
    }
    // Return and Tab apply the typed time; leaving the field otherwise does not.
    QPointer<QLineEdit> guarded(field);
    // QLineEdit emits returnPressed only when its validator accepts the text. Tab has no such
    // check, so text that is not a number can reach updateLayerTimeFrom that way.
    connect(field, &QLineEdit::returnPressed, this, [this, guarded] {
        if (guarded)
            updateLayerTimeFrom(guarded);
    });
    field->installEventFilter(new cutcompositioncontroller::TabSender(this, field));
}

// Cuts the overlay's back pointer to the row while the overlay itself stays installed; for use
// when the row is about to go.
void CutCompositionController::clearForegroundLayerOwner()
{
    if (ImageBrowserForegroundLayer *layer = overlay())
        layer->owner = nullptr;
}

// Makes the widgets from the outside in, gives the popover to the clip list and then runs the
// set-up. Qt parents own the widgets, the popover at the top; the members only refer to them.
void CutCompositionController::buildPopover(QWidget *window)
{
    using namespace cutcompositioncontroller;
    auto *popover = new Popover(window, Popover::Behavior::SemiTransient);
    popover->setObjectName(QStringLiteral("accurateCompositionPopover"));
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(8, 8, 8, 8);

    // The row fills the content view; the time panel slides in over its left part.
    m_contentView = new QWidget(popover);
    m_contentView->setObjectName(QStringLiteral("cutSplitContentView"));
    m_contentView->setFixedHeight(kRowHeight);
    auto *row = new ImageBrowserView(m_contentView);
    row->setObjectName(QStringLiteral("cutSplitImageBrowserView"));
    // The width is provisional; presentPopover fits the row to the content view at each opening.
    row->setGeometry(0, 0, 400, kRowHeight);
    m_imageBrowserView = row;

    // Made after the row, so it is stacked above it as the later sibling.
    auto *panel = new QWidget(m_contentView);
    panel->setObjectName(QStringLiteral("cutSplitView"));
    panel->setFixedSize(kPanelWidth, kRowHeight);
    auto *panelLayout = new QVBoxLayout(panel);
    const auto addField = [panel, panelLayout](const QString &title, const char *name) {
        auto *caption = new QLabel(title, panel);
        caption->setStyleSheet(QStringLiteral("color: rgb(200, 200, 200);"));
        auto *field = new QLineEdit(panel);
        field->setObjectName(QString::fromLatin1(name));
        panelLayout->addWidget(caption);
        panelLayout->addWidget(field);
        return field;
    };
    m_cutSplitStartTextField = addField(tr("Start"), "cutSplitStartTextField");
    m_cutSplitEndTextField = addField(tr("End"), "cutSplitEndTextField");
    // The panel must start hidden, because updateLayerTime slides it in only when it finds it
    // hidden.
    panel->hide();
    m_cutSplitView = panel;
    layout->addWidget(m_contentView);

    auto *bar = new QHBoxLayout;
    auto *length = new QLabel(popover);
    length->setObjectName(QStringLiteral("currentDurationCutSplitLabel"));
    length->setStyleSheet(QStringLiteral("color: white;"));
    bar->addWidget(length);
    bar->addStretch(1);
    const auto addButton = [this, popover, bar](const QString &title, void (CutCompositionController::*command)(QObject *)) {
        auto *button = new QPushButton(title, popover);
        button->setObjectName(title);
        // The command is kept as a member pointer and gets the button as its sender. The busy test
        // runs at the click, not when the button is made, so it sees the clip list's state at that
        // moment.
        connect(button, &QPushButton::clicked, this, [this, button, command] {
            // The buttons follow the menu: nothing while the clip list is busy.
            if (!(m_videoCompositionController && m_videoCompositionController->videoCompositionIsWorking()))
                (this->*command)(button);
        });
        bar->addWidget(button);
        return button;
    };
    // Trim belongs to an effect's video, Cut and Split to a clip. setModeButtons enables one group
    // and disables the other.
    m_trimButton = addButton(tr("Trim"), &CutCompositionController::cutVideoFilter);
    m_cutButton = addButton(tr("Cut"), &CutCompositionController::cutVideo);
    m_splitButton = addButton(tr("Split"), &CutCompositionController::splitVideo);
    layout->addLayout(bar);

    // From here on the editor finds its popover through the clip list, which also lets the general
    // closing reach it. Without a clip list, presentPopover has nothing to show.
    if (m_videoCompositionController)
        m_videoCompositionController->popovers().setAccurateCompositionPopover(popover);
    m_currentDurationCutSplitLabel = length;
    // Must follow the assignment of the row and the fields, which it reads from the members.
    awakeFromNib();
    setModeButtons(false);
}

// ---- The row --------------------------------------------------------------------------------

qsizetype CutCompositionController::numberOfItemsInImageBrowser(ImageBrowser *)
{
    return m_frameImages.size();
}

ImageBrowserItemRef CutCompositionController::imageBrowserItemAtIndex(ImageBrowser *, qsizetype index)
{
    // value() answers an index outside the list with a null item, where at() would assert.
    return m_frameImages.value(index);
}

void CutCompositionController::imageBrowserCellWasRightClickedAtIndex(ImageBrowser *, qsizetype, QMouseEvent *event)
{
    // The index is not used: the menu acts on the selection and on clip indexOfMenuItem, so a
    // click on a cell and one on the background open the same menu.
    menuForViewEvent(event);
}

void CutCompositionController::imageBrowserBackgroundWasRightClicked(ImageBrowser *, QMouseEvent *event)
{
    menuForViewEvent(event);
}

// Replaces the whole row with one item for each picture. The row is read through
// numberOfItemsInImageBrowser and imageBrowserItemAtIndex, so the list must be complete before the
// reload at the end.
void CutCompositionController::updateDataSourceWithArray(const QList<ClipPicture> &images, const QList<MediaTime> &times)
{
    if (!m_frameImages.isEmpty()) {
        m_frameImages.clear();
        // Raised only when shown items are replaced, so new items differ in version from the old
        // ones at the same positions: the first fill has version 0, the next one 1.
        ++m_frameVersion;
    }
    const bool inMinutes = m_videoCompositionController && m_videoCompositionController->globalTimeIsInMinutes();
    for (qsizetype i = 0; i < images.size(); ++i) {
        auto item = std::make_shared<VideoFrameImage>();
        item->picture = images.at(i);
        item->version = m_frameVersion;
        item->videoTimeIsInMinutes = inMinutes;
        item->position = i;
        // The times may be fewer than the pictures: value() then gives a default time, and one
        // that is not numeric is shown as 0.
        const MediaTime t = times.value(i);
        item->frameTime = t.isNumeric() ? t.seconds() : 0.0;
        m_frameImages.append(item);
    }
    if (ImageBrowserView *b = browser())
        b->reloadData();
}

// The length in pixels that stands for the whole duration: 12 columns with a pitch of 110 give
// 1320. It is 0 without a row or columns, so test it before dividing by it.
double CutCompositionController::rowWidth() const
{
    const ImageBrowserView *b = browser();
    return b ? b->pitch() * double(b->numberOfColumns()) : 0.0;
}

// Reads the selection back from the handles as parts of the row. With a row 800 wide and handles
// at 200 and 600 the result is {0.25, 0.75}. Without an overlay or a width it is {0, 0}, the same
// as no selection.
std::pair<double, double> CutCompositionController::selectionFractions() const
{
    const ImageBrowserForegroundLayer *layer = overlay();
    const double w = rowWidth();
    if (!layer || !(w > 0))
        return {0.0, 0.0};
    return {std::max(layer->mouseStartPoint.x / w, 0.0), std::min(layer->mouseEndPoint.x / w, 1.0)};
}

// Moves both handles and redraws. It neither checks the order of the two positions nor touches the
// fields or the player, so callers pass start and end already in order and write the fields
// themselves.
void CutCompositionController::placeHandles(double startX, double endX)
{
    ImageBrowserForegroundLayer *layer = overlay();
    if (!layer)
        return;
    // Both kinds of position are needed: the mouse points are what selectionFractions reads back,
    // and the rectangles are moved to match them.
    layer->mouseStartPoint = Point{startX, 0};
    layer->mouseEndPoint = Point{endX, 0};
    layer->updateStartRectPosition(layer->mouseStartPoint);
    layer->updateEndRectPosition(layer->mouseEndPoint);
    layer->setNeedsDisplay();
    if (ImageBrowserView *b = browser())
        b->viewport()->update();
}

void CutCompositionController::showInField(QLineEdit *field, double value) const
{
    // setText does not emit returnPressed, so a value written here does not come back through
    // updateLayerTimeFrom.
    if (field)
        field->setText(CompositionPopovers::formattedNumber(value));
}

// Notes which handle moved last, exactly one of the two, and where it stands as a fraction of the
// row. It must run before setCurrentTimeFromBrowserView is posted, so that an observer reading the
// row finds the new values.
void CutCompositionController::setMovingHandle(bool start, double fraction)
{
    if (ImageBrowserForegroundLayer *layer = overlay()) {
        layer->moveStartPath = start;
        layer->moveEndPath = !start;
    }
    if (ImageBrowserView *b = browser())
        b->currentPercentTime = fraction;
}

// Shows a selection given in fractions of the effect's video. For a video of 20 s in a row 800
// wide, 0.25 and 0.75 put 5 and 15 in the fields and the handles at 200 and 600.
void CutCompositionController::showFilterSelection(double s, double e)
{
    const double d = effectDuration();
    const double w = rowWidth();
    showInField(m_cutSplitStartTextField, d * s);
    showInField(m_cutSplitEndTextField, d * e);
    placeHandles(s * w, e * w);
}

void CutCompositionController::setModeButtons(bool filterMode)
{
    if (m_trimButton)
        m_trimButton->setEnabled(filterMode);
    if (m_cutButton)
        m_cutButton->setEnabled(!filterMode);
    if (m_splitButton)
        m_splitButton->setEnabled(!filterMode);
}

// Fills the row with the thumbnails inside the clip's part and clears the selection. An index
// outside the list leaves the row as it is.
void CutCompositionController::updateCutCompositionWithIndex(qsizetype k)
{
    using cutcompositioncontroller::speedOf;
    if (!m_videoCompositionController || k < 0 || k >= m_videoCompositionController->videoImages().size())
        return;
    const VideoImage &clip = *m_videoCompositionController->videoImages().at(k);
    // The reversed thumbnails are used only when the reversed asset is there too; otherwise a clip
    // marked as reversed still shows its forward ones. Either set is paired with the same list of
    // times.
    const ClipFrames frames = clip.isReversed && clip.reversedAsset ? clip.reversedVideoFrames : clip.videoFrames;
    const QList<MediaTime> times = clip.videoTimes ? *clip.videoTimes : QList<MediaTime>();
    // The part's start and length are in seconds of the source; dividing by the speed gives the
    // played seconds that the row, the label and the fields show.
    const double cs = clip.currentStart, cd = clip.currentDuration, sf = speedOf(clip);
    const int32_t scale = clip.timeScale > 0 ? clip.timeScale : 600;
    // The cells refer to the clip's thumbnails, made as the row shows them.
    QList<ClipPicture> row;
    QList<MediaTime> rowTimes;
    // Only pairs count: a thumbnail without a time, or a time without a thumbnail, is left out.
    const qsizetype n = std::min(frames ? frames->size() : 0, times.size());
    for (qsizetype i = 0; i < n; ++i) {
        const double t = times.at(i).seconds();
        // Both ends of the part are included. With a start of 10, a length of 20 and speed 2,
        // thumbnails from 10 s to 30 s are taken; the one at 16 s is labelled 8 s, and the length
        // label reads 10.00 s.
        if (cs <= t && t <= cs + cd) {
            row.append(ClipPicture(frames, i));
            rowTimes.append(MediaTime::makeWithSeconds(t / sf, scale));
        }
    }
    // Keeps the row from being empty for a very short part. With thumbnails at 0, 10 and 20 s, a
    // part from 12 to 15 s takes the one at 20 s; a part starting at 25 s takes the last.
    if (row.isEmpty() && n > 0) {
        // No thumbnail inside the part: the first after its start, else the last one.
        qsizetype chosen = n - 1;
        for (qsizetype i = 0; i < n; ++i) {
            if (times.at(i).seconds() >= cs) {
                chosen = i;
                break;
            }
        }
        row.append(ClipPicture(frames, chosen));
        rowTimes.append(MediaTime::makeWithSeconds(cs / sf, scale));
    }
    updateDataSourceWithArray(row, rowTimes);
    // Done after the reload, so that handles left from the clip shown before do not select
    // anything in the new row.
    placeHandles(0, 0);
    if (QLabel *label = m_currentDurationCutSplitLabel)
        label->setText(QString::asprintf("%.2f s", cd / sf));
    showInField(m_cutSplitStartTextField, 0);
    showInField(m_cutSplitEndTextField, 0);
}

// ---- Openings -------------------------------------------------------------------------------

void CutCompositionController::showClip(qsizetype k)
{
    // Leaves the effect mode first: the fields, the menu and followEffectMedium all choose their
    // behaviour by this flag and must treat what follows as a clip.
    m_videoFramesRelativeToFilter = false;
    m_currentFilter.reset();
    setModeButtons(false);
    updateCutCompositionWithIndex(k);
}

// The length in seconds, or 0 when there is no current effect with a video or its length is not
// numeric. Callers that divide by it must refuse 0.
double CutCompositionController::effectDuration() const
{
    const VideoCarryingEffect *video = currentVideoEffect();
    const MediaTime d = video ? video->playerAssetDuration() : MediaTime::invalid();
    return d.isNumeric() ? d.seconds() : 0.0;
}

bool CutCompositionController::showEffectVideo(Filter *effect)
{
    // A null effect casts to null as well, so it is refused here like an effect without a video.
    auto *video = dynamic_cast<VideoCarryingEffect *>(effect);
    if (!video || !video->framesAvailable())
        return false;
    // This closes the cut editor's own popover too, so it has to come before presentPopover, never
    // after it.
    if (m_videoCompositionController)
        m_videoCompositionController->popovers().closeVideoPopovers();
    fillEffectVideo(*video);
    return true;
}

void CutCompositionController::addAccurateCutVideoFilter(Filter *effect)
{
    if (m_videoCompositionController && m_videoCompositionController->videoCompositionIsWorking())
        return;
    // showEffectVideo refuses an effect without a video or whose frames are not ready; it
    // closes the popovers itself only once it knows it will show the effect.
    if (!showEffectVideo(effect))
        return;
    // The order matters: presentPopover hides the time panel and gives the row its full width, and
    // updateLayerTime then slides the panel in from that state.
    presentPopover();
    updateLayerTime(nullptr);
    // The cast cannot fail here, since showEffectVideo has just accepted the same effect.
    if (QWidget *panel = dynamic_cast<VideoCarryingEffect *>(effect)->playerPanel()) {
        panel->show();
        panel->raise();
    }
}

// Loads an effect's video into the row: pictures, length, and the handles and fields on its
// current range. It does not open the popover, so followEffectMedium can use it on one already
// open.
void CutCompositionController::fillEffectVideo(VideoCarryingEffect &video)
{
    m_videoFramesRelativeToFilter = true;
    // Remembered so that followEffectMedium can tell a replaced medium from a notification that
    // changed nothing.
    m_shownEffectMedium = video.playerAssetURL();
    setModeButtons(true);
    QList<ClipPicture> pictures;
    for (const QImage &picture : video.framesArray())
        pictures.append(ClipPicture(picture));
    updateDataSourceWithArray(pictures, video.timesArray());
    // Read only after the row has been filled, because the width follows the number of columns.
    const double w = rowWidth();
    const MediaTime length = video.playerAssetDuration();
    const double d = length.isNumeric() ? length.seconds() : 0.0;
    const TimeRange range = video.currentTimeRange();
    const double r0 = range.start.isNumeric() ? range.start.seconds() : 0.0;
    const double r1 = range.duration.isNumeric() ? range.duration.seconds() : 0.0;
    // A range starting at 5 s for 10 s in a video of 20 s puts the handles at 0.25 and 0.75 of the
    // row. A range running past the video's end stops at the row's end, and a length of 0 would
    // divide by zero, hence the other branch.
    if (d > 0)
        placeHandles(w * r0 / d, w * std::min((r0 + r1) / d, 1.0));
    else
        placeHandles(0, 0);
    if (m_currentDurationCutSplitLabel)
        m_currentDurationCutSplitLabel->setText(QString::asprintf("%.2f s", d));
    showInField(m_cutSplitStartTextField, r0);
    showInField(m_cutSplitEndTextField, std::min(r0 + r1, d));
}

// Keeps an open editor in step with the effect it shows. A closed one is left alone, because
// showEffectVideo fills the row anew at the next opening.
void CutCompositionController::followEffectMedium()
{
    VideoCarryingEffect *video = currentVideoEffect();
    QWidget *popover = m_videoCompositionController ? m_videoCompositionController->popovers().accurateCompositionPopover() : nullptr;
    if (!m_videoFramesRelativeToFilter || !video || !popover || !popover->isVisible())
        return;
    if (video->playerAssetURL().isEmpty()) {
        // Nothing left to trim.
        popover->close();
        return;
    }
    // A notification that comes before the new frames are ready is passed over.
    // m_shownEffectMedium still holds the old medium then, so the next notification refills the
    // row.
    if (video->framesAvailable() && video->playerAssetURL() != m_shownEffectMedium) {
        fillEffectVideo(*video);
        // Slides the time panel in if it is hidden; one already out stays where it is.
        updateLayerTime(nullptr);
    }
}

// Puts one handle at the position of the effect's own player. A move that would meet or cross the
// other handle is refused whole, with the handles and fields unchanged.
void CutCompositionController::moveHandleToEffectPlayer(Filter *effect, bool start)
{
    auto *video = dynamic_cast<VideoCarryingEffect *>(effect);
    ImageBrowserForegroundLayer *layer = overlay();
    if (!video || !video->framesAvailable() || !layer)
        return;
    const MediaTime length = video->playerAssetDuration();
    const double d = length.isNumeric() ? length.seconds() : 0.0;
    if (!(d > 0))
        return;
    const double w = rowWidth();
    const double v = video->playerSliderValue();
    if (start) {
        // The slider's value is in seconds of the video: 5 s of 20 in a row 800 wide gives 200.
        const double x = w * v / d;
        // With no selection the end handle stands at 0 and no start is accepted, so the end has to
        // be set first.
        if (!(x < layer->mouseEndPoint.x))
            return;
        layer->mouseStartPoint = Point{x, 0};
        layer->updateStartRectPosition(layer->mouseStartPoint);
        showInField(m_cutSplitStartTextField, v);
    } else {
        // A slider value beyond the length counts as the row's end, and the field below is capped
        // the same way.
        const double x = w * std::min(v / d, 1.0);
        if (!(layer->mouseStartPoint.x < x))
            return;
        layer->mouseEndPoint = Point{x, 0};
        layer->updateEndRectPosition(layer->mouseEndPoint);
        showInField(m_cutSplitEndTextField, std::min(v, d));
    }
    layer->setNeedsDisplay();
    if (ImageBrowserView *b = browser())
        b->viewport()->update();
}

// Sizes the popover for its anchor and opens it. The row should be filled before; nothing happens
// without a popover or a view to anchor it to.
void CutCompositionController::presentPopover()
{
    auto *popover = m_videoCompositionController ? qobject_cast<Popover *>(m_videoCompositionController->popovers().accurateCompositionPopover())
                                               : nullptr;
    if (!popover)
        return;
    const cutcompositioncontroller::EditorAnchor anchor = cutcompositioncontroller::editorAnchorIn(m_views);
    if (!anchor.view)
        return;
    if (m_contentView) {
        // The 16 are the popover layout's margins, 8 on each side: an anchor 1000 wide gives a
        // content view of 984, and one 150 wide gives the minimum of 200.
        m_contentView->setFixedWidth(std::max(int(anchor.width) - 16, 200));
        // A panel left out by the last opening is hidden, since the row takes the full width again
        // just below and updateLayerTime needs a hidden panel to slide in.
        if (m_cutSplitView)
            m_cutSplitView->hide();
        if (ImageBrowserView *b = browser())
            b->setGeometry(0, 0, m_contentView->width(), m_contentView->height());
    }
    // The popover takes its size from the content view's new fixed width, so this comes after it
    // and before the popover is placed.
    popover->adjustSize();
    popover->showRelativeToRect(anchor.rect, anchor.view, anchor.aboveRect ? Popover::Edge::MaxY : Popover::Edge::MinY);
}

bool CutCompositionController::popoverShown() const
{
    return m_videoCompositionController && m_videoCompositionController->popovers().accurateCompositionPopover()
        && m_videoCompositionController->popovers().accurateCompositionPopover()->isVisible();
}

// ---- Handles and fields ---------------------------------------------------------------------

void CutCompositionController::updateLayerWithTime(double t, qsizetype k, bool isForStartTime, bool sendNotification)
{
    // Moves one handle of clip k to t, in played seconds from the start of the clip's part, and
    // adjusts the other handle where the two would cross. A refused time returns before anything
    // has changed.
    ImageBrowserForegroundLayer *layer = overlay();
    ImageBrowserView *b = browser();
    if (!layer || !b || !m_videoCompositionController || k < 0 || k >= m_videoCompositionController->videoImages().size())
        return;
    const VideoImage &clip = *m_videoCompositionController->videoImages().at(k);
    const double w = rowWidth();
    const double cd = clip.currentDuration, sf = cutcompositioncontroller::speedOf(clip);
    // A clip without a part or a row without width has no place for a handle.
    if (!(w > 0) || !(cd > 0))
        return;
    double s = 0, e = 0;
    if (isForStartTime) {
        // The time becomes a fraction of the part through the speed: with a part of 20 s at speed
        // 2, t = 2.5 gives 2 * 2.5 / 20 = 0.25. Times outside the part are held at its ends.
        const double p = std::clamp(sf * t / cd, 0.0, 1.0);
        e = std::min(layer->mouseEndPoint.x / w, 1.0);
        // A start at or past the end opens the selection to the end of the clip. This also covers
        // a fresh row with both handles at 0, where the first start typed selects the rest of the
        // clip.
        if (p >= e)
            e = 1;
        // A start at the very end would leave nothing selected and is refused.
        if (p == 1 || e <= 0 || e <= p)
            return;
        setMovingHandle(true, p);
        s = p;
    } else {
        s = std::max(layer->mouseStartPoint.x / w, 0.0);
        const double q = std::clamp(sf * t / cd, 0.0, 1.0);
        // The mirror case: an end at or before the start drops the start to 0, so an end of 0.25
        // with the start at 0.5 selects 0 to 0.25. An end of 0 would select nothing and is
        // refused.
        if (q <= s) {
            if (q == 0)
                return;
            s = 0;
        }
        if (s >= 1 || q == 0 || q <= s)
            return;
        setMovingHandle(false, q);
        e = q;
    }
    placeHandles(s * w, e * w);
    // Both fields are written back from the fractions, so a typed time that was held at the part's
    // end shows as what was applied: 15 typed for a part that plays 10 s becomes 10.
    showInField(m_cutSplitStartTextField, s * cd / sf);
    showInField(m_cutSplitEndTextField, e * cd / sf);
    // Left out for the first of two moves that make one change, as in invertSelectionVideo, so
    // that observers hear only of the final state.
    if (sendNotification)
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("setCurrentTimeFromBrowserView"), b);
}

// Applies the time typed in a field, for Return and Tab alike. In clip mode updateLayerWithTime
// does the work; for an effect's video the handles are worked out here and the effect's player is
// moved.
void CutCompositionController::updateLayerTimeFrom(QLineEdit *sender)
{
    if (!sender)
        return;
    // The field's own formatter is preferred, because it may hold settings the field was given.
    // The fresh one stands in when the validator is of another type or missing, and it lives to
    // the end of this method.
    const auto *own = qobject_cast<const TextFieldNumberFormatter *>(sender->validator());
    const std::unique_ptr<TextFieldNumberFormatter> fresh = formatterForTextField();
    const std::optional<double> number = (own ? own : fresh.get())->numberFromString(sender->text());
    if (!number) {
        // A formatter left in a bad state by the text is replaced.
        TextFieldNumberFormatter *replacement = formatterForTextField().release();
        // The field does not own its validator, so the replacement needs it as parent. The typed
        // text and the handles stay as they were.
        replacement->setParent(sender);
        sender->setValidator(replacement);
        return;
    }
    // Any sender other than the start field is taken as the end field.
    const bool isStart = sender == m_cutSplitStartTextField;
    if (!m_videoFramesRelativeToFilter) {
        const qsizetype k = m_videoCompositionController ? m_videoCompositionController->indexOfMenuItem() : NotFound;
        if (k != NotFound)
            updateLayerWithTime(*number, k, isStart, true);
        return;
    }
    VideoCarryingEffect *video = currentVideoEffect();
    ImageBrowserForegroundLayer *layer = overlay();
    const double d = effectDuration();
    const double w = rowWidth();
    if (!video || !layer || !(d > 0) || !(w > 0))
        return;
    // Typed times stay inside the medium, so the handles never cross or leave the row.
    const double v = std::clamp(*number, 0.0, d);
    double s = 0, e = 0;
    if (isStart) {
        s = v / d;
        e = std::min(layer->mouseEndPoint.x / w, 1.0);
        // As for a clip, a start at or past the end sends the end to the row's end: with 20 s and
        // the end at 0.5, typing 12 gives 0.6 to 1. The end's branch resets the start to 0 in the
        // same way.
        if (!(v < e * d))
            e = 1;
        setMovingHandle(true, s);
    } else {
        e = v / d;
        s = std::max(layer->mouseStartPoint.x / w, 0.0);
        if (!(s * d < v))
            s = 0;
        setMovingHandle(false, e);
    }
    showFilterSelection(s, e);
    // An effect's video has its own player, so it is moved directly; setCurrentTimeFromBrowserView
    // is posted for clips only.
    video->seekEffectVideoToTime(v);
}

void CutCompositionController::updateLayerTime(QObject *)
{
    using namespace cutcompositioncontroller;
    // Slides the time panel in from the left while the row gives way to it. A panel already out
    // ends the call, so repeated calls do not shrink the row again.
    ImageBrowserView *b = browser();
    if (!m_contentView || !m_cutSplitView || !b || !m_cutSplitView->isHidden())
        return;
    const QRect f = b->geometry();
    // Placed just outside the content view before it is shown, so the animation begins out of
    // sight.
    m_cutSplitView->move(-kPanelWidth, 0);
    m_cutSplitView->show();
    m_cutSplitView->raise();
    auto *group = new QParallelAnimationGroup(this);
    auto *row = new QPropertyAnimation(b, "geometry", group);
    row->setDuration(250);
    // No start values are set, so both animations begin from the present geometry. A row 984 wide
    // ends at x 200 with a width of 784, its right edge unmoved.
    row->setEndValue(QRect(kPanelWidth, 0, f.width() - kPanelWidth, f.height()));
    auto *panel = new QPropertyAnimation(m_cutSplitView.data(), "pos", group);
    panel->setDuration(250);
    panel->setEndValue(QPoint(0, 0));
    group->addAnimation(row);
    group->addAnimation(panel);
    // The group deletes itself, with the two animations it owns, once it stops.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Inversion ------------------------------------------------------------------------------

void CutCompositionController::invertSelectionVideo(QObject *)
{
    const qsizetype k = m_videoCompositionController ? m_videoCompositionController->indexOfMenuItem() : NotFound;
    if (k < 0 || k >= m_videoCompositionController->videoImages().size())
        return;
    const auto [s, e] = selectionFractions();
    const double length = m_videoCompositionController->videoImages().at(k)->playingLength();
    // With nothing or everything selected there is no other part to select.
    if (s == 0 && (e == 0 || e == 1))
        return;
    // Only a selection touching one end can be inverted, as the rest is then a single range. For
    // 10 s of playing length, 0.25 to 1 becomes 0 to 2.5 s, and 0 to 0.4 becomes 4 to 10 s. One
    // touching neither end stays as it is.
    if (s > 0 && e == 1) {
        // The first move is silent and the second one notifies, so the player follows the
        // inversion once.
        updateLayerWithTime(0, k, true, false);
        updateLayerWithTime(s * length, k, false, true);
    } else if (s == 0 && e > 0 && e < 1) {
        updateLayerWithTime(length, k, false, false);
        updateLayerWithTime(e * length, k, true, true);
    }
}

void CutCompositionController::invertSelectionVideoFilter(QObject *)
{
    if (!currentVideoEffect() || !overlay())
        return;
    // These are copies, so the two ends can be swapped here and shown in one go. Unlike the clip's
    // inversion this neither posts a notification nor moves the effect's player.
    auto [s, e] = selectionFractions();
    if (s == 0 && (e == 0 || e == 1))
        return;
    if (s > 0 && e == 1) {
        e = s;
        s = 0;
        setMovingHandle(false, e);
    } else if (s == 0 && e > 0 && e < 1) {
        s = e;
        e = 1;
        setMovingHandle(true, s);
    }
    showFilterSelection(s, e);
}

// ---- Markers --------------------------------------------------------------------------------

void CutCompositionController::goToCutSplitMarkerTime(double markerTime)
{
    CompositionHost *host = m_videoCompositionController ? m_videoCompositionController->host() : nullptr;
    if (!host)
        return;
    const PlaybackTransport *transport = m_videoCompositionController->transport();
    // The lower limit of 0 keeps the bounds of the clamp below in order, which std::clamp
    // requires. Without a transport the jump goes to 0.
    const double end = std::max(transport ? transport->compositionDuration() : 0.0, 0.0);
    host->seekFromClipCommand(std::clamp(markerTime, 0.0, end), true);
}

void CutCompositionController::updateStartToMarkerTime(double markerTime)
{
    const qsizetype k = m_videoCompositionController ? m_videoCompositionController->indexOfMenuItem() : NotFound;
    if (k == NotFound)
        return;
    // Markers are in composition time and the handles in time from the clip's start: a marker at
    // 34 s in a clip that begins at 30 s gives 4 s. A marker before the clip counts as 0.
    updateLayerWithTime(std::max(markerTime - m_videoCompositionController->clipList().compositionStartOfClip(k), 0.0), k, true, true);
}

void CutCompositionController::updateEndToMarkerTime(double markerTime)
{
    const qsizetype k = m_videoCompositionController ? m_videoCompositionController->indexOfMenuItem() : NotFound;
    if (k == NotFound)
        return;
    // A marker at or before the clip's start gives 0 here, which updateLayerWithTime refuses as an
    // end, so the selection stays.
    updateLayerWithTime(std::max(markerTime - m_videoCompositionController->clipList().compositionStartOfClip(k), 0.0), k, false, true);
}

void CutCompositionController::addCutSplitMarker(QObject *)
{
    if (TimelineMarkers *markers = m_videoCompositionController ? m_videoCompositionController->markers() : nullptr)
        markers->addPlayerTimeMarker();
    if (ImageBrowserForegroundLayer *layer = overlay())
        layer->setNeedsDisplay();
    if (ImageBrowserView *b = browser())
        b->viewport()->update();
}

// ---- The context menu -----------------------------------------------------------------------

QList<CutCompositionController::MenuItem> CutCompositionController::contextMenuItems() const
{
    // An empty list means no menu at all: menuForViewEvent opens nothing while the clip list is
    // busy.
    if (!m_videoCompositionController || m_videoCompositionController->videoCompositionIsWorking())
        return {};
    // The action is a key into the tables of runEditorCommand, not shown text. A name without an
    // entry there makes a menu item that does nothing.
    const auto command = [](const QString &title, const char *action) {
        return MenuItem{title, QString::fromLatin1(action), {}, false, {}};
    };
    const MenuItem separator{{}, {}, {}, true, {}};
    QList<MenuItem> items;
    if (m_videoFramesRelativeToFilter) {
        items << command(tr("Trim"), "cutVideoFilter") << command(tr("Invert selection"), "invertSelectionVideoFilter")
              << command(tr("Edit time..."), "updateLayerTime") << separator
              << command(tr("Set start time from video panel"), "updateFilterStartTime")
              << command(tr("Set end time from video panel"), "updateFilterEndTime");
        return items;
    }
    items << command(tr("Cut"), "cutVideo") << command(tr("Split"), "splitVideo") << separator
          << command(tr("Invert selection"), "invertSelectionVideo") << command(tr("Edit time..."), "updateLayerTime")
          << separator << command(tr("Add marker at current time..."), "addCutSplitMarker");
    const qsizetype k = m_videoCompositionController->indexOfMenuItem();
    const QList<VideoImageRef> &clips = m_videoCompositionController->videoImages();
    const TimelineMarkers *markers = m_videoCompositionController->markers();
    if (k < 0 || k >= clips.size() || !markers)
        return items;
    const VideoImage &clip = *clips.at(k);
    const double start = m_videoCompositionController->clipList().compositionStartOfClip(k);
    const double end = start + clip.playingLength();
    MenuItem goTo{tr("Go to marker"), {}, {}, false, {}};
    MenuItem toStart{tr("Set start time to marker"), {}, {}, false, {}};
    MenuItem toEnd{tr("Set end time to marker"), {}, {}, false, {}};
    for (const MarkerRecord &marker : markers->markersArray()) {
        const double t = marker.markerValue;
        // Both ends of the clip count, so a marker exactly on a cut between two clips is offered
        // for each of them.
        if (t < start || t > end)
            continue;
        const QString &name = marker.markerName;
        const QString time = clip.imageInfoForTime(t);
        // The two-argument arg() fills both places in one pass, so a marker name that itself
        // contains %2 is shown as written. A marker without a name shows its time alone.
        const QString title = name.isEmpty() ? time : QStringLiteral("%1 - %2").arg(name, time);
        // The item carries the marker's composition time; the command that receives it converts it
        // to the clip's time where needed.
        goTo.submenu << MenuItem{title, QStringLiteral("goToCutSplitMarkerTime"), t, false, {}};
        toStart.submenu << MenuItem{title, QStringLiteral("updateStartToMarkerTime"), t, false, {}};
        toEnd.submenu << MenuItem{title, QStringLiteral("updateEndToMarkerTime"), t, false, {}};
    }
    // The three submenus are filled together, so testing one is enough.
    if (!goTo.submenu.isEmpty())
        items << separator << goTo << toStart << toEnd;
    return items;
}

// Builds the menu anew from contextMenuItems each time, since the markers and the mode may have
// changed. Without an event the menu is made and returned but not opened.
QMenu *CutCompositionController::menuForViewEvent(QMouseEvent *event)
{
    const QList<MenuItem> items = contextMenuItems();
    if (items.isEmpty())
        return nullptr;
    ImageBrowserView *b = browser();
    if (m_itemMenu)
        m_itemMenu->deleteLater();
    m_itemMenu = new QMenu(tr("Item Menu"), b ? b->window() : nullptr);
    m_itemMenu->setAttribute(Qt::WA_DeleteOnClose);
    // A std::function so that it can call itself for submenus. It captures itself by reference and
    // is used only within this call; the connections below do not hold it.
    const std::function<void(QMenu *, const QList<MenuItem> &)> fill = [this, &fill](QMenu *menu,
                                                                                       const QList<MenuItem> &entries) {
        for (const MenuItem &item : entries) {
            if (item.isSeparator) {
                menu->addSeparator();
            } else if (!item.submenu.isEmpty()) {
                fill(menu->addMenu(menuText(item.title)), item.submenu);
            } else {
                QAction *action = menu->addAction(menuText(item.title));
                action->setObjectName(item.action);
                // The name and the value are copied into the connection, because the items are
                // gone by the time an action is triggered.
                const QString name = item.action;
                const QVariant object = item.representedObject;
                connect(action, &QAction::triggered, this, [this, name, object] { runEditorCommand(name, object); });
            }
        }
    };
    fill(m_itemMenu, items);
    if (b)
        b->setSelectionIndexes({}, false);
    // popup returns at once, so the caller goes on while the menu is open and the commands run
    // later from the event loop.
    if (event)
        m_itemMenu->popup(event->globalPosition().toPoint());
    return m_itemMenu;
}

// Runs a command by name, for the menu and for executeEditorActionForSelector. The result is false
// for an unknown name, and nothing has run then.
bool CutCompositionController::runEditorCommand(const QString &action, const QVariant &object)
{
    using Command = void (CutCompositionController::*)(QObject *);
    using MarkerCommand = void (CutCompositionController::*)(double);
    // Each table is built once, at the first call. These commands get a null sender, so none of
    // them may rely on one.
    static const QHash<QString, Command> commands{
        {QStringLiteral("cutVideo"), &CutCompositionController::cutVideo},
        {QStringLiteral("splitVideo"), &CutCompositionController::splitVideo},
        {QStringLiteral("cutVideoFilter"), &CutCompositionController::cutVideoFilter},
        {QStringLiteral("invertSelectionVideo"), &CutCompositionController::invertSelectionVideo},
        {QStringLiteral("invertSelectionVideoFilter"), &CutCompositionController::invertSelectionVideoFilter},
        {QStringLiteral("updateLayerTime"), &CutCompositionController::updateLayerTime},
        {QStringLiteral("addCutSplitMarker"), &CutCompositionController::addCutSplitMarker},
        {QStringLiteral("updateFilterStartTime"), &CutCompositionController::updateFilterStartTime},
        {QStringLiteral("updateFilterEndTime"), &CutCompositionController::updateFilterEndTime},
    };
    static const QHash<QString, MarkerCommand> markerCommands{
        {QStringLiteral("goToCutSplitMarkerTime"), &CutCompositionController::goToCutSplitMarkerTime},
        {QStringLiteral("updateStartToMarkerTime"), &CutCompositionController::updateStartToMarkerTime},
        {QStringLiteral("updateEndToMarkerTime"), &CutCompositionController::updateEndToMarkerTime},
    };
    if (const auto found = commands.constFind(action); found != commands.constEnd()) {
        (this->*found.value())(nullptr);
        return true;
    }
    if (const auto found = markerCommands.constFind(action); found != markerCommands.constEnd()) {
        (this->*found.value())(object.toDouble());
        // A value that is not a number converts to 0, so a marker command called without one works
        // on the composition's start.
        return true;
    }
    return false;
}

void CutCompositionController::executeEditorActionForSelector(const QString &selector, const QVariant &object)
{
    // Runs the command from the run loop after the caller has returned, even with a delay of 0.
    // The name and value are copied for that, and the guard drops the call if the editor has gone
    // by then.
    QPointer<CutCompositionController> self(this);
    RunLoop::performAfterDelay(this, selector, [self, selector, object] {
        if (self)
            self->runEditorCommand(selector, object);
    }, 0.0);
}
