/*
 * Computes control frames by stacking blocks upwards from the height of the generic rows. Each
 * block starts at the bottom() of the label that tops the block below, and topOver closes the
 * stack with the title, the buttons and the final height. The functions keep no state, so a change
 * to one gap moves everything above it, and the growth constants in the header must then be
 * changed to match.
 */
#include "panels/PointPanelLayout.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace PointPanelLayout {

namespace {

constexpr double kPadSide = 100, kPadBottom = 18, kLabelGap = 10, kLabelHeight = 17, kTitleGap = 12;
constexpr double kPopUpX = 54, kPopUpWidth = 180, kPopUpHeight = 26, kPopUpLabelX = 44, kWideLabel = 200;
constexpr double kTitleX = 75, kButtonX = 276, kButtonWidth = 70, kButtonHeight = 19;

// A label of `width` centred over `control`, 10 above it.
QRectF labelOver(const QRectF &control, double width)
{
    return QRectF(control.center().x() - width / 2, control.bottom() + kLabelGap, width, kLabelHeight);
}

// A pop-up `gap` above `below` and its label 10 above it.
std::pair<QRectF, QRectF> popUpOver(double below)
{
    // One call adds 10 + 26 + 10 + 17 = 63 points, so the returned label's bottom() is where the
    // next block starts.
    const QRectF popUp(kPopUpX, below + kLabelGap, kPopUpWidth, kPopUpHeight);
    return {popUp, QRectF(kPopUpLabelX, popUp.bottom() + kLabelGap, kWideLabel, kLabelHeight)};
}

struct Top
{
    QRectF title, removeButton, pauseButton;
    double height;
};
// The title 12 above the topmost label, the panel's top 12 above the title, the buttons
// under the top.
Top topOver(double topmostLabel)
{
    Top t;
    t.title = QRectF(kTitleX, topmostLabel + kTitleGap, kWideLabel, kLabelHeight);
    t.height = t.title.bottom() + kTitleGap;
    // The height must be known first, since the buttons hang from the top: Remove ends 3 below it,
    // and Pause follows with a 1-point gap.
    t.removeButton = QRectF(kButtonX, t.height - 22, kButtonWidth, kButtonHeight);
    t.pauseButton = QRectF(kButtonX, t.height - 42, kButtonWidth, kButtonHeight);
    return t;
}

} // namespace

// (QRectF's bottom() is y + height: in these bottom-up frames, the top edge.)

PadFrames centredPad(double panelWidth, double scrollerWidth, double bottom)
{
    PadFrames f;
    // With a width of 360 and a scroller of 16 the pad's x is 172 - 50 = 122.
    f.pad = QRectF((panelWidth - scrollerWidth) / 2 - kPadSide / 2, bottom + kPadBottom, kPadSide, kPadSide);
    f.label = labelOver(f.pad, kPadSide);
    return f;
}

LiveAnimationFrames liveAnimationFrames(double genericHeight, double panelWidth, double scrollerWidth)
{
    // For a generic height of 200 the pop-up label ends at 263, the pad label at 408, and the
    // height is 449, which is 200 plus liveAnimationGrowth.
    LiveAnimationFrames f;
    std::tie(f.popUp, f.popUpLabel) = popUpOver(genericHeight);
    const PadFrames pad = centredPad(panelWidth, scrollerWidth, f.popUpLabel.bottom());
    f.pad = pad.pad;
    f.padLabel = pad.label;
    const Top top = topOver(f.padLabel.bottom());
    f.title = top.title;
    f.removeButton = top.removeButton;
    f.pauseButton = top.pauseButton;
    f.height = top.height;
    return f;
}

DistortionFrames distortionFrames(double genericHeight)
{
    DistortionFrames f;
    std::tie(f.livePopUp, f.livePopUpLabel) = popUpOver(genericHeight);
    std::tie(f.distortionPopUp, f.distortionPopUpLabel) = popUpOver(f.livePopUpLabel.bottom());
    const double block = f.distortionPopUpLabel.bottom();
    f.well = QRectF(10, block + kPadBottom, 200, 150);
    f.pad = QRectF(231, block + 46, kPadSide, kPadSide);
    f.padLabel = labelOver(f.pad, kPadSide);
    f.wellLabel = labelOver(f.well, kWideLabel);
    // The title must clear both columns. Above the block the pad label ends at 28 + 145 = 173 and
    // the well label at 195, so the well decides.
    const Top top = topOver(std::max(f.padLabel.bottom(), f.wellLabel.bottom()));
    f.title = top.title;
    f.removeButton = top.removeButton;
    f.pauseButton = top.pauseButton;
    f.height = top.height;
    return f;
}

// Class names are compared exactly, case included, and the title may differ from the name, as
// "Lens Flare" does.
QString animatedPositionTitle(const QString &className)
{
    if (className == QLatin1String("VignetteEffectFilter"))
        return QStringLiteral("Vignette Effect");
    if (className == QLatin1String("StarShine"))
        return QStringLiteral("Star Shine");
    if (className == QLatin1String("Sunbeams"))
        return QStringLiteral("Sunbeams");
    if (className == QLatin1String("LenticularHalo"))
        return QStringLiteral("Lens Flare");
    return QStringLiteral("Effect");
}

} // namespace PointPanelLayout
