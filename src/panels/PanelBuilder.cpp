// Panel dispatch and the generic panel builder: one panel per added effect, made from the
// effect's attribute dictionaries, with its panel record, control records and filter entry.

#include "panels/PanelBuilder.h"
#include "panels/PanelRecordList.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/FilterView.h"
#include "chain/ChainEditSupport.h"
#include "chain/FilterPanelRecord.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "panels/ControlFactory.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "panels/PanelGeometry.h"
#include "chain/ChainEditor.h"
#include "panels/PanelLayout.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"
#include "platform/media/MutableComposition.h"
#include "model/EffectTraits.h"
#include "playback/PanelPlayback.h"
#include "playback/PlayedComposition.h"
#include "playback/PreviewSizes.h"

namespace genericpanel {

// A panel without a filter column to take its width from gets the width its controls need.
constexpr int panelWidthWithoutColumn = 350;
constexpr double panelLabelFontSize = 13;
// Compared letter for letter with an input's display name in collectInputRows; if the two texts
// drift apart, the row gets its visible slider back.
constexpr char musicSpeedDisplayName[] = "Speed ( 1/20 - 32 x )";

// Reads a colour default held either as the image platform's Color or as a QColor, which is
// converted to RGB. Anything else, an invalid variant included, gives opaque black, so a colour
// well has a colour to start with.
QColor colorFromAttribute(const QVariant &value)
{
    if (value.canConvert<Color>() && value.userType() == qMetaTypeId<Color>()) {
        const Color c = value.value<Color>();
        return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
    }
    if (value.userType() == QMetaType::QColor)
        return value.value<QColor>().toRgb();
    return QColor::fromRgbF(0, 0, 0, 1);
}

// Takes the value only if it holds exactly a Vector; a missing or differently typed default gives
// a default-constructed one rather than failing.
Vector vectorFromValue(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<Vector>())
        return value.value<Vector>();
    return Vector();
}

// An input's display name: its attribute's, else the key without its "input" prefix.
QString inputDisplayName(const QString &key, const QVariantMap &attributes)
{
    const QString name = attributes.value(QLatin1String(kCIAttributeDisplayName)).toString();
    if (!name.isEmpty())
        return name;
    // The size test keeps a key that is just "input" from becoming an empty name: "inputRadius"
    // gives "Radius", while "input" stays whole.
    if (key.startsWith(QLatin1String("input")) && key.size() > 5)
        return key.mid(5);
    return key;
}

// The record points at the effect through a QPointer, so it does not keep the effect alive and its
// pointer turns null once the effect is destroyed.
FilterControlRecordRef controlRecord(const QVariant &value, const QString &key, Filter *effect)
{
    return std::make_shared<FilterControlRecord>(FilterControlRecord{value, key, QPointer<Filter>(effect)});
}

// The value a slider of that range shows when given `value`: kept to its range, the slider's
// own value when given none.
float sliderValueFor(double minimum, double maximum, double value)
{
    // The ends are sorted first because std::clamp is undefined when low exceeds high. A NaN
    // counts as 0 and is then clamped, so in a range of 1 to 10 it gives 1, and a value of 12
    // gives 10.
    const float low = std::min(float(minimum), float(maximum)), high = std::max(float(minimum), float(maximum));
    return std::clamp(std::isnan(value) ? 0.0f : float(value), low, high);
}

// Makes a panel's controls still to come when the panel is first painted: only the panels
// scrolled into view are ever made.
class ControlsOnFirstPaint final : public QObject
{
public:
    // The panel is the QObject parent, so this watcher is destroyed with it and needs no other
    // owner.
    ControlsOnFirstPaint(QWidget *panel, const FilterPanelRecordRef &record) : QObject(panel), m_record(record)
    {
        panel->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Removed before the controls are made, so that a paint event arriving while they are
            // being added cannot start the work a second time.
            watched->removeEventFilter(this);
            if (const FilterPanelRecordRef record = m_record.lock())
                record->completeControls();
            // The object is still running its own eventFilter here, so it may only be deleted
            // later, from the event loop.
            deleteLater();
        }
        // The event is passed on, so the panel still paints itself as usual.
        return false;
    }

private:
    // Held weakly: a record dropped before the first paint is not kept alive, and no controls are
    // made for it.
    std::weak_ptr<FilterPanelRecord> m_record;
};

} // namespace genericpanel

