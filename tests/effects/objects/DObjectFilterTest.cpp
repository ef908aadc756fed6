// The 3D-object effect on cubes the tests write (OBJ with its MTL, glTF, USDA in a USDZ
// package): loading once per file, placing from the inputs through the screen, the light,
// the compositing menu, the on-screen rectangle and the export's snapshot.

#include "effects/objects/DObjectFilter.h"

#include "platform/scene/SceneFixtures.h"
#include "support/FakePositionPad.h"
#include "support/ImageTestSupport.h"

#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using namespace scenetest;

// The well as the effect reads it.
class FakeSceneWell : public QObject, public SceneObjectWell
{
public:
    QUrl object3DURL() const override { return url; }
    QUrl url;
};

constexpr double kW = 320, kH = 180;

Image frame(const Color &colour = Color(0, 0, 1, 1))
{
    return Image::imageWithColor(colour).imageByCroppingToRect({0, 0, kW, kH});
}

// An effect over a frame with `file` in its well, loaded for the frame's size.
struct Placed {
    std::unique_ptr<DObjectFilter> effect = std::make_unique<DObjectFilter>();
    FakeSceneWell well;
    FakePositionPad pad;

    explicit Placed(const QString &file)
    {
        well.url = QUrl::fromLocalFile(file);
        effect->setImageView(&well);
        effect->setMousePositionView(&pad);
        effect->setValue(kCIInputImageKey, QVariant::fromValue(frame()));
        effect->updateCurrentSceneFromImageViewWithSize({kW, kH});
    }
    NodeRef object() const { return effect->currentScene()->rootNode()->childNodes().front(); }
    // Renders and gives where the object's origin lands on the screen.
    Vector3 rendered()
    {
        EXPECT_FALSE(effect->outputImage().isNull());
        return effect->sceneRenderer()->projectPoint(object()->position());
    }
};

class DObjectFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QDir d(dir.path());
        cubes = {objCube(d), gltfCube(d), usdzCube(d)};
    }
    QTemporaryDir dir;
    QStringList cubes;
};

TEST(DObjectFilterAttributes, InputsGroupsAndMenus)
{
    DObjectFilter effect;
    const QStringList keys = effect.inputKeys();
    ASSERT_EQ(keys.size(), 24);
    EXPECT_EQ(keys.first(), "inputLightPositionZ");
    EXPECT_EQ(keys.last(), "inputOpacity");
    const QVariantMap attributes = effect.attributes();
    EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), "3D Object");
    EXPECT_EQ(attributes.value(kCIAttributeFilterName).toString(), "DObjectFilter");
    // The group titles stand on the last input of their run.
    QStringList groups;
    for (const QString &key : keys)
        if (const QString g = attributes.value(key).toMap().value(kParameterGroup).toString(); !g.isEmpty())
            groups << key + ":" + g;
    EXPECT_EQ(groups, QStringList({"inputLightIntensity:Light", "inputCameraScale:Movement", "inputPositionX:3D Position"}));
    EXPECT_EQ(attributes.value("inputLightColor").toMap().value(kCIAttributeClass).toString(), "CIColor");
    EXPECT_FALSE(attributes.contains("inputSelectedLight"));
    EXPECT_FALSE(attributes.contains("inputSelectedFilter"));

    EXPECT_EQ(effect.createLightMenu(), QStringList({"Spot Light", "Ambient Light", "Directional Light", "IES", "Omni"}));
    const QStringList compositing = effect.createCompositingMenu();
    ASSERT_EQ(compositing.size(), 29);
    EXPECT_EQ(compositing[8], "Source Over");
    const std::pair<double, Light::Type> lights[] = {{0, Light::Type::Spot},        {1, Light::Type::Ambient},
                                                     {2, Light::Type::Directional}, {3, Light::Type::IES},
                                                     {4, Light::Type::Omni},        {5, Light::Type::Ambient},
                                                     {-1, Light::Type::Ambient},    {1.5, Light::Type::Ambient}};
    for (const auto &[index, type] : lights)
        EXPECT_EQ(DObjectFilter::lightTypeForIndex(index), type) << index;

    DObjectFilter::registerFilter();
    EXPECT_TRUE(FilterRegistry::isRegistered("DObjectFilter"));
}

