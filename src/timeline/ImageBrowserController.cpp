/*
 * Feeds the strip of frame pictures to its browser view, keeps the time markers with their undo,
 * and turns x positions on the strip into composition seconds and back. Pictures and times arrive
 * through updateDataSourceWithArray, and cells are built from them when the view asks. A right
 * click on the idle window builds a menu whose choice goes through runCommand to a marker, seek or
 * selection method; marker changes end in redisplay. m_markers and m_markerIds are parallel lists
 * and must change together. The overlay holds the handles' x while m_selection holds their times,
 * so a strip of another width is laid out again from the times.
 */
#include "timeline/ImageBrowserController.h"
#include "model/WindowActivity.h"

#include <QEvent>
#include <QScopedValueRollback>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "composition/ImageBrowserForegroundLayer.h"
#include "composition/ImageBrowserView.h"
#include "model/PlaybackClock.h"
#include "model/PlaybackTransport.h"
#include "model/TimeDisplayMode.h"
#include "model/ClockText.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "controls/Popover.h"
#include "controls/TextFieldNumberFormatter.h"
#include "timeline/TimelineThumbnails.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"

namespace imagebrowsercontroller {

// Items of cells kept before they are made again: a few screens of them.
constexpr qsizetype keptCells = 4096;

// Rename and remove act on a marker this close to the clicked time.
constexpr double markerReach = 1.0;

// A value that is no map, or lacks a key, gives time 0 and an empty name instead of failing.
MarkerRecord markerFromStored(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    MarkerRecord marker;
    marker.markerValue = map.value(QStringLiteral("markerValue")).toDouble();
    marker.markerName = map.value(QStringLiteral("markerName")).toString();
    return marker;
}

// What the undo of an addition or a removal carries: the marker and its identity.
struct RemovedMarker
{
    MarkerRecord marker;
    // 0 stands for no marker: indexOfId answers NotFound for it, so a record left at its default
    // changes nothing when it is run.
    quint64 id = 0;
};

// What the undo of a naming carries: the marker's identity and the name it goes back to.
struct MarkerName
{
    quint64 id = 0;
    QString name;
};

} // namespace imagebrowsercontroller

// Undo records travel as QVariant, which can carry these structs once they are declared. The macro
// specializes a Qt template and must stay at global scope, outside the namespace.
Q_DECLARE_METATYPE(imagebrowsercontroller::RemovedMarker)
Q_DECLARE_METATYPE(imagebrowsercontroller::MarkerName)

ImageBrowserController::ImageBrowserController(PlaybackClock &clock, PlaybackTransport &transport,
                                               const TimeDisplayMode &timeDisplay, const WindowActivity &activity,
                                               QObject *parent)
    : QObject(parent), m_clock(clock), m_transport(transport), m_timeDisplay(timeDisplay), m_activity(activity)
{
}

ImageBrowserController::~ImageBrowserController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Passing null detaches the controller: the pointers are cleared, and the methods that need the
// strip then return early or work with a width of 0.
void ImageBrowserController::setImageBrowserView(ImageBrowserView *view, VideoCompositionController *clips)
{
    m_stripView = view;
    imageBrowserView = view;
    if (!view)
        return;
    // The strip's settings: one row of titled cells, several or none selected, no
    // reordering, right clicks to the delegate.
    view->setDataSource(this);
    view->setDelegate(this);
    view->setAllowsReordering(false);
    view->setAllowsMultipleSelection(true);
    view->setAllowsEmptySelection(true);
    view->setCellsStyleMask(ImageBrowser::Titled);
    view->setBackgroundColor(Qt::transparent);
    view->setIntercellSpacing(QSizeF(10, 0));
    view->setSelectionColor(QColor::fromRgbF(0, 0.62f, 0.89f, 1.0f));
    view->setTitleColor(Qt::white);
    view->setZoomValue(1.0);
    view->ignoreRightMouse = false;
    auto overlay = std::make_unique<ImageBrowserForegroundLayer>();
    overlay->owner = view;
    overlay->videoController = clips;
    overlay->updateStartRectPosition(Point{0, 0});
    overlay->updateEndRectPosition(Point{0, 0});
    // Set after the two placements at 0 above, so that these cannot reach handlesDidMove and be
    // taken for a selection.
    overlay->handlesMoved = [this] { handlesDidMove(); };
    // The view takes the overlay over here and the local pointer is empty afterwards, so the
    // overlay has to be set up before this line. Later code reaches it through the view's
    // overlay().
    view->setForegroundLayer(std::move(overlay));
    // The cells' size follows the strip's height: the handles follow their times.
    view->viewport()->installEventFilter(this);
}

