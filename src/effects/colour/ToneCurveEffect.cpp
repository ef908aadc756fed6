/*
 * Holds the curve points and the control that tone curves share, and turns the points into a
 * configured CIToneCurve for subclasses to feed with an image. The maker of controls is one
 * process-wide function guarded by a mutex.
 */
#include "effects/colour/ToneCurveEffect.h"

#include "effects/colour/ToneCurveClasses.h"

#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <QMutex>

namespace {

QMutex makerMutex;
// The static is built on first use, and both callers hold makerMutex while they use the reference.
ToneCurveEffect::ToneCurveViewMaker &viewMaker()
{
    static ToneCurveEffect::ToneCurveViewMaker maker;
    return maker;
}

} // namespace

QVariantMap ToneCurveEffect::customAttributes() const
{
    QVariantMap attributes = Filter::customAttributes();
    attributes.insert(kCIAttributeFilterName, name());
    const ToneCurveClass *row = toneCurveClassNamed(name());
    attributes.insert(kCIAttributeFilterDisplayName,
                      row ? QString::fromUtf8(row->displayName) : QStringLiteral("Tone Curve"));
    return attributes;
}

ToneCurveEffect::ToneCurveEffect(const QString &className)
{
    setName(className);
    QList<FilterInput> inputs{FilterInput::image(kCIInputImageKey)};
    // The points lie on the diagonal in steps of 0.25, so i = 3 gives (0.75, 0.75).
    for (int i = 0; i < 5; ++i)
        inputs << FilterInput::vector(QStringLiteral("inputPoint%1").arg(i),
                                      QVariant::fromValue(Vector{0.25 * i, 0.25 * i}), kCIAttributeTypePosition)
                      .display(QStringLiteral("Point%1").arg(i));
    declareInputs(inputs);
}

ToneCurveEffect::~ToneCurveEffect()
{
    setToneCurveView(nullptr);
}

void ToneCurveEffect::setToneCurveViewMaker(ToneCurveViewMaker maker)
{
    QMutexLocker lock(&makerMutex);
    viewMaker() = std::move(maker);
}

void ToneCurveEffect::setToneCurveView(QObject *view)
{
    // Without this early return, setting the current control again would delete the very object
    // about to be stored.
    if (m_toneCurveView == view)
        return;
    // A control without a parent is the effect's alone; one placed in a panel belongs to it.
    if (m_toneCurveView && !m_toneCurveView->parent())
        delete m_toneCurveView.data();
    m_toneCurveView = view;
}

void ToneCurveEffect::makeToneCurveView()
{
    ToneCurveViewMaker maker;
    {
        // The lock covers only the copy; the maker runs after it is released, so it may itself
        // call setToneCurveViewMaker without deadlocking.
        QMutexLocker lock(&makerMutex);
        maker = viewMaker();
    }
    if (maker)
        setToneCurveView(maker());
}

std::unique_ptr<Filter> ToneCurveEffect::makeToneCurve() const
{
    auto curve = Filter::filterWithName(QStringLiteral("CIToneCurve"));
    if (!curve)
        return nullptr;
    curve->setDefaults();
    for (int i = 0; i < 5; ++i) {
        const QString key = QStringLiteral("inputPoint%1").arg(i);
        // A point with no value keeps the default that setDefaults gave the built-in.
        const QVariant point = valueForKey(key);
        if (point.isValid())
            curve->setValue(key, point);
    }
    return curve;
}
