#include "ChainTestSupport.h"

#include "controls/FilterView.h"
#include "effects/FilterClassRegistry.h"
#include "platform/image/FilterInput.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"
#include "model/FilterClass.h"
#include "chain/ChainEditSupport.h"
#include "platform/media/ManualPlayerClock.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/Player.h"
#include "platform/media/WallClockAudioOutput.h"
#include "support/TestEnvironment.h"

namespace chaintest {

// One set of inputs serves all the names, with numbers, a colour, vectors and an image, so
// controls of different kinds find something to edit. The range of inputIntensity, 0 to 2, is
// wider than its slider's 0 to 1, so the two limits can be told apart.
FakeEffect::FakeEffect()
{
    QList<FilterInput> inputs{
        FilterInput::image(QStringLiteral("inputImage")),
        FilterInput::number(QStringLiteral("inputIntensity"), 0.5).range(0, 2).slider(0, 1),
        FilterInput::number(QStringLiteral("inputAngle"), 0).range(0, 360).slider(0, 360),
        FilterInput::number(QStringLiteral("inputAcceleration"), 0).range(0, 1).slider(0, 1),
        FilterInput::number(QStringLiteral("inputMode"), 0),
        FilterInput::number(QStringLiteral("inputSelectedFont"), 0),
        FilterInput::number(QStringLiteral("rotation"), 0),
        FilterInput::color(QStringLiteral("inputColor"), QVariant::fromValue(Color(0, 0, 0, 1))),
        FilterInput::vector(QStringLiteral("inputCenter"), QVariant::fromValue(Vector{10, 20, 30})),
    };
    // Five points on the diagonal from (0, 0) to (1, 1) in steps of 0.25; inputPoint2, for
    // example, is (0.5, 0.5).
    for (int k = 0; k < 5; ++k)
        inputs.append(FilterInput::vector(QStringLiteral("inputPoint%1").arg(k),
                                          QVariant::fromValue(Vector::withXY(k * 0.25, k * 0.25))));
    declareInputs(inputs);
}

void registerFakeEffects()
{
    // A local static is initialised once per process, however many builders call this, so names
    // are not registered twice. The lambda returns a value merely because the static needs one.
    static const bool once = [] {
        const QStringList names{
            // placed and media effects
            QStringLiteral("VignetteEffectFilter"), QStringLiteral("AnimationFilter"),
            QStringLiteral("ChromaKeyVideoFilter"), QStringLiteral("TextFilter"), QStringLiteral("MaskFilter"),
            QStringLiteral("MusicFilter"), QStringLiteral("StarShine"), QStringLiteral("LUTFilter"),
            // companion pairs: the main effects and their companions
            QStringLiteral("ToneCurveFilter"), QStringLiteral("HighlightShadowRed"), QStringLiteral("CCFilter"),
            QStringLiteral("LookCompanion"),
            // plain colour effects
            QStringLiteral("HSLFilter"), QStringLiteral("HueFilter"), QStringLiteral("FakeSubclassOfVignette")};
        for (const QString &name : names) {
            FilterRegistry::registerFilterName(
                name, [] { return std::unique_ptr<Filter>(new FakeEffect); },
                QVariantMap{{QStringLiteral("CIAttributeFilterDisplayName"), name + QStringLiteral(" Display")}});
        }
        // Gives one name a declared parent, so that code asking for a kind of effect can be tested
        // with a subclass and not just with the exact name.
        FilterClass::registerSuperclass(QStringLiteral("FakeSubclassOfVignette"), QStringLiteral("VignetteEffectFilter"));
        // The fakes stand in for the real classes, so they answer with the real classes' traits.
        FilterClassRegistry::registerEffectTraits();
        return true;
    }();
    (void)once;
}

ChainBuilder::ChainBuilder()
{
    registerFakeEffects();
    column = std::make_unique<QScrollArea>();
    // The layout is installed before the widget is handed over, as QScrollArea requires. From then
    // on the scroll area owns the widget, and the widget owns its layout.
    auto *documentView = new QWidget;
    new QVBoxLayout(documentView);
    column->setWidget(documentView);
}

ChainBuilder::~ChainBuilder() = default;

// Appends the new effect at the end of the chain, so the order of calls is the order of the
// effects. An unknown name returns an empty reference and leaves the chain as it was.
FilterEntryRef ChainBuilder::addEffect(const QString &name)
{
    std::unique_ptr<Filter> filter = FilterRegistry::createFilter(name);
    if (!filter)
        return {};
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = std::shared_ptr<Filter>(std::move(filter));
    builtChain().appendEntry(entry);
    return entry;
}

// Records a panel for entries that the caller has already put into the chain; the chain itself is
// not touched. The layout gives the view to the column's widget, and the record list holds just a
// guarded pointer to it.
std::shared_ptr<FilterPanelRecord> ChainBuilder::addPanel(const QList<FilterEntryRef> &entries)
{
    auto panel = std::make_shared<FilterPanelRecord>();
    panel->filters = entries;
    auto *view = new FilterView;
    column->widget()->layout()->addWidget(view);
    builtPanelRecords().append({QPointer<QWidget>(view), panel});
    panelViews.insert(panel.get(), view);
    return panel;
}

// Finds the record by the control's identity, one pair after another, and returns an empty
// reference when the panel has no such control.
FilterControlRecordRef ChainBuilder::recordOf(const std::shared_ptr<FilterPanelRecord> &panel,
                                              QObject *control) const
{
    for (const auto &[c, record] : panel->objects) {
        if (c.data() == control)
            return record;
    }
    return {};
}

// The companion is appended before its main effect, so in the chain and in the panel's list the
// main entry comes last. ToneCurveFilter, for example, yields HighlightShadowRed and then itself.
QWidget *ChainBuilder::addPresetEffect(const QString &name)
{
    QList<FilterEntryRef> entries;
    if (name == QLatin1String("ToneCurveFilter"))
        entries << addEffect(QStringLiteral("HighlightShadowRed"));
    else if (name == QLatin1String("CCFilter"))
        entries << addEffect(QStringLiteral("LookCompanion"));
    const FilterEntryRef main = addEffect(name);
    if (!main) {
        // An unknown name adds nothing, its companion neither.
        for (const FilterEntryRef &e : std::as_const(entries))
            builtChain().removeEntryAt(builtChain().entries().indexOf(e));
        return nullptr;
    }
    entries << main;
    auto panel = addPanel(entries);
    // Called when entries, record and view are all in place, so the callback can already look the
    // panel up.
    if (onPanelAdded)
        onPanelAdded(panel, main);
    return panelViews.value(panel.get());
}

EditorFake::EditorFake()
{
    // The outlet is filled before the views are handed out, so that the column is among them. The
    // editor then gets its panel factory, and the engine gets the editor and this object to call
    // back.
    outlets.scrollView = column.get();
    handOutViews();
    editor.setPanelSync(&panelControls);
    editor.setPanelFactory(this);
    engine.collaborators().frameSteps = &editor;
    engine.collaborators().reload = this;
}

// Stands in for the reload: the request is noted with its arguments for the test to inspect, and
// nothing is loaded.
void EditorFake::updateAnimationFilterParametersWithStartTime(double start, Filter *filter, bool modified)
{
    // As in the window, the reloaded player's new item is not ready at once.
    reloads.append({start, filter, modified});
    itemReady = false;
}

void EditorFake::givePlayer()
{
    // The clock is a manual one starting at 0, so playback time does not depend on how long the
    // test takes.
    engine.playerState().player = std::make_shared<Player>(std::make_unique<WallClockAudioOutput>(ManualPlayerClock::create(0.0)));
    const auto composition = MutableComposition::composition();
    // An empty video track is enough to give the composition its length: with a duration of 2
    // seconds, 1200 units at 600 per second.
    composition->addMutableTrackWithMediaType(MediaTypeVideo)
        ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(compositionDuration, 600)));
    {
        // Works on a copy of what the engine plays and changes one field, so the rest is handed
        // back unchanged.
        PlayedComposition played = engine.played();
        played.composition = composition;
        engine.adoptPlayedComposition(std::move(played));
    }
}

