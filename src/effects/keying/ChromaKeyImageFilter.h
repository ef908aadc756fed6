#pragma once

#include <QPointer>

#include <memory>

#include "model/capabilities/ImageKeyPanelFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "platform/image/Filter.h"

// "Chroma Key (Image)": the colours of a hue band made transparent with a soft,
// desaturated edge. In its still use (the panel's) the picture of its image well, scaled
// to the frame from the origin, shows through; in its video use (the chroma-key video
// effect's, `getImageFromInputBackgroundVideo` and `filterIsForVideo` true) the keyed
// frame comes back alone. Only hue decides: the saturation and value inputs are stored but
// never read. Nothing is cached between renders; the output is not cropped.
//
// The key, for a frame F (all built-ins at their defaults but for what is named):
//   mask  = F (blurred by "inputBlendRadius" when above 0) through the n-cube keying the
//           band widened by 30° (at most 360);
//   edge  = the same source through the 2-cube keying the exact band, its alpha made
//           clamp(4·(α − "inputAlphaValue")) and its colour saturation 0.1;
//   keyed = F through the mask's alpha over the edge;
//   out   = keyed (video use) or keyed through its own alpha over the background.
// A dimension that is 0 or less, an angle width of exactly 0 or, in the still use, an
// empty well returns the frame itself.
class ChromaKeyImageFilter : public Filter, public ImageKeyPanelFilter, public MediaWellFilter
{
    Q_OBJECT
public:
    ChromaKeyImageFilter();

    // A new key whatever the name.
    static std::unique_ptr<ChromaKeyImageFilter> filterWithName(const QString &name);

    QVariantMap customAttributes() const override;
    QStringList inputKeys() const override;
    Image outputImage() const override;

    bool getImageFromInputBackgroundVideo() const { return m_getImageFromInputBackgroundVideo; }
    void setGetImageFromInputBackgroundVideo(bool fromVideo) { m_getImageFromInputBackgroundVideo = fromVideo; }
    bool filterIsForVideo() const { return m_filterIsForVideo; }
    void setFilterIsForVideo(bool forVideo) override { m_filterIsForVideo = forVideo; }
    // The well whose picture (ImageWellPicture) is the still use's background.
    QObject *imageView() const override { return m_imageView.data(); }
    void setImageView(QObject *well) override { m_imageView = well; }

private:
    // The still use's background: the well's picture scaled onto `frame`'s extent; null
    // when the well is empty.
    Image backgroundFromWell(const Image &frame) const;

    bool m_getImageFromInputBackgroundVideo = false;
    bool m_filterIsForVideo = false;
    QPointer<QObject> m_imageView;
};
