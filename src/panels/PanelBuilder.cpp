// Panel dispatch and the generic panel builder: one panel per added effect, made from the
// effect's attribute dictionaries, with its panel record, control records and filter entry.

#include "panels/PanelBuilder.h"

#include <QLabel>
#include <QScrollArea>

#include <algorithm>

#include "controls/FilterView.h"
#include "chain/FilterPanelRecord.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "panels/ControlFactory.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelHost.h"
#include "panels/PanelLayout.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"
#include "platform/media/MutableComposition.h"
#include "model/EffectTraits.h"
#include "playback/PlaybackEngine.h"

namespace genericpanel {

// A panel without a filter column to take its width from gets the width its controls need.
constexpr int panelWidthWithoutColumn = 350;
constexpr double panelLabelFontSize = 13;
constexpr char musicSpeedDisplayName[] = "Speed ( 1/20 - 32 x )";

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
    if (key.startsWith(QLatin1String("input")) && key.size() > 5)
        return key.mid(5);
    return key;
}

FilterControlRecordRef controlRecord(const QVariant &value, const QString &key, Filter *effect)
{
    return std::make_shared<FilterControlRecord>(FilterControlRecord{value, key, QPointer<Filter>(effect)});
}

} // namespace genericpanel

PanelBuilder::PanelBuilder(PanelHost &host, ControlFactory &controls) : m_host(host), m_controls(controls) {}

PanelBuilder::~PanelBuilder() = default;

FilterView *PanelBuilder::createViewForFilterName(const QString &name)
{
    if (const PanelBuilders::Builder builder = PanelBuilders::builderForName(name))
        return builder(m_host, name);
    if (!PanelBuilders::buildsRealEffect(name))
        return nullptr;
    return addFilter(name, nullptr, PanelViewMinYMargin, true);
}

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
    quint64 maskOption = 0;
    std::shared_ptr<Filter> effect;
    QVariantMap attributes;
    QStringList keys;
    bool usesFrameSize = false;
    FrameSizeInputFilter *frameSizeInput = nullptr;
    QList<QWidget *> column;
    FilterView *panel = nullptr;
    QString displayName;
    qint64 colorCode = 0;
    QList<Row> rows;
    PanelLayout::PanelFrames frames;
    QList<QWidget *> controls;
    QList<std::pair<QPointer<QObject>, FilterControlRecordRef>> records;
    QList<std::pair<QPointer<QObject>, QPointer<QObject>>> fieldBindings;

    ControlBlockInfo fieldInfo(const QRectF &frame) const
    {
        ControlBlockInfo info;
        info.frame = frame;
        info.autoresizingMask = maskOption;
        return info;
    }
};

FilterView *PanelBuilder::addFilter(const QString &name, FilterView *toView, quint64 maskOption,
                                         bool completeView, const QString &title)
{
    GenericPanelBuild build;
    build.name = name;
    build.maskOption = maskOption;
    if (!createEffectForPanel(build))
        return nullptr;
    setupFullSizeInputs(build);
    attachFaceDetector(build);
    placeGenericPanel(build, toView);
    collectInputRows(build);
    // The full-size inputs brought down to the preview.
    if (build.frameSizeInput)
        build.frameSizeInput->updateInputForScaling(m_host.playback().previewScaling());
    layOutGenericPanel(build, completeView);
    addInputRowControls(build);
    addFadeRowControls(build);
    if (build.frames.complete)
        addGenericTitleAndButtons(build, title);
    for (QWidget *control : std::as_const(build.controls))
        PanelGeometry::addControl(build.panel, control);
    fileGenericPanel(build);
    showTiltShiftGuide(build);
    return build.panel;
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
    const PlaybackEngine &player = m_host.playback();
    const double scaling = player.previewScaling() > 0 ? player.previewScaling() : 1.0;
    if (build.frameSizeInput)
        build.frameSizeInput->setupInputForSize(
            Size{player.currentPreviewSize().width / scaling, player.currentPreviewSize().height / scaling});
}

// The window's face detector.
void PanelBuilder::attachFaceDetector(GenericPanelBuild &build)
{
    if (EffectTraits::has(build.effect.get(), EffectTraits::UsesFaceDetector)) {
        m_host.prepareFaceDetector();
        if (auto *faces = dynamic_cast<FaceDetectingFilter *>(build.effect.get()))
            faces->setDetector(m_host.playback().detector());
    }
}

