// The look packs' panel: the companion's panel from the generic builder, the look strip
// below it, and the hover preview of the look menu.

#include "panels/LookPackPanel.h"
#include "panels/PanelRecordList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <cmath>

#include "controls/FilterView.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "chain/FilterMenuTables.h"
#include "chain/FilterPanelRecord.h"
#include "effects/colour/BundleImages.h"
#include "effects/colour/LookPackFilter.h"
#include "panels/CompanionPanel.h"
#include "panels/HandMadePanels.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelBuilder.h"
#include "chain/ChainEditor.h"
#include "panels/ControlFactory.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"
#include "playback/PanelPlayback.h"

namespace LookPackPanel {

namespace {

const QString companionName = QStringLiteral("CIHighlightShadowAdjust");
const QString selectionKey = QStringLiteral("inputSelectedFilter");
const QString intensityKey = QStringLiteral("inputIntensity");
constexpr double previewArea = 480000;

// Follows the open menu of one look pop-up (see attachHoverPreview). It lives as a child of
// the pop-up.
class HoverPreview : public QObject
{
public:
    HoverPreview(QComboBox *popUp, LookPackFilter *effect, PanelBuilder *builder)
        : QObject(popUp), m_effect(effect), m_observer(builder ? &builder->observer() : nullptr), m_builder(builder)
    {
        QAbstractItemView *list = popUp->view();
        // The list sits in the pop-up's menu window, whose showing and hiding are the
        // menu's opening and closing.
        m_menu = list->parentWidget();
        m_viewport = list->viewport();
        if (m_menu)
            m_menu->installEventFilter(this);
        m_viewport->installEventFilter(this);
        // The item under the pointer, or chosen with the arrow keys, is the list's current one.
        if (QItemSelectionModel *selection = list->selectionModel()) {
            connect(selection, &QItemSelectionModel::currentChanged, this,
                    [this](const QModelIndex &current) { highlight(current.isValid() ? current.row() : -1); });
        }
        connect(popUp, &QComboBox::activated, this, [this](int) { m_chosen = true; });
    }

protected:
    // Compared as plain objects: the menu's widgets may be part-way through their
    // destruction when their last events arrive.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_menu.data()) {
            if (event->type() == QEvent::Show)
                opened();
            else if (event->type() == QEvent::Hide)
                closed();
        } else if (watched == m_viewport.data()) {
            if (event->type() == QEvent::Leave) {
                highlight(-1);
            } else if (event->type() == QEvent::MouseMove) {
                const auto *list = qobject_cast<const QAbstractItemView *>(watched->parent());
                const QModelIndex index =
                    list ? list->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()) : QModelIndex();
                highlight(index.isValid() ? index.row() : -1);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void opened()
    {
        if (m_open || !m_effect)
            return;
        m_open = true;
        m_chosen = false;
        m_shown = noHighlight;
        m_effect->menuWillOpen();
    }

    // `index` is the item under the pointer, −1 off the items. Only changes are passed on.
    void highlight(int index)
    {
        if (!m_open || !m_effect || index == m_shown)
            return;
        const bool openingOnCurrent =
            m_shown == noHighlight && index >= 0 && unsigned(index) == m_effect->currentInFilter();
        m_shown = index;
        // The menu opens with the chosen item highlighted: that look is already shown.
        if (openingOnCurrent)
            return;
        m_effect->menuWillHighlightItem(index);
    }

    void closed()
    {
        if (!m_open)
            return;
        m_open = false;
        if (!m_effect)
            return;
        m_effect->menuDidClose();
        // The last preview showed another look than the one restored: unless a choice
        // follows (the pop-up's action comes right after the menu closes), show the
        // restored look again.
        const bool lingering = m_shown >= 0 && unsigned(m_shown) != m_effect->currentInFilter();
        if (!lingering)
            return;
        QPointer<HoverPreview> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && !self->m_chosen && self->m_observer && self->m_effect)
                self->m_builder->chain().parameterDidChange(self->m_effect.data());
        });
    }

    static constexpr int noHighlight = -2;

    QPointer<QObject> m_menu, m_viewport;
    QPointer<LookPackFilter> m_effect;
    // The builder, for as long as the object bounding the panels' observations lives.
    QPointer<QObject> m_observer;
    PanelBuilder *m_builder = nullptr;
    bool m_open = false;
    bool m_chosen = false;
    int m_shown = noHighlight;
};

