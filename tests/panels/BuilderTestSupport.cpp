/*
 * Supplies the fake effects and the two window hosts that the panel tests run against. The fakes
 * are registered by name, so a test asks for a panel the way the application does. BuilderHost
 * then makes a filter column and a video view, puts them in its outlets and hands them to the
 * panel builder and the chain's editor. PanelWindow goes on from there: it connects the panel
 * controls and binds each panel it creates by name to the editor. The outlets have to be filled
 * before the views are handed out.
 */
#include "BuilderTestSupport.h"

#include "controls/FilterView.h"
#include "effects/FilterClassRegistry.h"
#include "platform/image/Color.h"
#include "platform/image/FilterInput.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"
#include "model/FilterClass.h"
#include "model/capabilities/VideoRectangleView.h"
#include "support/TestEnvironment.h"

namespace buildertest {

// The numbers differ from input to input so that a row showing the wrong one stands out.
// inputAmount, for instance, has a range of 0 to 2 but a slider of 0 to 1, with 0.5 inside both.
InputsEffect::InputsEffect()
{
    declareInputs({
        FilterInput::image(QStringLiteral("inputImage")),
        FilterInput::number(QStringLiteral("inputAmount"), 0.5).range(0, 2).slider(0, 1).display(QStringLiteral("Amount")),
        FilterInput::number(QStringLiteral("inputAngle"), 0, kCIAttributeTypeAngle).slider(-3.14, 3.14),
        FilterInput::color(QStringLiteral("inputColor"), QVariant::fromValue(Color(1, 0.5, 0.25, 1))),
        FilterInput::vector(QStringLiteral("inputCenter"), QVariant::fromValue(Vector::withXY(150, -150)),
                            kCIAttributeTypePosition),
        FilterInput::vector(QStringLiteral("inputPoint3"), QVariant::fromValue(Vector::withXYZ(1, 2, 3)),
                            kCIAttributeTypePosition3),
        FilterInput::vector(QStringLiteral("inputExtent"), QVariant::fromValue(Vector::withXYZW(0, 0, 640, 480)),
                            kCIAttributeTypeRectangle),
        FilterInput::number(QStringLiteral("inputRadius"), 10, kCIAttributeTypeDistance)
            .slider(0, 100)
            .with(QString::fromLatin1(kParameterGroup), QStringLiteral("Blur")),
        FilterInput::number(QStringLiteral("inputCount"), 3, kCIAttributeTypeCount),
        FilterInput::string(QStringLiteral("inputText"), QStringLiteral("hello")),
    });
}

FrameSizeEffect::FrameSizeEffect()
{
    declareInputs({FilterInput::image(QStringLiteral("inputImage")),
                   FilterInput::vector(QStringLiteral("inputTopLeft"), QVariant::fromValue(Vector::withXY(0, 0)),
                                       kCIAttributeTypePosition)});
}

// Logs the size and stores it as a point: 640 by 480 leaves (640, 480) in inputTopLeft, which
// updateInputForScaling then works on.
void FrameSizeEffect::setupInputForSize(const Size &size)
{
    sizes.append(size);
    setValue(QStringLiteral("inputTopLeft"), QVariant::fromValue(Vector::withXY(size.width, size.height)));
}

void FrameSizeEffect::updateInputForScaling(double scaling)
{
    scalings.append(scaling);
    // Scales whatever the input holds now, so calls add up: (640, 480) becomes (320, 240) after
    // 0.5 and (160, 120) after a second 0.5.
    const Vector v = valueForKey(QStringLiteral("inputTopLeft")).value<Vector>();
    setValue(QStringLiteral("inputTopLeft"), QVariant::fromValue(Vector::withXY(v.x() * scaling, v.y() * scaling)));
}

TiltShiftEffect::TiltShiftEffect() : layer(new QWidget) {}

TiltShiftEffect::~TiltShiftEffect()
{
    // The layer starts without a parent, so it is freed here. If a widget adopted and deleted it
    // earlier, the QPointer is null and the delete does nothing.
    delete layer.data();
}

void TiltShiftEffect::updateTiltShiftLayerWithView(QWidget *view, const Size &frameSize, bool applyValues)
{
    // Only records the call. appliedValues is empty until then, which tells "not called" from
    // "called with false".
    updatedView = view;
    updatedSize = frameSize;
    appliedValues = applyValues;
}

void registerPanelTestEffects()
{
    // A static local is initialised on the first call only, so later hosts skip the registrations.
    static const bool once = [] {
        FilterRegistry::registerFilterName(
            QStringLiteral("PanelTestInputs"), [] { return std::unique_ptr<Filter>(new InputsEffect); },
            {{QString::fromLatin1(kCIAttributeFilterDisplayName), QStringLiteral("Panel Test Inputs")}});
        FilterRegistry::registerFilterName(QStringLiteral("PanelTestPerspective"),
                                           [] { return std::unique_ptr<Filter>(new FrameSizeEffect); });
        FilterRegistry::registerFilterName(QStringLiteral("PanelTestFaces"),
                                           [] { return std::unique_ptr<Filter>(new FaceEffect); });
        FilterRegistry::registerFilterName(QStringLiteral("PanelTestTiltShift"),
                                           [] { return std::unique_ptr<Filter>(new TiltShiftEffect); });
        FilterClass::registerSuperclass(QStringLiteral("PanelTestPerspective"), QStringLiteral("PerspectiveTransform"));
        FilterClass::registerSuperclass(QStringLiteral("PanelTestFaces"), QStringLiteral("FaceDetector"));
        FilterClass::registerSuperclass(QStringLiteral("PanelTestTiltShift"), QStringLiteral("TiltShiftFilter"));
        // Effects made under the real classes' names answer with the real classes' traits.
        FilterClassRegistry::registerEffectTraits();
        return true;
    }();
    (void)once;
}

namespace {

// Puts `panel` at the bottom of the panels under `document`.
void placeUnder(QWidget *document, QWidget *panel)
{
    // Sums the heights before the panel joins the document, or the panel would count itself. With
    // panels 100 and 60 high, the next one goes to y = 160.
    int top = 0;
    for (QObject *child : document->children()) {
        // children() can hold objects that are not widgets; the cast passes over them.
        if (auto *w = qobject_cast<QWidget *>(child))
            top += w->height();
    }
    panel->setParent(document);
    panel->move(0, top);
    // setParent hides a widget, so it has to be shown again.
    panel->show();
}

} // namespace

BuilderHost::BuilderHost()
{
    registerPanelTestEffects();
    column = std::make_unique<QScrollArea>();
    auto *document = new QWidget;
    document->resize(340, 600);
    // The scroll area takes ownership of the document, so nothing here deletes it.
    column->setWidget(document);
    video = std::make_unique<QWidget>();
    outlets.videoView = video.get();
    outlets.scrollView = column.get();
    handOutViews();
    editor.setPanelFactory(&builder);
}

BuilderHost::~BuilderHost()
{
    // The undo steps call back into the editor: drop them while it is whole.
    m_undo->removeAllActions();
    // Panels not placed in the column belong to no widget: drop them with their records.
    for (const auto &slot : std::as_const(panels).panelRecords()) {
        // A panel that has a parent is left alone, because the parent deletes it.
        if (slot.first && !slot.first->parent())
            delete slot.first.data();
    }
}

void BuilderHost::placeInColumn(QWidget *panel)
{
    placeUnder(documentView(), panel);
}

PanelWindow::PanelWindow() : m_column(column.get())
{
    outlets.scrollView = m_column;
    handOutViews();
    factory.setChainEditor(&editor);
    editor.setPanelSync(&panelControls);
    m_preview.ready = true;
    // The preview reads this host's own flag, so play() on the host changes what the preview sees.
    m_preview.playing = &playing;
}

int PanelWindow::renders()
{
    // Lets queued work run first, so that renders still waiting in the event loop are counted.
    testenv::spin();
    return int(m_playback.previewPipeline().staticPixelBufferUpdates);
}

PanelWindow::~PanelWindow() = default;

FilterView *PanelWindow::createViewForFilterName(const QString &name)
{
    FilterView *panel = builder.createViewForFilterName(name);
    // The record is found through the view, so binding can only follow building. A null panel is
    // returned unbound.
    if (panel)
        editor.bindPanelControls(panels.panelRecordForView(panel));
    return panel;
}

std::shared_ptr<ParameterEdit> PanelWindow::editOf(const QObject *control) const
{
    // Asks each record in turn and stops at the first edit found; a null record counts as having
    // none.
    for (const auto &[view, record] : panels.panelRecords()) {
        if (const std::shared_ptr<ParameterEdit> edit = record ? ChainEditor::parameterEditOfControl(*record, control) : nullptr)
            return edit;
    }
    return nullptr;
}

// Hides the base method instead of overriding it. documentView() here goes through m_column and so
// follows setScrollView, while the base version stays with the column the host made.
void PanelWindow::placeInColumn(QWidget *panel)
{
    placeUnder(documentView(), panel);
}

} // namespace buildertest