PanelBuilder::PanelBuilder(ChainEditor &editor, PanelRecordList &records, ControlFactory &controls, PlaybackClock &clock,
                           PanelPlayback &playback, QObject &observer)
    : m_editor(editor), m_records(records), m_controls(controls), m_clock(clock), m_playback(playback),
      m_observer(observer)
{
}

EffectChain &PanelBuilder::chain() const
{
    return m_editor.chain();
}

PanelBuilder::~PanelBuilder() = default;

// A builder registered for the name goes first and may itself call addFilter, as the 3D-object
// panel does. Without one, the generic complete panel is made, but only for a name that
// buildsRealEffect accepts; otherwise the result is null and nothing is added to the chain.
FilterView *PanelBuilder::createViewForFilterName(const QString &name)
{
    if (const PanelBuilders::Builder builder = PanelBuilders::builderForName(name))
        return builder(*this, name);
    if (!PanelBuilders::buildsRealEffect(name))
        return nullptr;
    return addFilter(name, nullptr, PanelViewMinYMargin, true);
}

QWidget *PanelBuilder::createPanelForFilterName(const QString &name) { return createViewForFilterName(name); }

// The generic builder's work in progress, handed from step to step.
struct PanelBuilder::GenericPanelBuild
{
    struct Row
    {
        QString key;
        QVariantMap attributes;
        PanelLayout::InputRow layout;
        Vector vector; // a vector row's values as the walk finds them
    };

    QString name;
    QString title;
    quint64 maskOption = 0;
    // Shared with the filter entry made in fileGenericPanel, so the chain and a deferred build
    // work on the same effect object.
    std::shared_ptr<Filter> effect;
    QVariantMap attributes;
    QStringList keys;
    bool usesFrameSize = false;
    // Stays null unless the class uses the frame size and the effect also implements the
    // interface.
    FrameSizeInputFilter *frameSizeInput = nullptr;
    FilterView *panel = nullptr;
    // Follows the same panel as the raw pointer above, but turns null when the panel is deleted.
    // The deferred step checks it before touching the panel.
    QPointer<FilterView> livePanel;
    QString displayName;
    qint64 colorCode = 0;
    QList<Row> rows;
    PanelLayout::PanelFrames frames;
    // Widgets waiting to be put into the panel; makeGenericControls adds them in this order and
    // then empties the list.
    QList<QWidget *> controls;
    // The records of the controls, in their order, and the controls made with them.
    QList<FilterControlToCome> controlsToCome;
    QList<std::pair<QPointer<QObject>, FilterControlRecordRef>> records;
    // Pairs of value field and slider, the field first.
    QList<std::pair<QPointer<QObject>, QPointer<QObject>>> fieldBindings;

    ControlBlockInfo fieldInfo(const QRectF &frame) const
    {
        ControlBlockInfo info;
        info.frame = frame;
        info.autoresizingMask = maskOption;
        return info;
    }
};

// Runs the steps on one shared build. The order matters: the layout must precede the records,
// which count the vector fields from its frames, and the records must precede the controls, which
// read them by position. Returns null, with nothing filed, when the effect cannot be created.
FilterView *PanelBuilder::addFilter(const QString &name, FilterView *toView, quint64 maskOption,
                                         bool completeView, const QString &title)
{
    // Shared rather than local, because a deferred build is captured by the record's makeControls
    // and outlives this call.
    const auto build = std::make_shared<GenericPanelBuild>();
    build->name = name;
    build->title = title;
    build->maskOption = maskOption;
    if (!createEffectForPanel(*build))
        return nullptr;
    setupFullSizeInputs(*build);
    attachFaceDetector(*build);
    placeGenericPanel(*build, toView);
    // Comes after the full-size setup and before the scaling below, so the vector rows of a
    // frame-size effect pick up full-size values, not preview ones.
    collectInputRows(*build);
    // The full-size inputs brought down to the preview.
    if (build->frameSizeInput)
        build->frameSizeInput->updateInputForScaling(m_playback.sizes().previewScaling);
    layOutGenericPanel(*build, completeView);
    collectControlRecords(*build);
    // Only a complete panel in a view made here can wait. A caller that passes its own view or
    // asks for an incomplete panel finds the generic controls already in place on return.
    const bool deferControls = !toView && completeView && m_records.defersPanelControls();
    if (!deferControls)
        makeGenericControls(*build);
    fileGenericPanel(build, deferControls);
    showTiltShiftGuide(*build);
    return build->panel;
}