TEST_F(DObjectFilterTest, LoadsOncePerFileWithItsLightAndColourControls)
{
    for (const QString &file : cubes) {
        SCOPED_TRACE(file.toStdString());
        Placed p(file);
        const SceneRef scene = p.effect->currentScene();
        ASSERT_TRUE(scene);
        EXPECT_EQ(p.effect->objectURL(), p.well.url);
        const NodeRef light = scene->rootNode()->childNodeWithName("OB Light", false);
        ASSERT_TRUE(light && light->light());
        ASSERT_EQ(scene->rootNode()->filters().size(), 1);
        EXPECT_EQ(scene->rootNode()->filters().front()->name(), "ColorControls");
        // The same file again (the well's picture changed, not its file): nothing reloads.
        p.effect->updateCurrentSceneFromImageViewWithSize({kW, kH});
        EXPECT_EQ(p.effect->currentScene(), scene);
        EXPECT_EQ(scene->rootNode()->childNodes().size(), 2u);
        // A picture in the well drops the scene; the frame passes.
        p.well.url = QUrl();
        p.effect->updateCurrentSceneFromImageViewWithSize({kW, kH});
        EXPECT_FALSE(p.effect->currentScene());
        EXPECT_EQ(p.effect->outputImage(), p.effect->valueForKey(kCIInputImageKey).value<Image>());
    }
    // A file the loader refuses leaves no scene and no file, so a later change tries again.
    const QString text = writeFile(QDir(dir.path()).filePath("notes.obj"), "Shopping list\n");
    Placed refused(text);
    EXPECT_FALSE(refused.effect->currentScene());
    EXPECT_TRUE(refused.effect->objectURL().isEmpty());
    EXPECT_EQ(refused.effect->outputImage(), refused.effect->valueForKey(kCIInputImageKey).value<Image>());
}

TEST_F(DObjectFilterTest, InputsMoveTheObjectsThroughTheScreen)
{
    struct Case {
        const char *label;
        QPointF pad;
        QVariantMap values;
        double seconds;
        double dx, dy; // in frame pixels from the centred object
    };
    const Case cases[] = {
        {"pad at the right edge", {1, 0.5}, {}, 0, kW / 2, 0},
        {"pad at the top", {0.5, 1}, {}, 0, 0, kH / 2},
        {"position x 100", {0.5, 0.5}, {{"inputPositionX", 100}}, 0, kW, 0},
        {"position x 50", {0.5, 0.5}, {{"inputPositionX", 50}}, 0, kW / 2, 0},
        {"position y -50", {0.5, 0.5}, {{"inputPositionY", -50}}, 0, 0, -kH / 2},
        // Upwards by a tenth of the frame's width per second.
        {"movement y 0.1 after 2 s", {0.5, 0.5}, {{"inputCameraMovementY", 0.1}}, 2, 0, 0.2 * kW},
        {"movement x -0.5 after 1 s", {0.5, 0.5}, {{"inputCameraMovementX", -0.5}}, 1, -kW / 2, 0},
        {"before the start", {0.5, 0.5}, {{"inputCameraMovementX", 1}}, -0.25, -kW / 4, 0},
    };
    for (const QString &file : cubes) {
        Placed p(file);
        // All at their defaults, the pad centred: the object sits where the origin projects.
        const Vector3 centre = p.rendered();
        const Vector3 origin = p.effect->sceneRenderer()->projectPoint({0, 0, 0});
        EXPECT_NEAR(centre.x, origin.x, 1e-6);
        EXPECT_NEAR(centre.y, origin.y, 1e-6);
        EXPECT_NEAR(centre.x, kW / 2, 1e-6);
        const Rect centred = p.effect->imageRect();
        for (const Case &c : cases) {
            SCOPED_TRACE(file.toStdString() + ": " + c.label);
            Placed q(file);
            q.pad.setMousePoint(c.pad);
            for (auto it = c.values.begin(); it != c.values.end(); ++it)
                q.effect->setValue(it.key(), it.value());
            q.effect->setCurrentTime(c.seconds);
            const Vector3 at = q.rendered();
            EXPECT_NEAR(at.x - centre.x, c.dx, 1e-6 * kW);
            EXPECT_NEAR(at.y - centre.y, c.dy, 1e-6 * kW);
            EXPECT_NEAR(at.z, centre.z, 1e-9);
            // At the same depth the rectangle moves with the object.
            EXPECT_NEAR(q.effect->imageRect().x - centred.x, c.dx, 1e-6 * kW);
            EXPECT_NEAR(q.effect->imageRect().width, centred.width, 1e-6 * kW);
        }
    }
}