QVariantMap inputAttributes(const Filter &effect, const QString &key)
{
    return effect.attributes().value(key).toMap();
}

FilterControlRecordRef controlRecord(const QVariant &value, const QString &key, Filter *effect)
{
    return std::make_shared<FilterControlRecord>(FilterControlRecord{value, key, QPointer<Filter>(effect)});
}

} // namespace

QStringList packClassNames()
{
    return EffectTraits::classesWith(EffectTraits::LookPack);
}

QString panelTitleForClass(const QString &className)
{
    // The title of the add-effect item that adds the pack.
    if (!packClassNames().contains(className))
        return {};
    for (const auto &[title, name] : FilterMenuTables::animationRows()) {
        if (name == className)
            return title;
    }
    return {};
}

StripFrames stripFrames()
{
    StripFrames f;
    f.popUp = QRectF(54, 18, 180, 26);
    f.effectLabel = QRectF(44, f.popUp.bottom() + 10, 200, 17);
    f.slider = QRectF(29, f.effectLabel.bottom() + 6, 230, 21);
    f.field = QRectF(f.slider.right() + 10, f.slider.y(), 60, 22);
    f.intensityLabel = QRectF(44, f.slider.bottom() + 6, 200, 17);
    return f;
}

void attachHoverPreview(QComboBox *popUp, LookPackFilter *effect, PanelBuilder *builder)
{
    if (popUp && popUp->view() && effect)
        new HoverPreview(popUp, effect, builder);
}

void registerBuilders()
{
    PanelBuilders::registerBuilder(packClassNames(), [](PanelBuilder &builder, const QString &name) {
        return prepareViewForCCColorFiltersPopUpWithName(builder, name);
    });
}

} // namespace LookPackPanel

