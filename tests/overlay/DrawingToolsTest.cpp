// The video view's drawing tools: their defaults, the options' rules, the options popovers
// and the previews the options' sliders show.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QSlider>

#include "DrawingBench.h"
#include "controls/Popover.h"
#include "controls/SliderDoubleValue.h"
#include "overlay/RecordView.h"
#include "overlay/ShapeLayer.h"
#include "platform/foundation/RunLoop.h"

namespace {

// Three passes rather than one, because work run in one pass may itself queue more, such as a
// preview being taken down after the event that showed it.
void processEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A user's move of a slider to `value`.
void moveSlider(QSlider *slider, double value)
{
    // The sliders hold thousandths in whole steps, so 0.2 becomes 200. The cast cuts off instead
    // of rounding. QSlider reports a change only when its value differs, so moving to the value
    // already held would trigger nothing.
    slider->setValue(int(value * 1000));
}

} // namespace

TEST(DrawingTools, TheViewStartsWithItsDefaultsAndGoesBackToThem)
{
    DrawingBench b;
    MouseEventsView &v = b.view;
    // Captures the view by reference, so the same checks read its state as it is at each of the
    // two calls.
    const auto expectDefaults = [&] {
        EXPECT_FALSE(v.recordPath() || v.recordMask() || v.recordTracking());
        EXPECT_FALSE(v.isPlayingForPath() || v.isPlayingForMask() || v.isPlayingForTracking());
        EXPECT_FALSE(v.firstCallFunction());
        EXPECT_EQ(v.delayPath(), 0.0);
        EXPECT_EQ(v.granularityPath(), 0.0);
        EXPECT_EQ(v.granularityMask(), 0.0);
        EXPECT_TRUE(v.playWhenStartPath());
        EXPECT_FALSE(v.playWhenStartMask());
        EXPECT_FALSE(v.addPathToCurrentPath() || v.addMaskToCurrentMask());
        EXPECT_EQ(v.maskType(), MaskRecord::Type::Selection);
        EXPECT_EQ(v.maskSmoothing(), 0.0);
        EXPECT_EQ(v.maskBrushSize(), 0.1);
        EXPECT_EQ(v.maskClipType(), 1);
        EXPECT_EQ(v.clipXPercent(), 0.3);
        EXPECT_EQ(v.clipYPercent(), 0.3);
        EXPECT_EQ(v.clipAngle(), 0.0);
        EXPECT_EQ(v.trackingXPercent(), 0.3);
        EXPECT_EQ(v.trackingYPercent(), 0.3);
        EXPECT_EQ(v.eventStartTime(), MediaTime::zero());
        EXPECT_EQ(v.movingIndexObject(), MouseEventsView::kNotFound);
        EXPECT_FALSE(v.viewIsSplit());
        EXPECT_TRUE(v.sublayers().isEmpty());
    };
    expectDefaults();
    v.updateBrushSizeFrom(b.controls().brushSizeSlider); // a slider switches the mask mode on
    v.drawPathFrom(b.controls().recordPathButton);
    // The two calls above have disturbed the modes, so the second round of checks shows that
    // awakeFromNib() resets a used view and doesn't merely fill in a new one.
    v.awakeFromNib();
    expectDefaults();
}

