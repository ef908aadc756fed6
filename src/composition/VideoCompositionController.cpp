/*
 * Ties together the objects that hold the clips, thumbnails, clipboard, cuts and edits of one
 * window, and passes most calls straight to them. What it keeps itself is the state they share:
 * the host and neighbours, the index for the next clip, the busy flag and guarded pointers to the
 * window's controls. The longest path here is the thumbnail refresh, which raises the busy flag,
 * starts one task per clip in a dispatch group and lowers the flag on the main queue once the
 * group is empty.
 */
#include "composition/VideoCompositionController.h"
#include "composition/ClipClipboard.h"

#include "composition/EmptyTrackMaker.h"
#include "composition/GLVideoLayerInstruction.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/VideoCompositionInstruction.h"

#include "composition/ClipThumbnails.h"
#include "composition/CompositionHost.h"
#include "composition/CompositionPlayer.h"
#include "composition/CutCompositionController.h"
#include "model/TimeDisplayMode.h"
#include "composition/TimelineClipState.h"
#include "composition/VideoCompositionBrowserView.h"
#include "controls/TextFieldNumberFormatter.h"
#include "platform/foundation/AppFolders.h"
#include "platform/image/NamedImageTable.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

CompositionHost::~CompositionHost() = default;

VideoCompositionController::VideoCompositionController(QObject *parent)
    : VideoCompositionController(NamedImageTable::shared(), parent)
{
}

// Members are built in the order the class declares them, so the clip list and thumbnails exist
// before the parts that receive *this. Those parts get a controller still under construction:
// their constructors must not reach for members declared after them, such as m_imageBrowserView.
VideoCompositionController::VideoCompositionController(NamedImageTable &names, QObject *parent)
    : QObject(parent), m_clips(std::make_unique<ClipList>(names)), m_thumbnails(std::make_unique<ClipThumbnails>()),
      m_clipboard(std::make_unique<ClipClipboard>(*this)), m_reversal(std::make_unique<ClipReversal>(*this)),
      m_popovers(std::make_unique<CompositionPopovers>(*this)), m_loading(std::make_unique<ClipLoading>(*this)),
      m_edits(std::make_unique<ClipEdits>(*this)), m_cuts(std::make_unique<ClipCuts>(*this))
{
    m_thumbnails->setPicturesMade([this] {
        // The strip is looked up when pictures arrive, since it is set after construction and may
        // be gone again; the signal goes out with or without it.
        if (m_imageBrowserView)
            m_imageBrowserView->viewport()->update();
        emit clipPicturesMade();
    });
}

// Defined here, where the types the header only forward-declares are complete, as unique_ptr needs
// to delete them. Destruction runs in reverse order of declaration, so the clip list goes before
// the host whose bare pointer it was given.
VideoCompositionController::~VideoCompositionController() = default;

void VideoCompositionController::setHost(std::unique_ptr<CompositionHost> host, const ClipListNeighbours &neighbours)
{
    // The assignment destroys any earlier host, so the clip list must be handed the new pointer in
    // the same call.
    m_host = std::move(host);
    m_neighbours = neighbours;
    m_clips->setHost(m_host.get(), neighbours.projectSettings, neighbours.timeDisplayMode);
}

bool VideoCompositionController::globalTimeIsInMinutes() const
{
    return m_neighbours.timeDisplayMode && m_neighbours.timeDisplayMode->globalTimeIsInMinutes();
}

CutCompositionController *VideoCompositionController::cutEditor() const
{
    return m_views.cutEditor;
}

QWidget *VideoCompositionController::alertWindow() const
{
    return m_views.videoView ? m_views.videoView->window() : nullptr;
}

void VideoCompositionController::showClipAnew(VideoImage &clip)
{
    // A new version: the strip draws the clip's picture again rather than the one it keeps.
    m_clips->setVideoVersion(m_clips->videoVersion() + 1);
    // The clip takes the counter's value after it was raised: from 7, both end at 8. The repaint
    // follows, so that it finds the new version.
    clip.version = m_clips->videoVersion();
    if (m_imageBrowserView)
        m_imageBrowserView->viewport()->update();
}