// The controls of the rows, the fade row, the title and buttons, put into the panel.
void PanelBuilder::makeGenericControls(GenericPanelBuild &build)
{
    // Rows go first and fades second, the same sequence as collectControlRecords uses, so that
    // build.records ends up in the order of the controls to come.
    addInputRowControls(build);
    addFadeRowControls(build);
    if (build.frames.complete)
        addGenericTitleAndButtons(build, build.title);
    for (QWidget *control : std::as_const(build.controls))
        PanelGeometry::addControl(build.panel, control);
    build.controls.clear();
}

// The effect at its defaults, its attributes, the order of its inputs, its display name
// and the panel colour code.
bool PanelBuilder::createEffectForPanel(GenericPanelBuild &build)
{
    const QString &name = build.name;
    std::unique_ptr<Filter> created = FilterRegistry::createFilter(name);
    if (!created)
        return false;
    build.effect = std::shared_ptr<Filter>(std::move(created));
    build.effect->setDefaults();
    build.attributes = build.effect->attributes();
    build.keys = build.effect->inputKeys();
    // The keys are turned round before any row is collected, so rows, layout, records and controls
    // all follow the reversed order.
    if (EffectTraits::ofClass(name).inputOrder == EffectTraits::InputOrder::Reversed)
        std::reverse(build.keys.begin(), build.keys.end());

    build.displayName = build.attributes.value(QLatin1String(kCIAttributeFilterDisplayName)).toString();
    if (build.displayName.isEmpty())
        build.displayName = name;
    build.colorCode = PanelLayout::panelColorCodeForName(name);
    return true;
}

// Inputs laid out for the full-size frame.
void PanelBuilder::setupFullSizeInputs(GenericPanelBuild &build)
{
    build.usesFrameSize = EffectTraits::has(build.effect.get(), EffectTraits::UsesFrameSize);
    build.frameSizeInput = build.usesFrameSize ? dynamic_cast<FrameSizeInputFilter *>(build.effect.get()) : nullptr;
    const PanelPlayback &player = m_playback;
    // A scaling of zero or less counts as 1, which keeps the divisions below from dividing by
    // zero. With a preview of 640 x 360 and a scaling of 0.5, the effect is set up for 1280 x 720.
    const double scaling = player.sizes().previewScaling > 0 ? player.sizes().previewScaling : 1.0;
    if (build.frameSizeInput)
        build.frameSizeInput->setupInputForSize(
            Size{player.currentPreviewSize().width / scaling, player.currentPreviewSize().height / scaling});
}

// The window's face detector.
void PanelBuilder::attachFaceDetector(GenericPanelBuild &build)
{
    if (EffectTraits::has(build.effect.get(), EffectTraits::UsesFaceDetector)) {
        const std::shared_ptr<Detector> detector = m_playback.coreImageDetector();
        if (auto *faces = dynamic_cast<FaceDetectingFilter *>(build.effect.get()))
            faces->setDetector(detector);
    }
}

// The panel, below the panels already in the column; the effect takes its display name.
void PanelBuilder::placeGenericPanel(GenericPanelBuild &build, FilterView *toView)
{
    // With a view handed in, its position and width are left as they are. Without one, a new panel
    // starts where the column's present content ends and takes the column's width, or a fixed
    // width when there is no column or it has none yet.
    QScrollArea *column = m_views.scrollView;
    QWidget *documentView = column ? column->widget() : nullptr;
    build.panel = toView;
    if (!build.panel) {
        const int top = ChainEditSupport::columnHeight(documentView);
        const int width = documentView && documentView->width() > 0 ? documentView->width()
                                                                     : genericpanel::panelWidthWithoutColumn;
        build.panel = new FilterView;
        // The height of 18 is provisional; layOutGenericPanel sets the real one once the rows are
        // known.
        build.panel->setGeometry(0, top, width, 18);
    }
    build.livePanel = build.panel;
    build.effect->setObjectName(build.displayName);
}

