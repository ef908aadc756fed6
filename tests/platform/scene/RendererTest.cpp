#include "SceneFixtures.h"

#include "platform/image/Filter.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"
#include "platform/scene/Renderer.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

using namespace scenetest;

namespace {

constexpr int kWidth = 320, kHeight = 240;

// The rendered pixels, rows from the bottom, without colour management.
struct Pixels {
    int width = 0, height = 0;
    std::vector<float> data;
    const float *at(int x, int y) const { return data.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    // The box of the pixels with any coverage: x0, y0, x1, y1 inclusive; x0 > x1 when none.
    std::array<int, 4> drawn() const
    {
        std::array<int, 4> box{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y)[3] > 0)
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        return box;
    }
};

Pixels pixels(const Image &image)
{
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    const Rect e = image.extent();
    return {int(e.width), int(e.height), context.renderToFloat(image, e)};
}

// The raw bytes of a snapshot (no filters): what "the same bytes" compares.
QByteArray bytes(const Image &image)
{
    const PixelBufferRef b = image.pixelBuffer();
    return b ? QByteArray(static_cast<const char *>(b->baseAddress()), qsizetype(b->bytesPerRow() * size_t(b->height()))) : QByteArray();
}

NodeRef lightNode(Light::Type type, const Vector3 &position = {})
{
    NodeRef n = Node::node();
    n->setName(QStringLiteral("OB Light"));
    auto light = Light::light();
    light->type = type;
    n->setLight(light);
    n->setPosition(position);
    return n;
}

SceneRef cubeScene(const QString &path)
{
    QString error;
    SceneRef scene = Scene::sceneWithURL(QUrl::fromLocalFile(path), &error);
    EXPECT_TRUE(scene) << error.toStdString();
    if (scene)
        scene->rootNode()->addChildNode(lightNode(Light::Type::Ambient));
    return scene;
}

// A square of two triangles in the z = 0 plane, from (−1, −1) to (1, 1), facing +z.
GeometryRef square(double opacity = 1, bool doubleSided = false)
{
    GeometrySources s;
    s.positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    std::vector<GeometryElement> e(1);
    e[0].indices = {0, 1, 2, 0, 2, 3};
    GeometryRef g = Geometry::geometryWithSources(s, e);
    auto m = Material::material();
    m->transparency = opacity;
    m->doubleSided = doubleSided;
    g->materials = {m};
    return g;
}

TEST(Renderer, CubesAreSeenWhereTheirCornersProject)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    for (const QString &path : {objCube(d), gltfCube(d), usdzCube(d)}) {
        SCOPED_TRACE(path.toStdString());
        const SceneRef scene = cubeScene(path);
        ASSERT_TRUE(scene);
        // Turned so that three faces show and the outline is no rectangle.
        const NodeRef object = scene->rootNode()->childNodes().front();
        object->setEulerAngles({0.4, 0.6, 0});
        Renderer renderer(scene);
        EXPECT_FALSE(renderer.pointOfView());
        const Image image = renderer.snapshotAtTime(0, {kWidth, kHeight}, Renderer::AntialiasingMode::Multisampling4X);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.extent(), Rect(0, 0, kWidth, kHeight));

        // No camera in the file: 60° on +z, aimed at the sphere's centre and fitted to it.
        const NodeRef view = renderer.pointOfView();
        ASSERT_TRUE(view && view->camera());
        EXPECT_EQ(view->camera()->fieldOfView, 60);
        EXPECT_GT(view->camera()->zFar, view->camera()->zNear);
        EXPECT_NEAR(view->position().x, 0, 1e-9);
        EXPECT_GT(view->position().z, 0);

        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (int i = 0; i < 8; ++i) {
            const Vector3 corner = object->convertPosition({cubeCorner(i, 0), cubeCorner(i, 1), cubeCorner(i, 2)}, nullptr);
            const Vector3 q = renderer.projectPoint(corner);
            x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
            // Projecting and unprojecting gives the point back; depth within the view.
            const Vector3 back = renderer.unprojectPoint(q);
            EXPECT_NEAR((back - corner).length(), 0, 1e-9);
            EXPECT_GT(q.z, 0); EXPECT_LT(q.z, 1);
        }
        const Pixels p = pixels(image);
        const auto box = p.drawn();
        EXPECT_NEAR(box[0], x0, 1.0); EXPECT_NEAR(box[1], y0, 1.0);
        EXPECT_NEAR(box[2] + 1, x1, 1.0); EXPECT_NEAR(box[3] + 1, y1, 1.0);
        // Inside opaque; outside transparent; ambient white light shows the colour as it is.
        const float *centre = p.at(int((x0 + x1) / 2), int((y0 + y1) / 2));
        EXPECT_NEAR(centre[0], 1, 1.0 / 255); EXPECT_NEAR(centre[1], 0, 1.0 / 255); EXPECT_EQ(centre[3], 1.0f);
        EXPECT_EQ(p.at(0, 0)[3], 0.0f);
        // A second render is the same.
        EXPECT_EQ(bytes(image), bytes(renderer.snapshotAtTime(0, {kWidth, kHeight}, Renderer::AntialiasingMode::Multisampling4X)));
    }
}

