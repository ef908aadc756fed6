/*
 * Supplies three fixed lists that pair a menu title with an effect name, three heading strings,
 * and one lookup that turns a title back into a name. A caller picks a list, shows its titles, and
 * later hands the same list and the chosen title to the lookup, so the displayed text is itself
 * the key. Each list is built on the first call of its function and is then shared by reference
 * for the rest of the run. No call has to come before another, and nothing here changes a list
 * once it is built.
 */
#include "chain/FilterMenuTables.h"

namespace FilterMenuTables {

// Row order is the order of the pop-up, so moving a row moves its item. A title may be reworded
// freely as long as callers pass the new wording to filterNameForTitle; a changed second string
// yields a different effect name for the same item.
const QList<Row> &colorRows()
{
    // Being static, the list outlives the call, which the returned reference depends on; a plain
    // local would leave it dangling. C++ runs this initialisation once, even when several threads
    // make the first call together.
    static const QList<Row> rows{
        {QStringLiteral("Color Controls"), QStringLiteral("CIColorControls")},
        {QStringLiteral("Black & White"), QStringLiteral("BlackWhite")},
        {QStringLiteral("Auto-Adjust"), QStringLiteral("AutoAdjustFilter")},
        {QStringLiteral("Exposure Adjust"), QStringLiteral("CIExposureAdjust")},
        {QStringLiteral("Gamma Adjust"), QStringLiteral("GammaAdjustFilter")},
        {QStringLiteral("Shadows & Highlights"), QStringLiteral("CIHighlightShadowAdjust")},
        {QStringLiteral("Vibrance"), QStringLiteral("CIVibrance")},
        {QStringLiteral("Hue Adjust"), QStringLiteral("HueFilter")},
        {QStringLiteral("White Point Adjust"), QStringLiteral("CIWhitePointAdjust")},
        {QStringLiteral("Color Monochrome"), QStringLiteral("CIColorMonochrome")},
        {QStringLiteral("False Color"), QStringLiteral("CIFalseColor")},
        {QStringLiteral("Sepia Tone"), QStringLiteral("CISepiaTone")},
        {QStringLiteral("Temperature & Tint"), QStringLiteral("TemperatureAndTintFilter")},
        {QStringLiteral("Tone Curve"), QStringLiteral("ToneCurveFilter")},
        {QStringLiteral("Tone Curve - Red Channel"), QStringLiteral("ToneCurveChannelRed")},
        {QStringLiteral("Tone Curve - Green Channel"), QStringLiteral("ToneCurveChannelGreen")},
        {QStringLiteral("Tone Curve - Blue Channel"), QStringLiteral("ToneCurveChannelBlue")},
        {QStringLiteral("Color Matrix"), QStringLiteral("ColorMatrix")},
        {QStringLiteral("Color Clamp"), QStringLiteral("ColorClamp")},
        {QStringLiteral("Maximum Component"), QStringLiteral("CIMaximumComponent")},
        {QStringLiteral("Minimum Component"), QStringLiteral("CIMinimumComponent")},
        {QStringLiteral("Color Posterize"), QStringLiteral("CIColorPosterize")},
        {QStringLiteral("Color Invert"), QStringLiteral("CIColorInvert")},
        {QStringLiteral("Color Polynomial"), QStringLiteral("ColorPolynomial")},
        {QStringLiteral("Color Swap"), QStringLiteral("ColorSubFilter")},
        {QStringLiteral("Straighten"), QStringLiteral("StraightenFilter")},
        {QStringLiteral("Sharpen Luminance"), QStringLiteral("CISharpenLuminance")},
        {QStringLiteral("Unsharp Mask"), QStringLiteral("CIUnsharpMask")},
        {QStringLiteral("Median Filter"), QStringLiteral("CIMedianFilter")},
        {QStringLiteral("Box Blur"), QStringLiteral("CIBoxBlur")},
        {QStringLiteral("Gaussian Blur"), QStringLiteral("GaussianBlurFilter")},
        {QStringLiteral("Zoom Blur"), QStringLiteral("ZoomBlurFilter")},
        {QStringLiteral("Motion Blur"), QStringLiteral("MotionBlur")},
        {QStringLiteral("Noise Reduction"), QStringLiteral("CINoiseReduction")},
        {QStringLiteral("Rotate & Scale"), QStringLiteral("AffineTransformFilter")},
        {QStringLiteral("Perspective Correction"), QStringLiteral("PerspectiveCorrection")},
        {QStringLiteral("Perspective Transform"), QStringLiteral("PerspectiveTransform")},
        {QStringLiteral("Specular"), QStringLiteral("ReflectionFilter")},
        {QStringLiteral("Stretch & Crop"), QStringLiteral("StretchCrop")},
        {QStringLiteral("Ombrel Crop"), QStringLiteral("OmbrelCrop")},
        {QStringLiteral("Draw Lines"), QStringLiteral("HVLineFilter")},
    };
    // Hands out the shared list itself, not a copy. Callers get it const, so one that wants extra
    // items has to copy it into a list of its own.
    return rows;
}

// Titles do not predict names here: "Film Grain" gives NoiseFilter while "Noise" gives
// SoftNoiseFilter, and "Raster" gives LineScreenFilter. Take the name from the row and never build
// it from the title.
const QList<Row> &animationRows()
{
    // The names starting with CI are those of Core Image's built-in filters and must keep that
    // exact spelling and case to match them.
    static const QList<Row> rows{
        {QStringLiteral("Color Filters"), QStringLiteral("CCCFPFilter")},
        {QStringLiteral("Ombrel Filters"), QStringLiteral("OBFilter")},
        {QStringLiteral("Color Variations"), QStringLiteral("CCFilter")},
        {QStringLiteral("Color Effects"), QStringLiteral("CCPKGFilter")},
        {QStringLiteral("Light Filters"), QStringLiteral("CCCMBFilter")},
        {QStringLiteral("Black & White Filters"), QStringLiteral("BWFilter")},
        {QStringLiteral("Camera Filters"), QStringLiteral("CCNWFilter")},
        {QStringLiteral("LUT Filter"), QStringLiteral("LUTFilter")},
        {QStringLiteral("Vignette"), QStringLiteral("CIVignette")},
        {QStringLiteral("Tilt-Shift"), QStringLiteral("TiltShiftFilter")},
        {QStringLiteral("Film Grain"), QStringLiteral("NoiseFilter")},
        {QStringLiteral("Chroma Key (Color)"), QStringLiteral("GSChromaKeyFilter")},
        {QStringLiteral("Chroma Key (Image)"), QStringLiteral("ChromaKeyImageFilter")},
        {QStringLiteral("Color Accent"), QStringLiteral("ColorAccent")},
        {QStringLiteral("Old Film"), QStringLiteral("OldFilmFilter")},
        {QStringLiteral("X-Rays"), QStringLiteral("XRays")},
        {QStringLiteral("Raster"), QStringLiteral("LineScreenFilter")},
        {QStringLiteral("Night Vision"), QStringLiteral("NightVisionFilter")},
        {QStringLiteral("Crystallize"), QStringLiteral("CrystallizeFilter")},
        {QStringLiteral("Kaleidoscope"), QStringLiteral("Kaleidoscope")},
        {QStringLiteral("Op Tile"), QStringLiteral("OpTile")},
        {QStringLiteral("Dot Screen"), QStringLiteral("DotScreenFilter")},
        {QStringLiteral("Pointillize"), QStringLiteral("PointillizeFilter")},
        {QStringLiteral("Bloom"), QStringLiteral("BloomFilter")},
        {QStringLiteral("Spot Color"), QStringLiteral("CISpotColor")},
        {QStringLiteral("Spot Light"), QStringLiteral("SpotLight")},
        {QStringLiteral("Gloom"), QStringLiteral("GloomFilter")},
        {QStringLiteral("Pixellate"), QStringLiteral("PixellateFilter")},
        {QStringLiteral("Thermal"), QStringLiteral("CIThermal")},
        {QStringLiteral("Noise"), QStringLiteral("SoftNoiseFilter")},
        {QStringLiteral("RGB Shift"), QStringLiteral("RGBShiftFilter")},
        {QStringLiteral("Tiny Planet"), QStringLiteral("TinyPlanet")},
        {QStringLiteral("Line Overlay"), QStringLiteral("LineOverlay")},
        {QStringLiteral("Comic Effect"), QStringLiteral("CIComicEffect")},
        {QStringLiteral("Draw Edges"), QStringLiteral("CIEdgeWork")},
        {QStringLiteral("Pop Art Filter"), QStringLiteral("PopArtFilter")},
    };
    return rows;
}

// Near-twins of titles in the other lists need care: "Vignette Effect" gives VignetteEffectFilter
// here, while "Vignette" in animationRows gives CIVignette. Looking either one up in the other's
// list finds nothing.
const QList<Row> &advancedRows()
{
    // Titles are unique within this list. A second row with a title already used would still be
    // listed, but the lookup would always stop at the earlier one and the later effect name could
    // not be reached.
    static const QList<Row> rows{
        {QStringLiteral("Compositing Filter"), QStringLiteral("CompositingFilter")},
        {QStringLiteral("Blend Filter"), QStringLiteral("BlendFilter")},
        {QStringLiteral("Mask Filter"), QStringLiteral("MaskFilter")},
        {QStringLiteral("Animated Composition"), QStringLiteral("AnimationFilter")},
        {QStringLiteral("Chroma Key (Video)"), QStringLiteral("ChromaKeyVideoFilter")},
        {QStringLiteral("3D Objects"), QStringLiteral("DObjectFilter")},
        {QStringLiteral("Soundtrack Filter"), QStringLiteral("OmbrelAudioFilter")},
        {QStringLiteral("Audio Equalizer"), QStringLiteral("OmbrelAudioEQFilter")},
        {QStringLiteral("Audio Mix"), QStringLiteral("MusicFilter")},
        {QStringLiteral("Vignette Effect"), QStringLiteral("VignetteEffectFilter")},
        {QStringLiteral("Distortion"), QStringLiteral("DistortionFilter")},
        {QStringLiteral("Shaker"), QStringLiteral("ShakerFilter")},
        {QStringLiteral("Move & Zoom"), QStringLiteral("MoveAroundFilter")},
        {QStringLiteral("Zooming"), QStringLiteral("ZoomPointFilter")},
        {QStringLiteral("Flash Light"), QStringLiteral("LightFilter")},
        {QStringLiteral("Star Shine"), QStringLiteral("StarShine")},
        {QStringLiteral("Sunbeams"), QStringLiteral("Sunbeams")},
        {QStringLiteral("Lens Flare"), QStringLiteral("LenticularHalo")},
        {QStringLiteral("Color Gradient"), QStringLiteral("GaussianGradient")},
        {QStringLiteral("Text"), QStringLiteral("TextFilter")},
        {QStringLiteral("HSL Adjust"), QStringLiteral("HSLFilter")},
        {QStringLiteral("HSV Adjust"), QStringLiteral("HSVFilter")},
        {QStringLiteral("Saturation & Lightness"), QStringLiteral("LabFilter")},
        {QStringLiteral("RGB Adjust"), QStringLiteral("RGBFilter")},
        {QStringLiteral("CMYK Adjust"), QStringLiteral("CMYKFilter")},
        {QStringLiteral("HSL Swap"), QStringLiteral("HSLSwap")},
        {QStringLiteral("Level Saturation"), QStringLiteral("LevelSaturation")},
        {QStringLiteral("Level Exposure"), QStringLiteral("LevelExposure")},
        {QStringLiteral("Selective Correction"), QStringLiteral("SelectiveCorrection")},
        {QStringLiteral("Tone Mapping"), QStringLiteral("ToneMappingFilter")},
        {QStringLiteral("Face Detector"), QStringLiteral("FaceDetector")},
        {QStringLiteral("Depth of Field"), QStringLiteral("DepthOfFieldFilter")},
        {QStringLiteral("Masked Variable Blur"), QStringLiteral("MaskedVariableBlurFilter")},
    };
    return rows;
}

// The heading is kept out of colorRows, so with the heading as item 0, row 0 "Color Controls" is
// item 1. Looking the heading up as a title matches no row and gives a null string; a row titled
// just "Color" would end that.
QString colorHeading()
{
    return QStringLiteral("Color");
}

// The wording differs from the function's name: the list from animationRows is shown under
// "Stylize".
QString animationHeading()
{
    return QStringLiteral("Stylize");
}

// No row of advancedRows bears this text, so choosing the heading names no effect.
QString advancedHeading()
{
    return QStringLiteral("Advanced");
}

// The caller chooses the list, and the other two are not tried: "Sepia Tone" with colorRows gives
// "CISepiaTone", but with advancedRows a null string.
QString filterNameForTitle(const QList<Row> &rows, const QString &title)
{
    // Walks the rows by reference from the front, copying none. The lists are a few dozen rows
    // long, so a plain scan does without an index that would have to be kept in step with them.
    for (const Row &row : rows) {
        // The whole title must match, including case, spaces and a single ampersand: "Black &
        // White" finds BlackWhite, whereas "black & white", "Black && White" or "Black" find
        // nothing in colorRows.
        if (row.first == title)
            return row.second;
    }
    // Reached for an unknown title, an empty title or an empty list. The result is null and
    // therefore also empty, so a caller can test isEmpty() before using it as an effect name.
    return QString();
}

} // namespace FilterMenuTables
