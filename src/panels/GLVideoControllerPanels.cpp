// Panel dispatch and the generic panel builder: one panel per added effect, made from the
// effect's attribute dictionaries, with its panel record, control records and filter entry.

#include "app/GLVideoController.h"

#include <QLabel>
#include <QScrollArea>

#include <algorithm>

#include "controls/FilterView.h"
#include "chain/FilterPanelRecord.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelLayout.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"
#include "platform/media/MutableComposition.h"
#include "model/EffectTraits.h"
#include "model/FilterClass.h"
#include "playback/PlaybackEngine.h"

namespace {

// A panel without a filter column to take its width from gets the width its controls need.
constexpr int panelWidthWithoutColumn = 350;
constexpr double panelLabelFontSize = 13;
// The speed row is recognised by this exact display name in the attributes, so the text must match
// the effect's own, spaces included. If they differ, the row keeps its visible slider.
constexpr char musicSpeedDisplayName[] = "Speed ( 1/20 - 32 x )";

// Effects whose vector inputs depend on the frame. Their vector rows show what the effect itself
// holds once it has been laid out for the full-size frame; the vector rows of other effects show
// the default from the attributes.
const QStringList &frameSizeClasses()
{
    static const QStringList list{QStringLiteral("PerspectiveTransform"), QStringLiteral("PerspectiveCorrection"),
                                  QStringLiteral("SpotLight")};
    return list;
}

// Accepts the image platform's Color or a QColor. Anything else, a missing attribute included,
// gives opaque black, so a colour row always has a colour to start from.
QColor colorFromAttribute(const QVariant &value)
{
    // The exact type is asked for as well, because canConvert is also true for values that could
    // merely be converted to a Color; those go on to the checks below.
    if (value.canConvert<Color>() && value.userType() == qMetaTypeId<Color>()) {
        const Color c = value.value<Color>();
        return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
    }
    if (value.userType() == QMetaType::QColor)
        return value.value<QColor>().toRgb();
    return QColor::fromRgbF(0, 0, 0, 1);
}

// A value of another type, or none, gives a default Vector instead of failing, so the row is still
// built.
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
    // The size test keeps a key that is just "input" whole: "inputRadius" becomes "Radius", but
    // cutting "input" would leave an empty label.
    if (key.startsWith(QLatin1String("input")) && key.size() > 5)
        return key.mid(5);
    return key;
}

// The record only points weakly at the effect. The filter entry owns it, so a record that outlives
// the effect reads null instead of a dangling pointer.
FilterControlRecordRef controlRecord(const QVariant &value, const QString &key, Filter *effect)
{
    return std::make_shared<FilterControlRecord>(FilterControlRecord{value, key, QPointer<Filter>(effect)});
}

} // namespace

// A builder registered for the name comes first, and the generic panel serves the remaining real
// effects. Null means that the name has neither, and then nothing has been added.
FilterView *GLVideoController::createViewForFilterName(const QString &name)
{
    if (const PanelBuilders::Builder builder = PanelBuilders::builderForName(name))
        return builder(*this, name);
    if (!PanelBuilders::buildsRealEffect(name))
        return nullptr;
    return addFilter(name, nullptr, PanelViewMinYMargin, true);
}

