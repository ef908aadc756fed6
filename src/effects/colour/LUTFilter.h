#pragma once

#include "platform/image/Filter.h"

#include <QByteArray>

#include <memory>

struct ImageWellContents;

// "LUT Filter": recolours the frame through the 3D look-up table in the effect's media
// well, laid over the unfiltered frame with "inputIntensity". A ".cube" table in the well
// wins over its picture; otherwise a 512 × 512 lookup image (8 × 8 tiles of 64 × 64) is
// decoded into a 64³ cube. The table is cached until the well says its content changed.
class LUTFilter : public Filter {
    Q_OBJECT
public:
    LUTFilter();
    static void registerFilter();

    QStringList inputKeys() const override;
    Image outputImage() const override;

    // The panel's well, shared with its view (held strongly, as the effect reads it on
    // every frame).
    std::shared_ptr<ImageWellContents> imageView() const { return m_imageView; }
    void setImageView(std::shared_ptr<ImageWellContents> well) { m_imageView = std::move(well); }

    QByteArray filterData() const { return m_filterData; }
    void setFilterData(const QByteArray &data) { m_filterData = data; }

    // A colour-cube filter for the well's table or picture, or null.
    std::unique_ptr<Filter> setupColorFilterForImage(const QImage &image) const;
    std::unique_ptr<Filter> colorCubeWithColorLUTImage(const QImage &image, int dimension,
                                                       const QByteArray *arrayData) const;

    static constexpr int kLookupImageSide = 512;

private:
    std::shared_ptr<ImageWellContents> m_imageView;
    mutable QByteArray m_filterData;
};
