/*
 * Flattens a scene graph into the plain lists the rasterizer draws from, and maps points to and
 * from the finished picture. Each snapshot walks the graph once, and that one list of placed nodes
 * serves the camera search, the bounds, the lights and the meshes. The picture is drawn into a
 * pooled buffer and passed through the root node's filters in turn. A finished draw leaves its
 * matrix, inverse and size in Impl, where the two point conversions read them.
 */
#include "Renderer.h"

#include "Rasterizer.h"

#include "platform/image/Filter.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/TransferFunction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace renderer {

struct Placed {
    const Node *node;
    Matrix4 world;
    double opacity;
};

// Every visible node with its world transform at time t and its opacity down the tree;
// parents before children, in the graph's order.
std::vector<Placed> placedNodes(const Node &root, double t)
{
    std::vector<Placed> out;
    std::vector<Placed> stack{{&root, root.presentationTransform(t), root.opacity()}};
    while (!stack.empty()) {
        const Placed p = stack.back();
        stack.pop_back();
        // Children are pushed only further down, so a hidden node takes its whole subtree with it,
        // lights and cameras included.
        if (p.node->isHidden())
            continue;
        out.push_back(p);
        const auto &children = p.node->childNodes();
        // Pushed last to first because the stack gives back the last one: for children A and B, A
        // and all below it come out before B. The search for the first camera relies on this
        // order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->get(), p.world * (*it)->presentationTransform(t), p.opacity * (*it)->opacity()});
    }
    return out;
}

bool finite(const Matrix4 &m)
{
    return std::all_of(m.m.begin(), m.m.end(), [](double v) { return std::isfinite(v); });
}

void toFloats(const Matrix4 &m, float *out)
{
    for (size_t i = 0; i < 16; ++i)
        out[i] = float(m.m[i]);
}

float linear(double encoded)
{
    return float(TransferFunction::srgbToLinear(std::max(encoded, 0.0)));
}

// Unusable camera values are replaced rather than refused. zNear is settled first because zFar is
// judged against it: zNear 0 with zFar 0.5 gives 1 and 100. A field of view not strictly between 0
// and 180 degrees becomes 60.
Matrix4 projection(const Camera &c, double aspect)
{
    const double zNear = c.zNear > 0 && std::isfinite(c.zNear) ? c.zNear : 1;
    const double zFar = c.zFar > zNear && std::isfinite(c.zFar) ? c.zFar : zNear * 100;
    if (c.usesOrthographicProjection) {
        const double scale = c.orthographicScale > 0 && std::isfinite(c.orthographicScale) ? c.orthographicScale : 1;
        return Matrix4::orthographic(scale, aspect, zNear, zFar);
    }
    const double fov = c.fieldOfView > 0 && c.fieldOfView < 180 ? c.fieldOfView : 60;
    return Matrix4::perspective(fov * std::numbers::pi / 180, aspect, zNear, zFar);
}

// A null material is drawn as a default one. The colours are only kept from going negative, with
// no transfer curve applied, since RasterMaterial takes them as linear.
RasterMaterial rasterMaterial(const Material *m, double opacity)
{
    RasterMaterial r;
    static const Material plain;
    if (!m)
        m = &plain;
    const auto copy = [](const Color &c, float *out) {
        out[0] = float(std::max(c.r, 0.0)), out[1] = float(std::max(c.g, 0.0)), out[2] = float(std::max(c.b, 0.0));
    };
    copy(m->diffuse, r.diffuse);
    copy(m->specular, r.specular);
    copy(m->emission, r.emission);
    // The lower bound of 1 also keeps the division below from meeting zero. Shininess 12 gives a
    // floor of 2^(−1) = 0.5, and 1024 about 0.992, so sharper highlights are cut off nearer their
    // centre.
    r.shininess = float(std::clamp(std::isfinite(m->shininess) ? m->shininess : 1.0, 1.0, 1024.0));
    r.highlightFloor = float(std::exp2(-12.0 / r.shininess));
    // Here 1 means opaque: transparency 0.5 on a node of opacity 0.5 gives alpha 0.25.
    r.alpha = float(std::clamp((std::isfinite(m->transparency) ? m->transparency : 1.0) * opacity, 0.0, 1.0));
    r.texture = m->diffuseTexture.get();
    r.textureAlpha = r.texture && m->usesTextureAlpha && m->diffuseTexture->hasAlpha();
    r.doubleSided = m->doubleSided;
    r.blended = r.alpha < 1 || r.textureAlpha;
    return r;
}