CompositionHost *VideoCompositionController::host() const
{
    return m_host.get();
}

void VideoCompositionController::awakeFromNib()
{
    // 1.
    m_clips->setVideoImages({});
    m_clipboard->clear();
    m_clips->setVideoVersion(0);
    m_indexOfDroppedItem = NotFound;
    // 4. (The strip, its overlay and the popovers' styling come with the clip strip.)
    m_videoCompositionIsWorking = false;
}

const QList<VideoImageRef> &VideoCompositionController::videoImages() const
{
    return m_clips->videoImages();
}

void VideoCompositionController::setVideoImages(QList<VideoImageRef> clips)
{
    m_clips->setVideoImages(std::move(clips));
}

void VideoCompositionController::setMainTrackRenderSize(const Size &size)
{
    m_clips->setMainTrackRenderSize(size);
}

void VideoCompositionController::setupMainTrackWithAsset(const std::shared_ptr<Asset> &asset)
{
    m_clips->setupMainTrackWithAsset(asset);
}

VideoImageRef VideoCompositionController::updateDataSourceWithArray(const ClipSource &source)
{
    return m_clips->updateDataSourceWithArray(source, m_indexOfDroppedItem);
}

VideoImageRef VideoCompositionController::copyVideoImageWithArray(const ClipSource &source, bool updatePasteboardArray)
{
    VideoImageRef clip = m_clips->copyVideoImageWithArray(source);
    // When no clip could be made the clipboard keeps its contents, and the caller gets null.
    if (clip && updatePasteboardArray)
        m_clipboard->setPasteboardVideoImages(QVariantList{QVariant::fromValue(clip)});
    return clip;
}

void VideoCompositionController::previewThumbnailsForIndex(qsizetype index, const DispatchGroupRef &group)
{
    const QList<VideoImageRef> &clips = m_clips->videoImages();
    // An index outside the list is passed on as a null clip instead of returning early, because
    // the caller has already entered the group and something must leave it.
    m_thumbnails->previewThumbnails(index >= 0 && index < clips.size() ? clips.at(index) : nullptr, group);
}

void VideoCompositionController::updateThumbnailsOfAllClips(std::function<void()> completion)
{
    m_videoCompositionIsWorking = true;
    const DispatchGroupRef group = DispatchGroup::create();
    for (qsizetype i = 0; i < m_clips->videoImages().size(); ++i) {
        // Entered before the work starts, as a clip that already has its thumbnails leaves the
        // group at once. An empty list enters nothing, so there is nothing to wait for.
        group->enter();
        previewThumbnailsForIndex(i, group);
    }
    // The controller may be destroyed while thumbnails are still being made; the guarded pointer
    // then reads null and the completion is dropped as well.
    QPointer<VideoCompositionController> self(this);
    group->notify(DispatchQueue::main(), [self, completion = std::move(completion)] {
        if (!self)
            return;
        // Lowered before the completion runs, so that clip commands started from there are not
        // turned away as busy.
        self->setVideoCompositionIsWorking(false);
        if (completion)
            completion();
    });
}

ClipThumbnails &VideoCompositionController::thumbnails() const
{
    return *m_thumbnails;
}

QString VideoCompositionController::getAppSupportOthersPath() const
{
    return AppFolders::otherFilesPath();
}

// The destructor is the interface's one virtual that is not pure, so classes implementing it link
// against this definition.
TimelineClipState::~TimelineClipState() = default;

// ---- The window's controls the clips work with ---------------------------------------------

QAbstractButton *VideoCompositionController::editorButton() const
{
    // The buttons and the menu are held through QPointer: each getter returns null before one is
    // set and again after it has been deleted.
    return m_editorButton;
}

QAbstractButton *VideoCompositionController::cutButton() const
{
    return m_cutButton;
}

QMenu *VideoCompositionController::itemMenu() const
{
    return m_itemMenu;
}

void VideoCompositionController::setEditorButton(QAbstractButton *button)
{
    // Only the guarded pointer is replaced; the controller neither owns the button nor deletes the
    // previous one.
    m_editorButton = button;
}

void VideoCompositionController::setCutButton(QAbstractButton *button)
{
    m_cutButton = button;
}