// Both pairs go through the same clicks on real buttons, so the rule is tested through the wiring
// from button to view.
TEST(DrawingTools, PairedChecksNeverEndBothOff)
{
    DrawingBench b;
    const DrawingControls &c = b.controls();
    MouseEventsView &v = b.view;
    struct Pair
    {
        QAbstractButton *first, *second;
        std::function<void(QAbstractButton *)> firstAction, secondAction;
    };
    const QList<Pair> pairs{
        {c.selectionCheck, c.brushCheck, [&](QAbstractButton *s) { v.updateSelectionTypeFrom(s); },
         [&](QAbstractButton *s) { v.updateBrushTypeFrom(s); }},
        {c.trackingAccurateCheck, c.trackingFastCheck, [&](QAbstractButton *s) { v.updateTrackingTypeAccurateFrom(s); },
         [&](QAbstractButton *s) { v.updateTrackingTypeFastFrom(s); }},
    };
    for (const Pair &pair : pairs) {
        // The clicks below only make sense from this starting state, hence ASSERT and not EXPECT.
        ASSERT_TRUE(pair.first->isChecked());
        ASSERT_FALSE(pair.second->isChecked());
        // The one that is on turned off comes straight back on.
        pair.first->click();
        // click() flips a checkable button before it emits clicked(), so a plain check box would
        // be off here.
        EXPECT_TRUE(pair.first->isChecked());
        // The other turned on turns the first off.
        pair.second->click();
        EXPECT_TRUE(pair.second->isChecked());
        EXPECT_FALSE(pair.first->isChecked());
        // The rule holds from the other side too: the second check can't be turned off by clicking
        // it either.
        pair.second->click();
        EXPECT_TRUE(pair.second->isChecked());
        // Brings the pair back to where it began, which is why the mask type after the loop is
        // Selection again.
        pair.first->click();
        EXPECT_TRUE(pair.first->isChecked());
        EXPECT_FALSE(pair.second->isChecked());
    }
    EXPECT_EQ(v.maskType(), MaskRecord::Type::Selection);
}

TEST(DrawingTools, TheClipShapeChoiceEnablesTheControlsOfItsKind)
{
    DrawingBench b;
    const DrawingControls &c = b.controls();
    MouseEventsView &v = b.view;
    // The flags come in a fixed order: selection, brush, granularity, brush size, clip X, clip Y,
    // clip angle. The expected lists below follow it position by position.
    const auto enabled = [&] {
        return QList<bool>{c.selectionCheck->isEnabled(), c.brushCheck->isEnabled(), c.granularityTextField->isEnabled(),
                           c.brushSizeSlider->isEnabled(), c.clipXSlider->isEnabled(), c.clipYSlider->isEnabled(),
                           c.clipAngleSlider->isEnabled()};
    };
    // A shape: only its sliders.
    c.maskClipPopUpButton->setCurrentIndex(4);
    // Setting the index from code doesn't emit activated(), which QComboBox keeps for a user's
    // choice, so the test calls the view's action itself.
    v.updateClipPopUpButton(c.maskClipPopUpButton);
    EXPECT_EQ(enabled(), (QList<bool>{false, false, false, false, true, true, true}));
    // No shape, selection on: the granularity, not the brush.
    c.maskClipPopUpButton->setCurrentIndex(0);
    v.updateClipPopUpButton(c.maskClipPopUpButton);
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true, false, false, false, false}));
    // No shape, brush on: the brush, not the granularity; and choosing the brush leaves the
    // pop-up on no shape.
    c.maskClipPopUpButton->setCurrentIndex(2);
    // The pop-up stands on 2 just before the click, so the 0 read afterwards can only come from
    // choosing the brush.
    c.brushCheck->click();
    EXPECT_EQ(c.maskClipPopUpButton->currentIndex(), 0);
    v.updateClipPopUpButton(c.maskClipPopUpButton);
    EXPECT_EQ(enabled(), (QList<bool>{true, true, false, true, false, false, false}));
    EXPECT_EQ(v.maskType(), MaskRecord::Type::Brush);
    // The stored clip type waits for the next mask.
    EXPECT_EQ(v.maskClipType(), 1);
}