ImageBrowserView *ImageBrowserController::stripView() const
{
    return m_stripView;
}

// ---- Cells ------------------------------------------------------------------------------------

void ImageBrowserController::updateDataSourceWithArray(const QList<ClipPicture> &images, const QList<MediaTime> &times)
{
    // The handles keep their times, not their x: the new cells may make the strip wider or
    // narrower, and the selection would otherwise shift under them.
    const double widthBefore = stripWidth();
    // A filled strip gets a new version, so that the browser takes every picture anew.
    if (!m_cellPictures.isEmpty()) {
        m_cellPictures.clear();
        ++m_frameVersion;
    }
    m_cellPictures = images;
    m_cellTimes = times;
    // Cells made from the former pictures must go before the reload, or frameImage would hand them
    // out again for the same indexes.
    m_frameImages.clear();
    if (m_stripView)
        m_stripView->reloadData();
    // Compared after the reload, because the width is worked out from the view's own column count
    // and pitch.
    if (stripWidth() != widthBefore)
        placeHandlesAtTimes(m_selection);
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("updateVideoFramesCompleted"),
                                                             m_stripView.data());
}

// Returns the cell for an index, made at the first request and kept for the next ones; null
// outside the list. When 4096 cells are kept, the whole cache is dropped and filled anew, while a
// caller still holding a cell keeps it alive through its shared pointer.
std::shared_ptr<FrameImage> ImageBrowserController::frameImage(qsizetype index)
{
    if (index < 0 || index >= m_cellPictures.size())
        return nullptr;
    if (const auto made = m_frameImages.constFind(index); made != m_frameImages.cend())
        return *made;
    // The cells in sight are made as the strip asks for them, and kept while it shows them.
    if (m_frameImages.size() >= imagebrowsercontroller::keptCells)
        m_frameImages.clear();
    auto item = std::make_shared<FrameImage>();
    item->picture = m_cellPictures.at(index);
    item->version = m_frameVersion;
    item->videoTimeIsInMinutes = m_thumbnails && m_timeDisplay.globalTimeIsInMinutes();
    item->position = index;
    // The list of times may be shorter than the list of pictures; a picture without a time is put
    // at 0 s.
    item->frameTime = index < m_cellTimes.size() ? m_cellTimes.at(index).seconds() : 0.0;
    m_frameImages.insert(index, item);
    return item;
}

// Changes the cells already made. Those made later take their mode from m_timeDisplay in
// frameImage, so the window's time display has to be switched too for the two to agree.
void ImageBrowserController::setFrameImagesTimeIsInMinutes(bool inMinutes)
{
    for (const std::shared_ptr<FrameImage> &item : std::as_const(m_frameImages))
        item->videoTimeIsInMinutes = inMinutes;
    if (m_stripView)
        m_stripView->viewport()->update();
}

qsizetype ImageBrowserController::numberOfItemsInImageBrowser(ImageBrowser *)
{
    return frameCount();
}

ImageBrowserItemRef ImageBrowserController::imageBrowserItemAtIndex(ImageBrowser *, qsizetype index)
{
    return frameImage(index);
}

// With pictures loaded and the window idle, the click opens the time menu; otherwise it just
// clears the selection. A click on the background does nothing in that second case.
void ImageBrowserController::imageBrowserCellWasRightClickedAtIndex(ImageBrowser *browser, qsizetype, QMouseEvent *event)
{
    if (m_thumbnails && m_activity.isIdle())
        gotoTimeWithEvent(event);
    else if (browser)
        browser->setSelectionIndexes({}, false);
}

void ImageBrowserController::imageBrowserBackgroundWasRightClicked(ImageBrowser *, QMouseEvent *event)
{
    if (m_thumbnails && m_activity.isIdle())
        gotoTimeWithEvent(event);
}

// ---- Markers ----------------------------------------------------------------------------------

void ImageBrowserController::setMarkersArray(const QList<MarkerRecord> &markers)
{
    // A new list gets new identities, counted on from m_nextMarkerId and not restarted. Undo
    // records and a selection that belong to the former markers therefore match nothing in the new
    // list.
    m_markers = markers;
    m_markerIds.clear();
    for (qsizetype i = 0; i < m_markers.size(); ++i)
        m_markerIds.append(m_nextMarkerId++);
    redisplay();
}

// Markers are matched by position when the count is unchanged, so the selected marker and the undo
// steps stay valid. With another count the list is replaced and gets new identities.
void ImageBrowserController::setStoredMarkers(const QVariantList &markers)
{
    QList<MarkerRecord> records;
    records.reserve(markers.size());
    for (const QVariant &value : markers)
        records.append(imagebrowsercontroller::markerFromStored(value));
    // The same markers edited in place (a renaming) keep their identities.
    if (records.size() == m_markers.size()) {
        m_markers = records;
        redisplay();
        return;
    }
    setMarkersArray(records);
}

