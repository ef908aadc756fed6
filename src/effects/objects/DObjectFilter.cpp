/*
 * Renders a 3D object from the panel's well and combines it with the chain's image. Loading and
 * rendering are separate: updateCurrentSceneFromImageViewWithSize reads the object, adds colour
 * controls and a light and makes the renderer, while outputImage uses what is loaded and passes
 * its input through until then. Each render writes the node and light values anew from the inputs
 * and the elapsed time, takes a picture of the scene and composites it. The scene, its renderer
 * and the size last rendered belong together, since positions are worked out by projecting on a
 * screen of that size.
 */
#include "effects/objects/DObjectFilter.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "effects/layers/LayerInputs.h"
#include "model/CompositingOperationMenu.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterInput.h"
#include "platform/image/FilterRegistry.h"

namespace dobjectfilter {
namespace {

const QString kClassName = QStringLiteral("DObjectFilter");
const QString kDisplayName = QStringLiteral("3D Object");
const QString kSelectedLight = QStringLiteral("inputSelectedLight");
const QString kSelectedFilter = QStringLiteral("inputSelectedFilter");

using LayerInputs::InputRow;
using LayerInputs::inputOf;

// In `inputKeys` order; slider range = range, identity = default.
constexpr InputRow kInputs[] = {
    {"inputLightPositionZ", kCIAttributeTypeScalar, "Light Position (Z)", 0, 200, 50, nullptr},
    {"inputLightPositionY", kCIAttributeTypeScalar, "Light Position (Y)", -100, 100, 0, nullptr},
    {"inputLightPositionX", kCIAttributeTypeScalar, "Light Position (X)", -100, 100, 0, nullptr},
    {"inputLightSpotOuterAngle", kCIAttributeTypeScalar, "Spot Area", 0, 360, 45, nullptr},
    {"inputLightColor", kCIAttributeTypeOpaqueColor, "Color", 0, 0, 0, nullptr, true},
    {"inputLightIntensity", kCIAttributeTypeScalar, "Light Intensity", 10, 10000, 1000, "Light"},
    {"inputCameraMovementZ", kCIAttributeTypeScalar, "Object Movement (Z)", -1, 1, 0, nullptr},
    {"inputCameraMovementY", kCIAttributeTypeScalar, "Object Movement (Y)", -1, 1, 0, nullptr},
    {"inputCameraMovementX", kCIAttributeTypeScalar, "Object Movement (X)", -1, 1, 0, nullptr},
    {"inputCameraScale", kCIAttributeTypeScalar, "Object Scale", -1, 1, 0, "Movement"},
    {"inputRotationZ", kCIAttributeTypeAngle, "Rotation (Z)", 0, 360, 0, nullptr},
    {"inputRotationY", kCIAttributeTypeAngle, "Rotation (Y)", 0, 360, 0, nullptr},
    {"inputRotationX", kCIAttributeTypeAngle, "Rotation (X)", 0, 360, 0, nullptr},
    {"inputPositionZ", kCIAttributeTypeScalar, "Position (Z)", -100, 100, 0, nullptr},
    {"inputPositionY", kCIAttributeTypeScalar, "Position (Y)", -100, 100, 0, nullptr},
    {"inputPositionX", kCIAttributeTypeScalar, "Position (X)", -100, 100, 0, "3D Position"},
    {"inputBrightness", kCIAttributeTypeScalar, "Brightness", -1, 1, 0, nullptr},
    {"inputContrast", kCIAttributeTypeScalar, "Contrast", 0.25, 4, 1, nullptr},
    {"inputSaturation", kCIAttributeTypeScalar, "Saturation", 0, 2, 1, nullptr},
    {"inputScaleZ", kCIAttributeTypeScalar, "Scale (Z)", 0.1, 4, 1, nullptr},
    {"inputScaleY", kCIAttributeTypeScalar, "Scale (Y)", 0.1, 4, 1, nullptr},
    {"inputScaleX", kCIAttributeTypeScalar, "Scale (X)", 0.1, 4, 1, nullptr},
    {"inputScaleGlobal", kCIAttributeTypeScalar, "Scale (Global)", 0.1, 4, 1, nullptr},
    {"inputOpacity", kCIAttributeTypeScalar, "Opacity", 0.01, 1, 1, nullptr},
};
static_assert(std::size(kInputs) == 24);

// Title and type sit in one row, so the light menu and the lookup by index share a single order;
// moving a row changes what a stored index selects.
struct LightRow
{
    const char *title;
    Light::Type type;
};

// Index = "inputSelectedLight"; any other index is ambient.
constexpr LightRow kLights[] = {
    {"Spot Light", Light::Type::Spot},
    {"Ambient Light", Light::Type::Ambient},
    {"Directional Light", Light::Type::Directional},
    {"IES", Light::Type::IES},
    {"Omni", Light::Type::Omni},
};

// The smallest scale, as the single-precision 0.01 (0.009999999776482582), and the largest.
const double kMinimumScale = double(0.01f);
constexpr double kMaximumScale = 16;

// A scale clamped to the range; a value that is not a number is the largest.
double clampedScale(double scale)
{
    // NaN is tested first because std::clamp would hand it back unchanged, its comparisons being
    // false.
    return std::isnan(scale) ? kMaximumScale : std::clamp(scale, kMinimumScale, kMaximumScale);
}

// The orientation from degrees about x, y and z; z turns clockwise seen from +z.
Quaternion orientationFromDegrees(double x, double y, double z)
{
    // Half angles in radians, hence 360 rather than 180: 90° about x alone gives hx = π/4 and the
    // quaternion (0.707, 0, 0, 0.707).
    const double hx = x * std::numbers::pi / 360, hy = y * std::numbers::pi / 360, hz = -z * std::numbers::pi / 360;
    const double cX = std::cos(hx), sX = std::sin(hx), cY = std::cos(hy), sY = std::sin(hy), cZ = std::cos(hz),
                 sZ = std::sin(hz);
    // The product y · x · z written out: the object turns about z first, then x, then y, each
    // about the fixed axes, so another order would change combined rotations.
    return Quaternion(cY * cZ * sX + sY * sZ * cX, sY * cZ * cX - cY * sZ * sX, cY * sZ * cX - sY * cZ * sX,
                      cY * cZ * cX + sY * sZ * sX);
}

// Every node below `node` (all depths), parents first.
template <class Visit>
void visitBelow(const Node &node, const Visit &visit)
{
    for (const NodeRef &child : node.childNodes()) {
        visit(*child);
        visitBelow(*child, visit);
    }
}

} // namespace
} // namespace dobjectfilter

