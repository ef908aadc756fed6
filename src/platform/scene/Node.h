#pragma once

#include "Camera.h"
#include "Geometry.h"
#include "Light.h"
#include "Matrix4.h"
#include "NodeAnimation.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class Filter;
class Node;
using NodeRef = std::shared_ptr<Node>;

// One node of a scene graph: a place (position, orientation, scale relative to its parent)
// that may carry a mesh, a light or a camera, and children placed relative to it. A node
// owns its children; its parent is known without being owned. Used from one thread at a
// time (the renderer reads the graph only while it prepares a snapshot).
class Node : public std::enable_shared_from_this<Node> {
public:
    static NodeRef node();
    static NodeRef nodeWithGeometry(GeometryRef geometry);
    Node() = default;
    ~Node();
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // --- The tree ------------------------------------------------------------------------
    const std::vector<NodeRef> &childNodes() const { return m_children; }
    Node *parentNode() const { return m_parent; }
    // Appends the child, taking it from its former parent. False, with nothing changed, for
    // no node, this node itself or one of its ancestors.
    bool addChildNode(const NodeRef &child);
    void removeFromParentNode();
    // The first node of that name among the children, or with `recursively` anywhere below
    // (depth first); null when there is none.
    NodeRef childNodeWithName(const QString &name, bool recursively) const;

    // --- Placement relative to the parent ------------------------------------------------
    Vector3 position() const { return m_position; }
    void setPosition(const Vector3 &position) { m_position = position; }
    Vector3 scale() const { return m_scale; }
    void setScale(const Vector3 &scale) { m_scale = scale; }
    Quaternion orientation() const { return m_orientation; }
    void setOrientation(const Quaternion &orientation) { m_orientation = orientation; }
    // Radians: pitch about x, yaw about y, roll about z, applied roll first (see Quaternion).
    Vector3 eulerAngles() const { return m_orientation.eulerAngles(); }
    void setEulerAngles(const Vector3 &angles) { m_orientation = Quaternion::withEulerAngles(angles); }
    // Position · orientation · scale.
    Matrix4 transform() const { return Matrix4::withTRS(m_position, m_orientation, m_scale); }
    // Split into position, orientation and scale (a shear is lost); false, with nothing
    // changed, when the matrix cannot be split (singular or not finite).
    bool setTransform(const Matrix4 &transform);
    // From this node's space to the scene's.
    Matrix4 worldTransform() const;
    // A point of this node's space in the space of `node`, or of the scene when null.
    Vector3 convertPosition(const Vector3 &position, const Node *node) const;

    // --- Appearance ----------------------------------------------------------------------
    // 0 … 1, multiplied down the tree.
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    // A hidden node is not drawn, nor anything below it, and its lights do not shine.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    GeometryRef geometry() const { return m_geometry; }
    void setGeometry(GeometryRef geometry) { m_geometry = std::move(geometry); }
    LightRef light() const { return m_light; }
    void setLight(LightRef light) { m_light = std::move(light); }
    CameraRef camera() const { return m_camera; }
    void setCamera(CameraRef camera) { m_camera = std::move(camera); }

    // Image filters applied in order to the rendered picture of the scene (the renderer
    // honours those of the root node). They are found by their name().
    const QList<std::shared_ptr<Filter>> &filters() const { return m_filters; }
    void setFilters(const QList<std::shared_ptr<Filter>> &filters) { m_filters = filters; }
    // "filters.<filter name>.<input key>": sets that input of the named filter. False when
    // the path has another form, no filter has the name or the filter refuses the value.
    bool setValueForKeyPath(const QString &keyPath, const QVariant &value);
    QVariant valueForKeyPath(const QString &keyPath) const;

    // --- Animation -----------------------------------------------------------------------
    std::shared_ptr<const NodeAnimation> animation() const { return m_animation; }
    void setAnimation(std::shared_ptr<const NodeAnimation> animation) { m_animation = std::move(animation); }
    // The transform at time t in seconds: the animation's channels in place of the node's
    // own position, orientation and scale where it has keys.
    Matrix4 presentationTransform(double t) const;

private:
    QString m_name;
    Node *m_parent = nullptr;
    std::vector<NodeRef> m_children;
    Vector3 m_position;
    Vector3 m_scale{1, 1, 1};
    Quaternion m_orientation;
    double m_opacity = 1;
    bool m_hidden = false;
    GeometryRef m_geometry;
    LightRef m_light;
    CameraRef m_camera;
    QList<std::shared_ptr<Filter>> m_filters;
    std::shared_ptr<const NodeAnimation> m_animation;
};