// One row per numeric, colour or vector input.
void PanelBuilder::collectInputRows(GenericPanelBuild &build)
{
    for (const QString &key : std::as_const(build.keys)) {
        const QVariantMap inputAttributes = build.attributes.value(key).toMap();
        // No row comes back for an input that the panel cannot show; it is skipped and so gets
        // neither a control nor a record.
        std::optional<PanelLayout::InputRow> row = PanelLayout::rowForAttributes(inputAttributes);
        if (!row)
            continue;
        // True for a slider whose effect is exactly of a class with this trait and whose display
        // name matches the speed text. addInputRowControls then hides the slider and leaves just
        // the number field.
        row->fieldOnly = row->kind == PanelLayout::InputRow::Slider
                         && EffectTraits::ofExactClass(build.name).has(EffectTraits::SpeedOfOwnMedium)
                         && inputAttributes.value(QLatin1String(kCIAttributeDisplayName)).toString()
                                == QLatin1String(genericpanel::musicSpeedDisplayName);
        Vector vector;
        // A frame-size effect had its inputs changed by setupFullSizeInputs, so its live value is
        // read; for other effects the default in the attributes serves.
        if (row->kind == PanelLayout::InputRow::Vector) {
            vector = genericpanel::vectorFromValue(build.usesFrameSize
                                                       ? build.effect->valueForKey(key)
                                                       : inputAttributes.value(QLatin1String(kCIAttributeDefault)));
        }
        build.rows.append({key, inputAttributes, *row, vector});
    }
}

// The fade row, the title and buttons, and the panel's height.
void PanelBuilder::layOutGenericPanel(GenericPanelBuild &build, bool completeView)
{
    const bool hasFades = !EffectTraits::has(build.effect.get(), EffectTraits::Fadeless);
    QList<PanelLayout::InputRow> layoutRows;
    // One layout row per build row, in the same order: later steps use the same index for
    // build.rows and frames.rows.
    for (const GenericPanelBuild::Row &row : std::as_const(build.rows))
        layoutRows.append(row.layout);
    build.frames = PanelLayout::layoutPanel(layoutRows, hasFades, completeView);
    PanelGeometry::setPanelHeight(build.panel, build.frames.height);
}

// Queues a label among the controls instead of adding it to the panel, so it keeps its place in
// the order. Labels have no record and no entry in controlsToCome.
void PanelBuilder::addGenericPanelLabel(GenericPanelBuild &build, const QRectF &frame, const QString &text,
                                             qint64 labelCode, quint64 mask)
{
    ControlBlockInfo info;
    info.frame = frame;
    info.autoresizingMask = mask;
    info.fontSize = genericpanel::panelLabelFontSize;
    info.colorCode = labelCode;
    build.controls.append(m_controls.labelBlockWithInfo(info, text));
}

// The records of the controls to come, in the order of the controls, at the values the
// controls start with: a slider's default kept to its range, a colour well's colour, each
// vector component, and the fades at 0.
void PanelBuilder::collectControlRecords(GenericPanelBuild &build)
{
    using Kind = FilterControlToCome::Kind;
    Filter *effect = build.effect.get();
    // Returns a pointer into the list that holds only until the next add, since appending may move
    // the elements. Only vector fields pass an identifier, their component index; the other kinds
    // keep the largest qint64.
    auto add = [&build, effect](Kind kind, const QVariant &value, const QString &key, qint64 identifier = std::numeric_limits<qint64>::max()) {
        FilterControlToCome control;
        control.kind = kind;
        control.record = genericpanel::controlRecord(value, key, effect);
        control.identifier = identifier;
        build.controlsToCome.append(control);
        return &build.controlsToCome.last();
    };
    for (const GenericPanelBuild::Row &row : std::as_const(build.rows)) {
        switch (row.layout.kind) {
        case PanelLayout::InputRow::Slider: {
            // Range and default are rounded to single precision, as addInputRowControls does for
            // the range, so that record and slider agree on the limits.
            const double minimum = roundedToSingle(row.attributes.value(QLatin1String(kCIAttributeSliderMin)).toDouble());
            const double maximum = roundedToSingle(row.attributes.value(QLatin1String(kCIAttributeSliderMax)).toDouble());
            const double value = roundedToSingle(row.attributes.value(QLatin1String(kCIAttributeDefault)).toDouble());
            FilterControlToCome *slider =
                add(Kind::Slider, QVariant(genericpanel::sliderValueFor(minimum, maximum, value)), row.key);
            slider->minimum = float(minimum);
            slider->maximum = float(maximum);
            slider->circular = row.layout.circular;
            break;
        }
        case PanelLayout::InputRow::Color:
            add(Kind::ColorWell, genericpanel::colorFromAttribute(row.attributes.value(QLatin1String(kCIAttributeDefault))),
                row.key);
            break;
        case PanelLayout::InputRow::Vector: {
            // The index comes from the row's address, so the loop variable must stay a reference
            // into build.rows; with a copy the subtraction would be meaningless.
            const qsizetype r = &row - build.rows.constData();
            // One record per laid-out field, not per component of the vector: addInputRowControls
            // loops over the same list and would otherwise lose step.
            for (int i = 0; i < build.frames.rows.at(r).vectorFields.size(); ++i)
                add(Kind::VectorField, QVariant(float(row.vector.valueAtIndex(i))), row.key, i);
            break;
        }
        }
    }
    // The fades must stay the last two records, start before end, because addFadeRowControls finds
    // them by counting back from the end.
    if (build.frames.hasFades) {
        add(Kind::FadeField, QVariant(0.0), QStringLiteral("filterTransitionTimeStart"));
        add(Kind::FadeField, QVariant(0.0), QStringLiteral("filterTransitionTimeEnd"));
    }
}

