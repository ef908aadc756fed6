// The add-effect pop-ups and the commands that add an effect carrying a medium of its own.

#include "app/GLVideoController.h"

#include <QComboBox>
#include <QHash>
#include <QPointer>
#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>

#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"
#include "model/capabilities/ClipMediaWell.h"
#include "chain/FilterMenuTables.h"
#include "chain/FilterPanelRecord.h"
#include "model/capabilities/FilterWellImport.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/PreviewScaledFilter.h"
#include "panels/PanelBuilders.h"
#include "platform/image/Filter.h"
#include "model/FilterClass.h"
#include "playback/PlaybackEngine.h"

namespace {

const QString kInputSize = QStringLiteral("inputSize");

// The document's media commands and the effect each adds.
const QHash<QString, QString> &mediaCommandEffects()
{
    static const QHash<QString, QString> effects{
        {QStringLiteral("addAudioMixToCompositionFrom"), QStringLiteral("MusicFilter")},
        {QStringLiteral("addSoundtrackFilterFrom"), QStringLiteral("OmbrelAudioFilter")},
        {QStringLiteral("addVideoMixToCompositionFrom"), QStringLiteral("AnimationFilter")},
        {QStringLiteral("addVideoMixCurrentToCompositionFrom"), QStringLiteral("AnimationFilter")},
        {QStringLiteral("addAnimatedCompositingFilterFrom"), QStringLiteral("AnimationFilter")},
        {QStringLiteral("addGreenScreenVideoMixToComposition"), QStringLiteral("ChromaKeyVideoFilter")},
        {QStringLiteral("addVideoGreenScreenMixCurrentToCompositionFrom"), QStringLiteral("ChromaKeyVideoFilter")},
        {QStringLiteral("addCameraMixFrom"), QStringLiteral("ChromaKeyVideoFilter")},
        {QStringLiteral("addLUTFrom"), QStringLiteral("LUTFilter")},
        {QStringLiteral("addCompositingFilterFrom"), QStringLiteral("CompositingFilter")},
        {QStringLiteral("addSnapshotToCompositionFrom"), QStringLiteral("CompositingFilter")},
    };
    return effects;
}

} // namespace

// ---- The add-effect pop-ups ---------------------------------------------------------------

bool GLVideoController::filterNameIsOffered(const QString &name)
{
    // Exactly what the panel dispatch builds: a hand-made builder (the tone curves, made
    // through their classes, come this way) or a real registered effect.
    return PanelBuilders::buildsRealEffect(name);
}

bool GLVideoController::mediaCommandIsAvailable(const QString &action)
{
    const auto it = mediaCommandEffects().constFind(action);
    if (it == mediaCommandEffects().constEnd())
        return true;
    // The media well belongs to the effect's own panel, which a hand-made builder makes.
    return filterNameIsOffered(*it) && PanelBuilders::builderForName(*it);
}

void GLVideoController::setupFilterPopUpButtons()
{
    struct PopUp
    {
        QComboBox *button;
        const QList<FilterMenuTables::Row> &rows;
        QString heading;
        void (GLVideoController::*action)(QObject *);
    };
    const PopUp popUps[] = {
        {adjustmentsPopUp(), FilterMenuTables::colorRows(), FilterMenuTables::colorHeading(),
         &GLVideoController::popUpColorFilterFrom},
        {colorsAndFiltersPopUp(), FilterMenuTables::animationRows(), FilterMenuTables::animationHeading(),
         &GLVideoController::popUpAnimationFilterFrom},
        {postProductionPopUp(), FilterMenuTables::advancedRows(), FilterMenuTables::advancedHeading(),
         &GLVideoController::popUpAdvancedFilterFrom},
    };
    for (const PopUp &popUp : popUps) {
        QComboBox *button = popUp.button;
        if (!button)
            continue;
        {
            const QSignalBlocker blocker(button);
            button->clear();
            button->addItem(popUp.heading);
            for (const FilterMenuTables::Row &row : popUp.rows) {
                if (filterNameIsOffered(row.second))
                    button->addItem(row.first);
            }
            button->setCurrentIndex(0);
        }
        disconnect(button, &QComboBox::activated, this, nullptr);
        const QPointer<QComboBox> sender(button);
        const auto action = popUp.action;
        connect(button, &QComboBox::activated, this, [this, sender, action] {
            if (sender)
                (this->*action)(sender);
        });
    }
}

namespace {

// Step 1 of every pop-up action: the chosen title, with the heading shown again.
QString takeChosenTitle(QObject *sender)
{
    auto *popUp = qobject_cast<QComboBox *>(sender);
    if (!popUp)
        return QString();
    const int index = popUp->currentIndex();
    popUp->setCurrentIndex(0);
    return index >= 0 ? popUp->itemText(index) : QString();
}

} // namespace

void GLVideoController::popUpColorFilterFrom(QObject *sender)
{
    const QString name = FilterMenuTables::filterNameForTitle(FilterMenuTables::colorRows(), takeChosenTitle(sender));
    if (!name.isNull())
        addFilterForMenu(name);
}

void GLVideoController::popUpAnimationFilterFrom(QObject *sender)
{
    const QString name =
        FilterMenuTables::filterNameForTitle(FilterMenuTables::animationRows(), takeChosenTitle(sender));
    if (!name.isNull())
        addFilterForMenu(name);
}

void GLVideoController::popUpAdvancedFilterFrom(QObject *sender)
{
    const QString name =
        FilterMenuTables::filterNameForTitle(FilterMenuTables::advancedRows(), takeChosenTitle(sender));
    if (!name.isNull())
        addFilterForMenu(name);
}