FilterView *LookPackPanel::prepareViewForCCColorFiltersPopUpWithName(PanelBuilder &builder, const QString &name)
{
    // The title; the look itself first, so that nothing is filed when it cannot be made.
    const QString title = LookPackPanel::panelTitleForClass(name);
    if (title.isEmpty())
        return nullptr;
    std::unique_ptr<Filter> created = FilterRegistry::createFilter(name);
    auto *look = qobject_cast<LookPackFilter *>(created.get());
    if (!look)
        return nullptr;
    std::shared_ptr<Filter> effect(std::move(created));

    // The companion's complete panel.
    FilterView *panel =
        builder.addFilter(LookPackPanel::companionName, nullptr, PanelViewMinYMargin, true, title);
    if (!panel)
        return nullptr;

    // The look at its defaults (selection 0, intensity 1.0).
    effect->setDefaults();

    // The look's requests are heard for as long as the panels' observer lives.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QPointer<Filter> weakEffect(effect.get());
    PanelBuilder *const builderPointer = &builder;
    center.addObserver(&builder.observer(), QStringLiteral("requestUpdatingPresentedImage"), effect.get(),
                       [builderPointer, weakEffect](const Notification &) {
                           if (weakEffect)
                               LookPackPanel::requestUpdatingColorFilterPresentedImage(*builderPointer, weakEffect.data());
                       });
    center.addObserver(&builder.observer(), QStringLiteral("popUpButtonLiveUpdate"), effect.get(),
                       [builderPointer, weakEffect](const Notification &) {
                           // A look shown for a moment: the chosen one stays in the menu.
                           if (weakEffect)
                               builderPointer->chain().parameterDidChange(weakEffect.data());
                       });

    // The effect's name.
    const QString displayName = effect->attributes().value(QLatin1String(kCIAttributeFilterDisplayName)).toString();
    effect->setObjectName(displayName.isEmpty() ? name : displayName);

    // The strip opens at the panel's bottom; the companion's controls keep their place
    // under the top edge.
    PanelGeometry::setPanelHeight(panel, panel->height() + LookPackPanel::stripHeight);
    const LookPackPanel::StripFrames frames = LookPackPanel::stripFrames();
    using HandMadePanels::blockInfo;
    auto label = [&](const QRectF &frame, const QString &text) {
        PanelGeometry::addControl(panel, HandMadePanels::blockLabel(builder, frame, text));
    };

    // The look pop-up, showing item 0 of the look menu.
    PanelPopUpButton *popUp = builder.controlFactory().popUpButtonBlockWithInfo(blockInfo(frames.popUp));
    for (const QString &item : look->menu())
        popUp->addItemWithTitle(item);
    popUp->selectItemAtIndex(0);
    const FilterPanelRecordRef record = builder.panelRecords().panelRecordForView(panel);
    effect->setValue(LookPackPanel::selectionKey, QVariant::fromValue(0u));
    record->objects.append({QPointer<QObject>(popUp),
                            LookPackPanel::controlRecord(QVariant::fromValue(0u), LookPackPanel::selectionKey,
                                                         effect.get())});
    PanelGeometry::addControl(panel, popUp);

    label(frames.effectLabel, QStringLiteral("Effect"));

    // The intensity slider from the input's attributes.
    const QVariantMap intensity = LookPackPanel::inputAttributes(*effect, LookPackPanel::intensityKey);
    SliderBlockInfo sliderInfo;
    sliderInfo.colorCode = 0;
    sliderInfo.maxValue = roundedToSingle(intensity.value(QLatin1String(kCIAttributeSliderMax)).toDouble());
    sliderInfo.minValue = roundedToSingle(intensity.value(QLatin1String(kCIAttributeSliderMin)).toDouble());
    sliderInfo.value = roundedToSingle(intensity.value(QLatin1String(kCIAttributeDefault)).toDouble());
    sliderInfo.autoresizingMask = PanelViewMinYMargin;
    sliderInfo.frame = frames.slider;
    QAbstractSlider *slider = builder.controlFactory().sliderBlockWithInfo(sliderInfo);
    const auto *sliderControl = dynamic_cast<FilterSliderControl *>(slider);
    const double sliderValue = sliderControl ? double(sliderControl->floatValue()) : sliderInfo.value;
    record->objects.append({QPointer<QObject>(slider),
                            LookPackPanel::controlRecord(QVariant(sliderValue), LookPackPanel::intensityKey,
                                                         effect.get())});
    PanelGeometry::addControl(panel, slider);

    // Its value field, bound to the effect's intensity.
    PanelTextField *field = builder.controlFactory().textFieldBlockWithInfo(blockInfo(frames.field), effect.get(),
                                                                         LookPackPanel::intensityKey);
    record->bindings.append({QPointer<QObject>(field), QPointer<QObject>(slider)});
    PanelGeometry::addControl(panel, field);

    const QString intensityName = intensity.value(QLatin1String(kCIAttributeDisplayName)).toString();
    label(frames.intensityLabel, intensityName.isEmpty() ? QStringLiteral("Intensity") : intensityName);

    // The look's entry right after the companion's.
    CompanionPanel::appendMainFilter(builder, panel, effect);

    // The open menu previews the look under the pointer.
    LookPackPanel::attachHoverPreview(popUp, look, &builder);
    return panel;
}

void LookPackPanel::requestUpdatingColorFilterPresentedImage(const PanelBuilder &builder, Filter *effect)
{
    auto *look = qobject_cast<LookPackFilter *>(effect);
    if (!look)
        return;
    const PixelBufferRef frame = builder.playback().originalPixelBuffer();
    if (!frame || frame->pixelFormatType() != kCVPixelFormatType_32BGRA || frame->width() <= 0
        || frame->height() <= 0) {
        look->setPresentedImage(Image::imageWithQImage(BundleImages::imageNamed(QStringLiteral("image0.jpg"))));
        return;
    }
    double w = builder.playback().currentPreviewSize().width, h = builder.playback().currentPreviewSize().height;
    if (!(w > 0 && h > 0)) {
        w = frame->width();
        h = frame->height();
    }
    const double scale = std::sqrt(LookPackPanel::previewArea / (w * h));
    const int width = int(std::ceil(w * scale));
    const int height = int(std::ceil(h * scale));
    frame->lockBaseAddress(kCVPixelBufferLock_ReadOnly);
    const QImage held(static_cast<const uchar *>(frame->baseAddress()), frame->width(), frame->height(),
                      qsizetype(frame->bytesPerRow()), QImage::Format_ARGB32_Premultiplied);
    const QImage still = held.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    frame->unlockBaseAddress(kCVPixelBufferLock_ReadOnly);
    look->setPresentedImage(Image::imageWithQImage(still));
}
