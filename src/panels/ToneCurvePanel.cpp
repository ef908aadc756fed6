#include "panels/ToneCurvePanel.h"
#include "panels/PanelRecordList.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <optional>

#include "controls/FilterView.h"
#include "controls/ToneCurveView.h"
#include "chain/FilterPanelRecord.h"
#include "effects/colour/ToneCurveClasses.h"
#include "effects/colour/ToneCurveEffect.h"
#include "panels/CompanionPanel.h"
#include "panels/HandMadePanels.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelBuilder.h"
#include "chain/ChainEditor.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace ToneCurvePanel {

namespace {

// Room the curve block adds at the panel's bottom: the control, its label and margins.
constexpr double curveRoomHeight = 245;
constexpr double curveSide = 200;
constexpr double curveBottom = 18;
constexpr double labelGap = 10;
constexpr double labelWidth = 200;
constexpr double labelHeight = 17;
const QString curveKey = QStringLiteral("inputPoints");

struct CurvePanelKind
{
    QString curveName;
    QString companionName;
    QString title; // the curve's display name
    // The control's colour type; none: the all-channel control keeps its own (3).
    std::optional<uint> viewType;
    // The operation that builds this panel.
    FilterView *(*prepare)(PanelBuilder &builder);
};

const QList<CurvePanelKind> &kinds()
{
    static const QList<CurvePanelKind> table{
        {QStringLiteral("ToneCurveFilter"), QStringLiteral("CIHighlightShadowAdjust"), QStringLiteral("Tone Curve"),
         std::nullopt, &ToneCurvePanel::prepareViewForToneCurveFilter},
        {QStringLiteral("ToneCurveChannelRed"), QStringLiteral("HighlightShadowRed"),
         QStringLiteral("Tone Curve - Red"), 0u, &ToneCurvePanel::prepareViewForToneCurveChannelRed},
        {QStringLiteral("ToneCurveChannelGreen"), QStringLiteral("HighlightShadowGreen"),
         QStringLiteral("Tone Curve - Green"), 1u, &ToneCurvePanel::prepareViewForToneCurveChannelGreen},
        {QStringLiteral("ToneCurveChannelBlue"), QStringLiteral("HighlightShadowBlue"),
         QStringLiteral("Tone Curve - Blue"), 2u, &ToneCurvePanel::prepareViewForToneCurveChannelBlue},
    };
    return table;
}

const CurvePanelKind *kindForName(const QString &name)
{
    for (const CurvePanelKind &kind : kinds()) {
        if (kind.curveName == name)
            return &kind;
    }
    return nullptr;
}

FilterView *buildCurvePanel(PanelBuilder &builder, const CurvePanelKind &kind);

FilterView *buildCurvePanelNamed(PanelBuilder &builder, const QString &name)
{
    const CurvePanelKind *kind = kindForName(name);
    return kind ? buildCurvePanel(builder, *kind) : nullptr;
}

QString displayNameOf(const Filter &effect)
{
    return effect.attributes().value(QLatin1String(kCIAttributeFilterDisplayName)).toString();
}

// The width the filter column's vertical scroller takes, whether it shows now or not.
// Keeps the control showing the effect's curve: a point set on the effect by anything else
// than the control (keyframes, presets, project files) moves the control's point too.
void followCurvePoints(ToneCurveEffect *curve, ToneCurveView *view)
{
    QObject::connect(curve, &Filter::valueChanged, view, [curve, view](const QString &key) {
        static const QString prefix = QStringLiteral("inputPoint");
        if (!key.startsWith(prefix))
            return;
        bool ok = false;
        const int index = key.mid(prefix.size()).toInt(&ok);
        if (!ok || index < 0 || index >= ToneCurveView::PointCount)
            return;
        const QVariant value = curve->valueForKey(key);
        if (value.userType() != qMetaTypeId<Vector>())
            return;
        const Vector vector = value.value<Vector>();
        const QPointF point(vector.x(), vector.y());
        QList<QPointF> points = view->percentPoints();
        if (points.at(index) == point)
            return;
        points[index] = point;
        view->setPercentPoints(points);
        view->update();
    });
}

FilterView *buildCurvePanel(PanelBuilder &builder, const CurvePanelKind &kind)
{
    // The companion's panel, with its heading, sliders, fades and buttons.
    FilterView *panel =
        builder.addFilter(kind.companionName, nullptr, PanelViewMinYMargin, true, kind.title);
    if (!panel)
        return nullptr;

    // The curve effect with its control, in new room at the panel's bottom.
    std::shared_ptr<ToneCurveEffect> curve = makeToneCurve(kind.curveName);
    auto *view = qobject_cast<ToneCurveView *>(curve->toneCurveView());
    if (!view) {
        view = new ToneCurveView(QRect(0, 0, int(curveSide), int(curveSide)));
        curve->setToneCurveView(view);
    }
    PanelGeometry::setPanelHeight(panel, panel->height() + curveRoomHeight);
    curve->setDefaults();
    curve->setObjectName(displayNameOf(*curve));

    // The control reports its drags to its binding (the chain's editor gives it one once the
    // panel is whole), in the channel's colour.
    if (kind.viewType)
        view->setToneCurveViewType(*kind.viewType);
    // The panels' shadow: black, blur 6, 4 points below (y grows downwards here).
    auto *shadow = new QGraphicsDropShadowEffect(view);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 4);
    view->setGraphicsEffect(shadow);

