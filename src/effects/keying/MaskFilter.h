#pragma once

#include <QPointer>
#include <QStringList>

#include <optional>

#include "effects/keying/MaskDrawing.h"
#include "model/LiveAnimation.h"
#include "model/MaskRecord.h"
#include "model/PathRecord.h"
#include "model/VideoPlacement.h"
#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "model/capabilities/ExportScaledFilter.h"
#include "model/capabilities/ImageWellReaderFilter.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/PathFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/PositionPadFilter.h"
#include "model/capabilities/PreviewScaledFilter.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaTime.h"

class ColorKernel;

// "Mask Filter": the chain's image so far shown through a mask over the unfiltered frame
// ("inputOriginalImage"); "Original frame" ("inputMix") swaps the two. Inside the mask the
// chain's image is placed (size, angle, the pad's point or a drawn path) and combined with
// the unplaced chain image by the chosen compositing operation.
//
// The mask, by precedence: the drawn mask record chosen in the "Masks" pop-up (rendered by
// MaskDrawing and kept while `drawnMask` is the very record in `currentMask` and the frame
// keeps its size; the rendering is shown in the well as a preview without a file); the
// picture the user put into the well; none (the placed chain image is composited over the
// unplaced one). Following a path, the drawn mask's centroid follows the path's sample; with
// no drawn mask the centre of the layer or picture does.
//
// An export blocks the parameters, snapshots the rectangle and the preview's scaling and
// renders at scale 1; the path search then resumes from the sample the previous frame used.
// Main thread only.
class MaskFilter : public Filter,
                   public MaskingFilter,
                   public ImageWellReaderFilter,
                   public MediaWellFilter,
                   public PlacedFilter,
                   public PositionPadFilter,
                   public ParameterSnapshotFilter,
                   public PreviewScaledFilter,
                   public ExportScaledFilter,
                   public PathFilter,
                   public CurrentTimeFilter,
                   public AnimationTimeFilter
{
    Q_OBJECT
public:
    MaskFilter();
    ~MaskFilter() override;
    static void registerFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // The 29-item menu titled "Compositing Filter", built once.
    void createMenu();
    QStringList menu() const { return m_menu; }

    // The well's picture as the mask (null when the well is empty); the drawn mask is drawn
    // again when next chosen.
    void updateInputMaskImageFromImageView() override;
    Image inputMaskImage() const { return m_inputMaskImage; }
    void setInputMaskImage(const Image &image) { m_inputMaskImage = image; }

    // MaskingFilter
    QObject *masksPopUpButton() const override { return m_masksPopUpButton.data(); }
    void setMasksPopUpButton(QObject *popUp) { m_masksPopUpButton = popUp; }
    MaskRecordRef currentMask() const override { return m_currentMask; }
    void setCurrentMask(const MaskRecordRef &mask) override { m_currentMask = mask; }
    MaskRecordRef drawnMask() const { return m_drawnMask; }
    void setDrawnMask(const MaskRecordRef &mask) override { m_drawnMask = mask; }
    const Image &customMaskImage() const { return m_drawing.customMaskImage(); }
    QPointF pathCentroid() const { return m_drawing.pathCentroid(); }
    // How many times a drawn mask has been rendered (each is a full redraw of the bitmap).
    quint64 maskRenderings() const { return m_maskRenderings; }

    // MediaWellFilter: the panel's well (ImageWellPicture, FilterMediaWell, MaskPreviewWell).
    QObject *imageView() const override { return m_imageView.data(); }
    void setImageView(QObject *well) { m_imageView = well; }

    // Placement
    Rect imageRect() const override { return m_placement.imageRect(); }
    void setImageRect(const Rect &rect) override { m_placement.setImageRect(rect); }
    QObject *mousePositionView() const override { return m_placement.mousePositionView(); }
    void setMousePositionView(QObject *pad) override { m_placement.setMousePositionView(pad); }
    void setPositionDictionary(const VideoRectangleEntryRef &entry) override { m_placement.setPositionDictionary(entry); }
    VideoRectangleEntryRef positionDictionary() const { return m_placement.positionDictionary(); }
    void setDrawingSize(const Size &) override {}

    // Export
    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    void setFilterHasBlockedParameters(bool blocked) override { m_placement.setFilterHasBlockedParameters(blocked); }
    bool filterHasBlockedParameters() const { return m_placement.filterHasBlockedParameters(); }
    double previewScaling() const override { return m_previewScaling; }
    void setPreviewScaling(double scaling) override { m_previewScaling = scaling; }
    struct Parameters
    {
        double previewScaling = 1;
        Rect imageRect;
    };
    const std::optional<Parameters> &maskFilterParameters() const { return m_parameters; }

    // Path following
    PathRecordRef currentPath() const override { return m_currentPath; }
    void setCurrentPath(const PathRecordRef &path) override { m_currentPath = path; }
    quint64 lastPathIndex() const { return m_lastPathIndex; }

    // Timing
    void setCurrentTime(const MediaTime &time) override { m_currentTime = time; }
    MediaTime currentTime() const { return m_currentTime; }
    MediaTime animationStart() const { return m_animationStart; }
    void setAnimationStart(const MediaTime &start) override { m_animationStart = start; }
    void setAnimationEnd(const MediaTime &end) override { m_animationEnd = end; }

    quint64 lastSelectedFilter() const { return m_lastSelectedFilter; }

private:
    // The mask for this render by precedence (null: none), and whether it is the drawn one.
    Image maskForRender(const Rect &extent, bool *drawn) const;
    // The placement point for the render at `seconds` after the start.
    QPointF placementPoint(double seconds, bool drawn) const;
    // A over B by `amount` of A, over A's extent.
    Image mixed(const Image &a, const Image &b, double amount) const;

    std::shared_ptr<const ColorKernel> m_mixKernel;
    QStringList m_menu;
    QPointer<QObject> m_imageView;
    QPointer<QObject> m_masksPopUpButton;
    MaskRecordRef m_currentMask;
    mutable MaskRecordRef m_drawnMask;
    mutable MaskDrawing m_drawing;
    mutable Image m_inputMaskImage;
    mutable quint64 m_maskRenderings = 0;
    mutable quint64 m_lastSelectedFilter = 0;
    mutable quint64 m_lastPathIndex = LiveAnimation::notFound;
    mutable VideoPlacement m_placement;
    PathRecordRef m_currentPath;
    double m_previewScaling = 1;
    std::optional<Parameters> m_parameters;
    MediaTime m_animationStart = MediaTime::zero();
    MediaTime m_animationEnd = MediaTime::zero();
    MediaTime m_currentTime = MediaTime::zero();
};