QVariantList ImageBrowserController::storedMarkers() const
{
    QVariantList stored;
    stored.reserve(m_markers.size());
    for (const MarkerRecord &marker : m_markers)
        stored.append(QVariantMap{{QStringLiteral("markerValue"), marker.markerValue},
                                  {QStringLiteral("markerName"), marker.markerName}});
    return stored;
}

// The result of indexOf is passed on as it is, so NotFound has to equal the -1 it returns for a
// missing value.
qsizetype ImageBrowserController::indexOfId(quint64 id) const
{
    return id == 0 ? NotFound : m_markerIds.indexOf(id);
}

qsizetype ImageBrowserController::currentSelectedMarker() const
{
    return indexOfId(m_selectedMarkerId);
}

// The selection is kept as an identity, not an index, so it survives changes to the list: with the
// marker at index 1 selected, inserting another before it makes currentSelectedMarker answer 2. An
// index out of range clears the selection.
void ImageBrowserController::setCurrentSelectedMarker(qsizetype index)
{
    m_selectedMarkerId = index >= 0 && index < m_markerIds.size() ? m_markerIds.at(index) : 0;
}

// The result tells whether a marker is selected, not whether its name changed: committing the same
// name returns true too.
bool ImageBrowserController::renameSelectedMarker(const QString &name)
{
    const qsizetype i = currentSelectedMarker();
    if (i == NotFound)
        return false;
    // The popover committed as it was opened changes nothing, and is no step.
    if (m_markers.at(i).markerName != name)
        nameMarker(QVariant::fromValue(imagebrowsercontroller::MarkerName{m_markerIds.at(i), name}));
    return true;
}

// Serves as the edit, its undo and its redo: each run swaps in the given name and registers itself
// with the name it replaced. A marker that has left the list is skipped and leaves no step.
void ImageBrowserController::nameMarker(const QVariant &record)
{
    const auto named = record.value<imagebrowsercontroller::MarkerName>();
    const qsizetype i = indexOfId(named.id);
    if (i == NotFound)
        return;
    const QString previous = m_markers.at(i).markerName;
    m_markers[i] = MarkerRecord{m_markers.at(i).markerValue, named.name};
    redisplay();
    registerUndo(&ImageBrowserController::nameMarker,
                 QVariant::fromValue(imagebrowsercontroller::MarkerName{named.id, previous}));
}

// The action is a member that takes the record back as a QVariant, so one helper serves naming,
// adding and removing. Without an undo manager the edit still takes place but leaves no step.
void ImageBrowserController::registerUndo(void (ImageBrowserController::*action)(const QVariant &),
                                          const QVariant &record)
{
    if (m_undo)
        m_undo->registerUndoWithTarget(this, [this, action](const QVariant &object) { (this->*action)(object); },
                                       record);
}

// Expects m_markers in ascending order of time, as the search is binary. A marker goes after those
// of equal time: adding 2 s to 1, 2, 2, 5 gives index 3. The identity is inserted at the same
// index to keep the lists parallel.
qsizetype ImageBrowserController::insertSorted(const MarkerRecord &marker, quint64 id)
{
    const auto at = std::upper_bound(m_markers.cbegin(), m_markers.cend(), marker.markerValue,
                                     [](double value, const MarkerRecord &m) { return value < m.markerValue; });
    const qsizetype index = at - m_markers.cbegin();
    m_markers.insert(index, marker);
    m_markerIds.insert(index, id);
    return index;
}

// The index must be valid, as neither list checks it here; both callers' paths look it up or test
// it first.
void ImageBrowserController::removeAt(qsizetype index)
{
    m_markers.removeAt(index);
    m_markerIds.removeAt(index);
}

// Inserts an unnamed marker, registers its removal as the undo step, then selects it for naming.
// The name typed later arrives through renameSelectedMarker and is a step of its own. Without
// thumbnails the marker is still added, but no popover opens.
void ImageBrowserController::addMarkerAtTime(double seconds, bool fromPlayer)
{
    const MarkerRecord marker{seconds, QString()};
    const quint64 id = m_nextMarkerId++;
    insertSorted(marker, id);
    redisplay();
    registerUndo(&ImageBrowserController::takeOutMarker,
                 QVariant::fromValue(imagebrowsercontroller::RemovedMarker{marker, id}));
    // The first equal marker is the one named.
    qsizetype named = NotFound;
    for (qsizetype i = 0; i < m_markers.size() && named == NotFound; ++i)
        if (m_markers.at(i) == marker)
            named = i;
    setCurrentSelectedMarker(named);
    if (named == NotFound || !m_thumbnails)
        return;
    using Anchor = MarkerNameAnchor;
    // The popover opens at the slider unless the precision popover is in view. Then a marker from
    // the player goes to the timeline area if that is shown; a marker from the player with the
    // timeline hidden, or one from a click on the strip, goes to the scroll view.
    Anchor anchor = Anchor::VideoSlider;
    if (accurateCompositionPopoverIsShown())
        anchor = fromPlayer && timelineIsShown() ? Anchor::TimelineBackground : Anchor::ScrollViewInWindow;
    showMarkerNamePopover(QString(), anchor);
    timelineNeedsDisplay();
}

