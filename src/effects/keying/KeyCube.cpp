/*
 * Builds the colour cubes that key out or accent a band of hues, and describes the inputs that
 * steer them. The dimension input goes through usedDimension and the angles through radians before
 * fillHueRangeCube classifies each grid colour by hue, saturation and value. The caller sizes the
 * buffer, and its length picks the entry format. The functions work on their arguments alone and
 * keep no state between calls.
 */
#include "effects/keying/KeyCube.h"

#include <algorithm>
#include <cmath>

#include "platform/image/FilterAttributes.h"

namespace KeyCube {

// Entries are written through one running pointer, so the loop order is the layout: blue
// outermost, red innermost, entry i·n² + j·n + k. For n = 2, entry 1 is pure red, entry 2 green
// and entry 4 blue.
bool fillHueRangeCube(QByteArray &buffer, int n, int mode, float centre, float width, float saturationTarget,
                      float saturationTolerance, float valueTarget, float valueTolerance)
{
    if (n < 0)
        return false;
    // Widened before the first multiplication, since n³ leaves int's range from n = 1291 on.
    const qint64 entries = qint64(n) * n * n;
    const bool bytes = buffer.size() == entries * 4;
    if (!bytes && buffer.size() != entries * 16)
        return false;
    // For n = 0 both accepted lengths are 0, so only an empty buffer gets this far.
    if (n == 0)
        return true;
    const float centreDegrees = centre * 57.29577951308232f, widthDegrees = width * 57.29577951308232f;
    unsigned char *byteOut = reinterpret_cast<unsigned char *>(buffer.data());
    float *floatOut = reinterpret_cast<float *>(buffer.data());
    // A cube of one entry would divide 0 by 0; with 1 here its single colour is black.
    const double last = n > 1 ? double(n - 1) : 1.0;
    for (int i = 0; i < n; ++i) {
        const float b = float(i / last);
        for (int j = 0; j < n; ++j) {
            const float g = float(j / last);
            for (int k = 0; k < n; ++k) {
                const float r = float(k / last);
                const float v = std::max({r, g, b}), low = std::min({r, g, b});
                // Black and the greys keep hue 0 and so count as red. Where the saturation and
                // value limits let them pass, a band about 0° takes them in, while one at 120° ±
                // 30° leaves them out.
                float s = 0, h = 0;
                if (v != 0) {
                    s = (v - low) / v;
                    if (s != 0) {
                        const float d = v - low;
                        // The strongest component picks the sector (red about 0, green about 2,
                        // blue about 4, in sixths of a turn), ties going to red, then green. Pure
                        // green gives 0 / 1 + 2 = 2, then 2 / 6, which is 120°.
                        h = v == r ? (g - b) / d : v == g ? (b - r) / d + 2 : (r - g) / d + 4;
                        h /= 6;
                        // Hues between magenta and red come out negative: (1, 0, 0.5) gives −0.5 /
                        // 6, wrapped to about 0.917, or 330°.
                        if (h < 0)
                            h += 1;
                    }
                }
                // Taking the shorter way round needs a centre within 0…360°. Hue 330° against
                // centre 0° is 330° one way and 30° the other, so a width of 60° includes it.
                const float hueDistance = std::fabs(h * 360 - centreDegrees);
                const bool inside = std::min(hueDistance, 360 - hueDistance) <= widthDegrees
                                    && std::fabs(s - saturationTarget) <= saturationTolerance
                                    && std::fabs(v - valueTarget) <= valueTolerance;
                float c[4] = {r, g, b, 1};
                if (mode == Key) {
                    c[3] = inside ? 0 : 1;
                } else if (mode == Accent && !inside) {
                    // Pure green outside the range turns into grey 0.587, stored as byte 149.
                    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
                    c[0] = c[1] = c[2] = y;
                }
                if (bytes) {
                    // Alpha is 0 or 1 here, so premultiplying either zeroes a keyed entry entirely
                    // or leaves its colour alone.
                    for (int q = 0; q < 3; ++q)
                        *byteOut++ = static_cast<unsigned char>(c[q] * 255 * c[3]);
                    *byteOut++ = static_cast<unsigned char>(c[3] * 255);
                } else {
                    for (int q = 0; q < 3; ++q)
                        *floatOut++ = c[q] * c[3];
                    *floatOut++ = c[3];
                }
            }
        }
    }
    return true;
}

// Expands the table below into one dictionary per input. Only kind 1 takes the accent defaults;
// any other kind, named or not, gets those of the key.
QVariantMap keyCubeAttributes(int kind)
{
    struct Row
    {
        const char *key, *type, *display;
        double minimum, maximum, sliderMinimum, sliderMaximum, keyDefault, accentDefault;
        bool bounded;
    };
    // The two defaults differ only in the angles: the key starts at 120° with width 30°, the
    // accent at 0° with width 60°.
    const Row rows[] = {
        {"inputCubeDimension", kCIAttributeTypeDistance, "Accuracy", 2, 64, 2, 64, 32, 32, true},
        {"inputBlendRadius", kCIAttributeTypeScalar, "Smoothing", 0, 10, 0, 10, 1, 1, true},
        {"inputAlphaValue", kCIAttributeTypeScalar, "Alpha value", 0, 1, 0, 1, 0.6, 0.6, true},
        {"inputCenterAngle", kCIAttributeTypeAngle, "Center angle", 0, 0, 0, 360, 120, 0, false},
        {"inputAngleWidth", kCIAttributeTypeAngle, "Angle width", 0, 360, 0, 360, 30, 60, true},
        {"inputSaturationTarget", kCIAttributeTypeScalar, "Saturation Target", 0, 1, 0, 1, 1, 1, true},
        {"inputSaturationTolerance", kCIAttributeTypeScalar, "Saturation Tolerance", 0, 1, 0, 1, 1, 1, true},
        {"inputValueTarget", kCIAttributeTypeScalar, "Value Target", 0, 1, 0, 1, 1, 1, true},
        {"inputValueTolerance", kCIAttributeTypeScalar, "Value Tolerance", 0, 1, 0, 1, 1, 1, true},
    };
    QVariantMap attributes;
    attributes.insert(kCIAttributeFilterDisplayName, kind == 0   ? QStringLiteral("Chroma Key")
                                                     : kind == 1 ? QStringLiteral("Color Accent")
                                                                 : QString());
    attributes.insert(kCIAttributeFilterName, QStringLiteral("ChromaKeyImageFilter"));
    attributes.insert(kCIAttributeFilterCategories,
                      QStringList{kCICategoryColorEffect, kCICategoryVideo, kCICategoryInterlaced,
                                  kCICategoryNonSquarePixels, kCICategoryStillImage});
    for (const Row &row : rows) {
        QVariantMap input{{QLatin1String(kCIAttributeClass), QStringLiteral("NSNumber")},
                          {QLatin1String(kCIAttributeType), QString::fromLatin1(row.type)},
                          {QLatin1String(kCIAttributeDisplayName), QString::fromLatin1(row.display)},
                          {QLatin1String(kCIAttributeSliderMin), row.sliderMinimum},
                          {QLatin1String(kCIAttributeSliderMax), row.sliderMaximum},
                          {QLatin1String(kCIAttributeDefault), kind == 1 ? row.accentDefault : row.keyDefault}};
        // The centre angle has slider ends but no hard limits; the zeros in its minimum and
        // maximum columns are placeholders that are not published.
        if (row.bounded) {
            input.insert(QLatin1String(kCIAttributeMin), row.minimum);
            input.insert(QLatin1String(kCIAttributeMax), row.maximum);
        }
        attributes.insert(QString::fromLatin1(row.key), input);
    }
    return attributes;
}

// The negated test also turns NaN into 0. Clamping happens before the conversion, so int never
// receives a number it cannot hold: 0.9 gives 0, 1.5 gives 2, 33.7 gives 33 and 1e12 gives 64.
int usedDimension(double inputCubeDimension)
{
    // As an integer; a value beyond int's range counts as the cap or as off.
    if (!(inputCubeDimension >= 1))
        return 0;
    return int(std::clamp(std::trunc(inputCubeDimension), 2.0, 64.0));
}

// fillHueRangeCube turns the result back into degrees, so 120 travels as about 2.0944.
float radians(double degrees)
{
    return float(degrees * 3.141592653589793 / 180);
}

} // namespace KeyCube