// The controls of the input rows, each showing its record: a slider with its value field, a
// colour well, or one field per vector component.
void PanelBuilder::addInputRowControls(GenericPanelBuild &build)
{
    const QString &name = build.name;
    Filter *effect = build.effect.get();
    const quint64 maskOption = build.maskOption;
    // Position in controlsToCome, moved on once for each slider, colour well or vector field, but
    // not for labels. With a slider, a two-component vector and a colour, the slider takes record
    // 0, the vector 1 and 2, and the colour 3.
    qsizetype next = 0;
    for (qsizetype r = 0; r < build.rows.size(); ++r) {
        const GenericPanelBuild::Row &row = build.rows.at(r);
        const PanelLayout::RowFrames &f = build.frames.rows.at(r);
        QString rowName = genericpanel::inputDisplayName(row.key, row.attributes);
        switch (row.layout.kind) {
        case PanelLayout::InputRow::Slider: {
            const FilterControlRecordRef &record = build.controlsToCome.at(next++).record;
            SliderBlockInfo info;
            info.colorCode = build.colorCode;
            info.circular = row.layout.circular;
            info.maxValue = roundedToSingle(row.attributes.value(QLatin1String(kCIAttributeSliderMax)).toDouble());
            info.minValue = roundedToSingle(row.attributes.value(QLatin1String(kCIAttributeSliderMin)).toDouble());
            // Read from the record, not from the attributes, so a deferred control shows whatever
            // the record holds by the time it is made.
            info.value = record->objectValue.toDouble();
            info.autoresizingMask = maskOption;
            info.frame = f.control;
            QAbstractSlider *slider = m_controls.sliderBlockWithInfo(info);
            PanelTextField *field = m_controls.textFieldBlockWithInfo(build.fieldInfo(f.field), effect, row.key);
            auto *sliderControl = dynamic_cast<FilterSliderControl *>(slider);
            // The slider's own reading is preferred to the requested value. At exactly 0 the
            // field's text is written here, formatted by the field itself; for other values this
            // method leaves the text alone, the field being paired with its slider in
            // fieldBindings.
            const float sliderValue = sliderControl ? sliderControl->floatValue() : float(info.value);
            if (sliderValue == 0)
                field->setStringValue(field->stringForObjectValue(0.0));
            // The slider is hidden and disabled but still created, since the record and the
            // field's binding both refer to it. A linear one also stops being continuous.
            if (row.layout.fieldOnly) {
                if (auto *linear = dynamic_cast<PanelSlider *>(slider))
                    linear->setContinuous(false);
                slider->setVisible(false);
                slider->setEnabled(false);
                slider->setProperty("panelHidden", true);
            }
            if (EffectTraits::ofExactClass(name).has(EffectTraits::SpacedRowNames))
                rowName = ControlFactory::verifyString(rowName);
            build.controls.append(slider);
            build.controls.append(field);
            addGenericPanelLabel(build, f.label, rowName, 0, maskOption);
            build.records.append({QPointer<QObject>(slider), record});
            build.fieldBindings.append({QPointer<QObject>(field), QPointer<QObject>(slider)});
            // Only rows for which the layout set a heading frame get one; its text is the input's
            // parameter group and its colour follows the panel's colour code.
            if (f.heading) {
                addGenericPanelLabel(build, *f.heading, row.attributes.value(QLatin1String(kParameterGroup)).toString(),
                                     PanelLayout::headingLabelCodeForPanelCode(build.colorCode), maskOption);
            }
            break;
        }
        case PanelLayout::InputRow::Color: {
            const FilterControlRecordRef &record = build.controlsToCome.at(next++).record;
            // The record holds the QColor that colorFromAttribute produced, so the well starts
            // with a valid colour even when the attribute had none.
            PanelColorWell *well = m_controls.colorWellBlockWithInfo(build.fieldInfo(f.control),
                                                                     record->objectValue.value<QColor>());
            build.controls.append(well);
            addGenericPanelLabel(build, f.label, rowName, 0, maskOption);
            build.records.append({QPointer<QObject>(well), record});
            break;
        }
        case PanelLayout::InputRow::Vector: {
            // Looked up by component index, so a vector row's layout may hold at most four fields.
            static const char *const componentNames[] = {"x", "y", "z", "w"};
            for (int i = 0; i < f.vectorFields.size(); ++i) {
                const FilterControlRecordRef &record = build.controlsToCome.at(next++).record;
                ControlBlockInfo info = build.fieldInfo(f.vectorFields.at(i));
                // Tells the field which component it stands for, the same number that its record
                // carries as identifier.
                info.index = i;
                PanelTextField *field = m_controls.textFieldVectorBlockWithInfo(info);
                field->setStringValue(field->stringForObjectValue(record->objectValue.toDouble()));
                build.controls.append(field);
                addGenericPanelLabel(build, f.vectorLabels.at(i), QString::fromLatin1(componentNames[i]), 0,
                                     maskOption);
                build.records.append({QPointer<QObject>(field), record});
            }
            addGenericPanelLabel(build, f.label, rowName, 0, maskOption);
            break;
        }
        }
    }
}