// Builds the effect, its rows and its records, and appends its entry to the chain. With `toView`
// null a new panel is made; otherwise the controls go into the given panel and its record grows.
// `completeView` asks the layout for the title and the two buttons, and builders that draw their
// own pass false. An empty `title` means the effect's display name.
FilterView *GLVideoController::addFilter(const QString &name, FilterView *toView, quint64 maskOption,
                                         bool completeView, const QString &title)
{
    // 1. The effect at its defaults, its attributes and the order of its inputs.
    std::unique_ptr<Filter> created = FilterRegistry::createFilter(name);
    // Nothing has been changed up to here, so an unknown name leaves the panels and the chain as
    // they were.
    if (!created)
        return nullptr;
    // Shared, because the entry made in step 12 keeps the effect alive after this function
    // returns; the control records hold weak pointers only.
    std::shared_ptr<Filter> effect(std::move(created));
    effect->setDefaults();
    const QVariantMap attributes = effect->attributes();
    QStringList keys = effect->inputKeys();
    if (EffectTraits::ofClass(name).inputOrder == EffectTraits::InputOrder::Reversed)
        std::reverse(keys.begin(), keys.end());

    // 2. Inputs laid out for the full-size frame.
    const bool usesFrameSize = FilterClass::isKindOfAny(effect.get(), frameSizeClasses());
    auto *frameSizeInput = usesFrameSize ? dynamic_cast<FrameSizeInputFilter *>(effect.get()) : nullptr;
    // The preview size divided by its scale gives the full size: a 640 x 360 preview at 0.5 stands
    // for 1280 x 720. A scale of zero or less counts as 1, which also avoids a division by zero.
    const double scaling = playback().previewScaling > 0 ? playback().previewScaling : 1.0;
    if (frameSizeInput)
        frameSizeInput->setupInputForSize(
            Size{playback().currentPreviewSize.width / scaling, playback().currentPreviewSize.height / scaling});

    // 3. The window's face detector.
    if (FilterClass::isKindOf(effect.get(), QStringLiteral("FaceDetector"))) {
        // Must come before playback().detector is read, so that the effect receives the detector
        // as this call leaves it.
        coreImageDetector();
        if (auto *faces = dynamic_cast<FaceDetectingFilter *>(effect.get()))
            faces->setDetector(playback().detector);
    }

    // 4. The panel, below the panels already in the column.
    QWidget *documentView = scrollView ? scrollView->widget() : nullptr;
    // Taken before a new panel exists, so the list holds the earlier panels only. Their heights
    // added up give the new panel's top, and step 12 notes them in the record.
    const QList<QWidget *> column = PanelGeometry::columnViews(documentView);
    FilterView *panel = toView;
    if (!panel) {
        int top = 0;
        for (QWidget *view : column)
            top += view->height();
        const int width = documentView && documentView->width() > 0 ? documentView->width() : panelWidthWithoutColumn;
        panel = new FilterView;
        // The height of 18 is provisional, since step 9 sets the one the layout works out. The
        // panel has no parent yet and is not placed in the column here; the caller receives it for
        // that.
        panel->setGeometry(0, top, width, 18);
    }

    // 5. The effect's display name.
    QString displayName = attributes.value(QLatin1String(kCIAttributeFilterDisplayName)).toString();
    if (displayName.isEmpty())
        displayName = name;
    effect->setObjectName(displayName);

    // 6. The panel colour code.
    const qint64 colorCode = PanelLayout::panelColorCodeForName(name);

    // 7. One row per numeric, colour or vector input.
    struct Row
    {
        QString key;
        QVariantMap attributes;
        PanelLayout::InputRow layout;
        Vector vector; // a vector row's values as the walk finds them
    };
    // Keeps the order of `keys`, already reversed where the effect's traits ask for it. An input
    // for which the layout gives no row is skipped and gets no control or record.
    QList<Row> rows;
    for (const QString &key : std::as_const(keys)) {
        const QVariantMap inputAttributes = attributes.value(key).toMap();
        std::optional<PanelLayout::InputRow> row = PanelLayout::rowForAttributes(inputAttributes);
        if (!row)
            continue;
        row->fieldOnly = row->kind == PanelLayout::InputRow::Slider && name == QLatin1String("MusicFilter")
                         && inputAttributes.value(QLatin1String(kCIAttributeDisplayName)).toString()
                                == QLatin1String(musicSpeedDisplayName);
        Vector vector;
        // Frame-sized effects are read now, between steps 2 and 8, while their inputs still hold
        // full-size numbers. Read after step 8, the fields would show values already reduced to
        // the preview.
        if (row->kind == PanelLayout::InputRow::Vector) {
            vector = vectorFromValue(usesFrameSize ? effect->valueForKey(key)
                                                   : inputAttributes.value(QLatin1String(kCIAttributeDefault)));
        }
        rows.append({key, inputAttributes, *row, vector});
    }

    // 8. The full-size inputs brought down to the preview.
    if (frameSizeInput)
        frameSizeInput->updateInputForScaling(playback().previewScaling);

    // 9, 10. The fade row, the title and buttons, and the panel's height.
    const bool hasFades = !EffectTraits::has(effect.get(), EffectTraits::Fadeless);
    QList<PanelLayout::InputRow> layoutRows;
    for (const Row &row : std::as_const(rows))
        layoutRows.append(row.layout);
    // The frames come back in the order of `layoutRows`, which is that of `rows`; the loop below
    // pairs the two by index, so neither list may be filtered or sorted alone.
    const PanelLayout::PanelFrames frames = PanelLayout::layoutPanel(layoutRows, hasFades, completeView);
    // Done before this effect's controls go in, so the change of height cannot shift them through
    // their autoresizing masks.
    PanelGeometry::setPanelHeight(panel, frames.height);

    // Controls are collected here and put into the panel together in step 11, in this order. The
    // two lists after it go to the panel record in step 12.
    QList<QWidget *> controls;
    QList<std::pair<QPointer<QObject>, FilterControlRecordRef>> records;
    QList<std::pair<QPointer<QObject>, QPointer<QObject>>> fieldBindings;
    auto label = [&](const QRectF &frame, const QString &text, qint64 labelCode, quint64 mask) {
        ControlBlockInfo info;
        info.frame = frame;
        info.autoresizingMask = mask;
        info.fontSize = panelLabelFontSize;
        info.colorCode = labelCode;
        controls.append(labelBlockWithInfo(info, text));
    };
    auto fieldInfo = [&](const QRectF &frame) {
        ControlBlockInfo info;
        info.frame = frame;
        info.autoresizingMask = maskOption;
        return info;
    };

    for (qsizetype r = 0; r < rows.size(); ++r) {
        const Row &row = rows.at(r);
        const PanelLayout::RowFrames &f = frames.rows.at(r);
        QString rowName = inputDisplayName(row.key, row.attributes);
        switch (row.layout.kind) {
        case PanelLayout::InputRow::Slider: {
            SliderBlockInfo info;
            info.colorCode = colorCode;
            info.circular = row.layout.circular;
            // Limits and default are rounded to single precision, the precision in which the
            // slider's value is read back and recorded below.
            info.maxValue = roundedToSingle(row.attributes.value(QLatin1String(kCIAttributeSliderMax)).toDouble());
            info.minValue = roundedToSingle(row.attributes.value(QLatin1String(kCIAttributeSliderMin)).toDouble());
            info.value = roundedToSingle(row.attributes.value(QLatin1String(kCIAttributeDefault)).toDouble());
            info.autoresizingMask = maskOption;
            info.frame = f.control;
            QAbstractSlider *slider = sliderBlockWithInfo(info);
            PanelTextField *field = textFieldBlockWithInfo(fieldInfo(f.field), effect.get(), row.key);
            auto *sliderControl = dynamic_cast<FilterSliderControl *>(slider);
            // The record takes the value the slider reports after its set-up, so record and
            // control agree. A slider without that interface falls back to the default given to
            // it.
            const float sliderValue = sliderControl ? sliderControl->floatValue() : float(info.value);
            if (sliderValue == 0)
                field->setStringValue(field->stringForObjectValue(0.0));
            if (row.layout.fieldOnly) {
                // A field-only row still needs its slider, because the control record and the
                // field's binding both refer to it. It is therefore hidden and disabled, not left
                // out.
                if (auto *linear = dynamic_cast<PanelSlider *>(slider))
                    linear->setContinuous(false);
                slider->setVisible(false);
                slider->setEnabled(false);
                slider->setProperty("panelHidden", true);
            }
            if (name == QLatin1String("CIHighlightShadowAdjust") || name == QLatin1String("StretchCrop"))
                rowName = verifyString(rowName);
            controls.append(slider);
            controls.append(field);
            label(f.label, rowName, 0, maskOption);
            records.append({QPointer<QObject>(slider), controlRecord(QVariant(sliderValue), row.key, effect.get())});
            fieldBindings.append({QPointer<QObject>(field), QPointer<QObject>(slider)});
            // Only some rows carry a heading frame. The text is the row's own parameter group, and
            // the colour is derived from the panel's.
            if (f.heading) {
                label(*f.heading, row.attributes.value(QLatin1String(kParameterGroup)).toString(),
                      PanelLayout::headingLabelCodeForPanelCode(colorCode), maskOption);
            }
            break;
        }
        case PanelLayout::InputRow::Color: {
            const QColor color = colorFromAttribute(row.attributes.value(QLatin1String(kCIAttributeDefault)));
            PanelColorWell *well = colorWellBlockWithInfo(fieldInfo(f.control), color);
            controls.append(well);
            label(f.label, rowName, 0, maskOption);
            records.append({QPointer<QObject>(well), controlRecord(color, row.key, effect.get())});
            break;
        }
        case PanelLayout::InputRow::Vector: {
            const Vector &vector = row.vector;
            static const char *const componentNames[] = {"x", "y", "z", "w"};
            // One field, label and record for each component the layout has room for. The layout
            // may give at most four, since componentNames has four entries.
            for (int i = 0; i < f.vectorFields.size(); ++i) {
                ControlBlockInfo info = fieldInfo(f.vectorFields.at(i));
                info.index = i;
                PanelTextField *field = textFieldVectorBlockWithInfo(info);
                const float component = float(vector.valueAtIndex(i));
                field->setStringValue(field->stringForObjectValue(double(component)));
                controls.append(field);
                label(f.vectorLabels.at(i), QString::fromLatin1(componentNames[i]), 0, maskOption);
                // The components share the input's key: a vector with two fields gives two records
                // under one key, in x, y order. The field's index, set above, tells them apart.
                records.append({QPointer<QObject>(field), controlRecord(QVariant(component), row.key, effect.get())});
            }
            label(f.label, rowName, 0, maskOption);
            break;
        }
        }
    }

    if (frames.hasFades) {
        PanelTextField *fadeIn = textFieldTransitionBlockWithInfo(fieldInfo(frames.fadeInField));
        PanelTextField *fadeOut = textFieldTransitionBlockWithInfo(fieldInfo(frames.fadeOutField));
        for (PanelTextField *field : {fadeIn, fadeOut})
            field->setStringValue(field->stringForObjectValue(0.0));
        controls.append(fadeIn);
        controls.append(fadeOut);
        label(frames.fadeInLabel, QStringLiteral("Fade In (%)"), 0, PanelViewMinYMargin);
        label(frames.fadeOutLabel, QStringLiteral("Fade Out (%)"), 0, PanelViewMinYMargin);
        // Both fades start at 0, like the filterTransition pair that newFilterEntry sets. The keys
        // are fixed names and not inputs found in the walk above.
        records.append({QPointer<QObject>(fadeIn),
                        controlRecord(QVariant(0.0), QStringLiteral("filterTransitionTimeStart"), effect.get())});
        records.append({QPointer<QObject>(fadeOut),
                        controlRecord(QVariant(0.0), QStringLiteral("filterTransitionTimeEnd"), effect.get())});
    }

    if (frames.complete) {
        label(frames.title, title.isEmpty() ? displayName : title, PanelLayout::titleLabelCodeForPanelCode(colorCode),
              maskOption);
        controls.append(titledButtonWithInfo(fieldInfo(frames.removeButton), QStringLiteral("Remove"),
                                             "removeFilterFrom"));
        controls.append(titledButtonWithInfo(fieldInfo(frames.pauseButton), QStringLiteral("Pause"),
                                             "pauseResumeFilterFrom"));
    }

    // 11. The controls into the panel.
    for (QWidget *control : std::as_const(controls))
        PanelGeometry::addControl(panel, control);

    // 12. The filter entry and the panel record.
    const FilterEntryRef entry = newFilterEntry(effect);

    // A panel passed in as `toView` may already have a record, which is then extended, so one
    // panel can hold several effects. A second record for the same panel would split its controls
    // between two lists.
    FilterPanelRecordRef record = panelRecordForView(panel);
    if (!record) {
        record = std::make_shared<FilterPanelRecord>();
        panelRecords.append({QPointer<QWidget>(panel), record});
    }
    record->filters.append(entry);
    record->objects.append(records);
    record->bindings.append(fieldBindings);
    // Notes the earlier panels with their geometry at this moment and their place in the column.
    for (qsizetype i = 0; i < column.size(); ++i) {
        QWidget *view = column.at(i);
        record->views.append(FilterPanelViewRow{QPointer<QWidget>(view), view->geometry(), i});
    }

    // 13. The entry at the end of the chain.
    if (!objectValues.allFilters)
        objectValues.allFilters = QList<FilterEntryRef>();
    // The chain and the panel record share one entry object, so a change made through either is
    // seen by both. The end of the list is also where the panel's place in the column is.
    objectValues.allFilters->append(entry);

    // 14. The tilt-shift guide band over the video.
    if (FilterClass::isKindOf(effect.get(), QStringLiteral("TiltShiftFilter")) && videoView) {
        // The band is brought up to date with the view and preview size before the effect is asked
        // for its layer below.
        if (auto *tiltShift = dynamic_cast<TiltShiftLayerFilter *>(effect.get()))
            tiltShift->updateTiltShiftLayerWithView(videoView, playback().currentPreviewSize, false);
        if (auto *owner = dynamic_cast<TiltShiftLayerOwner *>(effect.get())) {
            if (QWidget *layer = owner->tiltShiftLayer()) {
                // In Qt setParent hides a widget, even one that was visible, so the show() after
                // it is required.
                layer->setParent(videoView);
                layer->show();
            }
        }
    }

    return panel;
}

// The entry takes over the shared effect and starts enabled, without fades. Its time runs from
// zero for the duration of the player's asset; without an asset the second value is a default
// MediaTime.
FilterEntryRef GLVideoController::newFilterEntry(std::shared_ptr<Filter> effect) const
{
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = std::move(effect);
    entry->filterState = true;
    entry->filterTime = {MediaTime::zero(),
                         playback().playerAssetRef ? playback().playerAssetRef->duration() : MediaTime()};
    entry->filterTransition = {0.0, 0.0};
    return entry;
}