// The body runs before any member is destroyed, so the editor and the chain are still whole while
// the steps let go of what they hold.
EditorFake::~EditorFake()
{
    // The undo steps call back into the editor; drop them first.
    undo->removeAllActions();
}

// Acts like a user's change of a control. The controls are bound first, since the edit is looked
// up from the panel afterwards; a control without an edit does nothing. A slider must already hold
// its new value, which is read here and passed on.
void EditorFake::edit(const std::shared_ptr<FilterPanelRecord> &panel, QObject *control)
{
    editor.bindPanelControls(panel);
    const ParameterEditRef bound = ChainEditor::parameterEditOfControl(*panel, control);
    if (auto *slider = dynamic_cast<FilterSliderControl *>(control); bound && slider)
        bound->sliderMoved(slider->floatValue()); // a slider's edit carries its value
    else if (bound)
        bound->controlDidChange();
}

// The total since the engine was made, not since the last call, so a test keeps an earlier result
// and compares with it, as in renders + 1.
int EditorFake::rerenders()
{
    testenv::spin();
    return int(engine.previewPipeline().staticPixelBufferUpdates);
}

// Asks after the event loop has run, so true means that the update is still waiting and was not
// merely queued a moment ago.
bool EditorFake::needsStaticBuffer()
{
    testenv::spin();
    return engine.isPending(PlaybackJob::UpdateStaticPixelBuffer);
}

// Sets the text of the effect's row, and on first use makes the rows view and hands it out. An
// effect without a row gets one from 0 to 1.
void EditorFake::setRowText(Filter *effect, const QString &text)
{
    if (!outlets.filterTimesView) {
        rows = std::make_unique<FilterTimesView>();
        outlets.filterTimesView = rows.get();
        handOutViews();
    }
    QVariantList &list = outlets.filterTimesView->filterObjects;
    for (QVariant &row : list) {
        if (ChainEditSupport::rowFilter(row) == effect) {
            // toMap() returns a copy, so the changed map has to be written back into the row.
            QVariantMap map = row.toMap();
            map.insert(QStringLiteral("viewFilterInfo"), text);
            row = map;
            return;
        }
    }
    list.append(ChainEditSupport::filterTimesRow(0, 1, effect, text));
}

// Without a rows view or a row for the effect the result is an empty string, the same as for a row
// whose text is empty.
QString EditorFake::rowText(const Filter *effect) const
{
    if (!outlets.filterTimesView)
        return {};
    for (const QVariant &row : std::as_const(outlets.filterTimesView->filterObjects)) {
        if (ChainEditSupport::rowFilter(row) == effect)
            return row.toMap().value(QStringLiteral("viewFilterInfo")).toString();
    }
    return {};
}

} // namespace chaintest
