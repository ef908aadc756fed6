/*
 * Declares the inputs shared by the picture blends, keeps the picture their image well gives, and
 * places a layer in a frame. Rendering goes through const methods, so what it records (the
 * picture, the covered rectangle, the last menu index) sits in mutable members. The rectangle and
 * the preview scaling are saved and put back as a pair around code that changes them.
 */
#include "effects/layers/PictureBlendEffect.h"

#include <cmath>
#include <numbers>

#include "model/CompositingOperationMenu.h"
#include "model/capabilities/ImageWellPicture.h"
#include "platform/image/FilterAttributes.h"

PictureBlendEffect::PictureBlendEffect() = default;

void PictureBlendEffect::declareBlendInputs(double maximumSize, const QList<FilterInput> &more)
{
    // The default also serves as the identity and the range as the slider's, so one row such as
    // inputOpacity (0.1 to 1, value 1) sets both.
    const auto scalar = [](const char *key, const char *display, double minimum, double maximum, double value,
                           const char *type) {
        return FilterInput::number(QString::fromLatin1(key), value, QString::fromLatin1(type))
            .range(minimum, maximum)
            .slider(minimum, maximum)
            .identity(value)
            .display(QString::fromLatin1(display));
    };
    declareInputs({
        FilterInput::image(kCIInputImageKey),
        FilterInput::number(QStringLiteral("inputSelectedFilter"), 0, kCIAttributeTypeCount)
            .display(QStringLiteral("Filter")),
        scalar("inputOpacity", "Opacity", 0.1, 1.0, 1.0, kCIAttributeTypeScalar),
        scalar("inputSize", "Size", 0.1, maximumSize, 1.0, kCIAttributeTypeScalar),
        scalar("inputRotation", "Angle", 0, 360, 0, kCIAttributeTypeAngle),
    });
    for (const FilterInput &input : more)
        declareInput(input);
}

QVariantMap PictureBlendEffect::attributesOf(const QStringList &keys, const QString &displayName) const
{
    QVariantMap attributes{{kCIAttributeFilterName, name()}, {kCIAttributeFilterDisplayName, displayName}};
    for (const QString &key : keys)
        if (const FilterInput *input = declaredInput(key))
            attributes.insert(key, input->attributes());
    return attributes;
}


void PictureBlendEffect::createMenu()
{
    // Looked up by name(), so the filter needs its name before the first call; a menu that came
    // back empty is asked for again.
    if (m_menu.isEmpty())
        m_menu = CompositingOperationMenu::menuFor(name());
}

QString PictureBlendEffect::menuTitle() const
{
    const CompositingOperationMenu::Copy *copy = CompositingOperationMenu::copyOf(name());
    return copy ? QString::fromLatin1(copy->menuTitle) : QString();
}

void PictureBlendEffect::copyFilterParameters()
{
    m_parameters = Parameters{m_previewScaling, m_placement.imageRect()};
}

void PictureBlendEffect::restoreFilterParameters()
{
    // Without a snapshot nothing is touched, and the reset below makes a second restore do
    // nothing, so values set since are not overwritten by old ones.
    if (!m_parameters)
        return;
    m_placement.setImageRect(m_parameters->imageRect);
    m_previewScaling = m_parameters->previewScaling;
    m_parameters.reset();
}

bool PictureBlendEffect::wellHasPicture() const
{
    const auto *well = dynamic_cast<const ImageWellPicture *>(m_imageView.data());
    return well && !well->image().isNull();
}

void PictureBlendEffect::takePictureFromWell() const
{
    const auto *well = dynamic_cast<const ImageWellPicture *>(m_imageView.data());
    const QImage bitmap = well ? well->image() : QImage();
    // A well emptied since keeps the picture it gave: only a new picture replaces it.
    if (!bitmap.isNull())
        m_picture = Image::imageWithQImage(bitmap);
}

quint64 PictureBlendEffect::followSelectedFilter() const
{
    const double value = numberForKey(QStringLiteral("inputSelectedFilter"));
    // NaN fails the first test and infinity the second, so both give 0; a fraction is dropped, 2.7
    // giving 2.
    const quint64 index = value > 0 && std::isfinite(value) ? quint64(value) : 0;
    if (m_lastSelectedFilter != index)
        m_lastSelectedFilter = index;
    return index;
}

void PictureBlendEffect::recordImageRect(const Image &image) const
{
    m_placement.setImageRect(image.isNull() ? Rect() : image.extent());
}

Image PictureBlendEffect::placedLayer(const Image &layer, double degrees, double scale, const Rect &frame) const
{
    if (layer.isNull())
        return {};
    const QPointF p = m_placement.padPoint();
    // One transform, so the picture is resampled once.
    AffineTransform transform;
    Rect e = layer.extent();
    if (degrees != 0) {
        // Positive angles turn clockwise on screen (y up); the turned picture's bounds are
        // moved back to the origin.
        transform = AffineTransform::makeRotation(-degrees * std::numbers::pi / 180.0);
        // A 100 × 50 layer at the origin turned by 90° covers (0, -100) to (50, 0), so it is moved
        // up by 100 and centred below as a box 50 wide and 100 high.
        e = transform.apply(e);
        transform = transform.concatenating(AffineTransform::makeTranslation(-e.x, -e.y));
    }
    // The translation comes last, in frame pixels: for that 50 × 100 box, scale 2 and the pad at
    // (0.5, 0.5) of 1920 × 1080 it is (910, 440), half the scaled size short of the centre.
    transform = transform.concatenating(AffineTransform::makeScale(scale, scale))
                    .concatenating(AffineTransform::makeTranslation(p.x() * frame.width - e.width * scale * 0.5,
                                                                    p.y() * frame.height - e.height * scale * 0.5));
    return layer.imageByApplyingTransform(transform).imageByCroppingToRect(frame);
}
