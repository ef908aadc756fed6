#pragma once

#include <QPointer>
#include <QStringList>

#include <optional>

#include "model/VideoPlacement.h"
#include "model/capabilities/ExportScaledFilter.h"
#include "model/capabilities/ImageWellReaderFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/PositionPadFilter.h"
#include "model/capabilities/PreviewScaledFilter.h"
#include "platform/image/Filter.h"

// What the two picture blends share ("CompositingFilter" and "BlendFilter"): a layer placed
// at the position pad's point, scaled and turned, given an opacity and combined with the
// chain's image through the operation chosen in the compositing-operation menu, whose index
// is "inputSelectedFilter". The panel gives the effect its menu, its image well, its pad and
// the preview's scaling; the effect reports the rectangle it covers after every render.
//
// An export takes a snapshot of the rectangle and the scaling and renders at scale 1, so the
// picture keeps its size relative to the frame; the restore puts both back. Main thread
// only: rendering reads the pad and the well and records the rectangle.
class PictureBlendEffect : public Filter,
                           public PlacedFilter,
                           public PositionPadFilter,
                           public ParameterSnapshotFilter,
                           public ExportScaledFilter,
                           public PreviewScaledFilter,
                           public MediaWellFilter,
                           public ImageWellReaderFilter
{
    Q_OBJECT
public:
    // Builds the 29-item menu titled "Compositing Filter" once (a new effect has it);
    // later calls keep it.
    void createMenu();
    QStringList menu() const { return m_menu; }
    QString menuTitle() const;

    quint64 lastSelectedFilter() const { return m_lastSelectedFilter; }
    double previewScaling() const override { return m_previewScaling; }
    void setPreviewScaling(double scaling) override { m_previewScaling = scaling; }

    // The panel's image well (read through ImageWellPicture).
    QObject *imageView() const override { return m_imageView.data(); }
    void setImageView(QObject *well) { m_imageView = well; }

    // PlacedFilter, PositionPadFilter
    Rect imageRect() const override { return m_placement.imageRect(); }
    void setImageRect(const Rect &rect) override { m_placement.setImageRect(rect); }
    QObject *mousePositionView() const override { return m_placement.mousePositionView(); }
    void setMousePositionView(QObject *pad) override { m_placement.setMousePositionView(pad); }
    void setPositionDictionary(const VideoRectangleEntryRef &entry) override { m_placement.setPositionDictionary(entry); }

    // ParameterSnapshotFilter: the snapshot keeps the rectangle and the scaling. The blends
    // take no drawing size and no blocking.
    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    void setFilterHasBlockedParameters(bool) override {}
    void setDrawingSize(const Size &) override {}

    struct Parameters
    {
        double previewScaling = 1;
        Rect imageRect;
    };
    const std::optional<Parameters> &filterParameters() const { return m_parameters; }

    // The placement step: `layer` turned clockwise by `degrees` about its origin (then moved
    // back to the origin by its new extent's origin), scaled by `scale` and centred on the
    // pad's point of a frame of `frame`'s size (the frame's origin taken as (0, 0)), cut to
    // `frame`. At exactly 0° the layer is neither turned nor moved to the origin first.
    Image placedLayer(const Image &layer, double degrees, double scale, const Rect &frame) const;

protected:
    PictureBlendEffect();

    // The inputs both blends declare: the chain's image, "inputSelectedFilter" ("Filter", a
    // count), "Opacity" 0.1 to 1, "Size" 0.1 to `maximumSize` and "Angle" 0 to 360, each
    // slider over its range and identity at its default, then `more`.
    void declareBlendInputs(double maximumSize, const QList<FilterInput> &more);
    // The attributes of `keys` (with the filter's names) as the declarations give them.
    QVariantMap attributesOf(const QStringList &keys, const QString &displayName) const;

    // Whether the well shows a picture.
    bool wellHasPicture() const;
    // The picture field ("inputBlendImage" of the compositing, "inputMaskImage" of the
    // blend): filled from the well by the well's observer or, once, by a render that finds
    // it empty; a render is not an edit, so it is kept beside the inputs.
    Image picture() const { return m_picture; }
    void setPicture(const Image &picture) const { m_picture = picture; }
    // The picture the well shows, as an image, into the picture field.
    void takePictureFromWell() const;
    // Follows "inputSelectedFilter" (a number not above 0 counts as 0) and returns it.
    quint64 followSelectedFilter() const;
    // The rectangle covered by the last render (the zero rectangle for a null image).
    void recordImageRect(const Image &image) const;

private:
    QStringList m_menu;
    mutable Image m_picture;
    QPointer<QObject> m_imageView;
    mutable VideoPlacement m_placement;
    mutable quint64 m_lastSelectedFilter = 0;
    double m_previewScaling = 1;
    std::optional<Parameters> m_parameters;
};