TEST(Renderer, ScreenOffsetsMoveObjectsByPixels)
{
    // What the 3D-object effect does: project the origin, move it on the screen, unproject.
    // A flat square facing the camera: all of it at the depth of its origin.
    auto scene = Scene::scene();
    scene->rootNode()->addChildNode(lightNode(Light::Type::Ambient));
    const NodeRef object = Node::nodeWithGeometry(square());
    scene->rootNode()->addChildNode(object);
    NodeRef view = Node::node();
    view->setCamera(Camera::camera());
    view->setPosition({0, 0, 10});
    Renderer renderer(scene);
    renderer.setPointOfView(view);
    const auto mode = Renderer::AntialiasingMode::Multisampling4X;
    const auto before = pixels(renderer.snapshotAtTime(0, {kWidth, kHeight}, mode)).drawn();
    const Vector3 q = renderer.projectPoint({0, 0, 0});
    EXPECT_NEAR(q.x, kWidth / 2.0, 1e-9); EXPECT_NEAR(q.y, kHeight / 2.0, 1e-9);
    object->setPosition(renderer.unprojectPoint({q.x + kWidth / 4.0, q.y - kHeight / 8.0, q.z}));
    const auto after = pixels(renderer.snapshotAtTime(0, {kWidth, kHeight}, mode)).drawn();
    EXPECT_NEAR(after[0] - before[0], kWidth / 4, 1);
    EXPECT_NEAR(after[2] - before[2], kWidth / 4, 1);
    EXPECT_NEAR(after[1] - before[1], -kHeight / 8, 1);
    // The point of view stayed where the first snapshot put it.
    EXPECT_NEAR(renderer.projectPoint({0, 0, 0}).x, q.x, 1e-9);
}

TEST(Renderer, SameBytesForAnyThreadCount)
{
    QTemporaryDir dir;
    const SceneRef scene = cubeScene(gltfCube(QDir(dir.path())));
    ASSERT_TRUE(scene);
    scene->rootNode()->childNodes().front()->setEulerAngles({0.3, 0.5, 0.1});
    // A spot light, a half-transparent square across the cube and one seen from behind.
    NodeRef spot = lightNode(Light::Type::Spot, {0.5, 1, 4});
    scene->rootNode()->addChildNode(spot);
    NodeRef glass = Node::nodeWithGeometry(square(0.5));
    glass->setScale({1.5, 1.5, 1});
    glass->setPosition({0.3, 0, 0.5});
    scene->rootNode()->addChildNode(glass);
    NodeRef back = Node::nodeWithGeometry(square(1, true));
    back->setEulerAngles({0, 3.0, 0});
    back->setPosition({-1.5, 0.5, 0});
    scene->rootNode()->addChildNode(back);
    QByteArray first;
    for (int threads : {1, 2, 5}) {
        SCOPED_TRACE(threads);
        Renderer renderer(scene, {{QStringLiteral("OmbrelRenderThreadCount"), threads}});
        // An odd size: tiles cut at the right and top edges.
        const QByteArray b = bytes(renderer.snapshotAtTime(0, {333, 201}, Renderer::AntialiasingMode::Multisampling4X));
        ASSERT_FALSE(b.isEmpty());
        if (first.isEmpty())
            first = b;
        EXPECT_EQ(b, first);
    }
}