TEST(DrawingTools, NumberFieldsRefuseValuesOutsideTheirRangeAndShowTheOldOne)
{
    DrawingBench b;
    const DrawingControls &c = b.controls();
    MouseEventsView &v = b.view;
    struct Case
    {
        QLineEdit *field;
        QString text;
        double expected;
    };
    // The rows run in order on one view, so a refused row expects what an earlier row left: "-0.5"
    // expects the 2.5 accepted just before it. The granularities take 10 but refuse 12, while the
    // delay takes 120.
    const QList<Case> cases{
        {c.pathDelayTextField, QStringLiteral("-1"), 0.0},       {c.pathDelayTextField, QStringLiteral("0.5"), 0.5},
        {c.pathDelayTextField, QStringLiteral("120"), 120.0},    {c.pathDelayTextField, QStringLiteral("0"), 0.0},
        {c.pathGranularityTextField, QStringLiteral("12"), 0.0}, {c.pathGranularityTextField, QStringLiteral("10"), 10.0},
        {c.granularityTextField, QStringLiteral("12"), 0.0},     {c.granularityTextField, QStringLiteral("2.5"), 2.5},
        {c.granularityTextField, QStringLiteral("-0.5"), 2.5},
    };
    for (const Case &k : cases) {
        k.field->setText(k.text);
        // Emitted by hand because QLineEdit itself holds returnPressed() back while its validator
        // rejects the text. This way the refused text reaches the view's own range check.
        emit k.field->returnPressed();
        const double value = k.field == c.pathDelayTextField         ? v.delayPath()
                             : k.field == c.pathGranularityTextField ? v.granularityPath()
                                                                     : v.granularityMask();
        EXPECT_EQ(value, k.expected) << k.text.toStdString();
    }
    // Refused texts show the value kept.
    c.pathGranularityTextField->setText(QStringLiteral("12"));
    emit c.pathGranularityTextField->returnPressed();
    EXPECT_EQ(c.pathGranularityTextField->text(), QStringLiteral("10"));
    // A field without its check gets it back and shows the value kept.
    c.pathDelayTextField->setValidator(nullptr);
    c.pathDelayTextField->setText(QStringLiteral("abc"));
    // "abc" is no number, so the delay stays at the 0 that the table's last delay row stored, and
    // the field is rewritten with it.
    v.updatePathDelayFrom(c.pathDelayTextField);
    EXPECT_EQ(c.pathDelayTextField->text(), QStringLiteral("0"));
    EXPECT_NE(c.pathDelayTextField->validator(), nullptr);
}

TEST(DrawingTools, OptionsPopoversRefillTheirPopUpKeepingTheSelectedTitle)
{
    DrawingBench b;
    const DrawingControls &c = b.controls();
    MouseEventsView &v = b.view;
    struct Kind
    {
        Popover *popover;
        QComboBox *popUp;
        QString empty;
        std::function<void()> open;
        std::function<void(const QString &)> add;
    };
    const auto named = [](const QString &name) {
        auto path = std::make_shared<PathRecord>();
        path->pathName = name;
        return path;
    };
    // One row per kind of record, each with its popover, its pop-up, the title shown when there
    // are no records, and how to open and add. The loop then holds all three to the same rules.
    const QList<Kind> kinds{
        {c.pathOptionsPopover, c.pathsPopUpButton, QStringLiteral("No paths"), [&] { v.openPathOptionsPopoverFrom(nullptr); },
         [&](const QString &name) { b.chain.pathsArray().append(named(name)); }},
        {c.maskOptionsPopover, c.masksPopUpButton, QStringLiteral("No masks"), [&] { v.openMaskOptionsPopoverFrom(nullptr); },
         [&](const QString &name) {
             auto mask = std::make_shared<MaskRecord>();
             // Masks and tracking boxes keep their title in pathName too, just as paths do.
             mask->pathName = name;
             b.chain.masksArray().append(mask);
         }},
        {c.trackingOptionsPopover, c.trackingPopUpButton, QStringLiteral("No object tracking"),
         [&] { v.openTrackingOptionsPopoverFrom(nullptr); },
         [&](const QString &name) {
             auto box = std::make_shared<TrackingRecord>();
             box->pathName = name;
             b.chain.trackingArray().append(box);
         }},
    };
    for (const Kind &k : kinds) {
        k.open();
        EXPECT_TRUE(k.popover->isShown());
        // With no records the pop-up holds a single disabled entry that only says so.
        EXPECT_EQ(k.popUp->count(), 1);
        EXPECT_EQ(k.popUp->itemText(0), k.empty);
        EXPECT_FALSE(k.popUp->isEnabled());
        // The popover must be closed before the next open(), since opening it while shown doesn't
        // refill the pop-up.
        k.popover->close();
        k.add(QStringLiteral("A"));
        k.add(QStringLiteral("B"));
        k.open();
        EXPECT_TRUE(k.popUp->isEnabled());
        // Picks "B", not the first entry, so that a refill which fell back to index 0 would be
        // noticed.
        k.popUp->setCurrentIndex(1);
        k.popover->close();
        k.add(QStringLiteral("C"));
        k.open();
        EXPECT_EQ(k.popUp->count(), 3);
        EXPECT_EQ(k.popUp->currentText(), QStringLiteral("B"));
        // Opening again while shown changes nothing.
        k.add(QStringLiteral("D"));
        // "D" is already in the chain, but the pop-up still lists only A, B and C.
        k.open();
        EXPECT_EQ(k.popUp->count(), 3);
        k.popover->close();
    }
    // Every opening of the tracking options sets the tolerance to 0.1.
    setSliderDoubleValue(c.trackingToleranceSlider, 0.7);
    // The slider was moved to 0.7 first, so the 0.1 read next must come from this opening.
    v.openTrackingOptionsPopoverFrom(nullptr);
    EXPECT_DOUBLE_EQ(sliderDoubleValue(c.trackingToleranceSlider), 0.1);
    c.trackingOptionsPopover->close();
    // The fields show the values, never below 0.
    b.controls().pathDelayTextField->setText(QStringLiteral("0.25"));
    emit b.controls().pathDelayTextField->returnPressed();
    // Emptying the field after 0.25 was stored shows that the opening writes the stored value back
    // and doesn't just leave the old text standing.
    b.controls().pathDelayTextField->clear();
    v.openPathOptionsPopoverFrom(nullptr);
    EXPECT_EQ(c.pathDelayTextField->text(), QStringLiteral("0.25"));
    EXPECT_EQ(c.pathGranularityTextField->text(), QStringLiteral("0"));
}