void ImageBrowserController::addPlayerTimeMarkerFrom(QObject *)
{
    if (!m_thumbnails || !m_clock.playerItemIsReadyToPlay())
        return;
    addMarkerAtTime(m_clock.playerCurrentTime(), true);
}

bool ImageBrowserController::canAddMarkers() const
{
    // The same test as in addPlayerTimeMarkerFrom; the two must change together, or a command
    // offered as possible would do nothing.
    return m_thumbnails && m_clock.playerItemIsReadyToPlay();
}

void ImageBrowserController::addMarkerVideo(double stripX)
{
    if (!m_thumbnails)
        return;
    addMarkerAtTime(timeForStripX(stripX), false);
}

void ImageBrowserController::renameMarkerFrom(double stripX)
{
    if (m_thumbnails)
        renameMarkerAt(indexOfMarkerNearTime(timeForStripX(stripX)));
}

// Selects the marker and opens the popover with its present name; the renaming itself happens in
// renameSelectedMarker. The range test also stops the NotFound that renameMarkerFrom passes on
// when no marker is near.
void ImageBrowserController::renameMarkerAt(qsizetype i)
{
    if (!m_thumbnails || i < 0 || i >= m_markers.size())
        return;
    setCurrentSelectedMarker(i);
    showMarkerNamePopover(m_markers.at(i).markerName, MarkerNameAnchor::VideoSlider);
    timelineNeedsDisplay();
}

void ImageBrowserController::removeMarkerVideo(double stripX)
{
    if (!m_thumbnails)
        return;
    // takeOutMarker has already redrawn after a removal. With no marker in reach the redraw is
    // done here, and markersChanged is emitted although the list is the same.
    if (!removeMarkerWithUndo(indexOfMarkerNearTime(timeForStripX(stripX))))
        redisplay();
}

bool ImageBrowserController::removeMarkerWithUndo(qsizetype index)
{
    if (index < 0 || index >= m_markers.size())
        return false;
    // Goes through the undo action itself, which removes the marker and registers its return, so
    // removing and redoing a removal share one path.
    takeOutMarker(QVariant::fromValue(imagebrowsercontroller::RemovedMarker{m_markers.at(index), m_markerIds.at(index)}));
    return true;
}

// The pair registers each other with the record of the marker and its identity.
void ImageBrowserController::putBackMarker(const QVariant &record)
{
    // An identity already in the list means the marker is back, and a second one is not inserted.
    // The marker returns under its old identity, so older naming steps still find it.
    const auto removed = record.value<imagebrowsercontroller::RemovedMarker>();
    if (indexOfId(removed.id) != NotFound)
        return;
    insertSorted(removed.marker, removed.id);
    redisplay();
    registerUndo(&ImageBrowserController::takeOutMarker, record);
}

void ImageBrowserController::takeOutMarker(const QVariant &record)
{
    const qsizetype i = indexOfId(record.value<imagebrowsercontroller::RemovedMarker>().id);
    if (i == NotFound)
        return;
    // What goes back is the marker as it stands now, named or not.
    const imagebrowsercontroller::RemovedMarker removed{m_markers.at(i), m_markerIds.at(i)};
    removeAt(i);
    redisplay();
    registerUndo(&ImageBrowserController::putBackMarker, QVariant::fromValue(removed));
}

void ImageBrowserController::goToMarkerTime(double seconds)
{
    if (!m_thumbnails)
        return;
    const double d = m_transport.compositionDuration();
    // The slider follows the strip's seek.
    m_transport.setPending(PlaybackJob::UpdateVideoSliderFromImageView);
    // Keeps the seek inside the composition: with a duration of 10 s, a marker at 12 s goes to 10
    // and one at -1 s to 0. The outer max also turns a negative or NaN duration into 0.
    m_transport.setCurrentTimeWithMaximumPrecision(std::max(0.0, std::min(d, seconds)));
}

