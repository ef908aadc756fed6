/*
 * Keeps the scene tree consistent, chains placements up to the scene's space and passes key-path
 * values on to the node's filters. Each link is held twice, as an owning entry in the parent's
 * m_children and a plain m_parent pointer back, and adding, removing and destroying nodes update
 * both sides together. World transforms are computed afresh by walking the m_parent chain, so
 * nothing needs invalidating when a node moves.
 */
#include "Node.h"

#include "platform/image/Filter.h"

#include <algorithm>
#include <cmath>

namespace node {

// "filters.<name>.<key>" split into the filter's name and the key; false for another form.
bool splitFilterPath(const QString &path, QString *name, QString *key)
{
    static const QString prefix = QStringLiteral("filters.");
    if (!path.startsWith(prefix))
        return false;
    // Splitting at the last dot lets a filter's name contain dots: "filters.a.b.radius" gives
    // "a.b" and "radius".
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Refuses an empty name or key. In "filters.radius" the last dot is the prefix's own, so there
    // is no name.
    if (dot <= prefix.size() || dot == path.size() - 1)
        return false;
    *name = path.mid(prefix.size(), dot - prefix.size());
    *key = path.mid(dot + 1);
    return true;
}

} // namespace node

NodeRef Node::node()
{
    return std::make_shared<Node>();
}

NodeRef Node::nodeWithGeometry(GeometryRef geometry)
{
    NodeRef n = node();
    n->setGeometry(std::move(geometry));
    return n;
}

Node::~Node()
{
    // Children outliving this node (held elsewhere) no longer have a parent.
    for (const NodeRef &child : m_children)
        child->m_parent = nullptr;
}

bool Node::addChildNode(const NodeRef &child)
{
    if (!child)
        return false;
    // The walk starts at this node, so it also catches a node added to itself. A cycle would make
    // worldTransform loop forever and keep its nodes alive through one another.
    for (const Node *n = this; n; n = n->m_parent)
        if (n == child.get())
            return false;
    const NodeRef keep = child; // removing it from its parent may drop the last other owner
    // Detaching first keeps the node in one child list at a time; adding a child its parent
    // already has moves it to the end.
    keep->removeFromParentNode();
    keep->m_parent = this;
    m_children.push_back(keep);
    return true;
}

void Node::removeFromParentNode()
{
    Node *parent = m_parent;
    if (!parent)
        return;
    // Cleared before the erase, which may release the last owner and destroy this node; no member
    // is read after that.
    m_parent = nullptr;
    auto &siblings = parent->m_children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const NodeRef &n) { return n.get() == this; }),
                   siblings.end());
}

NodeRef Node::childNodeWithName(const QString &name, bool recursively) const
{
    // Direct children win over deeper nodes, even those below an earlier sibling. The loop below
    // treats each node's children the same way.
    for (const NodeRef &child : m_children)
        if (child->m_name == name)
            return child;
    if (recursively) {
        // Depth first, without recursion: a deep tree must not use up the stack.
        std::vector<const Node *> stack;
        // Pushed in reverse so that the first child is popped, and its subtree searched, first.
        for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
            stack.push_back(it->get());
        while (!stack.empty()) {
            const Node *n = stack.back();
            stack.pop_back();
            for (const NodeRef &child : n->m_children)
                if (child->m_name == name)
                    return child;
            for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
                stack.push_back(it->get());
        }
    }
    return nullptr;
}

bool Node::setTransform(const Matrix4 &transform)
{
    Vector3 t, s;
    Quaternion r;
    if (!transform.decompose(&t, &r, &s))
        return false;
    m_position = t, m_orientation = r, m_scale = s;
    return true;
}

Matrix4 Node::worldTransform() const
{
    Matrix4 m = transform();
    // Each parent multiplies from the left, so the node's own transform applies first and the
    // root's last. Animations play no part here.
    for (const Node *n = m_parent; n; n = n->m_parent)
        m = n->transform() * m;
    return m;
}

Vector3 Node::convertPosition(const Vector3 &position, const Node *node) const
{
    const Vector3 world = worldTransform().transformPoint(position);
    if (!node)
        return world;
    // When the other node's transform has no inverse, as with a zero scale, this stays the
    // identity and the scene position is returned.
    Matrix4 inverse;
    node->worldTransform().inverted(&inverse);
    return inverse.transformPoint(world);
}

void Node::setOpacity(double opacity)
{
    // std::clamp would let a NaN through, whereas infinities end up at 0 or 1.
    if (std::isnan(opacity))
        return;
    m_opacity = std::clamp(opacity, 0.0, 1.0);
}

bool Node::setValueForKeyPath(const QString &keyPath, const QVariant &value)
{
    QString name, key;
    if (!node::splitFilterPath(keyPath, &name, &key))
        return false;
    // The first filter of that name decides, even by refusing the value; later namesakes are not
    // tried.
    for (const auto &filter : m_filters)
        if (filter && filter->name() == name)
            return filter->setValue(key, value);
    return false;
}

QVariant Node::valueForKeyPath(const QString &keyPath) const
{
    QString name, key;
    if (!node::splitFilterPath(keyPath, &name, &key))
        return {};
    for (const auto &filter : m_filters)
        if (filter && filter->name() == name)
            return filter->valueForKey(key);
    return {};
}

Matrix4 Node::presentationTransform(double t) const
{
    if (!m_animation)
        return transform();
    // Sampling works on copies, so playing an animation never alters the node's own placement. The
    // result is relative to the parent.
    Vector3 position = m_position, scale = m_scale;
    Quaternion orientation = m_orientation;
    m_animation->sample(t, &position, &orientation, &scale);
    return Matrix4::withTRS(position, orientation, scale);
}