TEST(DrawingTools, ASliderSwitchesItsModeOnAndShowsItsPreviewUntilLetGo)
{
    DrawingBench b;
    const DrawingControls &c = b.controls();
    MouseEventsView &v = b.view;
    b.view.drawPathFrom(nullptr);
    c.recordPathButton->click();
    // Path mode is on beforehand, so the slider has to switch one mode off as well as the other
    // on.
    ASSERT_TRUE(v.recordPath());
    c.brushCheck->click();
    const double m = 450; // the drawing rectangle's shorter side

    {
        // The slider held down: every move shows the dab as it is, at the centre.
        RunLoop::TrackingScope held;
        // 0.2 of the 450-point shorter side gives a dab 90 points wide, centred in the 800 × 450
        // view at (400, 225).
        moveSlider(c.brushSizeSlider, 0.2);
        EXPECT_TRUE(v.recordMask());
        EXPECT_FALSE(v.recordPath() || v.recordTracking());
        EXPECT_TRUE(c.recordMaskButton->isChecked());
        EXPECT_FALSE(c.recordPathButton->isChecked());
        EXPECT_TRUE(c.maskRecordView->sessionIsRunning());
        EXPECT_FALSE(c.pathRecordView->sessionIsRunning());
        EXPECT_EQ(v.drawingSize(), (Size{1920, 1080}));
        ASSERT_NE(v.circlePathLayer(), nullptr);
        EXPECT_EQ(v.sublayers().size(), 1);
        QRectF dab = v.circlePathLayer()->path().boundingRect();
        EXPECT_NEAR(dab.width(), 0.2 * m, 0.5);
        EXPECT_NEAR(dab.center().x(), 400, 0.5);
        EXPECT_NEAR(dab.center().y(), 225, 0.5);
        moveSlider(c.brushSizeSlider, 0.3);
        // While the slider is held, running the queued work must not take the preview down. The
        // second move also replaces the first dab, so there is still one sublayer.
        processEvents();
        ASSERT_NE(v.circlePathLayer(), nullptr);
        dab = v.circlePathLayer()->path().boundingRect();
        EXPECT_NEAR(dab.width(), 0.3 * m, 0.5);
        EXPECT_EQ(v.sublayers().size(), 1);
        EXPECT_TRUE(v.isPlayingForMask());
        EXPECT_TRUE(v.firstCallFunction());
    }
    // The tracking scope ended with the block above, so the queued work may now remove the preview
    // and clear the playing flags. The brush size set by the slider stays.
    processEvents();
    EXPECT_EQ(v.circlePathLayer(), nullptr);
    EXPECT_TRUE(v.sublayers().isEmpty());
    EXPECT_FALSE(v.isPlayingForMask());
    EXPECT_FALSE(v.firstCallFunction());
    EXPECT_DOUBLE_EQ(v.maskBrushSize(), 0.3);

    // A clip shape chosen: its slider shows the shape, and the next mask is a clip shape.
    c.maskClipPopUpButton->setCurrentIndex(4);
    // No tracking scope this time: the shape is there right after the move and gone once the
    // queued work has run.
    moveSlider(c.clipXSlider, 0.6);
    EXPECT_EQ(v.maskType(), MaskRecord::Type::ClipShape);
    EXPECT_EQ(v.maskClipType(), 4);
    ASSERT_NE(v.circlePathLayer(), nullptr);
    const QRectF ellipse = v.circlePathLayer()->path().boundingRect();
    // Both sides are fractions of the shorter side: 0.6 × 450 = 270 wide, and 0.3 × 450 = 135 high
    // from the untouched default for Y.
    EXPECT_NEAR(ellipse.width(), 0.6 * m, 0.5);
    EXPECT_NEAR(ellipse.height(), 0.3 * m, 0.5);
    processEvents();
    EXPECT_TRUE(v.sublayers().isEmpty());

    // The tracking box: the size the tracker gets, fractions of the width and the height.
    moveSlider(c.trackingXSlider, 0.5);
    EXPECT_TRUE(v.recordTracking());
    EXPECT_FALSE(v.recordMask());
    EXPECT_FALSE(c.recordMaskButton->isChecked());
    ASSERT_NE(v.linePathLayer(), nullptr);
    const QRectF box = v.linePathLayer()->path().boundingRect();
    // Unlike the clip shape, each side is measured against its own dimension: 0.5 × 800 = 400 wide
    // and 0.3 × 450 = 135 high.
    EXPECT_NEAR(box.width(), 0.5 * 800, 0.5);
    EXPECT_NEAR(box.height(), 0.3 * 450, 0.5);
    EXPECT_TRUE(v.isPlayingForTracking());
    processEvents();
    EXPECT_TRUE(v.sublayers().isEmpty());
    EXPECT_FALSE(v.isPlayingForTracking());
}