// Reads one handle as it stands, without sorting the two, so the start may lie after the end. The
// time comes from the clips' table through timeForPercent, not from a plain share of the duration
// as in handlesTimes.
double ImageBrowserController::handleTime(bool endHandle) const
{
    const SelectionHandleOverlay *overlay = m_stripView ? m_stripView->overlay() : nullptr;
    const double W = stripWidth();
    const double x = overlay ? (endHandle ? overlay->mouseEndPoint.x : overlay->mouseStartPoint.x) : 0.0;
    return timeForPercent(overlay && W > 0 ? std::clamp(x / W, 0.0, 1.0) : 0.0);
}

void ImageBrowserController::selectFramesRange(double start, double length)
{
    // A range of nothing leaves the selection as it was.
    if (!(length > 0))
        return;
    // The handles at the range's ends, placed by the table (a time at the medium's scale).
    const int32_t scale = m_clock.videoTimeScale();
    // Both values are rounded to ticks before they become x: at 600 ticks per second, 1.0004 s is
    // 600 ticks and the handle goes to 1 s.
    const TimeRange range =
        TimeRange::make(MediaTime::makeWithSeconds(start, scale), MediaTime::makeWithSeconds(length, scale));
    const QList<VideoImageRef> list = clips();
    const auto xOf = [&](const MediaTime &time) {
        return m_thumbnails ? m_thumbnails->getXInFramesViewForTime(time.isNumeric() ? time.seconds() : 0.0, m_stripView, list)
                            : 0.0;
    };
    if (SelectionHandleOverlay *overlay = m_stripView ? m_stripView->overlay() : nullptr)
        overlay->placeHandles(xOf(range.start), xOf(range.end()));
    if (m_stripView)
        m_stripView->viewport()->update();
}

// Keeps the end handle unless the marker is at or past it; then the range runs on to the end of
// the medium. With handles at 2 and 6 s of 10, a marker at 4 gives 4 to 6 and one at 8 gives 8 to
// 10. A marker at 10 leaves no length, and selectFramesRange keeps the old selection.
void ImageBrowserController::updateFramesStartToMarkerTime(double seconds)
{
    if (!m_thumbnails)
        return;
    double end = handleTime(true);
    if (seconds >= end)
        end = m_transport.assetDuration();
    selectFramesRange(seconds, end - seconds);
}

// The mirror case: a marker at or before the start handle moves the start to 0. With the start at
// 5 s, a marker at 3 gives 0 to 3, and a marker at 0 changes nothing.
void ImageBrowserController::updateFramesEndToMarkerTime(double seconds)
{
    if (!m_thumbnails)
        return;
    double start = handleTime(false);
    if (seconds <= start)
        start = 0;
    selectFramesRange(start, seconds - start);
}

// Fills and shows the popover but does not seek. The popover and the slider are required, the
// label and the field may be missing, and a popover already open is left alone so that a
// half-typed time is not overwritten.
void ImageBrowserController::gotoTimeVideo()
{
    const ImageBrowserViews &o = m_views;
    if (!m_thumbnails || !o.gotoTimePopover || o.gotoTimePopover->isVisible() || !o.videoSlider)
        return;
    // Filled with the composition's duration and the player's time, under the position slider.
    if (o.gotoTimeLabel)
        o.gotoTimeLabel->setText(QString::asprintf("Duration: %.2f s", m_transport.compositionDuration()));
    const double playerTime = m_clock.playerCurrentTime();
    if (QLineEdit *field = o.gotoTimeTextField) {
        // The field's validator doubles as its number formatter, so the time is written in the
        // form the field accepts; with another validator or none, two decimals are used.
        const auto *formatter = qobject_cast<const TextFieldNumberFormatter *>(field->validator());
        field->setText(formatter ? formatter->stringFromNumber(playerTime) : QString::number(playerTime, 'f', 2));
    }
    QWidget *slider = o.videoSlider;
    // Comes after the texts are set, so that the size fits them.
    o.gotoTimePopover->adjustSize();
    o.gotoTimePopover->move(slider->mapToGlobal(QPoint(0, slider->height())));
    o.gotoTimePopover->show();
    if (o.gotoTimeTextField)
        o.gotoTimeTextField->setFocus();
}

// Turns two handle positions into ordered times by their share of the width. Handles at 300 and
// 100 on a width of 400 with 8 s give 0.75 and 0.25, hence 2 and 6 s. On a width of 0, x 0 gives
// NaN, taken as 0, and a positive x gives infinity, clamped to 1. A duration that is not finite
// and positive gives 0 for both.
std::pair<double, double> ImageBrowserController::timesForHandles(double startX, double endX, double width,
                                                                  double duration)
{
    const auto fraction = [width](double x) {
        const double f = x / width;
        return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
    };
    const double fs = fraction(startX), fe = fraction(endX);
    const double d = std::isfinite(duration) && duration > 0 ? duration : 0.0;
    return {std::min(fs, fe) * d, std::max(fs, fe) * d};
}

