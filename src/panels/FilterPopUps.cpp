// The add-effect pop-ups: their filling from the menu tables and their actions, and which
// effects and media commands the menus offer.

#include "panels/FilterPopUps.h"

#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSignalBlocker>
#include <QString>

#include "chain/FilterMenuTables.h"
#include "panels/PanelBuilders.h"

namespace filterpopups {

// The document's media commands and the effect each adds.
const QHash<QString, QString> &mediaCommandEffects()
{
    // Built at the first call and kept for the rest of the run, so the returned reference stays
    // valid. Several commands may share one effect, so the table cannot be read backwards to find
    // a command.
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

// Step 1 of every pop-up action: the chosen title, with the heading shown again.
QString takeChosenTitle(QObject *sender)
{
    // The index is read before the reset, or the title would always be the heading's. The reset
    // does not emit activated, which QComboBox sends for user choices, so the action is not
    // entered again. A sender that is no combo box, or one without a current item, gives a null
    // string.
    auto *popUp = qobject_cast<QComboBox *>(sender);
    if (!popUp)
        return QString();
    const int index = popUp->currentIndex();
    popUp->setCurrentIndex(0);
    return index >= 0 ? popUp->itemText(index) : QString();
}

} // namespace filterpopups

// The callback is called later without a test, so it must be callable.
FilterPopUps::FilterPopUps(AddFilter addFilterForMenu) : m_addFilterForMenu(std::move(addFilterForMenu))
{
}

FilterPopUps::~FilterPopUps() = default;

bool FilterPopUps::filterNameIsOffered(const QString &name)
{
    // Exactly what the panel dispatch builds: a hand-made builder (the tone curves, made
    // through their classes, come this way) or a real registered effect.
    return PanelBuilders::buildsRealEffect(name);
}

// A command missing from the table counts as available. For one that is listed, such as
// "addLUTFrom", LUTFilter must be offered and also have a hand-made builder; being a registered
// effect is not enough.
bool FilterPopUps::mediaCommandIsAvailable(const QString &action)
{
    const auto it = filterpopups::mediaCommandEffects().constFind(action);
    if (it == filterpopups::mediaCommandEffects().constEnd())
        return true;
    // The media well belongs to the effect's own panel, which a hand-made builder makes.
    return filterNameIsOffered(*it) && PanelBuilders::builderForName(*it);
}

// May be run again: each pass empties the pop-up, fills it afresh and replaces the earlier
// connection, so one choice does not add an effect twice.
void FilterPopUps::setupFilterPopUpButtons()
{
    struct PopUp
    {
        QComboBox *button;
        const QList<FilterMenuTables::Row> &rows;
        QString heading;
        void (FilterPopUps::*action)(QObject *);
    };
    // The button names differ from the table names, so this list is what ties each button to its
    // rows, heading and action. The action must look titles up in the same rows that fill its
    // button.
    const PopUp popUps[] = {
        {m_views.adjustmentsPopUp, FilterMenuTables::colorRows(), FilterMenuTables::colorHeading(),
         &FilterPopUps::popUpColorFilterFrom},
        {m_views.colorsAndFiltersPopUp, FilterMenuTables::animationRows(), FilterMenuTables::animationHeading(),
         &FilterPopUps::popUpAnimationFilterFrom},
        {m_views.postProductionPopUp, FilterMenuTables::advancedRows(), FilterMenuTables::advancedHeading(),
         &FilterPopUps::popUpAdvancedFilterFrom},
    };
    for (const PopUp &popUp : popUps) {
        QComboBox *button = popUp.button;
        if (!button)
            continue;
        {
            // Clearing and refilling move the current index; the blocker keeps listeners from
            // taking that for a change of choice.
            const QSignalBlocker blocker(button);
            button->clear();
            button->addItem(popUp.heading);
            for (const FilterMenuTables::Row &row : popUp.rows) {
                // Skipped rows shift the later ones: with the second row left out, the third
                // stands at index 2, not 3. An item's index therefore says nothing about its table
                // row, and the actions search by title.
                if (filterNameIsOffered(row.second))
                    button->addItem(row.first);
            }
            button->setCurrentIndex(0);
        }
        button->removeEventFilter(this);
        button->installEventFilter(this);
        disconnect(button, &QComboBox::activated, this, nullptr);
        const QPointer<QComboBox> sender(button);
        const auto action = popUp.action;
        connect(button, &QComboBox::activated, this, [this, sender, action] {
            if (sender)
                (this->*action)(sender);
        });
    }
}

bool FilterPopUps::eventFilter(QObject *watched, QEvent *event)
{
    // A wheel turn over a closed combo box would pick the next item and emit activated, adding an
    // effect by mere scrolling, so the event is swallowed here.
    if (event->type() == QEvent::Wheel)
        return true;
    return QObject::eventFilter(watched, event);
}

// The pop-up already shows its heading again when the callback runs, since the title is taken
// while the name is being looked up. A null name means there is nothing to add.
void FilterPopUps::popUpColorFilterFrom(QObject *sender)
{
    const QString name =
        FilterMenuTables::filterNameForTitle(FilterMenuTables::colorRows(), filterpopups::takeChosenTitle(sender));
    if (!name.isNull())
        m_addFilterForMenu(name);
}

void FilterPopUps::popUpAnimationFilterFrom(QObject *sender)
{
    const QString name =
        FilterMenuTables::filterNameForTitle(FilterMenuTables::animationRows(), filterpopups::takeChosenTitle(sender));
    if (!name.isNull())
        m_addFilterForMenu(name);
}

// As in the other two actions, the title is searched in this menu's own table, so the same title
// may stand for another effect elsewhere.
void FilterPopUps::popUpAdvancedFilterFrom(QObject *sender)
{
    const QString name =
        FilterMenuTables::filterNameForTitle(FilterMenuTables::advancedRows(), filterpopups::takeChosenTitle(sender));
    if (!name.isNull())
        m_addFilterForMenu(name);
}