TEST(Renderer, SharedEdgesAreCoveredOnceAndBackFacesCulled)
{
    auto scene = Scene::scene();
    scene->rootNode()->addChildNode(lightNode(Light::Type::Ambient));
    NodeRef glass = Node::nodeWithGeometry(square(0.5));
    scene->rootNode()->addChildNode(glass);
    for (auto mode : {Renderer::AntialiasingMode::None, Renderer::AntialiasingMode::Multisampling4X}) {
        Renderer renderer(scene);
        const Pixels p = pixels(renderer.snapshotAtTime(0, {64, 64}, mode));
        // Every pixel fully inside has the one alpha, also along the diagonal the two
        // triangles share: none drawn twice, none left out.
        const auto box = p.drawn();
        for (int y = box[1] + 1; y < box[3]; ++y)
            for (int x = box[0] + 1; x < box[2]; ++x)
                ASSERT_NEAR(p.at(x, y)[3], 128.0 / 255, 1e-6) << x << ", " << y;
    }
    // Turned away: not drawn unless double-sided.
    glass->setEulerAngles({0, 3.14159, 0});
    Renderer renderer(scene);
    EXPECT_LT(pixels(renderer.snapshotAtTime(0, {64, 64}, Renderer::AntialiasingMode::None)).drawn()[2], 0);
    glass->setGeometry(square(1, true));
    EXPECT_GE(pixels(renderer.snapshotAtTime(0, {64, 64}, Renderer::AntialiasingMode::None)).drawn()[2], 0);
}

TEST(Renderer, SurfacesCrossingTheNearPlaneAreClipped)
{
    auto scene = Scene::scene();
    scene->rootNode()->addChildNode(lightNode(Light::Type::Ambient));
    // A floor far larger than the view, passing under and behind the camera.
    NodeRef floor = Node::nodeWithGeometry(square());
    floor->setScale({1000, 1000, 1});
    floor->setEulerAngles({-1.5707963, 0, 0});
    floor->setPosition({0, -1, 0});
    scene->rootNode()->addChildNode(floor);
    NodeRef view = Node::node();
    view->setCamera(Camera::camera());
    view->setPosition({0, 0, 5});
    Renderer renderer(scene);
    renderer.setPointOfView(view);
    const Pixels p = pixels(renderer.snapshotAtTime(0, {kWidth, kHeight}, Renderer::AntialiasingMode::Multisampling4X));
    // The lower half is floor to the bottom edge; the top row is sky.
    EXPECT_EQ(p.at(kWidth / 2, 0)[3], 1.0f);
    EXPECT_EQ(p.at(0, kHeight / 4)[3], 1.0f);
    EXPECT_EQ(p.at(kWidth / 2, kHeight - 1)[3], 0.0f);
}

TEST(Renderer, SpotLightsShineAlongTheirNodesMinusZ)
{
    auto scene = Scene::scene();
    NodeRef floor = Node::nodeWithGeometry(square());
    floor->setScale({4, 4, 1});
    scene->rootNode()->addChildNode(floor);
    NodeRef spot = lightNode(Light::Type::Spot, {0, 0, 5});
    spot->light()->spotOuterAngle = 20; // a cone of radius 5·tan 10° ≈ 0.88 on the floor
    scene->rootNode()->addChildNode(spot);
    NodeRef view = Node::node();
    view->setCamera(Camera::camera());
    view->setPosition({0, 0, 10});
    Renderer renderer(scene);
    renderer.setPointOfView(view);
    const auto mode = Renderer::AntialiasingMode::None;
    renderer.snapshotAtTime(0, {200, 200}, mode);
    const auto at = [&](const Pixels &p, double x) {
        const Vector3 q = renderer.projectPoint({x, 0, 0});
        return p.at(int(q.x), int(q.y));
    };
    const Pixels straight = pixels(renderer.snapshotAtTime(0, {200, 200}, mode));
    EXPECT_GT(at(straight, 0)[0], 0.5f);   // under the light
    EXPECT_EQ(at(straight, 1.5)[0], 0.0f); // beyond its cone
    EXPECT_EQ(at(straight, 1.5)[3], 1.0f); // the floor is there, unlit
    // Turned a quarter about y, the light looks along −x, past the floor.
    spot->setEulerAngles({0, 1.5707963, 0});
    const Pixels turned = pixels(renderer.snapshotAtTime(0, {200, 200}, mode));
    EXPECT_EQ(at(turned, 0)[0], 0.0f);
    // A directional light along −z lights it all.
    spot->light()->type = Light::Type::Directional;
    spot->setEulerAngles({0, 0, 0});
    const Pixels everywhere = pixels(renderer.snapshotAtTime(0, {200, 200}, mode));
    EXPECT_GT(at(everywhere, 1.5)[0], 0.5f);
}

