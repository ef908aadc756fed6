#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

#include "effects/text/TextFonts.h"
#include "model/LiveAnimation.h"
#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "model/capabilities/DrawingContextFilter.h"
#include "model/capabilities/ExportScaledFilter.h"
#include "model/capabilities/FontMenuFilter.h"
#include "model/capabilities/LiveAnimationFilter.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/PathFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/PositionPadFilter.h"
#include "model/capabilities/PreviewScaledFilter.h"
#include "model/capabilities/StartPointFilter.h"
#include "model/capabilities/TextFieldFilter.h"
#include "platform/image/AttributedString.h"
#include "platform/image/BitmapContext.h"
#include "platform/image/Filter.h"
#include "platform/image/Path.h"
#include "platform/media/MediaTime.h"

// "Text": the string typed in the panel's text field, laid out in a chosen face, size and
// colour, centred paragraph by paragraph with a line spacing, wrapped to a share of its
// natural width, leaning by an obliqueness and partly stacked one character a line; drawn
// into the window's shared drawing layer with a shadow, a border and a rotation, placed by
// the pad, a live animation or a drawn path and animated in and out; then blended over the
// frame with one of the compositing operations at an opacity of its own.
//
// The text is not an input: it is read from the field on every render, and parameter sets
// keep it beside the inputs ("parameterCurrentString"). The face is the index of an item of
// the font menu, whose title the sets keep as well ("parameterFontName").
//
// An export draws at full size (scaling 1) into a layer of the export's size and keeps the
// preview's rectangle, time and scaling in a snapshot meanwhile. Main thread only.
class TextFilter : public Filter,
                   public CurrentTimeFilter,
                   public AnimationTimeFilter,
                   public LiveAnimationFilter,
                   public PlacedFilter,
                   public PositionPadFilter,
                   public StartPointFilter,
                   public PathFilter,
                   public ParameterSnapshotFilter,
                   public ExportScaledFilter,
                   public PreviewScaledFilter,
                   public DrawingContextFilter,
                   public TextFieldFilter,
                   public FontMenuFilter
{
    Q_OBJECT

public:
    TextFilter();
    ~TextFilter() override;

    // Registers "TextFilter" (display name "Text").
    static void registerFilter();
    // A new instance with its compositing menu built, whatever the name.
    static std::unique_ptr<TextFilter> filterWithName(const QString &name);

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;

    // ---- Menus: each built once ---------------------------------------------------------------
    void createMenu();
    void createFontMenu();
    void createStartMenu();
    void createLiveMenu() override;
    void createEndMenu();
    const QStringList &menu() const { return m_menu; }
    QStringList fontMenu() const override { return m_fontMenu; }
    const QList<TextFonts::Face> &fontFaces() const { return m_fontFaces; }
    const QStringList &startMenu() const { return m_startMenu; }
    QStringList liveMenu() const override { return m_live.liveMenu(); }
    const QStringList &endMenu() const { return m_endMenu; }
    static const QStringList &startMenuTitles();
    static const QStringList &endMenuTitles();

    // ---- Menu delegate ----------------------------------------------------------------------
    // As a menu opens: for the live menu the items that can be chosen (with a path only "No
    // animation" and the two rotations in place); for the font menu nothing, but the
    // preview shows the chosen face beside the filter column.
    QList<bool> menuWillOpen(const QStringList &menu) const;
    // The item under the pointer: the preview follows it.
    void menuWillHighlightItem(const QString &title) const;
    void menuDidClose() const;
    QObject *textPopover() const { return m_textPopover.data(); }
    void setTextPopover(QObject *preview) { m_textPopover = preview; }
    QObject *filtersView() const { return m_filtersView.data(); }
    void setFiltersView(QObject *view) { m_filtersView = view; }
    QObject *livePopUpButton() const { return m_livePopUpButton.data(); }
    void setLivePopUpButton(QObject *popUp) { m_livePopUpButton = popUp; }
    // The face of a font-menu title at `size` points, or the default face for no title.
    QFont fontForTitle(const QString &title, double size) const;

    // ---- Output -------------------------------------------------------------------------------
    Image outputImage() const override;
    quint64 lastSelectedFilter() const { return m_lastSelectedFilter; }

    // The string as drawn: with a vertical share v above 0, the first ceil(v × n) + 1 of its
    // n characters (grapheme clusters, so that no accent or flag is split) each followed by a
    // line feed.
    static QString drawnString(const QString &text, double verticalPercent);
    // The font size of a render: previewScaling × size, in single precision, rounded.
    static double fontSize(double previewScaling, double size);
    // The string laid out with the effect's face, size, colour, centring, line spacing and
    // obliqueness.
    AttributedString attributedString(const QString &drawn) const;
    // What the drawing is given: the text box (w, h) and the measured rectangle.
    struct Measure
    {
        QSizeF stringSize;
        QRectF rect;
    };
    // Nothing when the string has no natural size. With r below 1 the text wraps at
    // ceil(natural width × r) and the box becomes the wrapped text's.
    static std::optional<Measure> measure(const AttributedString &string, double rectSize, double verticalPercent);

    // ---- Drawing ------------------------------------------------------------------------------
    // Draws the measured string into the shared layer, placed by the pad or the live
    // animation (drawInContext) or by the current path (drawPathInContext).
    void drawInContext(const AttributedString &string, const QSizeF &stringSize, const QRectF &rect) const;
    void drawPathInContext(const AttributedString &string, const QSizeF &stringSize, const QRectF &rect) const;
    std::shared_ptr<BitmapContext> cgLayer() const { return m_cgLayer.lock(); }
    void setCgLayer(const std::shared_ptr<BitmapContext> &context) override { m_cgLayer = context; }

    // The timing of one drawing: which start and end items act, when the end begins (Te),
    // and what the start and end animations do at the elapsed time e.
    struct TimingInputs
    {
        double e = 0;
        quint64 start = 0, end = 0;   // the items as chosen
        double Sd = 0, Ed = 0;        // their durations, seconds
        double liveEnd = 0;           // the live cycles (Ld × R) or the path's duration
    };
    struct Timing
    {
        quint64 start = 0, end = 0;   // 0 when the duration is none
        double Te = 0;
        bool finished = false;        // the end animation is over: nothing is drawn
        std::optional<double> alpha;  // the global alpha of a fade
        double k = 1;                 // the zoom
        std::optional<double> reveal; // the start reveal's p while it is below 1
        std::optional<double> hide;   // the end hide's q once the end has begun
    };
    static Timing timing(const TimingInputs &in);
    // The regions of the box (0, 0, w, h) the reveal and the hide leave visible, to be
    // intersected; empty when neither acts.
    static QList<Path> visibleRegions(const Timing &timing, double w, double h);
    // The border's rectangle: the box scaled by 1.2 about its centre.
    static QRectF borderRect(double w, double h);

    MediaTime startAnimationDuration() const { return m_startAnimationDuration; }
    void setStartAnimationDuration(const MediaTime &duration) { m_startAnimationDuration = duration; }
    MediaTime liveAnimationDuration() const { return m_live.liveAnimationDuration(); }
    void setLiveAnimationDuration(const MediaTime &duration) override { m_live.setLiveAnimationDuration(duration); }
    MediaTime endAnimationDuration() const { return m_endAnimationDuration; }
    void setEndAnimationDuration(const MediaTime &duration) { m_endAnimationDuration = duration; }

    // ---- Times --------------------------------------------------------------------------------
    using CurrentTimeFilter::setCurrentTime;
    void setCurrentTime(const MediaTime &time) override { m_live.setCurrentTime(time); }
    MediaTime currentTime() const override { return m_live.currentTime(); }
    void setAnimationStart(const MediaTime &start) override { m_live.setAnimationStart(start); }
    void setAnimationEnd(const MediaTime &end) override { m_live.setAnimationEnd(end); }
    MediaTime animationStart() const override { return m_live.animationStart(); }
    MediaTime animationEnd() const { return m_live.animationEnd(); }
    int32_t timeScale() const { return m_live.timeScale(); }
    void setTimeScale(int32_t scale) override { m_live.setTimeScale(scale); }

    // ---- Placement ------------------------------------------------------------------------
    QPointF startPoint() const override { return m_live.startPoint(); }
    void setStartPoint(QPointF point) override { m_live.setStartPoint(point); }
    Rect imageRect() const override { return m_live.placement().imageRect(); }
    void setImageRect(const Rect &rect) override { m_live.placement().setImageRect(rect); }
    QObject *mousePositionView() const override { return m_live.placement().mousePositionView(); }
    void setMousePositionView(QObject *pad) override { m_live.placement().setMousePositionView(pad); }
    VideoRectangleEntryRef positionDictionary() const { return m_live.placement().positionDictionary(); }
    void setPositionDictionary(const VideoRectangleEntryRef &entry) override
    {
        m_live.placement().setPositionDictionary(entry);
    }
    void setDrawingSize(const Size &size) override { m_live.placement().setDrawingSize(size); }
    bool filterHasBlockedParameters() const { return m_live.placement().filterHasBlockedParameters(); }
    void setFilterHasBlockedParameters(bool blocked) override { m_live.placement().setFilterHasBlockedParameters(blocked); }
    double previewScaling() const override { return m_previewScaling; }
    void setPreviewScaling(double scaling) override { m_previewScaling = scaling; }
    void updateStartPointForLiveAnimationWithTime(const MediaTime &time) override;
    PathRecordRef currentPath() const override { return m_live.currentPath(); }
    void setCurrentPath(const PathRecordRef &path) override { m_live.setCurrentPath(path); }
    quint64 lastPathIndex() const { return m_live.lastPathIndex(); }

    // ---- The text field ---------------------------------------------------------------------
    QObject *textField() const override { return m_textField.data(); }
    void setTextField(QObject *field) { m_textField = field; }
    // The field's string, empty without a field.
    QString currentString() const;

    // ---- Export -------------------------------------------------------------------------------
    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    bool hasFilterParameters() const { return m_filterParameters.has_value(); }

private:
    struct Parameters
    {
        double previewScaling = 1;
        MediaTime currentTime;
        Rect imageRect;
    };
    void draw(const AttributedString &string, const QSizeF &stringSize, const QRectF &rect, bool followsPath) const;
    // Draws the lines into `rect` of the layer as the engine's text drawing does; upright at
    // one point per pixel, through the pixels of the last such drawing when nothing they
    // depend on has changed.
    void drawText(BitmapContext &layer, const AttributedString &string, const QRectF &rect) const;
    float input(const char *key) const;
    // The drawn text composited over the frame with the chosen operation `s`.
    Image composite(quint64 s, const Image &textImage, const Image &inputImage) const;

    QStringList m_menu;
    QStringList m_fontMenu;
    QList<TextFonts::Face> m_fontFaces;
    QStringList m_startMenu;
    QStringList m_endMenu;
    QPointer<QObject> m_livePopUpButton;
    QPointer<QObject> m_textPopover;
    QPointer<QObject> m_filtersView;
    QPointer<QObject> m_textField;
    mutable quint64 m_lastSelectedFilter = 0;
    mutable LiveAnimation m_live = LiveAnimation::forLayers();
    std::weak_ptr<BitmapContext> m_cgLayer;
    // Rewritten by every drawing from the inputs.
    mutable MediaTime m_startAnimationDuration = MediaTime::zero();
    mutable MediaTime m_endAnimationDuration = MediaTime::zero();
    double m_previewScaling = 1.0;
    std::optional<Parameters> m_filterParameters;
    // The text's pixels as last drawn upright: what they were drawn from (the string, its
    // attributes, the rectangle and the device offset's part below a pixel), and where they
    // stand from the offset's whole pixels. Filling large glyphs' outlines anew on every frame
    // costs far more than copying their area.
    struct TextPixels
    {
        AttributedString string;
        QRectF rect;
        QPointF fraction;
        QImage image;
        QRectF placed; // the image's rectangle in user space, less the offset's whole pixels
    };
    mutable std::optional<TextPixels> m_textPixels;
    // The pixels cut to the glyphs' ink, their rectangle with them.
    static TextPixels inked(TextPixels pixels);
    // An export's title that stands still (no start, live or end animation, no path): what
    // it was drawn from (the string, its box, the layer's size and every input's value in
    // force) and the picture drawn, which every frame with the same takes as it is.
    struct StillTitle
    {
        QString text;
        QRectF rect;
        QSizeF stringSize;
        QSize layerSize;
        QVariantMap values;
        Image image;
    };
    // Whether the title is drawn the same at every time of its range.
    bool standsStill() const;
    // The values in force of every input but the picture: the stored ones under the frame's.
    QVariantMap valuesInForce() const;
    mutable std::optional<StillTitle> m_stillTitle;
};