// The fade-in and fade-out fields, showing their records (0 on a new panel), unless the
// class has no fades.
void PanelBuilder::addFadeRowControls(GenericPanelBuild &build)
{
    // The same flag decided whether the fade records were collected, so past this point the last
    // two are there to be read.
    if (!build.frames.hasFades)
        return;
    const PanelLayout::PanelFrames &frames = build.frames;
    PanelTextField *fadeIn = m_controls.textFieldTransitionBlockWithInfo(build.fieldInfo(frames.fadeInField));
    PanelTextField *fadeOut = m_controls.textFieldTransitionBlockWithInfo(build.fieldInfo(frames.fadeOutField));
    // With six records in all, fade-in is number 4 and fade-out number 5.
    const qsizetype count = build.controlsToCome.size();
    const FilterControlRecordRef &fadeInRecord = build.controlsToCome.at(count - 2).record;
    const FilterControlRecordRef &fadeOutRecord = build.controlsToCome.at(count - 1).record;
    fadeIn->setStringValue(fadeIn->stringForObjectValue(fadeInRecord->objectValue.toDouble()));
    fadeOut->setStringValue(fadeOut->stringForObjectValue(fadeOutRecord->objectValue.toDouble()));
    build.controls.append(fadeIn);
    build.controls.append(fadeOut);
    // Both fade labels use a fixed mask, while their fields take the build's mask through
    // fieldInfo.
    addGenericPanelLabel(build, frames.fadeInLabel, QStringLiteral("Fade In (%)"), 0, PanelViewMinYMargin);
    addGenericPanelLabel(build, frames.fadeOutLabel, QStringLiteral("Fade Out (%)"), 0, PanelViewMinYMargin);
    build.records.append({QPointer<QObject>(fadeIn), fadeInRecord});
    build.records.append({QPointer<QObject>(fadeOut), fadeOutRecord});
}

// The title (`title`, or the effect's display name) and the "Remove" and "Pause" buttons.
void PanelBuilder::addGenericTitleAndButtons(GenericPanelBuild &build, const QString &title)
{
    const PanelLayout::PanelFrames &frames = build.frames;
    // A caller's title wins over the display name; it changes only the label, not the effect's
    // object name.
    addGenericPanelLabel(build, frames.title, title.isEmpty() ? build.displayName : title,
                         PanelLayout::titleLabelCodeForPanelCode(build.colorCode), build.maskOption);
    build.controls.append(
        m_controls.titledButtonWithInfo(build.fieldInfo(frames.removeButton), QStringLiteral("Remove"),
                                        ControlFactory::PanelButtonRole::Remove));
    build.controls.append(
        m_controls.titledButtonWithInfo(build.fieldInfo(frames.pauseButton), QStringLiteral("Pause"),
                                        ControlFactory::PanelButtonRole::Pause));
}