TEST_F(DObjectFilterTest, ScaleOrientationOpacityAndLight)
{
    Placed p(cubes.first());
    p.effect->setValue("inputScaleGlobal", 4);
    p.effect->setValue("inputCameraScale", -1);
    p.effect->setValue("inputRotationZ", 90);
    p.effect->setValue("inputOpacity", 0.5);
    const double floor = double(0.01f);
    // Shrinks from 4 to the floor in about 4 seconds and stays there; a time that is not a
    // number gives the largest scale on every axis.
    const std::pair<double, double> scales[] = {{0, 4}, {1.5, 2.5}, {3.995, floor}, {4, floor}, {60, floor}, {NAN, 16}};
    for (const auto &[seconds, scale] : scales) {
        SCOPED_TRACE(seconds);
        p.effect->setCurrentTime(seconds);
        p.rendered();
        const Vector3 s = p.object()->scale();
        EXPECT_DOUBLE_EQ(s.x, scale);
        EXPECT_DOUBLE_EQ(s.y, scale);
        EXPECT_DOUBLE_EQ(s.z, scale);
    }
    // A quarter turn clockwise about z seen from +z.
    const Quaternion q = p.object()->orientation();
    EXPECT_NEAR(q.x, 0, 1e-12);
    EXPECT_NEAR(q.y, 0, 1e-12);
    EXPECT_NEAR(q.z, -std::sin(std::numbers::pi / 4), 1e-12);
    EXPECT_NEAR(q.w, std::cos(std::numbers::pi / 4), 1e-12);
    EXPECT_DOUBLE_EQ(p.object()->opacity(), 0.5);

    const LightRef light = p.effect->currentScene()->rootNode()->childNodeWithName("OB Light", false)->light();
    const NodeRef lightNode = p.effect->currentScene()->rootNode()->childNodeWithName("OB Light", false);
    p.effect->setValue("inputSelectedLight", 0);
    p.effect->setValue("inputLightColor", QVariant::fromValue(Color(1, 0.5, 0.25, 0.1)));
    p.effect->setValue("inputLightIntensity", 2000);
    p.effect->setValue("inputLightSpotOuterAngle", 30);
    p.effect->setValue("inputLightPositionX", -10);
    p.rendered();
    EXPECT_EQ(light->type, Light::Type::Spot);
    EXPECT_EQ(light->color.g, 0.5);
    EXPECT_EQ(light->color.a, 1.0);
    EXPECT_EQ(light->intensity, 2000);
    EXPECT_EQ(light->spotOuterAngle, 30);
    EXPECT_EQ(lightNode->position().x, -10);
    EXPECT_EQ(lightNode->position().z, 50);
    p.effect->setValue("inputSelectedLight", 5);
    p.rendered();
    EXPECT_EQ(light->type, Light::Type::Ambient);
}