using namespace dobjectfilter;

const QString DObjectFilter::lightNodeName = QStringLiteral("OB Light");
// Part of the key path setColourControls writes to, so the filter put on the root node must carry
// exactly this name.
const QString DObjectFilter::colorControlsName = QStringLiteral("ColorControls");

DObjectFilter::DObjectFilter()
{
    setName(kClassName);
    declareInput(FilterInput::image(kCIInputImageKey));
    for (const InputRow &row : kInputs)
        declareInput(inputOf(row));
    // The two menus' choices: no attributes, their pop-ups are the panel's.
    declareInput(FilterInput::number(kSelectedLight, 0, kCIAttributeTypeCount));
    declareInput(FilterInput::number(kSelectedFilter, 0, kCIAttributeTypeCount));
}

DObjectFilter::~DObjectFilter() = default;

void DObjectFilter::registerFilter()
{
    FilterRegistry::registerFilterName(
        kClassName, [] { return std::make_unique<DObjectFilter>(); },
        {{kCIAttributeFilterDisplayName, kDisplayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

QStringList DObjectFilter::inputKeys() const
{
    QStringList keys;
    for (const InputRow &row : kInputs)
        keys.append(QString::fromLatin1(row.key));
    return keys;
}

QVariantMap DObjectFilter::customAttributes() const
{
    QVariantMap attributes;
    for (const InputRow &row : kInputs)
        attributes.insert(QString::fromLatin1(row.key), inputOf(row).attributes());
    attributes.insert(kCIAttributeFilterName, kClassName);
    attributes.insert(kCIAttributeFilterDisplayName, kDisplayName);
    return attributes;
}

// ---- Menus ------------------------------------------------------------------------------

QStringList DObjectFilter::createLightMenu() const
{
    QStringList titles;
    for (const LightRow &row : kLights)
        titles.append(QString::fromLatin1(row.title));
    return titles;
}

QStringList DObjectFilter::createCompositingMenu() const
{
    return CompositingOperationMenu::menuFor(kClassName);
}

// The index is compared exactly, without rounding: 0 is the spot light, while 1.5, -1, 5 and NaN
// match no row and fall to ambient.
Light::Type DObjectFilter::lightTypeForIndex(double index)
{
    for (size_t i = 0; i < std::size(kLights); ++i)
        if (index == double(i))
            return kLights[i].type;
    return Light::Type::Ambient;
}

void DObjectFilter::updateLightTypeForLight(Light &light) const
{
    light.type = lightTypeForIndex(numberForKey(kSelectedLight));
}

// ---- Loading ----------------------------------------------------------------------------

QUrl DObjectFilter::wellObjectURL() const
{
    const auto *well = dynamic_cast<const SceneObjectWell *>(m_imageView.data());
    return well ? well->object3DURL() : QUrl();
}

void DObjectFilter::updateCurrentSceneFromImageViewWithSize(const Size &size)
{
    const QUrl url = wellObjectURL();
    // The same object is kept as loaded and `size` is not used; a changed frame size is picked up
    // by setupCurrentScene.
    if (!url.isEmpty() && url == m_objectURL)
        return;
    // The old object's state goes before the new one is read, so a failed load leaves no scene to
    // draw, and the empty URL lets the next call try the same object again.
    m_objectURL = QUrl();
    m_currentScene.reset();
    m_sceneRenderer.reset();
    m_screenSize = Size();
    if (url.isEmpty())
        return;
    QString reason;
    SceneRef scene = Scene::sceneWithURL(url, &reason);
    if (!scene) {
        qWarning().noquote() << "3D object not loaded:" << reason;
        return;
    }
    // The colour controls of the whole scene, reached by key path on every render.
    std::shared_ptr<Filter> controls = Filter::filterWithName(QStringLiteral("CIColorControls"));
    if (controls) {
        controls->setDefaults();
        controls->setName(colorControlsName);
        scene->rootNode()->setFilters({controls});
    }
    // Added directly under the root, since lightNode does not search deeper and the object loops
    // skip the light among the root's children.
    NodeRef light = Node::node();
    light->setName(lightNodeName);
    light->setLight(Light::light());
    scene->rootNode()->addChildNode(light);
    // `scene` is empty after the move, so the steps below go through m_currentScene. The URL is
    // recorded only once the renderer exists, and setColourControls needs the scene in place.
    m_currentScene = std::move(scene);
    m_sceneRenderer = std::make_unique<Renderer>(m_currentScene);
    m_objectURL = url;
    setColourControls();
    setupInitialSceneWithSize(size);
}

// Callers make sure a scene is loaded. Each value lands on a path such as
// "filters.ColorControls.inputContrast", which names the filter added at loading.
void DObjectFilter::setColourControls() const
{
    for (const char *key : {"inputSaturation", "inputBrightness", "inputContrast"})
        m_currentScene->rootNode()->setValueForKeyPath(
            QStringLiteral("filters.%1.%2").arg(colorControlsName, QLatin1String(key)), numberOrDefault(QLatin1String(key)));
}

NodeRef DObjectFilter::lightNode() const
{
    return m_currentScene ? m_currentScene->rootNode()->childNodeWithName(lightNodeName, false) : nullptr;
}

// ---- Arrangements -----------------------------------------------------------------------

void DObjectFilter::setupSceneParameters()
{
    arrangeNeutrally();
}

void DObjectFilter::setupInitialSceneWithSize(const Size &size)
{
    renderAtSize(size);
}

// Resets the same node and light values that setupCurrentScene writes, so the picture taken by
// renderAtSize does not depend on the last frame's arrangement. A value newly written there needs
// its neutral counterpart here.
void DObjectFilter::arrangeNeutrally() const
{
    if (!m_currentScene)
        return;
    for (const NodeRef &child : m_currentScene->rootNode()->childNodes()) {
        if (child->name() == lightNodeName)
            continue;
        child->setScale({1, 1, 1});
        child->setOpacity(1);
        child->setOrientation(Quaternion());
        child->setPosition({0, 0, 0});
    }
    if (const NodeRef node = lightNode()) {
        if (const LightRef light = node->light()) {
            light->type = Light::Type::Ambient;
            light->color = Color::white();
            light->intensity = 1000;
            light->spotOuterAngle = 45;
        }
        node->setEulerAngles({0, 0, 0});
        node->setPosition({0, 0, 0});
    }
}

// Leaves the objects arranged neutrally, so setupCurrentScene calls it before writing its own
// values. The size is recorded only when a picture came; after a failure the old one stays and a
// later render can try again.
void DObjectFilter::renderAtSize(const Size &size) const
{
    arrangeNeutrally();
    if (!m_sceneRenderer)
        return;
    // Only the renderer's screen is wanted of this picture.
    if (!m_sceneRenderer->snapshotAtTime(0, size, Renderer::AntialiasingMode::Multisampling4X).isNull())
        m_screenSize = size;
}

Image DObjectFilter::setupCurrentScene() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (!m_currentScene || !m_sceneRenderer)
        return {};
    const Rect extent = input.isNull() ? Rect() : input.extent();
    const double W = extent.width, H = extent.height;
    // Seconds since the animation's start: at 7 s with a start of 5 s, t = 2. Before the start it
    // is negative, and the movements below then run backwards from the set values.
    const double t = m_currentTime - m_animationStart.seconds();
    // A new frame size: positions are projected on a screen of that size.
    if (!(m_screenSize == Size{W, H}))
        renderAtSize({W, H});

    const Node &root = *m_currentScene->rootNode();
    setColourControls();

    const auto number = [this](const char *key) { return numberOrDefault(QLatin1String(key)); };
    const double global = number("inputScaleGlobal"), growth = number("inputCameraScale");
    // Growth is added after the global factor, per second: 2 × 1.5 + 0.5 × 4 s = 5. With a growth
    // of -1 the same scale would reach -7 after 10 s, and the clamp holds it at the smallest scale
    // instead.
    const Vector3 scale(clampedScale(number("inputScaleX") * global + growth * t),
                        clampedScale(number("inputScaleY") * global + growth * t),
                        clampedScale(number("inputScaleZ") * global + growth * t));
    const Quaternion orientation =
        orientationFromDegrees(number("inputRotationX"), number("inputRotationY"), number("inputRotationZ"));
    const CameraRef camera = m_sceneRenderer->pointOfView() ? m_sceneRenderer->pointOfView()->camera() : nullptr;
    // Without a camera the range is 0 and both depth inputs have no effect.
    const double depthRange = camera ? camera->zFar - camera->zNear : 0;
    // Position 100 is half the camera's range, and movement 1 is a tenth of that half per second:
    // for a range of 100, position 50 and movement 1 at t = 2 give 25 + 10 = 35.
    const double depth = depthRange * 0.5 * (number("inputPositionZ") / 100)
                         + t * depthRange * 0.5 * (number("inputCameraMovementZ") / 10);
    const QPointF pad = m_placement.padPoint();
    // The offsets are added in pixels to this projected point, whose z is kept so that
    // unprojecting comes back to the same depth. For a width of 1920, pad x 0.75 adds 480,
    // position 25 adds 480 and movement 0.1 at t = 2 adds 384.
    const Vector3 origin = m_sceneRenderer->projectPoint({0, 0, depth});
    // The vertical movement is measured in frame widths, as the horizontal one.
    const Vector3 screen(origin.x + (pad.x() - 0.5) * W + (number("inputPositionX") / 50) * W * 0.5
                             + t * number("inputCameraMovementX") * W,
                         origin.y + (pad.y() - 0.5) * H + (number("inputPositionY") / 50) * H * 0.5
                             + t * number("inputCameraMovementY") * W,
                         origin.z);
    const Vector3 position = m_sceneRenderer->unprojectPoint(screen);
    // Only the root's direct children are set; nodes below follow their parent. The values replace
    // the previous ones, so nothing adds up from frame to frame.
    for (const NodeRef &child : root.childNodes()) {
        if (child->name() == lightNodeName)
            continue;
        child->setScale(scale);
        child->setOpacity(number("inputOpacity"));
        child->setOrientation(orientation);
        child->setPosition(position);
    }

    if (const NodeRef node = lightNode()) {
        if (const LightRef light = node->light()) {
            updateLightTypeForLight(*light);
            const Color colour = valueForKey(QStringLiteral("inputLightColor")).value<Color>();
            light->color = Color(colour.r, colour.g, colour.b, 1.0, colour.colorSpace);
            light->intensity = number("inputLightIntensity");
            light->spotOuterAngle = number("inputLightSpotOuterAngle");
        }
        node->setEulerAngles({0, 0, 0});
        node->setPosition({number("inputLightPositionX"), number("inputLightPositionY"), number("inputLightPositionZ")});
    }

    // The movements use t as it is, but the scene itself is drawn at time 0 until the start is
    // reached.
    const Image picture =
        m_sceneRenderer->snapshotAtTime(std::max(t, 0.0), {W, H}, Renderer::AntialiasingMode::Multisampling4X);
    if (!picture.isNull())
        m_screenSize = {W, H};
    return picture;
}

// Needs the nodes as setupCurrentScene leaves them and a renderer that has drawn at the frame's
// size, since scene positions are projected on its screen.
Rect DObjectFilter::projectedObjectsRect() const
{
    // The corners of every mesh's box in the scene, the mean depth of their centres.
    double xMax = -2147483648.0, yMax = -2147483648.0, xMin = 2147483647.0, yMin = 2147483647.0, zSum = 0;
    int count = 0;
    visitBelow(*m_currentScene->rootNode(), [&](const Node &node) {
        Vector3 lo, hi;
        // Nodes without geometry, such as the light, are not counted; otherwise the light's place
        // would stretch the rectangle.
        if (!node.geometry() || !node.geometry()->boundingBox(&lo, &hi))
            return;
        const Vector3 low(std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::min(lo.z, hi.z));
        const Vector3 high(std::max(lo.x, hi.x), std::max(lo.y, hi.y), std::max(lo.z, hi.z));
        const Vector3 centre = node.convertPosition((low + high) * 0.5, nullptr);
        const Vector3 max = node.convertPosition(high, nullptr), min = node.convertPosition(low, nullptr);
        xMax = std::max(xMax, max.x), yMax = std::max(yMax, max.y);
        xMin = std::min(xMin, min.x), yMin = std::min(yMin, min.y);
        zSum += centre.z;
        ++count;
    });
    // Nothing to see has no rectangle.
    if (count == 0)
        return Rect();
    const double z = zSum / count;
    const Vector3 a = m_sceneRenderer->projectPoint({xMax, yMax, z}), b = m_sceneRenderer->projectPoint({xMin, yMin, z});
    // Projection can swap the corners' order, hence the minimum and the absolute difference: (300,
    // 200) and (100, 50) give origin (100, 50) and size 200 × 150.
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

Image DObjectFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    // The well is asked again here, so emptying it hides the object on the next render, even while
    // its scene is still loaded.
    if (wellObjectURL().isEmpty() || !m_currentScene || !m_sceneRenderer || input.isNull())
        return input;
    Image scene = setupCurrentScene();
    if (scene.isNull())
        return input;
    const Rect extent = input.extent();
    m_placement.setImageRect(projectedObjectsRect());
    // The scene's picture is drawn for a frame at (0, 0) and has to be moved onto an input that
    // starts elsewhere.
    if (extent.x != 0 || extent.y != 0)
        scene = scene.imageByApplyingTransform(AffineTransform::makeTranslation(extent.x, extent.y));

    const double index = numberForKey(kSelectedFilter);
    Image output;
    // Only a whole number in the menu's range reaches the chosen operation; 0, 2.5, NaN and
    // source-over itself take the plain composite below.
    if (index >= 1 && index <= CompositingOperationMenu::lastOperation && index != CompositingOperationMenu::sourceOver
        && index == std::floor(index))
        // The scene keeps its own opacity: no opacity step.
        output = CompositingOperationMenu::composite(quint64(index), scene, input, 1.0f);
    else
        output = scene.imageByCompositingOverImage(input);
    return output.isNull() ? input : output.imageByCroppingToRect(extent);
}

// ---- Export -----------------------------------------------------------------------------

void DObjectFilter::copyFilterParameters()
{
    m_parameters = DObjectFilterParameters{m_previewScaling, m_placement.imageRect()};
}

void DObjectFilter::restoreFilterParameters()
{
    // A restore without a copy changes nothing, and a snapshot is used once.
    if (!m_parameters)
        return;
    m_previewScaling = m_parameters->previewScaling;
    m_placement.setImageRect(m_parameters->imageRect);
    m_parameters.reset();
}