// The inverse of placeHandlesAtTimes: both use a plain share of the composition's duration, and
// must go on doing so, or the times would drift each time the strip changes its width.
std::pair<double, double> ImageBrowserController::handlesTimes() const
{
    const SelectionHandleOverlay *overlay = m_stripView ? m_stripView->overlay() : nullptr;
    return timesForHandles(overlay ? overlay->mouseStartPoint.x : 0.0, overlay ? overlay->mouseEndPoint.x : 0.0,
                           stripWidth(), m_thumbnails ? m_transport.compositionDuration() : 0.0);
}

// Lays the times over the present width: 2 and 4 s of 10 are x 100 and 200 on a strip 500 wide,
// and 200 and 400 when it is 1000 wide. With no overlay or no duration nothing moves and
// m_selection waits for the next call. While m_placingHandles is set, handlesDidMove ignores
// reports, so rounded positions do not overwrite the kept times.
void ImageBrowserController::placeHandlesAtTimes(const std::pair<double, double> &times)
{
    SelectionHandleOverlay *overlay = m_stripView ? m_stripView->overlay() : nullptr;
    const double D = m_thumbnails ? m_transport.compositionDuration() : 0.0;
    if (!overlay || !(D > 0))
        return;
    const double W = stripWidth();
    const Point start{times.first / D * W, 0}, end{times.second / D * W, 0};
    // Placed from the times kept: they stay as they are.
    const QScopedValueRollback<bool> placing(m_placingHandles, true);
    overlay->setMouseStartPoint(start);
    overlay->setMouseEndPoint(end);
    overlay->updateStartRectPosition(start);
    overlay->updateEndRectPosition(end);
    overlay->setNeedsDisplay();
}

void ImageBrowserController::handlesDidMove()
{
    if (m_placingHandles)
        return;
    // Placing rounds each end to the time scale's tick; anything farther was moved.
    const std::pair<double, double> times = handlesTimes();
    // The fallback keeps a scale of 0 out of the division below.
    const int32_t scale = m_clock.videoTimeScale() > 0 ? m_clock.videoTimeScale() : 600;
    const double reach = 1.0 / scale;
    // True while both handles are within one tick of the times set by setSelectedTimes. With 600
    // ticks the reach is about 0.0017 s, so a handle reported at 2.001 still counts as the 2 s
    // that were read, and the exact value is kept.
    const bool read = m_readSelection && std::abs(times.first - m_readSelection->first) <= reach
        && std::abs(times.second - m_readSelection->second) <= reach;
    // Until a project's handles are placed, the resets of the strips it rebuilds on the way
    // (both handles at 0) leave its selection as it was read.
    if (m_readPending && !read && times.first == 0 && times.second == 0)
        return;
    // From here on a report of both handles at 0 counts as a real selection.
    m_readPending = false;
    m_selection = read ? *m_readSelection : times;
}

bool ImageBrowserController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_stripView && watched == m_stripView->viewport() && event->type() == QEvent::Resize) {
        const QSizeF cell = m_stripView->cellSize();
        // A resize that leaves the cells' size unchanged moves no handle. The event is passed on
        // in either case, since the strip needs it for its own layout.
        if (cell != m_cellSize) {
            m_cellSize = cell;
            placeHandlesAtTimes(m_selection);
        }
    }
    return QObject::eventFilter(watched, event);
}

std::pair<double, double> ImageBrowserController::selectedTimes() const
{
    return m_selection;
}

// Stores the times without moving the handles; the next placement, after new pictures or a new
// cell size, puts them there. The pending mark protects the times until the handles report
// something other than both at 0.
void ImageBrowserController::setSelectedTimes(double start, double end)
{
    m_readSelection = std::make_pair(start, end);
    m_selection = *m_readSelection;
    m_readPending = true;
}

double ImageBrowserController::stripWidth() const
{
    return m_stripView ? double(m_stripView->numberOfColumns()) * m_stripView->pitch() : 0.0;
}

// Does not clamp, unlike handleTime: an x past the last cell is passed on as a fraction above 1.
// The x is in the strip's content coordinates, not the viewport's.
double ImageBrowserController::timeForStripX(double x) const
{
    if (!m_thumbnails)
        return 0;
    // An empty strip has no width: every point is its start.
    const double W = stripWidth();
    return timeForPercent(W > 0 ? x / W : 0.0);
}

QList<VideoImageRef> ImageBrowserController::clips() const
{
    const VideoCompositionController *list = m_views.clips;
    return list ? list->videoImages() : QList<VideoImageRef>();
}