QWidget *GLVideoController::addFilterForMenu(const QString &name)
{
    return addFilterFrom(name);
}

// ---- Commands that add an effect with a file -----------------------------------------------

QObject *GLVideoController::mediaWellOfFilter(Filter *filter) const
{
    if (!filter)
        return nullptr;
    if (auto *holder = dynamic_cast<MediaWellFilter *>(filter)) {
        if (QObject *well = holder->imageView())
            return well;
    }
    // Effects that keep only the well's contents: the well of their panel.
    for (const auto &[view, record] : panelRecords()) {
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

Filter *GLVideoController::addMediaFilter(const QString &name, const QString &expectedClass, const QUrl &url,
                                          const std::function<void(Filter *)> &prepare)
{
    // Only an effect this command has just added takes the file: when nothing was added,
    // the chain's last effect is an earlier one and keeps its medium.
    if (!addFilterForMenu(name) || !objectValues().allFilters || objectValues().allFilters->isEmpty())
        return nullptr;
    const FilterEntryRef &last = objectValues().allFilters->last();
    Filter *effect = last ? last->filterObject.get() : nullptr;
    if (!FilterClass::isKindOf(effect, expectedClass))
        return nullptr;
    if (prepare)
        prepare(effect);
    if (auto *well = dynamic_cast<FilterWellImport *>(mediaWellOfFilter(effect)))
        well->importFileURL(url);
    return effect;
}

double GLVideoController::cameraInputSizeForFrame(const Size &frame)
{
    return std::min({frame.width / 1280.0, frame.height / 720.0, 4.0});
}

void GLVideoController::addMenuMusicFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("MusicFilter"), QStringLiteral("MusicFilter"), url);
}

void GLVideoController::addMenuVideoFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("AnimationFilter"), QStringLiteral("AnimationFilter"), url);
}

void GLVideoController::addMenuAnimatedCompositingFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("AnimationFilter"), QStringLiteral("AnimationFilter"), url);
}

void GLVideoController::addMenuGreenScreenVideoFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("ChromaKeyVideoFilter"), QStringLiteral("ChromaKeyVideoFilter"), url);
}

void GLVideoController::addMenuCameraFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("ChromaKeyVideoFilter"), QStringLiteral("ChromaKeyVideoFilter"), url,
                   [this](Filter *effect) {
                       // The full-size frame; a scaling that is not above zero counts as 1.
                       auto *scaled = dynamic_cast<PreviewScaledFilter *>(effect);
                       double scaling = scaled ? scaled->previewScaling() : playback().previewScaling;
                       if (!(scaling > 0))
                           scaling = 1.0;
                       const Size frame{playback().currentPreviewSize.width / scaling,
                                        playback().currentPreviewSize.height / scaling};
                       effect->setValue(kInputSize, cameraInputSizeForFrame(frame));
                   });
}

void GLVideoController::addMenuSnapshotFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("CompositingFilter"), QStringLiteral("CompositingFilter"), url);
}

void GLVideoController::addMenuCompositingFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("CompositingFilter"), QStringLiteral("CompositingFilter"), url);
}

void GLVideoController::addMenuLUTFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("LUTFilter"), QStringLiteral("LUTFilter"), url);
}

void GLVideoController::addMenuObject3DFilter(const QUrl &url)
{
    addMediaFilter(QStringLiteral("DObjectFilter"), QStringLiteral("DObjectFilter"), url);
}

void GLVideoController::addMenuSoundtrackFilter()
{
    // The soundtrack takes the document's own sound.
    addFilterForMenu(QStringLiteral("OmbrelAudioFilter"));
}

// ---- Commands that mix the selected clip's video -------------------------------------------

qsizetype GLVideoController::selectedClipIndex() const
{
    return timelineView() ? timelineView()->currentSelectedBlock : TimelineView::NotFound;
}

QByteArray GLVideoController::bookmarkDataOfClip(qsizetype index) const
{
    (void)index;
    return QByteArray();
}

void GLVideoController::addClipMediaFilter(const QString &name, const QStringList &acceptedClasses)
{
    playback().phase.wantsToMixVideoWithCurrentTimeRange = false;
    const qsizetype index = selectedClipIndex();
    const qsizetype clips = videoCompositionController() ? videoCompositionController()->videoImages().size() : 0;
    if (index < 0 || index >= clips)
        return;
    if (!addFilterForMenu(name) || !objectValues().allFilters || objectValues().allFilters->isEmpty())
        return;
    const FilterEntryRef &last = objectValues().allFilters->last();
    Filter *effect = last ? last->filterObject.get() : nullptr;
    if (!FilterClass::isKindOfAny(effect, acceptedClasses))
        return;
    playback().phase.wantsToMixVideoWithCurrentTimeRange = true;
    mixReferences() = {mixReference(effect, QVariant::fromValue(index))};
    auto *well = dynamic_cast<ClipMediaWell *>(mediaWellOfFilter(effect));
    if (!well || !well->setupPlayerAssetWithBookmarkData(bookmarkDataOfClip(index)))
        playback().phase.wantsToMixVideoWithCurrentTimeRange = false;
}

void GLVideoController::addMenuVideoCurrentFilter()
{
    addClipMediaFilter(QStringLiteral("AnimationFilter"),
                       {QStringLiteral("AnimationFilter"), QStringLiteral("ChromaKeyVideoFilter")});
}

void GLVideoController::addMenuVideoGreenScreenCurrentFilter()
{
    addClipMediaFilter(QStringLiteral("ChromaKeyVideoFilter"), {QStringLiteral("ChromaKeyVideoFilter")});
}