TEST(DrawingTools, SelectionMasksAndNoFrameHaveNoPreview)
{
    DrawingBench b;
    const DrawingControls &c = b.controls();
    MouseEventsView &v = b.view;
    moveSlider(c.clipAngleSlider, 30);
    // The slider switches the mask mode on even when there is nothing to preview.
    EXPECT_TRUE(v.recordMask());
    EXPECT_TRUE(v.sublayers().isEmpty());
    processEvents();
    // No medium: no frame size, nothing drawn.
    b.preview.previewSize = Size{};
    // With a frame, the brush would show a dab, so the empty layer list below is due to the
    // missing size and not to the selection type.
    c.brushCheck->click();
    v.verifyDrawTrackingButtonState();
    moveSlider(c.brushSizeSlider, 0.2);
    EXPECT_TRUE(v.sublayers().isEmpty());
    processEvents();
}

TEST(DrawingTools, ShapesAreShownAboveThePreviewsSurface)
{
    DrawingBench b;
    // The surface comes later than the view's own children, as the window adds it.
    auto *surface = new QWidget(&b.view);
    // A plain child widget doesn't paint its own background unless told to. Without this the
    // surface would hide nothing and the test would pass even with the shapes beneath it.
    surface->setAutoFillBackground(true);
    QPalette palette = surface->palette();
    palette.setColor(QPalette::Window, Qt::black);
    surface->setPalette(palette);
    surface->setGeometry(b.view.rect());
    processEvents();
    b.controls().brushCheck->click();
    moveSlider(b.controls().brushSizeSlider, 0.2);
    // Grabbed before any events are processed, because the queued work would remove the dab.
    const QImage shown = b.view.grab().toImage();
    const QColor centre = shown.pixelColor(400, 225);
    // The dab's amber at half strength over the black surface.
    EXPECT_NEAR(centre.red(), 128, 3);
    // Half strength over black halves each channel, so 93 stands for a full green of about 186.
    // The tolerance of 3 allows for rounding in the blending.
    EXPECT_NEAR(centre.green(), 93, 3);
    EXPECT_NEAR(centre.blue(), 19, 3);
    // The dab reaches only 45 points from the centre, so this corner must still show the bare
    // surface: whatever carries the shapes has to be transparent elsewhere.
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::black));
    processEvents();
}
