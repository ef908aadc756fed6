#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/image/AttributedString.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/Image.h"
#include "platform/image/Path.h"

class ColorConverter;
class QPainter;

// A 2D drawing context over a bitmap it owns: 8-bit BGRA with premultiplied alpha
// (bytes per row = 4 · width) or 8-bit grey without alpha (bytes per row = width). User
// space has its origin at the bottom-left with y up, so memory row 0 is the top row of the
// picture; positive rotations turn counter-clockwise. The graphics state (transform, clip,
// colours, line style, global alpha, shadow, antialiasing) is saved and restored as a stack.
// Images and text are drawn upright in user space.
//
// Transparency layers draw into an offscreen bitmap that is composited once, when the layer
// ends, with the global alpha, shadow and clip in force when it began; inside a layer the
// alpha is 1 and there is no shadow. A shadowed drawing casts one shadow from its own
// coverage, offset and blurred in device pixels (not scaled by the transform).
class BitmapContext
{
public:
    enum class Format { BGRA8, Grey8 };
    enum class LineCap { Butt, Round, Square };
    enum class LineJoin { Miter, Round, Bevel };
    enum class InterpolationQuality { Default, None, Low, Medium, High };
    enum class PathDrawingMode { Fill, EOFill, Stroke, FillStroke, EOFillStroke };

    // Null for a size that is not positive or too large to allocate. Sizes are truncated
    // towards zero. The colour space tags the images made of the bitmap; generic RGB unless
    // the maker gives another (null: no colour management).
    static std::shared_ptr<BitmapContext> create(double width, double height, Format format = Format::BGRA8);
    static std::shared_ptr<BitmapContext> create(double width, double height, Format format, ColorSpaceRef space);
    ~BitmapContext();
    BitmapContext(const BitmapContext &) = delete;
    BitmapContext &operator=(const BitmapContext &) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    int bytesPerRow() const { return bytesPerRow_; }
    int bitsPerComponent() const { return 8; }
    int bitsPerPixel() const { return format_ == Format::BGRA8 ? 32 : 8; }
    // Writing through the pointer counts the whole bitmap as drawn.
    uchar *data();
    const uchar *data() const { return pixels_.data(); }

    // A copy of the bitmap as it is now (ARGB32 premultiplied or Grayscale8); later drawing
    // does not change it.
    QImage makeImage() const;
    // The same copy as an image for the engine, tagged with the context's colour space, so
    // clearing and redrawing the bitmap afterwards leaves the image as it was drawn.
    Image image() const;
    // The same image with only the area drawn into since the bitmap was last cleared: the
    // rest is transparent in both, so the two composite alike, but this one costs only what
    // was drawn (an empty image when nothing was).
    Image drawnImage() const;
    // Device pixels (y down) that may hold anything but transparent black.
    QRect drawnArea() const { return drawn_; }
    ColorSpaceRef colorSpace() const { return colorSpace_; }
    void setColorSpace(ColorSpaceRef space) { colorSpace_ = std::move(space); }