TEST_F(DObjectFilterTest, CompositingRectangleAndRoundTrip)
{
    for (const QString &file : cubes) {
        SCOPED_TRACE(file.toStdString());
        Placed p(file);
        p.effect->setValue("inputRotationY", 30);
        p.effect->setValue("inputSelectedFilter", 0);
        const std::vector<float> zero = imagetest::render(p.effect->outputImage(), {0, 0, kW, kH});
        p.effect->setValue("inputSelectedFilter", 8);
        const std::vector<float> eight = imagetest::render(p.effect->outputImage(), {0, 0, kW, kH});
        const std::vector<float> again = imagetest::render(p.effect->outputImage(), {0, 0, kW, kH});
        EXPECT_EQ(zero, eight);
        EXPECT_EQ(eight, again);
        // The red cube hides the blue frame at the centre, which shows at the corners.
        const auto at = [&](const std::vector<float> &px, int x, int y) { return &px[(size_t(y) * size_t(kW) + size_t(x)) * 4]; };
        EXPECT_LT(at(eight, int(kW / 2), int(kH / 2))[2], 0.5f);
        EXPECT_EQ(at(eight, 0, 0)[2], 1.0f);
        // Addition: the frame's blue plus the scene, so the centre is blue and red at once.
        p.effect->setValue("inputSelectedFilter", 1);
        const std::vector<float> added = imagetest::render(p.effect->outputImage(), {0, 0, kW, kH});
        EXPECT_GE(at(added, int(kW / 2), int(kH / 2))[2], 1.0f);
        EXPECT_EQ(at(added, int(kW / 2), int(kH / 2))[0], at(eight, int(kW / 2), int(kH / 2))[0]);

        // The rectangle spans the projections of the boxes' extreme corners at their mean depth.
        Vector3 lo, hi;
        const NodeRef box = [&] {
            NodeRef found;
            std::function<void(const NodeRef &)> walk = [&](const NodeRef &n) {
                if (n->geometry())
                    found = n;
                for (const NodeRef &c : n->childNodes())
                    walk(c);
            };
            walk(p.effect->currentScene()->rootNode());
            return found;
        }();
        ASSERT_TRUE(box && box->geometry()->boundingBox(&lo, &hi));
        Renderer &renderer = *p.effect->sceneRenderer();
        const Vector3 max = box->convertPosition(hi, nullptr), min = box->convertPosition(lo, nullptr);
        const double z = box->convertPosition((lo + hi) * 0.5, nullptr).z;
        const Vector3 a = renderer.projectPoint({max.x, max.y, z}), b = renderer.projectPoint({min.x, min.y, z});
        const Rect r = p.effect->imageRect();
        EXPECT_NEAR(r.x, std::min(a.x, b.x), 1e-9);
        EXPECT_NEAR(r.y, std::min(a.y, b.y), 1e-9);
        EXPECT_NEAR(r.maxX(), std::max(a.x, b.x), 1e-9);
        EXPECT_NEAR(r.maxY(), std::max(a.y, b.y), 1e-9);
        EXPECT_GT(r.width, 10);
        // Screen and scene answer each other.
        for (const Vector3 &s : {Vector3(10, 20, 0.25), Vector3(kW - 1, 3, 0.9), Vector3(kW / 2, kH / 2, 0.5)}) {
            const Vector3 back = renderer.projectPoint(renderer.unprojectPoint(s));
            EXPECT_NEAR(back.x, s.x, 1e-6);
            EXPECT_NEAR(back.y, s.y, 1e-6);
            EXPECT_NEAR(back.z, s.z, 1e-9);
        }
    }
}

TEST_F(DObjectFilterTest, ExportKeepsTheRectangleAndScalingAndRendersAtItsOwnSize)
{
    Placed p(cubes[1]);
    p.effect->setPreviewScaling(0.5);
    p.pad.setMousePoint({1, 0.5});
    p.rendered();
    const Rect preview = p.effect->imageRect();
    // The export's sequence: snapshot, full scale, a render at its size; then back.
    p.effect->copyFilterParameters();
    p.effect->setPreviewScaling(1);
    p.effect->setupInitialSceneWithSize({2 * kW, 2 * kH});
    EXPECT_NEAR(p.effect->sceneRenderer()->projectPoint({0, 0, 0}).x, kW, 1e-9);
    p.effect->setValue(kCIInputImageKey, QVariant::fromValue(Image::imageWithColor(Color::black()).imageByCroppingToRect({0, 0, 2 * kW, 2 * kH})));
    const Vector3 big = p.rendered();
    EXPECT_NEAR(big.x, 2 * kW, 1e-6 * kW); // the pad is a fraction of the frame
    EXPECT_NEAR(p.effect->imageRect().x, 2 * preview.x, 1e-6 * kW);
    p.effect->restoreFilterParameters();
    p.effect->setupInitialSceneWithSize({kW, kH});
    EXPECT_EQ(p.effect->previewScaling(), 0.5);
    EXPECT_EQ(p.effect->imageRect().x, preview.x);
    EXPECT_FALSE(p.effect->dObjectFilterParameters());
    // A frame of a new size without a warm-up first renders once at that size.
    p.effect->setValue(kCIInputImageKey, QVariant::fromValue(frame()));
    EXPECT_NEAR(p.rendered().x, kW, 1e-6 * kW);
}

} // namespace
