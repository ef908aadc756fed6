/*
 * Builds the window that the chain editing tests run in, with fake effects, a fake timeline and a
 * fake video view around the editor. The constructor registers the effects, makes the views and
 * hands them over last, when every outlet is filled. For each add, createPanelForFilterName puts
 * the entries into the chain, records them with the panels already in the column, and wires the
 * Remove and Pause buttons back to the editor. The remaining methods read the chain, the rows and
 * the column back, so that tests can compare them by effect or by panel.
 */
#include "ChainEditFixture.h"

#include <QCoreApplication>
#include <QPushButton>

#include "controls/BackgroundView.h"
#include "effects/FilterClassRegistry.h"
#include "controls/FilterView.h"
#include "chain/ChainEditSupport.h"
#include "platform/image/FilterRegistry.h"
#include "model/FilterClass.h"

namespace chainedit {

// A layer with a parent is deleted by that parent, so only one without is deleted here. The
// pointer is null if the layer has already gone.
EditEffect::~EditEffect()
{
    if (layer && !layer->parent())
        delete layer.data();
}

void registerEditEffects()
{
    // A static initialiser runs once per process, so the names are registered a single time
    // however many controllers the tests make.
    static const bool once = [] {
        const QList<std::pair<const char *, const char *>> names{
            {"EditPlain", nullptr},
            {"EditText", "TextFilter"},
            {"EditVignette", "VignetteEffectFilter"},
            {"EditMusic", "MusicFilter"},
            {"EditSoundtrack", "OmbrelAudioFilter"},
            {"EditFace", "FaceDetector"},
            {"EditTiltShift", "TiltShiftFilter"},
            {"EditCurve", "ToneCurveFilter"},
            {"EditCurveCompanion", nullptr},
        };
        for (const auto &[name, superclass] : names) {
            // All names build the same EditEffect. What sets them apart is the superclass, by
            // which "EditMusic" counts as a music effect and "EditPlain" as nothing special.
            FilterRegistry::registerFilterName(QString::fromLatin1(name),
                                               [] { return std::unique_ptr<Filter>(new EditEffect); });
            if (superclass)
                FilterClass::registerSuperclass(QString::fromLatin1(name), QString::fromLatin1(superclass));
        }
        // The fakes stand in for the real classes, so they answer with the real classes' traits.
        FilterClassRegistry::registerEffectTraits();
        return true;
    }();
    (void)once;
}

EditController::EditController()
{
    registerEditEffects();
    // The scroll area takes ownership of its widget and deletes the one it held, so this needs no
    // smart pointer.
    auto *background = new BackgroundView;
    column->setWidget(background); // replaces the laid-out view of the shared fixture
    background->resize(360, 0);
    column->resize(380, 400);

    times = std::make_unique<FilterTimesView>();
    times->resize(240, 0);
    expandButton = std::make_unique<ExpandCollapseButton>();
    times->expandCollapseButton = expandButton.get();
    outlets.filterTimesView = times.get();

    timeline = std::make_unique<TimelineFake>();
    timelineScroll = std::make_unique<QScrollArea>();
    // A horizontal bar would take some of the 300 of visible height, which the timeline's height
    // is tested against.
    timelineScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    timelineScroll->resize(600, 300);
    // The timeline sizes itself by the chain's entries, as the window's does.
    TimelineNeighbours neighbours;
    neighbours.chain = &chain;
    neighbours.filterTimesView = times.get();
    timeline->setNeighbours(neighbours);
    TimelineViews timelineViews;
    timelineViews.timelineScrollView = timelineScroll.get();
    timeline->setViews(timelineViews);

    video = std::make_unique<chaintest::FakeVideoView>();
    outlets.timelineView = timeline.get();
    outlets.timelineScrollView = timelineScroll.get();
    outlets.videoView = video.get();

    composition = std::make_unique<VideoCompositionController>();
    outlets.videoCompositionController = composition.get();
    handOutViews();
}

EditController::~EditController()
{
    // The removal records the undo steps hold call back into the editor.
    undoManager()->removeAllActions();
    // Panels given to deleteLater() are deleted now, while the members they refer to still exist,
    // and not in a later test's event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget *EditController::createPanelForFilterName(const QString &name)
{
    // Checked before anything is added, so a refused name leaves the chain and the panel records
    // untouched.
    if (!name.startsWith(QStringLiteral("Edit")) || !FilterRegistry::isRegistered(name))
        return nullptr;
    QList<FilterEntryRef> entries;
    if (name == QStringLiteral("EditCurve"))
        entries.append(addEffect(QStringLiteral("EditCurveCompanion")));
    entries.append(addEffect(name));
    // Every effect, companions included, spans the first 10 seconds; the tests derive the
    // fractions in the rows from this.
    for (const FilterEntryRef &entry : std::as_const(entries))
        entry->filterTime = {MediaTime::zero(), MediaTime::makeWithSeconds(10, 600)};

    auto record = std::make_shared<FilterPanelRecord>();
    record->filters = entries;
    int y = 0;
    // The new panel goes below those already there, at the sum of their heights: 100 and 150 above
    // give y = 250. Each one is recorded with its geometry and index as they are at this moment.
    const QList<QWidget *> above = ChainEditSupport::columnViews(documentView());
    for (qsizetype i = 0; i < above.size(); ++i) {
        record->views.append({above.at(i), above.at(i)->geometry(), i});
        y += above.at(i)->height();
    }
    // Made without a parent, as placing it in the column is left to the editor. The record holds
    // it by QPointer, which turns null if the panel is deleted.
    auto *panel = new FilterView;
    panel->setObjectName(name + QString::number(++panelsMade));
    panel->setGeometry(0, y, 360, panelHeights.value(name, 100));
    auto *remove = new QPushButton(QStringLiteral("Remove"), panel);
    remove->setObjectName(QStringLiteral("Remove"));
    auto *pause = new QPushButton(QStringLiteral("Pause"), panel);
    pause->setObjectName(QStringLiteral("Pause"));
    pause->setCheckable(true);
    // Checked means the effect is active, so the first click unchecks the button and pauses the
    // effect.
    pause->setChecked(true);
    QObject::connect(remove, &QAbstractButton::clicked, &undoOwner, [this, remove] { editor.removeFilterFrom(remove); });
    QObject::connect(pause, &QAbstractButton::clicked, &undoOwner, [this, pause] { editor.pauseResumeFilterFrom(pause); });
    panels.panelRecords().append({QPointer<QWidget>(panel), record});
    return panel;
}

QAbstractButton *EditController::removeButton(QWidget *panel) const
{
    return panel->findChild<QAbstractButton *>(QStringLiteral("Remove"));
}

QAbstractButton *EditController::pauseButton(QWidget *panel) const
{
    return panel->findChild<QAbstractButton *>(QStringLiteral("Pause"));
}

EditEffect *EditController::effectOf(QWidget *panel) const
{
    const FilterPanelRecordRef record = panels.panelRecordForView(panel);
    // The named effect was appended after its companion, so it is the last entry. The result is
    // null for a panel without a record or an effect that is not an EditEffect.
    return record ? dynamic_cast<EditEffect *>(record->filters.last()->filterObject.get()) : nullptr;
}

QList<Filter *> EditController::chainFilters() const
{
    QList<Filter *> filters;
    // An unset chain reads as an empty list here; a test that needs to tell them apart asks
    // allFilters itself.
    for (const FilterEntryRef &entry : chain.objectValues().allFilters.value_or(QList<FilterEntryRef>()))
        filters.append(entry->filterObject.get());
    return filters;
}

QList<Filter *> EditController::rowFilters() const
{
    QList<Filter *> filters;
    for (const QVariant &row : std::as_const(times->filterObjects))
        filters.append(ChainEditSupport::rowFilter(row));
    return filters;
}

QList<QWidget *> EditController::subviews() const
{
    return ChainEditSupport::columnViews(documentView());
}

QList<int> EditController::panelYs(const QList<QWidget *> &panels) const
{
    // The positions follow the order of the panels passed in, not their order in the column.
    QList<int> ys;
    for (QWidget *panel : panels)
        ys.append(panel->y());
    return ys;
}

} // namespace chainedit