double ImageBrowserController::timeForPercent(double fraction) const
{
    return m_thumbnails ? TimelineThumbnails::timeForPercent(fraction, clips(), m_thumbnails->table()) : 0.0;
}

// Works from the handles' present x and the clips' table, not from m_selection, so its ends can
// differ slightly from selectedTimes. Without an overlay or thumbnails the range is zero.
TimeRange ImageBrowserController::currentSelectedTimeRange() const
{
    const SelectionHandleOverlay *handles = m_stripView ? m_stripView->overlay() : nullptr;
    if (!handles || !m_thumbnails)
        return TimeRange::zero();
    return TimelineThumbnails::selectedTimeRange(handles->mouseStartPoint.x, handles->mouseEndPoint.x, stripWidth(),
                                                 m_clock.videoTimeScale(), clips(), m_thumbnails->table());
}

bool ImageBrowserController::accurateCompositionPopoverIsShown() const
{
    const VideoCompositionController *list = m_views.clips;
    const QWidget *popover = list ? list->popovers().accurateCompositionPopover() : nullptr;
    return popover && popover->isVisible();
}

// The field is filled before the anchor is looked up, so it holds the new name even when the
// anchor view is missing and nothing is shown.
void ImageBrowserController::showMarkerNamePopover(const QString &name, MarkerNameAnchor anchor) const
{
    const VideoCompositionController *list = m_views.clips;
    auto *popover = list ? qobject_cast<Popover *>(list->popovers().markerNamePopover()) : nullptr;
    if (!popover)
        return;
    if (QLineEdit *field = list->popovers().markerTextField())
        field->setText(name);
    QWidget *view = m_views.videoSlider;
    if (anchor == MarkerNameAnchor::TimelineBackground)
        view = m_views.timelineBackgroundView;
    else if (anchor == MarkerNameAnchor::ScrollViewInWindow)
        view = m_views.scrollViewInWindow ? m_views.scrollViewInWindow() : nullptr;
    if (!view)
        return;
    popover->showRelativeToRect(QRectF(view->rect()), view,
                                anchor == MarkerNameAnchor::VideoSlider ? Popover::Edge::MinY : Popover::Edge::MaxY);
}

// When several markers lie within 1 s, ends included, the last in the list is taken, not the
// nearest: for 4.5 s and markers at 4.2 and 5.1 the answer is the second.
qsizetype ImageBrowserController::indexOfMarkerNearTime(double seconds) const
{
    qsizetype found = NotFound;
    for (qsizetype i = 0; i < m_markers.size(); ++i)
        if (std::abs(m_markers.at(i).markerValue - seconds) <= imagebrowsercontroller::markerReach)
            found = i;
    return found;
}

QString ImageBrowserController::markerTitle(const MarkerRecord &marker) const
{
    const QString time = m_thumbnails ? markerTimeText(marker.markerValue) : QString::asprintf("%.2f s", marker.markerValue);
    return marker.markerName.isEmpty() ? time : QStringLiteral("%1 - %2").arg(marker.markerName, time);
}

// The first clip words the time, so markers read like that clip's own time texts.
QString ImageBrowserController::markerTimeText(double seconds) const
{
    const VideoCompositionController *clips = m_views.clips;
    if (clips && !clips->videoImages().isEmpty())
        return clips->videoImages().first()->imageInfoForTime(seconds);
    // No clip to ask: the window's own time display decides.
    return m_timeDisplay.globalTimeIsInMinutes() ? clockTextForSeconds(seconds) : QString::asprintf("%.2f s", seconds);
}

bool ImageBrowserController::timelineIsShown() const
{
    return m_views.timelineButton && m_views.timelineButton->isChecked();
}

void ImageBrowserController::timelineNeedsDisplay()
{
    if (m_views.timelineView)
        m_views.timelineView->update();
}

// The common end of marker changes, including setStoredMarkers: a slot directly connected to
// markersChanged must not call that method, or the two would call each other without end.
void ImageBrowserController::redisplay()
{
    if (m_stripView)
        m_stripView->viewport()->update();
    if (m_thumbnails)
        timelineNeedsDisplay();
    emit markersChanged();
}

// ---- Menus ------------------------------------------------------------------------------------