// The panel, below the panels already in the column; the effect takes its display name.
void PanelBuilder::placeGenericPanel(GenericPanelBuild &build, FilterView *toView)
{
    QScrollArea *column = m_host.filterColumnScrollView();
    QWidget *documentView = column ? column->widget() : nullptr;
    build.column = PanelGeometry::columnViews(documentView);
    build.panel = toView;
    if (!build.panel) {
        int top = 0;
        for (QWidget *view : std::as_const(build.column))
            top += view->height();
        const int width = documentView && documentView->width() > 0 ? documentView->width()
                                                                     : genericpanel::panelWidthWithoutColumn;
        build.panel = new FilterView;
        build.panel->setGeometry(0, top, width, 18);
    }
    build.effect->setObjectName(build.displayName);
}

// One row per numeric, colour or vector input.
void PanelBuilder::collectInputRows(GenericPanelBuild &build)
{
    for (const QString &key : std::as_const(build.keys)) {
        const QVariantMap inputAttributes = build.attributes.value(key).toMap();
        std::optional<PanelLayout::InputRow> row = PanelLayout::rowForAttributes(inputAttributes);
        if (!row)
            continue;
        row->fieldOnly = row->kind == PanelLayout::InputRow::Slider
                         && EffectTraits::ofExactClass(build.name).has(EffectTraits::SpeedOfOwnMedium)
                         && inputAttributes.value(QLatin1String(kCIAttributeDisplayName)).toString()
                                == QLatin1String(genericpanel::musicSpeedDisplayName);
        Vector vector;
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
    for (const GenericPanelBuild::Row &row : std::as_const(build.rows))
        layoutRows.append(row.layout);
    build.frames = PanelLayout::layoutPanel(layoutRows, hasFades, completeView);
    PanelGeometry::setPanelHeight(build.panel, build.frames.height);
}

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

// The controls of the input rows with their records: a slider with its value field, a
// colour well, or one field per vector component.
void PanelBuilder::addInputRowControls(GenericPanelBuild &build)
{
    const QString &name = build.name;
    Filter *effect = build.effect.get();
    const quint64 maskOption = build.maskOption;
    for (qsizetype r = 0; r < build.rows.size(); ++r) {
        const GenericPanelBuild::Row &row = build.rows.at(r);
        const PanelLayout::RowFrames &f = build.frames.rows.at(r);
        QString rowName = genericpanel::inputDisplayName(row.key, row.attributes);
        switch (row.layout.kind) {
        case PanelLayout::InputRow::Slider: {
            SliderBlockInfo info;
            info.colorCode = build.colorCode;
            info.circular = row.layout.circular;
            info.maxValue = roundedToSingle(row.attributes.value(QLatin1String(kCIAttributeSliderMax)).toDouble());
            info.minValue = roundedToSingle(row.attributes.value(QLatin1String(kCIAttributeSliderMin)).toDouble());
            info.value = roundedToSingle(row.attributes.value(QLatin1String(kCIAttributeDefault)).toDouble());
            info.autoresizingMask = maskOption;
            info.frame = f.control;
            QAbstractSlider *slider = m_controls.sliderBlockWithInfo(info);
            PanelTextField *field = m_controls.textFieldBlockWithInfo(build.fieldInfo(f.field), effect, row.key);
            auto *sliderControl = dynamic_cast<FilterSliderControl *>(slider);
            const float sliderValue = sliderControl ? sliderControl->floatValue() : float(info.value);
            if (sliderValue == 0)
                field->setStringValue(field->stringForObjectValue(0.0));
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
            build.records.append(
                {QPointer<QObject>(slider), genericpanel::controlRecord(QVariant(sliderValue), row.key, effect)});
            build.fieldBindings.append({QPointer<QObject>(field), QPointer<QObject>(slider)});
            if (f.heading) {
                addGenericPanelLabel(build, *f.heading, row.attributes.value(QLatin1String(kParameterGroup)).toString(),
                                     PanelLayout::headingLabelCodeForPanelCode(build.colorCode), maskOption);
            }
            break;
        }
        case PanelLayout::InputRow::Color: {
            const QColor color = genericpanel::colorFromAttribute(row.attributes.value(QLatin1String(kCIAttributeDefault)));
            PanelColorWell *well = m_controls.colorWellBlockWithInfo(build.fieldInfo(f.control), color);
            build.controls.append(well);
            addGenericPanelLabel(build, f.label, rowName, 0, maskOption);
            build.records.append({QPointer<QObject>(well), genericpanel::controlRecord(color, row.key, effect)});
            break;
        }
        case PanelLayout::InputRow::Vector: {
            const Vector &vector = row.vector;
            static const char *const componentNames[] = {"x", "y", "z", "w"};
            for (int i = 0; i < f.vectorFields.size(); ++i) {
                ControlBlockInfo info = build.fieldInfo(f.vectorFields.at(i));
                info.index = i;
                PanelTextField *field = m_controls.textFieldVectorBlockWithInfo(info);
                const float component = float(vector.valueAtIndex(i));
                field->setStringValue(field->stringForObjectValue(double(component)));
                build.controls.append(field);
                addGenericPanelLabel(build, f.vectorLabels.at(i), QString::fromLatin1(componentNames[i]), 0,
                                     maskOption);
                build.records.append(
                    {QPointer<QObject>(field), genericpanel::controlRecord(QVariant(component), row.key, effect)});
            }
            addGenericPanelLabel(build, f.label, rowName, 0, maskOption);
            break;
        }
        }
    }
}

// The fade-in and fade-out fields, at 0, unless the class has no fades.
void PanelBuilder::addFadeRowControls(GenericPanelBuild &build)
{
    if (!build.frames.hasFades)
        return;
    const PanelLayout::PanelFrames &frames = build.frames;
    PanelTextField *fadeIn = m_controls.textFieldTransitionBlockWithInfo(build.fieldInfo(frames.fadeInField));
    PanelTextField *fadeOut = m_controls.textFieldTransitionBlockWithInfo(build.fieldInfo(frames.fadeOutField));
    for (PanelTextField *field : {fadeIn, fadeOut})
        field->setStringValue(field->stringForObjectValue(0.0));
    build.controls.append(fadeIn);
    build.controls.append(fadeOut);
    addGenericPanelLabel(build, frames.fadeInLabel, QStringLiteral("Fade In (%)"), 0, PanelViewMinYMargin);
    addGenericPanelLabel(build, frames.fadeOutLabel, QStringLiteral("Fade Out (%)"), 0, PanelViewMinYMargin);
    Filter *effect = build.effect.get();
    build.records.append({QPointer<QObject>(fadeIn), genericpanel::controlRecord(
                                                         QVariant(0.0), QStringLiteral("filterTransitionTimeStart"), effect)});
    build.records.append({QPointer<QObject>(fadeOut), genericpanel::controlRecord(
                                                          QVariant(0.0), QStringLiteral("filterTransitionTimeEnd"), effect)});
}

// The title (`title`, or the effect's display name) and the "Remove" and "Pause" buttons.
void PanelBuilder::addGenericTitleAndButtons(GenericPanelBuild &build, const QString &title)
{
    const PanelLayout::PanelFrames &frames = build.frames;
    addGenericPanelLabel(build, frames.title, title.isEmpty() ? build.displayName : title,
                         PanelLayout::titleLabelCodeForPanelCode(build.colorCode), build.maskOption);
    build.controls.append(
        m_controls.titledButtonWithInfo(build.fieldInfo(frames.removeButton), QStringLiteral("Remove"),
                                        ControlFactory::PanelButtonRole::Remove));
    build.controls.append(
        m_controls.titledButtonWithInfo(build.fieldInfo(frames.pauseButton), QStringLiteral("Pause"),
                                        ControlFactory::PanelButtonRole::Pause));
}

// The filter entry and the panel record, and the entry at the end of the chain.
void PanelBuilder::fileGenericPanel(GenericPanelBuild &build)
{
    const FilterEntryRef entry = newFilterEntry(build.effect);

    FilterPanelRecordRef record = m_host.panelRecordForView(build.panel);
    if (!record) {
        record = std::make_shared<FilterPanelRecord>();
        m_host.addPanelRecord(build.panel, record);
    }
    record->filters.append(entry);
    record->objects.append(build.records);
    record->bindings.append(build.fieldBindings);
    for (qsizetype i = 0; i < build.column.size(); ++i) {
        QWidget *view = build.column.at(i);
        record->views.append(FilterPanelViewRow{QPointer<QWidget>(view), view->geometry(), i});
    }

    m_host.chain().appendEntry(entry);
}

// The tilt-shift guide band over the video.
void PanelBuilder::showTiltShiftGuide(GenericPanelBuild &build)
{
    Filter *effect = build.effect.get();
    QWidget *videoView = m_host.panelVideoView();
    if (EffectTraits::has(effect, EffectTraits::TiltShiftBand) && videoView) {
        if (auto *tiltShift = dynamic_cast<TiltShiftLayerFilter *>(effect))
            tiltShift->updateTiltShiftLayerWithView(videoView, m_host.playback().currentPreviewSize(), false);
        if (auto *owner = dynamic_cast<TiltShiftLayerOwner *>(effect)) {
            if (QWidget *layer = owner->tiltShiftLayer()) {
                layer->setParent(videoView);
                layer->show();
            }
        }
    }
}

FilterEntryRef PanelBuilder::newFilterEntry(std::shared_ptr<Filter> effect) const
{
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = std::move(effect);
    entry->filterState = true;
    entry->filterTime = {MediaTime::zero(),
                         m_host.playback().playerAssetRef() ? m_host.playback().playerAssetRef()->duration() : MediaTime()};
    entry->filterTransition = {0.0, 0.0};
    return entry;
}
