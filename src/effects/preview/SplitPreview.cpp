/*
 * Joins the left half of one image and the right half of another into a single picture for
 * comparison. outputImage stacks three layers, opaque black, then the left half, then the right
 * half, all measured by the left image's extent.
 */
#include "effects/preview/SplitPreview.h"

#include "effects/preview/PreviewFilterRegistration.h"

namespace {

const QString kInputImageLeft = QStringLiteral("inputImageLeft");
const QString kInputImageRight = QStringLiteral("inputImageRight");

QString splitDisplayName()
{
    return QStringLiteral("Split Preview");
}

} // namespace

SplitPreview::SplitPreview()
{
    declareInputs({FilterInput::image(kInputImageLeft), FilterInput::image(kInputImageRight)});
}

SplitPreview::~SplitPreview() = default;

void SplitPreview::registerFilter()
{
    registerPreviewFilter(QStringLiteral("SplitPreview"), splitDisplayName(),
                          [] { return std::make_unique<SplitPreview>(); });
}

QVariantMap SplitPreview::customAttributes() const
{
    return previewFilterNameAttributes(QStringLiteral("SplitPreview"), splitDisplayName());
}

Image SplitPreview::outputImage() const
{
    const Image left = imageForKey(kInputImageLeft);
    const Image right = imageForKey(kInputImageRight);
    // Without a left image there is no extent to split, so the right one is returned whole and
    // uncropped.
    if (left.isNull())
        return right;
    const Rect extent = left.extent();
    // A width of 1920 gives 960: the left image fills x from 0 to 960, the right one from 960 to
    // 1920.
    const double half = extent.width * 0.5;
    // The black base keeps transparent pixels of either half from showing through.
    const Image black = Image::imageWithColor(Color(0, 0, 0, 1)).imageByCroppingToRect(extent);
    const Image withLeft = left.imageByCroppingToRect(Rect(0, 0, half, extent.height)).imageByCompositingOverImage(black);
    // A missing right picture leaves nothing to show (null), as any missing input does.
    return right.imageByCroppingToRect(Rect(half, 0, half, extent.height)).imageByCompositingOverImage(withLeft);
}