// The filter entry and the panel record, and the entry at the end of the chain. Controls to
// come are made with the records filed here when the panel is first painted or the record's
// controls are first needed.
void PanelBuilder::fileGenericPanel(const std::shared_ptr<GenericPanelBuild> &build, bool deferControls)
{
    const FilterEntryRef entry = newFilterEntry(build->effect);

    // A view that is already on record keeps its record and gains a further filter entry; a new
    // record is made only for a view without one.
    FilterPanelRecordRef record = m_records.panelRecordForView(build->panel);
    if (!record) {
        record = std::make_shared<FilterPanelRecord>();
        m_records.addPanelRecord(build->panel, record);
    }
    record->filters.append(entry);
    if (!deferControls) {
        // The controls exist already, so their records and bindings can be filed at once. In the
        // other branch only the records of the controls to come are filed, which gives the panel
        // its values before it has any widgets.
        record->objects.append(build->records);
        record->bindings.append(build->fieldBindings);
    } else {
        record->controlsToCome = build->controlsToCome;
        // The record stores the closure below, so a strong reference inside it would be a cycle
        // and the record would never be freed.
        const std::weak_ptr<FilterPanelRecord> weakRecord = record;
        // Captures the build by shared pointer, which keeps the frames, rows and effect until the
        // controls are made. The weak m_alive stands guard for the captured builder, whose factory
        // the closure needs.
        record->makeControls = [this, alive = std::weak_ptr<int>(m_alive), build, weakRecord] {
            const FilterPanelRecordRef panelRecord = weakRecord.lock();
            // Does nothing if the builder, the record or the panel has gone in the meantime; the
            // raw panel pointer in the build is used only after this check.
            if (!alive.lock() || !panelRecord || !build->livePanel)
                return;
            // Fills build->records and build->fieldBindings, which are empty until now, so it must
            // run before they are appended to the panel record.
            makeGenericControls(*build);
            panelRecord->objects.append(build->records);
            panelRecord->bindings.append(build->fieldBindings);
            // The real controls now stand for these records, so the list of those still to come is
            // emptied.
            panelRecord->controlsToCome.clear();
        };
        // No leak: the watcher belongs to the panel and also deletes itself after the first paint.
        new genericpanel::ControlsOnFirstPaint(build->panel, record);
        m_records.noteControlsToCome();
    }

    // Done last, when the panel's record already lists the entry and can be found from its view.
    m_editor.chain().appendEntry(entry);
}

// The tilt-shift guide band over the video.
void PanelBuilder::showTiltShiftGuide(GenericPanelBuild &build)
{
    Filter *effect = build.effect.get();
    QWidget *videoView = m_views.videoView;
    // Without a video view there is nothing to lay the guide over, and the step is skipped.
    if (EffectTraits::has(effect, EffectTraits::TiltShiftBand) && videoView) {
        if (auto *tiltShift = dynamic_cast<TiltShiftLayerFilter *>(effect))
            tiltShift->updateTiltShiftLayerWithView(videoView, m_playback.currentPreviewSize(), false);
        if (auto *owner = dynamic_cast<TiltShiftLayerOwner *>(effect)) {
            if (QWidget *layer = owner->tiltShiftLayer()) {
                layer->setParent(videoView);
                // Needed because QWidget::setParent leaves the widget hidden.
                layer->show();
            }
        }
    }
}

// Makes an entry that is switched on and starts at time zero. It lasts as long as the asset being
// played, or has a default MediaTime as its duration when there is none. Its transitions of 0
// match the fade records, which also start at 0.
FilterEntryRef PanelBuilder::newFilterEntry(std::shared_ptr<Filter> effect) const
{
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = std::move(effect);
    entry->filterState = true;
    entry->filterTime = {MediaTime::zero(),
                         m_playback.played().playerAsset ? m_playback.played().playerAsset->duration() : MediaTime()};
    entry->filterTransition = {0.0, 0.0};
    return entry;
}