RasterLight rasterLight(const Light &l, const Matrix4 &world)
{
    RasterLight r;
    switch (l.type) {
    case Light::Type::Ambient: r.type = RasterLight::Type::Ambient; break;
    case Light::Type::Omni: r.type = RasterLight::Type::Point; break;
    case Light::Type::Directional: r.type = RasterLight::Type::Directional; break;
    case Light::Type::Spot:
    case Light::Type::IES: r.type = RasterLight::Type::Spot; break;
    }
    // An intensity of 1000 leaves the colour as it is; a negative or non-finite one puts the light
    // out.
    const double intensity = std::isfinite(l.intensity) ? std::max(l.intensity, 0.0) / 1000 : 0;
    r.color[0] = linear(l.color.r) * float(intensity);
    r.color[1] = linear(l.color.g) * float(intensity);
    r.color[2] = linear(l.color.b) * float(intensity);
    const Vector3 p = world.transformPoint({0, 0, 0});
    const Vector3 d = world.transformDirection({0, 0, -1}).normalized();
    r.position[0] = float(p.x), r.position[1] = float(p.y), r.position[2] = float(p.z);
    r.direction[0] = float(d.x), r.direction[1] = float(d.y), r.direction[2] = float(d.z);
    const double outer = std::clamp(std::isfinite(l.spotOuterAngle) ? l.spotOuterAngle : 45.0, 0.0, 360.0);
    const double inner = std::clamp(std::isfinite(l.spotInnerAngle) ? l.spotInnerAngle : 0.0, 0.0, outer);
    // Whole cone angles; half of each from the axis (a cone of 360° lights everything ahead
    // and behind alike).
    r.cosOuter = float(std::cos(std::min(outer, 359.999) * std::numbers::pi / 360));
    r.cosInner = float(std::cos(inner * std::numbers::pi / 360));
    return r;
}

} // namespace renderer

struct Renderer::Impl {
    std::unique_ptr<Rasterizer> rasterizer;
    // Snapshots of one size reuse the buffers no image holds any more: a new one of 1080p
    // costs its page faults every frame.
    std::shared_ptr<PixelBufferPool> pool;
    // Set when the last drawn snapshot's matrix could be inverted; while it is false, inverse
    // holds nothing usable and both point conversions answer zero.
    bool viewed = false;
    double width = 0, height = 0;
    Matrix4 viewProjection, inverse;
};

Renderer::Renderer(SceneRef scene, const QVariantMap &options) : m(std::make_unique<Impl>()), m_scene(std::move(scene))
{
    bool ok = false;
    const int threads = options.value(QStringLiteral("OmbrelRenderThreadCount")).toInt(&ok);
    m->rasterizer = std::make_unique<Rasterizer>(ok && threads > 0 ? threads : 0);
}

Renderer::~Renderer() = default;

void Renderer::setScene(SceneRef scene)
{
    m_scene = std::move(scene);
    m_pointOfView.reset();
    m->viewed = false;
}