TEST(Renderer, NodeOpacityAnimationAndRootFiltersApply)
{
    auto scene = Scene::scene();
    scene->rootNode()->addChildNode(lightNode(Light::Type::Ambient));
    NodeRef object = Node::nodeWithGeometry(square());
    object->geometry()->materials.front()->diffuse = Color(1, 0, 0);
    NodeRef holder = Node::node();
    holder->addChildNode(object);
    scene->rootNode()->addChildNode(holder);
    Renderer renderer(scene);
    const auto mode = Renderer::AntialiasingMode::None;
    const auto first = pixels(renderer.snapshotAtTime(0, {100, 100}, mode));
    const auto box = first.drawn();
    const int cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;

    // Opacity multiplies down the tree.
    holder->setOpacity(0.5);
    object->setOpacity(0.5);
    EXPECT_NEAR(pixels(renderer.snapshotAtTime(0, {100, 100}, mode)).at(cx, cy)[3], 64.0 / 255, 1.0 / 255);
    holder->setOpacity(1), object->setOpacity(1);

    // The file's keys move the node; after the last key it holds.
    auto track = std::make_shared<NodeAnimation>();
    track->positions = {{0, Vector3(0, 0, 0)}, {1, Vector3(0.5, 0, 0)}};
    object->setAnimation(track);
    const int shiftHalf = pixels(renderer.snapshotAtTime(0.5, {100, 100}, mode)).drawn()[0] - box[0];
    const int shiftEnd = pixels(renderer.snapshotAtTime(1, {100, 100}, mode)).drawn()[0] - box[0];
    EXPECT_GT(shiftHalf, 0);
    EXPECT_NEAR(shiftEnd, 2 * shiftHalf, 1);
    EXPECT_EQ(pixels(renderer.snapshotAtTime(9, {100, 100}, mode)).drawn()[0] - box[0], shiftEnd);
    object->setAnimation(nullptr);

    // The root's filters, set by key path, apply to the picture.
    auto controls = std::shared_ptr<Filter>(Filter::filterWithName(QStringLiteral("CIColorControls")));
    ASSERT_TRUE(controls);
    controls->setName(QStringLiteral("ColorControls"));
    scene->rootNode()->setFilters({controls});
    EXPECT_TRUE(scene->rootNode()->setValueForKeyPath(QStringLiteral("filters.ColorControls.inputSaturation"), 0.0));
    EXPECT_EQ(scene->rootNode()->valueForKeyPath(QStringLiteral("filters.ColorControls.inputSaturation")).toDouble(), 0.0);
    EXPECT_FALSE(scene->rootNode()->setValueForKeyPath(QStringLiteral("filters.Other.inputSaturation"), 0.0));
    const Pixels filtered = pixels(renderer.snapshotAtTime(0, {100, 100}, mode));
    const float *grey = filtered.at(cx, cy);
    EXPECT_NEAR(grey[0], grey[1], 1e-3);
    EXPECT_NEAR(grey[1], grey[2], 1e-3);
}

TEST(Renderer, NothingToDrawIsTransparentAndNoSizeIsNoImage)
{
    auto scene = Scene::scene();
    Renderer renderer(scene);
    EXPECT_EQ(renderer.projectPoint({1, 2, 3}), Vector3()); // no snapshot yet
    const Pixels p = pixels(renderer.snapshotAtTime(0, {40, 30}, Renderer::AntialiasingMode::Multisampling4X));
    EXPECT_LT(p.drawn()[2], 0);
    EXPECT_TRUE(renderer.snapshotAtTime(0, {0, 30}, Renderer::AntialiasingMode::None).isNull());
    EXPECT_TRUE(renderer.snapshotAtTime(0, {40000, 30}, Renderer::AntialiasingMode::None).isNull());
    EXPECT_TRUE(Renderer().snapshotAtTime(0, {40, 30}, Renderer::AntialiasingMode::None).isNull());
}

} // namespace
