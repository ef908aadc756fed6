// The chain's editor, the commands that add an effect carrying a medium of its own: a file
// into the new effect's media well, or the clip selected in the timeline mixed over its range.

#include "chain/ChainEditor.h"

#include <QUrl>
#include <QWidget>

#include <algorithm>

#include "playback/ChainPlayback.h"
#include "playback/PreviewSizes.h"
#include "chain/FilterPanelRecord.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/FilterClass.h"
#include "model/capabilities/ClipMediaWell.h"
#include "model/capabilities/FilterWellImport.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/PreviewScaledFilter.h"
#include "platform/image/Filter.h"
#include "playback/PlayerReload.h"
#include "timeline/TimelineView.h"

namespace chaineditormedia {

const QString kInputSize = QStringLiteral("inputSize");

} // namespace chaineditormedia

using namespace chaineditormedia;

QObject *ChainEditor::mediaWellOfFilter(Filter *filter) const
{
    if (!filter)
        return nullptr;
    if (auto *holder = dynamic_cast<MediaWellFilter *>(filter)) {
        if (QObject *well = holder->imageView())
            return well;
    }
    // Effects that keep only the well's contents: the well of their panel.
    for (const auto &[view, record] : records()) {
        if (!view || !record)
            continue;
        const bool holdsFilter = std::any_of(record->filters.cbegin(), record->filters.cend(),
                                             [filter](const FilterEntryRef &entry) {
                                                 return entry && entry->filterObject.get() == filter;
                                             });
        if (!holdsFilter)
            continue;
        const QList<QObject *> children = view->findChildren<QObject *>();
        for (QObject *child : children) {
            if (dynamic_cast<FilterWellImport *>(child))
                return child;
        }
        return nullptr;
    }
    return nullptr;
}

Filter *ChainEditor::addMediaFilter(const QString &name, const QUrl &url, const std::function<void(Filter *)> &prepare)
{
    // Only an effect this command has just added takes the file: when nothing was added,
    // the chain's last effect is an earlier one and keeps its medium. The addition's undo
    // step waits until the well has the file: a file the well refuses (saying why) takes the
    // new effect away again, leaving neither an empty panel nor a step to undo.
    const ObjectValues &objectValues = m_chain.objectValues();
    const auto lastEffect = [&objectValues]() -> Filter * {
        if (!objectValues.allFilters || objectValues.allFilters->isEmpty())
            return nullptr;
        const FilterEntryRef &last = objectValues.allFilters->last();
        return last ? last->filterObject.get() : nullptr;
    };
    Filter *const before = lastEffect();
    const bool paused = m_chain.pauseUndoRedo();
    m_chain.setPauseUndoRedo(true);
    QWidget *panel = addFilterFrom(name);
    m_chain.setPauseUndoRedo(paused);
    if (!panel || !objectValues.allFilters || objectValues.allFilters->isEmpty())
        return nullptr;
    Filter *effect = lastEffect();
    const bool expected = effect != before && FilterClass::isMemberOf(effect, name);
    bool refused = false;
    if (expected) {
        if (prepare)
            prepare(effect);
        if (auto *well = dynamic_cast<FilterWellImport *>(mediaWellOfFilter(effect)))
            refused = !well->importFileURL(url);
    }
    if (refused) {
        m_chain.setPauseUndoRedo(true);
        removeFilterFrom(panel);
        m_chain.setPauseUndoRedo(paused);
        return nullptr;
    }
    if (!paused)
        registerRemovalOfPanel(panel);
    return expected ? effect : nullptr;
}

double ChainEditor::cameraInputSizeForFrame(const Size &frame)
{
    return std::min({frame.width / 1280.0, frame.height / 720.0, 4.0});
}

void ChainEditor::addMenuMusicFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("MusicFilter"), url);
}

void ChainEditor::addMenuVideoFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("AnimationFilter"), url);
}

void ChainEditor::addMenuAnimatedCompositingFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("AnimationFilter"), url);
}

void ChainEditor::addMenuGreenScreenVideoFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("ChromaKeyVideoFilter"), url);
}

void ChainEditor::addMenuCameraFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("ChromaKeyVideoFilter"), url,
                   [this](Filter *effect) {
                       // The full-size frame; a scaling that is not above zero counts as 1.
                       auto *scaled = dynamic_cast<PreviewScaledFilter *>(effect);
                       double scaling = scaled ? scaled->previewScaling() : m_playback.sizes().previewScaling;
                       if (!(scaling > 0))
                           scaling = 1.0;
                       const Size previewSize = m_playback.currentPreviewSize();
                       const Size frame{previewSize.width / scaling, previewSize.height / scaling};
                       effect->setValue(kInputSize, cameraInputSizeForFrame(frame));
                   });
}

void ChainEditor::addMenuSnapshotFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("CompositingFilter"), url);
}

void ChainEditor::addMenuCompositingFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("CompositingFilter"), url);
}

void ChainEditor::addMenuLUTFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("LUTFilter"), url);
}

void ChainEditor::addMenuObject3DFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("DObjectFilter"), url);
}

void ChainEditor::addMenuSoundtrackFilter()
{
    // The soundtrack takes the document's own sound.
    addFilterFrom(QStringLiteral("OmbrelAudioFilter"));
}

// ---- Commands that mix the selected clip's video -------------------------------------------

void ChainEditor::addClipMediaFilter(const QString &name, bool (*accepts)(const Filter *effect))
{
    m_playback.setPending(PlaybackJob::MixVideoWithCurrentTimeRange, false);
    // The clip selected in the timeline, among the clip list's.
    const TimelineView *timeline = m_views.timelineView;
    const VideoCompositionController *clipList = m_views.videoCompositionController;
    const qsizetype index = timeline ? timeline->currentSelectedBlock() : TimelineView::NotFound;
    const QList<VideoImageRef> clips = clipList ? clipList->videoImages() : QList<VideoImageRef>();
    if (index < 0 || index >= clips.size())
        return;
    const QByteArray clipBookmark = clips.at(index) ? clips.at(index)->bookmarkData : QByteArray();
    const ObjectValues &objectValues = m_chain.objectValues();
    if (!addFilterFrom(name) || !objectValues.allFilters || objectValues.allFilters->isEmpty())
        return;
    const FilterEntryRef &last = objectValues.allFilters->last();
    Filter *effect = last ? last->filterObject.get() : nullptr;
    if (!effect || !accepts(effect))
        return;
    m_playback.setPending(PlaybackJob::MixVideoWithCurrentTimeRange);
    m_chain.mixReferences() = {PlayerReload::mixReference(effect, QVariant::fromValue(index))};
    auto *well = dynamic_cast<ClipMediaWell *>(mediaWellOfFilter(effect));
    if (!well || !well->setupPlayerAssetWithBookmarkData(clipBookmark))
        m_playback.setPending(PlaybackJob::MixVideoWithCurrentTimeRange, false);
}

void ChainEditor::addMenuVideoCurrentFilter()
{
    // The video mix takes any effect that reads a video of its own, the green screen's too.
    addClipMediaFilter(QStringLiteral("AnimationFilter"),
                       [](const Filter *effect) { return EffectTraits::has(effect, EffectTraits::ReadsOwnVideo); });
}

void ChainEditor::addMenuVideoGreenScreenCurrentFilter()
{
    addClipMediaFilter(QStringLiteral("ChromaKeyVideoFilter"), [](const Filter *effect) {
        return FilterClass::isMemberOf(effect, QStringLiteral("ChromaKeyVideoFilter"));
    });
}