Image Renderer::snapshotAtTime(double time, const Size &size, AntialiasingMode antialiasing)
{
    using namespace renderer;
    // Written as a negation so that a NaN side is refused too. The bounds match the rounding
    // below: 0.5 becomes 1 pixel, while 16384.5 would become 16385.
    if (!m_scene || !(size.width >= 0.5 && size.height >= 0.5 && size.width < 16384.5 && size.height < 16384.5))
        return {};
    const int width = int(std::lround(size.width)), height = int(std::lround(size.height));
    const double aspect = double(width) / height;
    const double t = std::isfinite(time) ? time : 0;
    const std::vector<Placed> nodes = placedNodes(*m_scene->rootNode(), t);

    if (!m_pointOfView) {
        NodeRef view = Node::node();
        view->setName(QStringLiteral("point of view"));
        const auto camera = std::find_if(nodes.begin(), nodes.end(), [](const Placed &p) { return p.node->camera() != nullptr; });
        if (camera != nodes.end()) {
            // The file's camera as it stands now.
            view->setCamera(camera->node->camera());
            view->setTransform(camera->world);
        } else {
            // Aimed at the bounding sphere of what there is to see.
            bool any = false;
            Vector3 lo, hi;
            for (const Placed &p : nodes) {
                Vector3 a, b;
                if (!p.node->geometry() || !p.node->geometry()->boundingBox(&a, &b) || !finite(p.world))
                    continue;
                // Bits 0, 1 and 2 of the corner choose x, y and z: corner 5 is (b.x, a.y, b.z).
                // All eight are needed, since a rotation can make any of them the outermost.
                for (int corner = 0; corner < 8; ++corner) {
                    const Vector3 w = p.world.transformPoint({corner & 1 ? b.x : a.x, corner & 2 ? b.y : a.y, corner & 4 ? b.z : a.z});
                    lo = any ? Vector3(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)) : w;
                    hi = any ? Vector3(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)) : w;
                    any = true;
                }
            }
            const Vector3 centre = any ? (lo + hi) * 0.5 : Vector3();
            double radius = any ? (hi - lo).length() / 2 : 1;
            if (!(radius > 0) || !std::isfinite(radius))
                radius = 1;
            auto camera = Camera::camera();
            camera->fieldOfView = 60;
            // The narrower of the two half angles decides, so that the sphere fits both ways. At
            // aspect 1 or more it is 30° and the distance 2 radii; at aspect 0.5 it is about 16.1°
            // and the distance about 3.6 radii.
            const double half = std::min(std::numbers::pi / 6, std::atan(std::tan(std::numbers::pi / 6) * aspect));
            const double distance = radius / std::sin(half);
            camera->zNear = distance / 20;
            camera->zFar = distance + 4 * radius;
            view->setCamera(camera);
            view->setPosition(centre + Vector3(0, 0, distance));
        }
        m_pointOfView = view;
    }
    // A point of view in the scene moves with its animation; one of our own stays put.
    Matrix4 eye = m_pointOfView->worldTransform();
    // The list holds transforms sampled at t, so a point of view found in it takes that one; a
    // hidden one is not in the list and keeps worldTransform().
    for (const Placed &p : nodes)
        if (p.node == m_pointOfView.get())
            eye = p.world;
    CameraRef camera = m_pointOfView->camera();
    if (!camera)
        camera = Camera::camera();
    Matrix4 view;
    if (!eye.inverted(&view))
        return {};
    const Matrix4 viewProjection = projection(*camera, aspect) * view;

    RasterScene scene;
    toFloats(viewProjection, scene.viewProjection);
    const Vector3 position = eye.transformPoint({0, 0, 0}), forward = eye.transformDirection({0, 0, -1}).normalized();
    scene.eye[0] = float(position.x), scene.eye[1] = float(position.y), scene.eye[2] = float(position.z);
    scene.orthographic = camera->usesOrthographicProjection;
    scene.viewDirection[0] = float(forward.x), scene.viewDirection[1] = float(forward.y), scene.viewDirection[2] = float(forward.z);
    for (const Placed &p : nodes) {
        // Taken before the geometry is looked at, so a node without a mesh, or with opacity 0,
        // still lights the scene.
        if (p.node->light() && finite(p.world))
            scene.lights.push_back(rasterLight(*p.node->light(), p.world));
        const Geometry *g = p.node->geometry().get();
        if (!g || g->triangleCount() == 0 || !(p.opacity > 0) || !finite(p.world))
            continue;
        const double det = p.world.determinant3();
        Matrix4 inverse;
        // A transform that flattens the mesh, such as a scale of 0 on one axis, has no inverse and
        // so no normal matrix; the mesh is left out.
        if (!(std::fabs(det) > 0) || !p.world.inverted(&inverse))
            continue;
        RasterDraw draw;
        draw.geometry = g;
        toFloats(p.world, draw.model);
        // The inverse transpose carries normals.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                draw.normal[c * 3 + r] = float(inverse.at(c, r));
        draw.mirrored = det < 0;
        // Materials repeat when there are fewer than elements: three elements with two materials
        // take 0, 1, 0. Each element gets an entry of its own because the node's opacity is folded
        // into it.
        for (size_t e = 0; e < g->elements().size(); ++e) {
            const Material *material = g->materials.empty() ? nullptr : g->materials[e % g->materials.size()].get();
            draw.materials.push_back(uint32_t(scene.materials.size()));
            scene.materials.push_back(rasterMaterial(material, p.opacity));
        }
        scene.draws.push_back(std::move(draw));
    }

    if (!m->pool || m->pool->width() != width || m->pool->height() != height)
        m->pool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, width, height);
    // A reused buffer may still hold an older picture; it needs no clearing, as the rasterizer
    // writes every byte.
    PixelBufferRef buffer = m->pool ? m->pool->createPixelBuffer() : nullptr;
    if (!buffer)
        return {};
    Rasterizer::Target target;
    target.width = width, target.height = height;
    target.samples = antialiasing == AntialiasingMode::Multisampling4X ? 4 : antialiasing == AntialiasingMode::Multisampling2X ? 2 : 1;
    target.pixels = static_cast<uint8_t *>(buffer->baseAddress());
    target.bytesPerRow = buffer->bytesPerRow();
    m->rasterizer->draw(scene, target);

    // Recorded only after the draw, and with the rounded size, so that the conversions match the
    // pixels.
    m->viewed = viewProjection.inverted(&m->inverse);
    m->viewProjection = viewProjection;
    m->width = width, m->height = height;

    // Values as drawn: no colour management between the scene and the working space.
    Image image = Image::imageWithPixelBuffer(buffer, {{QStringLiteral("kCIImageColorSpace"), QVariant()}});
    for (const auto &filter : m_scene->rootNode()->filters()) {
        if (!filter)
            continue;
        filter->setValue(QStringLiteral("inputImage"), QVariant::fromValue(image));
        const Image filtered = filter->outputImage();
        // Cleared once the output is taken, so that the filter does not itself keep the snapshot's
        // buffer from going back to the pool.
        filter->setValue(QStringLiteral("inputImage"), QVariant());
        if (!filtered.isNull())
            image = filtered;
    }
    return image;
}

Vector3 Renderer::projectPoint(const Vector3 &point) const
{
    if (!m->viewed)
        return {};
    double h[4];
    m->viewProjection.transform(point, h);
    if (h[3] == 0)
        return {};
    // The screen spans −1 to 1 after the division: h = (1, 0, z, 2) on a width of 200 gives x =
    // (0.5 + 1) / 2 · 200 = 150.
    return {(h[0] / h[3] + 1) / 2 * m->width, (h[1] / h[3] + 1) / 2 * m->height, h[2] / h[3]};
}

Vector3 Renderer::unprojectPoint(const Vector3 &point) const
{
    if (!m->viewed)
        return {};
    // Undoes the scaling of projectPoint: x = 150 on a width of 200 goes back to 0.5. The depth is
    // taken as it stands, so it must be on the scale projectPoint gives.
    const Vector3 ndc(2 * point.x / m->width - 1, 2 * point.y / m->height - 1, point.z);
    double h[4];
    m->inverse.transform(ndc, h);
    if (h[3] == 0)
        return {};
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}