    // Graphics state.
    void saveGState();
    void restoreGState();
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double radians);
    void concatCTM(const QTransform &transform);
    void concatCTM(const AffineTransform &transform);
    QTransform getCTM() const;
    // Bounding box of a user-space rectangle under the current transform, in pixels (y up).
    QRectF convertRectToDeviceSpace(const QRectF &rect) const;

    void setFillColor(const QColor &color);
    void setFillColor(const Color &color); // components taken as they are, clamped to 0…1
    void setRGBFillColor(double r, double g, double b, double a);
    void setGrayFillColor(double gray, double a);
    void setStrokeColor(const QColor &color);
    void setStrokeColor(const Color &color);
    void setRGBStrokeColor(double r, double g, double b, double a);
    void setGrayStrokeColor(double gray, double a);
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    void setAlpha(double alpha);
    void setShouldAntialias(bool antialias);
    void setInterpolationQuality(InterpolationQuality quality);
    // Offset in pixels (x right, y up) and blur radius in pixels. Without a colour the shadow
    // is black at one third opacity; a transparent colour switches it off.
    void setShadow(const QSizeF &offset, double blur);
    void setShadowWithColor(const QSizeF &offset, double blur, const QColor &color);
    void setShadowWithColor(const QSizeF &offset, double blur, const Color &color);

    // Clipping: intersects the clip with the area, in user space. The current path form
    // consumes the path, non-zero winding (or even-odd).
    void clipToRect(const QRectF &rect);
    void clipToRects(const QList<QRectF> &rects);
    void clipToPath(const Path &path, bool evenOdd = false);
    void clip();
    void eoClip();
    QRectF getClipBoundingBox() const;

    // The current path: points are taken through the transform in force when they are added.
    void beginPath();
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    void addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void addQuadCurveToPoint(double cx, double cy, double x, double y);
    void closePath();
    void addRect(const QRectF &rect);
    void addEllipseInRect(const QRectF &rect);
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
    void addPath(const Path &path);
    bool isPathEmpty() const;

    // Painting; path forms consume the current path.
    void drawPath(PathDrawingMode mode);
    void fillPath();
    void eoFillPath();
    void strokePath();
    void fillRect(const QRectF &rect);
    void strokeRect(const QRectF &rect);
    void strokeRectWithWidth(const QRectF &rect, double width);
    void fillEllipseInRect(const QRectF &rect);
    void strokeEllipseInRect(const QRectF &rect);
    void strokeLineSegments(const QList<QPointF> &points);
    // Sets the rectangle (through the transform, within the clip) to transparent black.
    void clearRect(const QRectF &rect);
    // Draws the image upright, scaled into the rectangle, its codes taken as they are.
    void drawImage(const QRectF &rect, const QImage &image);
    // The same for an image whose codes are in `space` (null: generic RGB): they are matched
    // to the context's colour space first, a code at a time where only the transfer
    // function differs. A context without a colour space takes the codes as they are.
    void drawImage(const QRectF &rect, const QImage &image, const ColorSpaceRef &space);
    // `image` with its codes matched from `space` (null: generic RGB) to the context's colour
    // space, as ARGB32 premultiplied; the image itself where nothing changes.
    QImage imageMatchedToColorSpace(const QImage &image, const ColorSpaceRef &space) const;
    // Draws the string as multi-line text into the rectangle: lines start at its top and are
    // aligned within its width. With UsesLineFragmentOrigin the lines wrap at the rectangle's
    // width; without it the text is one line whose baseline starts at the rectangle's origin.
    void drawString(const AttributedString &string, const QRectF &rect,
                    int options = AttributedString::UsesLineFragmentOrigin);

    void beginTransparencyLayer();
    void endTransparencyLayer();

private:
    struct GState
    {
        QTransform ctm;
        std::optional<QPainterPath> clip; // device pixels, y down
        QColor fill = Qt::black;
        QColor stroke = Qt::black;
        double lineWidth = 1;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Miter;
        double miterLimit = 10;
        double alpha = 1;
        bool antialias = true;
        InterpolationQuality interpolation = InterpolationQuality::Default;
        QSizeF shadowOffset;
        double shadowBlur = 0;
        QColor shadowColor = Qt::transparent;
    };
    struct Layer
    {
        QImage surface;
        size_t stackDepth = 0; // saved states when the layer began
        QRect dirty;           // device pixels drawn into so far
    };

    BitmapContext(int width, int height, Format format);
    GState &state() { return state_; }
    QTransform deviceTransform() const; // user → device pixels
    QImage &target();
    QImage blankSurface(const QSize &size) const;
    void setupPainter(QPainter &painter, bool clipped) const;
    // Runs one drawing with the state's clip, alpha and shadow. `deviceBounds` holds
    // everything the drawing may touch (device pixels); a shadowed drawing is rendered alone
    // into a surface of that size.
    template <typename Draw> void paint(const QRectF &deviceBounds, Draw &&draw);
    // Composites `source`, whose top-left pixel lands on device pixel `at`.
    void composite(const QImage &source, const QPoint &at);
    void markDirty(const QRectF &deviceBounds);
    void intersectClip(const QPainterPath &devicePath);
    QPainterPath takeCurrentPathInUserSpace(bool *ok);
    void fillUserPath(const QPainterPath &path, Qt::FillRule rule);
    void strokeUserPath(const QPainterPath &path);

    int width_ = 0;
    int height_ = 0;
    Format format_ = Format::BGRA8;
    int bytesPerRow_ = 0;
    ColorSpaceRef colorSpace_;
    std::vector<uchar> pixels_;
    QImage image_; // wraps pixels_; never shared so drawing never detaches it
    GState state_;
    std::vector<GState> stack_;
    std::vector<Layer> layers_;
    // Outside this area every pixel of the bitmap is transparent black: clearing touches
    // only what lies inside it, and drawnImage() copies only that.
    QRect drawn_;
    // A transparency layer's surface, blank again, kept for the next layer of its size.
    QImage spareSurface_;
    QPainterPath path_; // current path, base space (after the transform, y up)
    // The last matching of an image's colour space to the context's, kept for the next
    // image of that space (a video's frames): the converter, and where it acts on each
    // channel alone, its 8-bit code table.
    struct Matching
    {
        ColorSpaceRef from;
        ColorSpaceRef to;
        std::shared_ptr<const ColorConverter> converter;
        std::optional<std::array<uchar, 256>> codes;
    };
    mutable std::shared_ptr<const Matching> matching_;
    std::shared_ptr<const Matching> matchingFrom(const ColorSpaceRef &from) const;
};

using BitmapContextRef = std::shared_ptr<BitmapContext>;