ContextMenuItems ImageBrowserController::timeMenuItems(double stripX) const
{
    const auto item = [](const QString &title, int command, const QVariant &object = {}) {
        return ContextMenuItem::make(title, command, object);
    };
    ContextMenuItems items;
    items << item(tr("Go to time..."), GotoTimeVideo) << ContextMenuItem::separator()
          << item(tr("Add marker at current time..."), AddPlayerTimeMarker)
          << item(tr("Add marker at current point..."), AddMarkerVideo, stripX);
    if (m_markers.isEmpty())
        return items;
    const auto markerSubmenu = [&](const QString &title, int command) {
        ContextMenuItem parent = item(title, 0);
        // Each entry carries the marker's time, not its index, so it keeps its meaning if the list
        // changes while the menu is open.
        for (const MarkerRecord &marker : m_markers)
            parent.submenu << item(markerTitle(marker), command, marker.markerValue);
        return parent;
    };
    items << ContextMenuItem::separator() << markerSubmenu(tr("Go to marker"), GoToMarkerTime)
          << markerSubmenu(tr("Set start time to marker"), UpdateFramesStartToMarkerTime)
          << markerSubmenu(tr("Set end time to marker"), UpdateFramesEndToMarkerTime)
          << item(tr("Rename marker..."), RenameMarker, stripX) << item(tr("Remove marker"), RemoveMarkerVideo, stripX);
    return items;
}

// The object's number means different things: an x on the strip for adding at a point, renaming
// and removing, and seconds for the three marker submenus. A missing object reads as 0, and an
// unknown command does nothing.
void ImageBrowserController::runCommand(int command, const QVariant &object)
{
    switch (Command(command)) {
    case GotoTimeVideo:
        gotoTimeVideo();
        break;
    case AddPlayerTimeMarker:
        addPlayerTimeMarkerFrom(nullptr);
        break;
    case AddMarkerVideo:
        addMarkerVideo(object.toDouble());
        break;
    case GoToMarkerTime:
        goToMarkerTime(object.toDouble());
        break;
    case UpdateFramesStartToMarkerTime:
        updateFramesStartToMarkerTime(object.toDouble());
        break;
    case UpdateFramesEndToMarkerTime:
        updateFramesEndToMarkerTime(object.toDouble());
        break;
    case RenameMarker:
        renameMarkerFrom(object.toDouble());
        break;
    case RemoveMarkerVideo:
        removeMarkerVideo(object.toDouble());
        break;
    }
}

void ImageBrowserController::gotoTimeWithEvent(QMouseEvent *event)
{
    if (!m_stripView)
        return;
    m_stripView->setSelectionIndexes({}, false);
    const QPointF viewportPoint = event ? event->position() : QPointF();
    // The event's position is in the viewport; it is converted to content coordinates so that a
    // scrolled strip gives the right time.
    const double x = m_stripView->contentPointOf(viewportPoint).x();
    // Deleted later rather than at once, as the former menu may still be handling an event.
    if (m_timeMenu)
        m_timeMenu->deleteLater();
    // popup returns before a choice is made and the menu is given the strip as parent, so it can
    // outlast the controller; the guarded pointer makes a late choice do nothing.
    QPointer<ImageBrowserController> self(this);
    m_timeMenu = buildContextMenu(tr("Time Menu"), timeMenuItems(x),
                                  [self](const ContextMenuItem &item) {
                                      if (self)
                                          self->runCommand(item.command, item.representedObject);
                                  },
                                  m_stripView);
    m_timeMenu->setObjectName(QStringLiteral("Time Menu"));
    m_timeMenu->popup(event ? event->globalPosition().toPoint() : m_stripView->mapToGlobal(QPoint()));
}

QMenu *ImageBrowserController::timeMenu() const
{
    return m_timeMenu;
}

ContextMenuItems ImageBrowserController::appMenuItemsForMarkers() const
{
    ContextMenuItems items;
    if (m_markers.isEmpty()) {
        ContextMenuItem none;
        none.title = tr("No markers");
        // A disabled entry stands in for the empty list, so the menu still shows something and
        // nothing can be chosen.
        none.enabled = false;
        items << none;
        return items;
    }
    for (const MarkerRecord &marker : m_markers) {
        ContextMenuItem item;
        item.title = markerTitle(marker);
        item.command = GoToMarkerTime;
        item.representedObject = marker.markerValue;
        items << item;
    }
    return items;
}

// The menu is a snapshot of the markers and of how times are shown at the call; it has to be built
// again after either changes.
void ImageBrowserController::updateAppMenuForMarkers(QAction *item)
{
    if (!item)
        return;
    QPointer<ImageBrowserController> self(this);
    QMenu *menu = buildContextMenu(m_markers.isEmpty() ? tr("No markers") : QString(), appMenuItemsForMarkers(),
                                   [self](const ContextMenuItem &chosen) {
                                       if (self)
                                           self->runCommand(chosen.command, chosen.representedObject);
                                   },
                                   qobject_cast<QWidget *>(item->parent()));
    item->setMenu(menu);
}