    // Centred in the column's visible width, 18 points above the bottom edge.
    const QRectF curveFrame((panel->width() - HandMadePanels::scrollerWidth(builder)) / 2 - curveSide / 2, curveBottom,
                            view->width(), view->height());
    PanelGeometry::setFrame(view, curveFrame);
    PanelGeometry::addControl(panel, view);

    // The title right above the control.
    const QRectF labelFrame(curveFrame.x() + curveFrame.width() / 2 - labelWidth / 2,
                            curveFrame.y() + curveFrame.height() + labelGap, labelWidth, labelHeight);
    PanelGeometry::addControl(panel, HandMadePanels::blockLabel(builder, labelFrame, kind.title));

    // The curve's entry behind the companion's.
    const FilterPanelRecordRef record = builder.panelRecords().panelRecordForView(panel);
    if (!CompanionPanel::appendMainFilter(builder, panel, curve) || !record)
        return panel;

    // The control's record.
    record->objects.append(
        {QPointer<QObject>(view), std::make_shared<FilterControlRecord>(FilterControlRecord{
                                      view->flagsAndPoints(), curveKey, QPointer<Filter>(curve.get())})});
    followCurvePoints(curve.get(), view);
    return panel;
}

} // namespace

void registerBuilders()
{
    // The curves come with their control, a widget of the window's shell.
    ToneCurveEffect::setToneCurveViewMaker([]() -> QObject * {
        return new ToneCurveView(QRect(0, 0, int(curveSide), int(curveSide)));
    });
    QStringList names;
    for (const CurvePanelKind &kind : kinds())
        names.append(kind.curveName);
    PanelBuilders::registerBuilder(names, [](PanelBuilder &builder, const QString &name) -> FilterView * {
        const CurvePanelKind *kind = kindForName(name);
        return kind ? kind->prepare(builder) : nullptr;
    });
}

} // namespace ToneCurvePanel

FilterView *ToneCurvePanel::prepareViewForToneCurveFilter(PanelBuilder &builder)
{
    return ToneCurvePanel::buildCurvePanelNamed(builder, QStringLiteral("ToneCurveFilter"));
}

FilterView *ToneCurvePanel::prepareViewForToneCurveChannelRed(PanelBuilder &builder)
{
    return ToneCurvePanel::buildCurvePanelNamed(builder, QStringLiteral("ToneCurveChannelRed"));
}

FilterView *ToneCurvePanel::prepareViewForToneCurveChannelGreen(PanelBuilder &builder)
{
    return ToneCurvePanel::buildCurvePanelNamed(builder, QStringLiteral("ToneCurveChannelGreen"));
}

FilterView *ToneCurvePanel::prepareViewForToneCurveChannelBlue(PanelBuilder &builder)
{
    return ToneCurvePanel::buildCurvePanelNamed(builder, QStringLiteral("ToneCurveChannelBlue"));
}
