#pragma once

#include "Scene.h"

#include "platform/image/Geometry.h"
#include "platform/image/Image.h"

#include <QVariantMap>

#include <memory>

// Renders a scene into an image of the image engine, on the processor (see Rasterizer):
// triangles with a depth buffer and coverage samples, lit by every light of the scene
// (ambient, point, directional, spot; an IES light as a spot), with each surface's diffuse
// colour or picture, a Blinn-Phong highlight and its node's opacity. The result is
// premultiplied, transparent where nothing is drawn, origin bottom-left, 8 bits per
// component, through the root node's filters. The same scene gives the same bytes
// whatever the thread count.
//
// The point of view is fixed at the first snapshot when none was set: the scene's first
// camera as it stands then, or else a camera of 60° vertical field on +z aimed at the
// centre of the scene's bounding sphere at distance D, where the sphere just fits the view,
// with zNear = D/20 and zFar = D + 4·radius. Points project against the last snapshot's
// screen: pixels from its bottom-left corner, depth 0 at zNear to 1 at zFar.
//
// Used from one thread at a time.
class Renderer {
public:
    enum class AntialiasingMode { None = 0, Multisampling2X = 1, Multisampling4X = 2 };

    // Option "OmbrelRenderThreadCount": worker threads (default: all; for tests and the bench).
    explicit Renderer(SceneRef scene = {}, const QVariantMap &options = {});
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    SceneRef scene() const { return m_scene; }
    // Also forgets the point of view and the last screen.
    void setScene(SceneRef scene);

    // The node whose camera views the scene; null before the first snapshot unless set.
    NodeRef pointOfView() const { return m_pointOfView; }
    void setPointOfView(NodeRef node) { m_pointOfView = std::move(node); }

    // The scene at `time` seconds (the file's animations sampled then) in an image of `size`
    // pixels (rounded, 1 … 16384 each way); null without a scene or for another size.
    Image snapshotAtTime(double time, const Size &size, AntialiasingMode antialiasing);

    // A scene point onto the last snapshot's screen (x, y in pixels, z the depth), and back.
    // Before any snapshot both give the zero vector.
    Vector3 projectPoint(const Vector3 &point) const;
    Vector3 unprojectPoint(const Vector3 &point) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
    SceneRef m_scene;
    NodeRef m_pointOfView;
};
