/*
 * Builds effect panels by name and checks what a build leaves behind: the widget with its control
 * frames, the panel record that ties controls to input keys, and the entry added to the host's
 * effect list. Tests usually create a view, fetch its record and reach the controls by position in
 * it, so the order in which rows are built matters throughout. One fixture drives a builder on a
 * plain host; the other uses the whole window, where buttons, fields and keyframes act on the
 * effect. Frames are in bottom-left coordinates, with the first row lowest.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "BuilderTestSupport.h"
#include "controls/FilterView.h"
#include "model/KeyFrame.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "platform/image/Detector.h"
#include "platform/image/FilterInput.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"
#include "effects/preview/PlaceholderFilter.h"
#include "support/TestEnvironment.h"
#include "playback/PlaybackEngine.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace panelbuildertest {

using namespace buildertest;

// The panel's controls of one kind, in the order they were made.
template<class T>
QList<T *> controlsOf(QWidget *panel)
{
    QList<T *> list;
    // Looks at direct children only. The cast also accepts subclasses of T, and Qt reorders this
    // list when a child is raised or lowered, which would upset the tests that pick controls by
    // index.
    for (QObject *child : panel->children()) {
        if (auto *control = dynamic_cast<T *>(child))
            list.append(control);
    }
    return list;
}

// Returns the first label whose text matches exactly, or nullptr. Tests use the null result to
// show that a title is absent.
QLabel *labelWithText(QWidget *panel, const QString &text)
{
    for (QLabel *label : controlsOf<QLabel>(panel)) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

// The control's frame in the panel's bottom-left coordinates.
QRectF frameOf(QWidget *control)
{
    return PanelGeometry::frame(control);
}

// Keeps order and duplicates: a control per vector component means that a two-component input
// lists its key twice.
QStringList recordKeys(const FilterPanelRecord &record)
{
    QStringList keys;
    for (const auto &[control, r] : record.objects)
        keys.append(r->objectKey);
    return keys;
}

// The music effect as its panel sees it: a speed edited by its field alone and a volume.
class MusicLikeEffect : public Filter
{
public:
    MusicLikeEffect()
    {
        // The image input gets no row, so this effect yields two rows, the speed lowest and the
        // volume above it.
        declareInputs({FilterInput::image(QStringLiteral("inputImage")),
                       FilterInput::number(QStringLiteral("inputSpeed"), 1)
                           .range(0.05, 32)
                           .slider(0.05, 32)
                           .display(QStringLiteral("Speed ( 1/20 - 32 x )")),
                       FilterInput::number(QStringLiteral("inputAudioMix"), 0.5).slider(0, 1)});
    }
};

// The builder on a host of its own; the tests that go on to edit the chain use the panels' window
// with the chain's editor.
class PanelBuilder : public ::testing::Test
{
protected:
    // Must stay ahead of the reference below, which is bound to this host's builder. The leading
    // :: there is needed because the fixture has the same name as the class it tests.
    BuilderHost host;
    ::PanelBuilder &builder = host.builder;
};

class PanelBuilderInTheWindow : public ::testing::Test
{
protected:
    PanelWindow c;
};

TEST_F(PanelBuilder, AColourControlsPanelWithItsRecordsAndEntry)
{
    FilterView *panel = builder.createViewForFilterName(QStringLiteral("CIColorControls"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parent(), nullptr); // placing it is the chain's
    const auto record = host.panelRecordForView(panel);
    ASSERT_TRUE(record);
    ASSERT_TRUE(host.objectValues().allFilters);
    ASSERT_EQ(host.objectValues().allFilters->size(), 1);
    ASSERT_EQ(record->filters.size(), 1);
    const FilterEntryRef entry = record->filters.first();
    // The panel's record and the host's list name the same entry, so a panel can be traced to its
    // place in the chain.
    EXPECT_EQ(host.objectValues().allFilters->first(), entry);
    EXPECT_TRUE(entry->filterState);
    ASSERT_EQ(entry->filterTime.size(), 2);
    EXPECT_EQ(entry->filterTime[0], MediaTime::zero());
    EXPECT_FALSE(entry->filterTime[1].isValid()); // no medium: the invalid zero time
    EXPECT_EQ(entry->filterTransition, (QList<double>{0, 0}));
    Filter *effect = entry->filterObject.get();
    EXPECT_EQ(effect->name(), QStringLiteral("CIColorControls"));
    // The class name finds the effect; this readable name is what the panel shows as its title
    // when the caller gives none.
    EXPECT_EQ(effect->objectName(), QStringLiteral("Color Controls"));

    // Three slider rows, the fade row, the title and the buttons.
    EXPECT_EQ(panel->height(), 18 + 3 * 50 + 55 + 12 + 17 + 12);
    EXPECT_EQ(panel->width(), host.documentView()->width());
    EXPECT_EQ(recordKeys(*record),
              (QStringList{"inputSaturation", "inputBrightness", "inputContrast", "filterTransitionTimeStart",
                           "filterTransitionTimeEnd"}));
    // Same order as the keys above: the defaults of the three inputs, then the two fades at zero.
    const QList<QVariant> expectedValues{QVariant(1.0f), QVariant(0.0f), QVariant(1.0f), QVariant(0.0), QVariant(0.0)};
    for (qsizetype i = 0; i < record->objects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record->objects[i].second->objectValue, expectedValues[i]);
        // This holds for the two fade records as well, though their keys are not inputs of the
        // effect.
        EXPECT_EQ(record->objects[i].second->objectFilter.data(), effect);
        EXPECT_EQ(record->objects[i].first->parent(), panel);
    }

    const QList<PanelSlider *> sliders = controlsOf<PanelSlider>(panel);
    ASSERT_EQ(sliders.size(), 3);
    EXPECT_EQ(frameOf(sliders[0]), QRectF(29, 18, 230, 21));
    // The same slider in Qt's top-left coordinates: in a panel 264 high its top is at 264 - 18 -
    // 21 = 225.
    EXPECT_EQ(sliders[0]->geometry(), QRect(29, panel->height() - 18 - 21, 230, 21));
    EXPECT_EQ(frameOf(sliders[2]), QRectF(29, 118, 230, 21));
    EXPECT_FLOAT_EQ(sliders[2]->minValue(), 0.25f);
    EXPECT_FLOAT_EQ(sliders[2]->maxValue(), 4.0f);
    // This mask leaves the margin below the control flexible, so a panel that grows keeps its rows
    // at the same distance from the top.
    EXPECT_EQ(PanelGeometry::autoresizingMask(sliders[0]), quint64(PanelViewMinYMargin));

    // Each slider's field is bound to the effect; a zero default shows the formatter's 0.
    ASSERT_EQ(record->bindings.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // A binding pairs the field, first, with its slider, second, and the pairs follow the
        // order of the rows.
        auto *field = dynamic_cast<PanelTextField *>(record->bindings[i].first.data());
        ASSERT_TRUE(field);
        EXPECT_EQ(record->bindings[i].second.data(), sliders[i]);
        EXPECT_EQ(field->boundObject(), effect);
        EXPECT_EQ(frameOf(field), QRectF(269, 18 + 50 * i, 60, 22));
    }
    EXPECT_EQ(static_cast<PanelTextField *>(record->bindings[1].first.data())->text(), QStringLiteral("0"));
    EXPECT_EQ(static_cast<PanelTextField *>(record->bindings[0].first.data())->text(), QStringLiteral("1"));
    ASSERT_TRUE(labelWithText(panel, QStringLiteral("Saturation")));
    EXPECT_EQ(frameOf(labelWithText(panel, QStringLiteral("Saturation"))), QRectF(44, 45, 200, 17));

    QLabel *title = labelWithText(panel, QStringLiteral("Color Controls"));
    ASSERT_TRUE(title);
    EXPECT_EQ(frameOf(title), QRectF(75, 18 + 150 + 55 + 12, 200, 17));
    // This effect has panel colour code 0, which gives label code 1 for its title.
    EXPECT_EQ(title->palette().color(QPalette::WindowText), PanelStyle::labelColorForColorCode(1));
    ASSERT_TRUE(labelWithText(panel, QStringLiteral("Fade In (%)")));
    ASSERT_TRUE(labelWithText(panel, QStringLiteral("Fade Out (%)")));

    const QList<PanelButton *> buttons = controlsOf<PanelButton>(panel);
    // Remove is made before Pause; the tests that click the buttons rely on these two positions.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Remove"));
    // Buttons are placed from the top edge: 22 down to the lower edge less a height of 19 leaves a
    // gap of 3, and Pause follows 20 lower.
    EXPECT_EQ(frameOf(buttons[0]), QRectF(276, panel->height() - 22, 70, 19));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Pause"));
    EXPECT_EQ(frameOf(buttons[1]), QRectF(276, panel->height() - 42, 70, 19));
    // A builder without a chain's editor: the buttons act on nothing.
    EXPECT_FALSE(buttons[0]->hasAction());
    EXPECT_FALSE(buttons[1]->hasAction());
}

// In the window the panel's buttons act on the chain's editor, and its controls are bound to
// their effect and key: Pause pauses the panel's entry, Remove takes it out of the chain.
TEST_F(PanelBuilderInTheWindow, ThePanelsButtonsPauseAndRemoveItsEffect)
{
    QScrollArea column;
    // The scroll area takes ownership of this empty widget. The column is handed to the window
    // before the editor adds a panel to it.
    column.setWidget(new QWidget);
    c.setScrollView(&column);
    // click() does nothing on a disabled button, so the controls have to be enabled for the clicks
    // below to count.
    c.setViewControlsEnabled(true);
    QWidget *panel = c.editor.addFilterFrom(QStringLiteral("CIColorControls"));
    ASSERT_TRUE(panel);
    const auto record = c.panelRecordForView(panel);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->edits.size(), 3 + 3 + 2) << "three sliders, their fields and the two fade fields";
    const QList<PanelButton *> buttons = controlsOf<PanelButton>(panel);
    ASSERT_EQ(buttons.size(), 2);

    buttons[1]->click();
    EXPECT_FALSE(record->filters.first()->filterState);
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Activate"));
    buttons[1]->click();
    EXPECT_TRUE(record->filters.first()->filterState);

    // Remove comes last, as it ends the entry's time in the chain. The record held by this test
    // still names the entry afterwards, which is how the next check can look for it.
    buttons[0]->click();
    EXPECT_FALSE(c.objectValues().allFilters->contains(record->filters.first()));
}

TEST_F(PanelBuilderInTheWindow, ThePauseButtonIsAToggleThatPausesAndActivatesTheEffect)
{
    // Here the view comes from the window's own call and not from the editor's add, and its Pause
    // button has to work all the same.
    FilterView *panel = c.createViewForFilterName(QStringLiteral("CIColorControls"));
    ASSERT_TRUE(panel);
    c.setViewControlsEnabled(true);
    const QList<PanelButton *> buttons = controlsOf<PanelButton>(panel);
    ASSERT_EQ(buttons.size(), 2);
    // Remove acts once and is a plain button; Pause holds a state, where checked means that the
    // effect is active.
    PanelButton *remove = buttons[0], *pause = buttons[1];
    EXPECT_FALSE(remove->isCheckable());
    ASSERT_TRUE(pause->isCheckable());
    EXPECT_TRUE(pause->isChecked()) << "a new effect is active";
    const FilterEntryRef entry = c.panelRecordForView(panel)->filters.first();

    // Each click flips the state, the title says what the next click does.
    for (const bool active : {false, true, false}) {
        // Three clicks cover both directions and a repeat. After the first one the button is
        // unchecked, the entry is off and the title offers to activate it.
        pause->click();
        EXPECT_EQ(pause->isChecked(), active);
        EXPECT_EQ(entry->filterState, active);
        EXPECT_EQ(pause->text(), active ? QStringLiteral("Pause") : QStringLiteral("Activate"));
    }
}

TEST_F(PanelBuilder, ASecondPanelComesBelowTheFirstWithItsOwnEffectAndLayoutRows)
{
    FilterView *first = builder.createViewForFilterName(QStringLiteral("CIColorControls"));
    // The builder returns a panel without a parent, so the first has to be put in the column by
    // hand before the second can be positioned below it.
    host.placeInColumn(first);
    FilterView *second = builder.createViewForFilterName(QStringLiteral("CIColorControls"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->y(), first->height());
    ASSERT_EQ(host.objectValues().allFilters->size(), 2);
    // Two panels of the same class must not share an effect object, or editing one would change
    // both.
    EXPECT_NE(host.objectValues().allFilters->at(0)->filterObject, host.objectValues().allFilters->at(1)->filterObject);
    EXPECT_EQ(host.panelRecordForView(second)->filters.first(), host.objectValues().allFilters->at(1));

    // The panels above a panel are written when it leaves the column, not as it is built.
    EXPECT_TRUE(host.panelRecordForView(first)->views.isEmpty());
    EXPECT_TRUE(host.panelRecordForView(second)->views.isEmpty());
}

TEST_F(PanelBuilder, EveryRowKindAndItsRecords)
{
    FilterView *panel = builder.createViewForFilterName(QStringLiteral("PanelTestInputs"));
    ASSERT_TRUE(panel);
    const auto record = host.panelRecordForView(panel);
    // Slider, angle, colour, 2-, 3- and 4-vectors, a headed slider; count, text and image get nothing.
    EXPECT_EQ(recordKeys(*record),
              (QStringList{"inputAmount", "inputAngle", "inputColor", "inputCenter", "inputCenter", "inputPoint3",
                           "inputPoint3", "inputPoint3", "inputExtent", "inputExtent", "inputExtent", "inputExtent",
                           "inputRadius", "filterTransitionTimeStart", "filterTransitionTimeEnd"}));
    // The row starts add up as 18, 68, 118 for slider, angle and colour, 168, 246, 324 for the
    // vectors and 402 for the headed slider, whose 93 puts the fades at 495. The total is 591.
    EXPECT_EQ(panel->height(), 18 + 50 + 50 + 50 + 3 * 78 + 93 + 55 + 12 + 29);

    auto *dial = dynamic_cast<PanelDial *>(record->objects[1].first.data());
    ASSERT_TRUE(dial);
    // The angle row starts at 68: its dial hangs 3 below that line while its field sits on it, as
    // a slider's field does.
    EXPECT_EQ(frameOf(dial), QRectF(130, 65, 28, 30));
    EXPECT_EQ(frameOf(static_cast<QWidget *>(record->bindings[1].first.data())), QRectF(269, 68, 60, 22));

    auto *well = dynamic_cast<PanelColorWell *>(record->objects[2].first.data());
    ASSERT_TRUE(well);
    EXPECT_EQ(frameOf(well), QRectF(155, 121, 40, 18));
    EXPECT_EQ(record->objects[2].second->objectValue.value<QColor>(), QColor::fromRgbF(1, 0.5, 0.25));
    EXPECT_EQ(well->color(), QColor::fromRgbF(1, 0.5, 0.25));

    // The position's fields show its components and carry the component index.
    const QList<std::pair<qsizetype, QString>> vectorFields{{3, "150"}, {4, "-150"}, {5, "1"}, {7, "3"}, {11, "480"}};
    // These are positions in the record, not rows: the 2-vector takes 3 and 4, the 3-vector 5 to 7
    // and the 4-vector 8 to 11, so 11 is the rectangle's last component. The text and the record's
    // number must agree.
    for (const auto &[index, text] : vectorFields) {
        SCOPED_TRACE(index);
        auto *field = dynamic_cast<PanelTextField *>(record->objects[index].first.data());
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), text);
        EXPECT_EQ(record->objects[index].second->objectValue, QVariant(text.toFloat()));
    }
    // Fields of one vector share their key, so the identifier tells them apart. It counts from
    // zero: record 4 is the second component of the input that begins at record 3.
    EXPECT_EQ(static_cast<PanelTextField *>(record->objects[4].first.data())->identifier(), QStringLiteral("1"));
    EXPECT_EQ(frameOf(static_cast<QWidget *>(record->objects[3].first.data())), QRectF(90, 168, 60, 22));
    EXPECT_EQ(frameOf(static_cast<QWidget *>(record->objects[11].first.data())), QRectF(250, 324, 60, 22));
    ASSERT_TRUE(labelWithText(panel, QStringLiteral("w")));
    // Component labels sit 28 above their fields: 324 + 28 = 352.
    EXPECT_EQ(frameOf(labelWithText(panel, QStringLiteral("w"))), QRectF(250, 352, 60, 17));

    // The headed row: its heading 60 above it in the heading colour.
    QLabel *heading = labelWithText(panel, QStringLiteral("Blur"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(frameOf(heading), QRectF(75, 402 + 60, 200, 17));
    EXPECT_EQ(heading->palette().color(QPalette::WindowText), PanelStyle::labelColorForColorCode(1));
    ASSERT_TRUE(labelWithText(panel, QStringLiteral("Panel Test Inputs")));
    ASSERT_TRUE(labelWithText(panel, QStringLiteral("Amount")));
    ASSERT_TRUE(labelWithText(panel, QStringLiteral("Radius"))); // no display name: the key without "input"
}

TEST_F(PanelBuilder, SpotColorWalksItsInputsInReverse)
{
    FilterView *panel = builder.createViewForFilterName(QStringLiteral("CISpotColor"));
    ASSERT_TRUE(panel);
    // The expected order is derived from the effect's own inputs: drop the image, which has no
    // row, reverse the rest, then append the fades, which stay last and are not reversed.
    QStringList keys = Filter::filterWithName(QStringLiteral("CISpotColor"))->inputKeys();
    keys.removeAll(QStringLiteral("inputImage"));
    std::reverse(keys.begin(), keys.end());
    keys << QStringLiteral("filterTransitionTimeStart") << QStringLiteral("filterTransitionTimeEnd");
    const auto record = host.panelRecordForView(panel);
    EXPECT_EQ(recordKeys(*record), keys);
    // The last input of the class is the lowest row.
    EXPECT_EQ(keys.first(), QStringLiteral("inputContrast3"));
    EXPECT_EQ(frameOf(static_cast<QWidget *>(record->objects.first().first.data())).y(), 18);
}

TEST_F(PanelBuilder, AGivenTitleAndAnIncompletePanel)
{
    // The given title replaces the effect's readable name; it is not shown in addition to it.
    FilterView *titled = builder.addFilter(QStringLiteral("CIColorControls"), nullptr, PanelViewMinYMargin, true,
                                     QStringLiteral("My Look"));
    EXPECT_TRUE(labelWithText(titled, QStringLiteral("My Look")));
    EXPECT_FALSE(labelWithText(titled, QStringLiteral("Color Controls")));

    // Leaving out title and buttons changes only the panel: the effect still joins the list, which
    // is why two entries are expected below.
    FilterView *bare = builder.addFilter(QStringLiteral("CIColorControls"), nullptr, PanelViewMinYMargin, false);
    EXPECT_EQ(bare->height(), 18 + 150 + 55);
    EXPECT_TRUE(controlsOf<PanelButton>(bare).isEmpty());
    EXPECT_EQ(host.objectValues().allFilters->size(), 2);

    // A hand-made builder grows the panel: the rows keep their distance from the top.
    QWidget *slider = controlsOf<PanelSlider>(bare).first();
    const int top = slider->y();
    // Growing from 223 to 323 leaves the slider's top at 223 - 18 - 21 = 184, so measured from the
    // bottom it moves from 18 to 118.
    PanelGeometry::setPanelHeight(bare, bare->height() + 100);
    EXPECT_EQ(slider->y(), top);
    EXPECT_EQ(frameOf(slider).y(), 18 + 100);
}

TEST_F(PanelBuilder, UnknownNamesAndPlaceholdersGetNoPanel)
{
    PlaceholderFilter::registerFilter(QStringLiteral("PanelTestNotBuiltYet"));
    // An unregistered name, a name that has only a placeholder, and an empty name all have to end
    // in a null panel.
    for (const char *name : {"NoSuchEffect", "PanelTestNotBuiltYet", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(builder.createViewForFilterName(QString::fromLatin1(name)), nullptr);
    }
    // The list is optional and must remain unset, not merely empty: a refused build leaves no
    // trace in the host, neither entry nor record.
    EXPECT_FALSE(host.objectValues().allFilters.has_value());
    EXPECT_TRUE(host.panelRecords().isEmpty());
    EXPECT_FALSE(PanelBuilders::buildsRealEffect(QStringLiteral("PanelTestNotBuiltYet")));
    EXPECT_TRUE(PanelBuilders::buildsRealEffect(QStringLiteral("CIColorControls")));
    EXPECT_EQ(builder.addFilter(QStringLiteral("NoSuchEffect"), nullptr, PanelViewMinYMargin, true), nullptr);
}

TEST_F(PanelBuilder, HandMadeBuildersAreChosenByExactName)
{
    QStringList calls;
    // Registration outlives the builder it is used with, and the callback holds a reference to the
    // local `calls`. It must be unregistered before this test returns; the checks in between are
    // EXPECTs, so a failing one still gets there.
    PanelBuilders::registerBuilder({QStringLiteral("PanelTestHandMade"), QStringLiteral("CIColorControls")},
                                   [&calls](::PanelBuilder &panels, const QString &name) {
                                       calls.append(name);
                                       return panels.addFilter(QStringLiteral("PanelTestInputs"), nullptr,
                                                               PanelViewMinYMargin, false);
                                   });
    // A registered builder is enough for this answer, even for a name that has no effect class
    // behind it.
    EXPECT_TRUE(PanelBuilders::buildsRealEffect(QStringLiteral("PanelTestHandMade")));
    EXPECT_TRUE(builder.createViewForFilterName(QStringLiteral("PanelTestHandMade")));
    EXPECT_TRUE(builder.createViewForFilterName(QStringLiteral("CIColorControls")));
    // This name has no builder of its own, so it takes the generic path and must not appear in
    // `calls`, although both hand-made panels are built from the same effect.
    EXPECT_TRUE(builder.createViewForFilterName(QStringLiteral("PanelTestInputs")));
    PanelBuilders::unregisterBuilder({QStringLiteral("PanelTestHandMade"), QStringLiteral("CIColorControls")});
    EXPECT_EQ(calls, (QStringList{"PanelTestHandMade", "CIColorControls"}));
    // With its builder gone the name leads nowhere again and adds nothing, so the three successful
    // builds account for the three entries. CIColorControls in the call list shows that a builder
    // takes precedence over the generic panel.
    EXPECT_EQ(builder.createViewForFilterName(QStringLiteral("PanelTestHandMade")), nullptr);
    EXPECT_EQ(host.objectValues().allFilters->size(), 3);
}

TEST_F(PanelBuilder, FrameSizedEffectsAreSetUpFullSizeThenScaledToThePreview)
{
    // The full size is the preview divided by its scaling: 960 / 0.5 = 1920 and 540 / 0.5 = 1080.
    // The effect must be given that size once and then be scaled once by 0.5.
    host.playback().sizes().currentPreviewSize = Size{960, 540};
    host.playback().sizes().previewScaling = 0.5;
    FilterView *panel = builder.createViewForFilterName(QStringLiteral("PanelTestPerspective"));
    ASSERT_TRUE(panel);
    auto *effect = dynamic_cast<FrameSizeEffect *>(host.objectValues().allFilters->last()->filterObject.get());
    ASSERT_TRUE(effect);
    ASSERT_EQ(effect->sizes.size(), 1);
    EXPECT_EQ(effect->sizes[0], (Size{1920, 1080}));
    EXPECT_EQ(effect->scalings, QList<double>{0.5});
    // The fields show the full-size point; the effect holds the preview's.
    const auto record = host.panelRecordForView(panel);
    EXPECT_EQ(static_cast<PanelTextField *>(record->objects[0].first.data())->text(), QStringLiteral("1920"));
    EXPECT_EQ(static_cast<PanelTextField *>(record->objects[1].first.data())->text(), QStringLiteral("1080"));
    // The order of the two steps shows here: the fields were filled from the full-size point, and
    // scaling then halved the effect's own value to 960, 540 without touching them.
    const Vector v = effect->valueForKey(QStringLiteral("inputTopLeft")).value<Vector>();
    EXPECT_EQ(v.x(), 960);
    EXPECT_EQ(v.y(), 540);
}

TEST_F(PanelBuilder, FaceEffectsShareTheWindowsDetector)
{
    // The detector has to be in place before the panel is built, since the build passes it to the
    // effect. Its backend finds no faces, which is enough because only the identity of the
    // detector is compared.
    host.playback().previewPipeline().detector = Detector::detectorWithBackend([](const QImage &, bool) { return QList<QRect>{}; }, nullptr);
    ASSERT_TRUE(host.playback().previewPipeline().detector);
    ASSERT_TRUE(builder.createViewForFilterName(QStringLiteral("PanelTestFaces")));
    auto *effect = dynamic_cast<FaceEffect *>(host.objectValues().allFilters->last()->filterObject.get());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->detector, host.playback().previewPipeline().detector);
}

TEST_F(PanelBuilder, TheTiltShiftBandGoesOverTheVideo)
{
    // The band is expected in the preview's own size, on the view that shows the video, and its
    // layer must be a child of that view.
    host.playback().sizes().currentPreviewSize = Size{1280, 720};
    ASSERT_TRUE(builder.createViewForFilterName(QStringLiteral("PanelTestTiltShift")));
    auto *effect = dynamic_cast<TiltShiftEffect *>(host.objectValues().allFilters->last()->filterObject.get());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->updatedView, host.videoView());
    EXPECT_EQ(effect->updatedSize, (Size{1280, 720}));
    EXPECT_EQ(effect->appliedValues, false);
    EXPECT_EQ(effect->layer->parentWidget(), host.videoView());
}

TEST_F(PanelBuilder, TheMusicSpeedIsAFieldAloneAndTheMusicPanelIsRedWithoutFades)
{
    // The name may already hold the window's placeholder, registered by another fixture.
    const FilterRegistry::ScopedReplacement music(QStringLiteral("MusicFilter"),
                                                  [] { return std::unique_ptr<Filter>(new MusicLikeEffect); });

    FilterView *panel = builder.addFilter(QStringLiteral("MusicFilter"), nullptr, PanelViewMinYMargin, true);
    ASSERT_TRUE(panel);
    const auto record = host.panelRecordForView(panel);
    EXPECT_EQ(recordKeys(*record), (QStringList{"inputSpeed", "inputAudioMix"})); // no fade row
    // Two slider rows of 50 and no fade row: 18 + 100 + 12 + 29 = 159.
    EXPECT_EQ(panel->height(), 18 + 100 + 12 + 29);

    auto *speed = dynamic_cast<PanelSlider *>(record->objects[0].first.data());
    ASSERT_TRUE(speed);
    // The speed slider is still created and recorded, because its field is paired with it in the
    // bindings. It is only hidden and disabled, so the record indices stay the same as for an
    // ordinary row.
    EXPECT_TRUE(speed->isHidden());
    EXPECT_FALSE(speed->isEnabled());
    EXPECT_FALSE(speed->isContinuous());
    EXPECT_EQ(frameOf(static_cast<QWidget *>(record->bindings[0].first.data())), QRectF(125, 24, 100, 22));
    EXPECT_EQ(frameOf(labelWithText(panel, QStringLiteral("Speed ( 1/20 - 32 x )"))), QRectF(74, 55, 200, 17));

    auto *volume = dynamic_cast<PanelSlider *>(record->objects[1].first.data());
    // The panel is never shown, so isVisible() would be false for every child. isVisibleTo() asks
    // whether the slider would appear along with its panel.
    EXPECT_TRUE(volume->isVisibleTo(panel));
    EXPECT_EQ(volume->tintColor(), PanelStyle::sliderTintForColorCode(1));
    QLabel *title = labelWithText(panel, QStringLiteral("MusicFilter")); // registered without a display name
    ASSERT_TRUE(title);
    // The name MusicFilter has panel colour code 1, used for the slider's tint, and that code maps
    // to label code 2 for the title.
    EXPECT_EQ(title->palette().color(QPalette::WindowText), PanelStyle::labelColorForColorCode(2));
}

TEST_F(PanelBuilderInTheWindow, ABoundFieldFollowsAnAppliedKeyframe)
{
    FilterView *panel = c.createViewForFilterName(QStringLiteral("CIColorControls"));
    const auto record = c.panelRecordForView(panel);
    Filter *effect = record->filters.first()->filterObject.get();
    auto *field = dynamic_cast<PanelTextField *>(record->bindings[0].first.data());
    ASSERT_TRUE(field);
    const QString key = QStringLiteral("inputSaturation");

    // A keyframe of saturation 1.75 at 1 s.
    record->objects[0].second->objectValue = 1.75f;
    c.playerTime = 1.0;
    c.copyFilterAtIndex(0, false, true);
    testenv::spin();
    ASSERT_EQ(c.filterKeyFrames().size(), 1);

    // Moves the effect away from the keyframe first, so that the 1.75 seen later can only come
    // from applying it. The field follows this direct change at once, without being told.
    effect->setValue(key, 0.5);
    EXPECT_EQ(field->text(), QStringLiteral("0.5"));
    c.showKeyFrameValuesAtPlayhead(); // the player is at the keyframe's 1 s
    EXPECT_DOUBLE_EQ(effect->numberForKey(key), 1.75);
    EXPECT_EQ(field->text(), QStringLiteral("1.75"));
    // Record 0 is the slider that belongs to the field in binding 0, so both controls of the row
    // must show the keyframe's value.
    EXPECT_FLOAT_EQ(static_cast<PanelSlider *>(record->objects[0].first.data())->floatValue(), 1.75f);
}

} // namespace panelbuildertest
