// The add-effect pop-ups, and the front of the commands that add an effect carrying a
// medium of its own (chain/ChainEditorMediaCommands.cpp).

#include "app/GLVideoController.h"

#include <QComboBox>
#include <QHash>
#include <QPointer>
#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>

#include "chain/ChainEditor.h"
#include "chain/FilterMenuTables.h"
#include "panels/PanelBuilders.h"
#include "timeline/TimelineView.h"

namespace {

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

// ---- Commands that add an effect with a file or the selected clip (ChainEditor) -----------

QObject *GLVideoController::mediaWellOfFilter(Filter *filter) const
{
    return chainEditor().mediaWellOfFilter(filter);
}

double GLVideoController::cameraInputSizeForFrame(const Size &frame)
{
    return ChainEditor::cameraInputSizeForFrame(frame);
}

void GLVideoController::addMenuMusicFilter(const QUrl &url)
{
    chainEditor().addMenuMusicFilter(url);
}

void GLVideoController::addMenuVideoFilter(const QUrl &url)
{
    chainEditor().addMenuVideoFilter(url);
}

void GLVideoController::addMenuAnimatedCompositingFilter(const QUrl &url)
{
    chainEditor().addMenuAnimatedCompositingFilter(url);
}

void GLVideoController::addMenuGreenScreenVideoFilter(const QUrl &url)
{
    chainEditor().addMenuGreenScreenVideoFilter(url);
}

void GLVideoController::addMenuCameraFilter(const QUrl &url)
{
    chainEditor().addMenuCameraFilter(url);
}

void GLVideoController::addMenuSnapshotFilter(const QUrl &url)
{
    chainEditor().addMenuSnapshotFilter(url);
}

void GLVideoController::addMenuCompositingFilter(const QUrl &url)
{
    chainEditor().addMenuCompositingFilter(url);
}

void GLVideoController::addMenuLUTFilter(const QUrl &url)
{
    chainEditor().addMenuLUTFilter(url);
}

void GLVideoController::addMenuObject3DFilter(const QUrl &url)
{
    chainEditor().addMenuObject3DFilter(url);
}

void GLVideoController::addMenuSoundtrackFilter()
{
    chainEditor().addMenuSoundtrackFilter();
}

void GLVideoController::addMenuVideoCurrentFilter()
{
    chainEditor().addMenuVideoCurrentFilter();
}

void GLVideoController::addMenuVideoGreenScreenCurrentFilter()
{
    chainEditor().addMenuVideoGreenScreenCurrentFilter();
}

// ---- The timeline's and the clips' defaults ------------------------------------------------

qsizetype GLVideoController::selectedClipIndex() const
{
    return timelineView() ? timelineView()->currentSelectedBlock : TimelineView::NotFound;
}

QByteArray GLVideoController::bookmarkDataOfClip(qsizetype index) const
{
    (void)index;
    return QByteArray();
}
