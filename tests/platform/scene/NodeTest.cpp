#include "platform/scene/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(Node, TreeRefusesCyclesAndMovesChildren)
{
    NodeRef a = Node::node(), b = Node::node(), c = Node::node();
    a->setName(QStringLiteral("a")), b->setName(QStringLiteral("b")), c->setName(QStringLiteral("c"));
    EXPECT_TRUE(a->addChildNode(b));
    EXPECT_TRUE(b->addChildNode(c));
    EXPECT_FALSE(c->addChildNode(a)); // its own ancestor
    EXPECT_FALSE(a->addChildNode(a));
    EXPECT_FALSE(a->addChildNode(nullptr));
    EXPECT_EQ(a->childNodeWithName(QStringLiteral("c"), false), nullptr);
    EXPECT_EQ(a->childNodeWithName(QStringLiteral("c"), true), c);
    // Added elsewhere, it leaves its former parent.
    EXPECT_TRUE(a->addChildNode(c));
    EXPECT_TRUE(b->childNodes().empty());
    EXPECT_EQ(c->parentNode(), a.get());
    c->removeFromParentNode();
    EXPECT_EQ(a->childNodes().size(), 1u);
    EXPECT_EQ(c->parentNode(), nullptr);
}

TEST(Node, PlacementComposesDownTheTree)
{
    NodeRef parent = Node::node(), child = Node::node();
    parent->addChildNode(child);
    parent->setPosition({10, 0, 0});
    parent->setEulerAngles({0, std::numbers::pi / 2, 0}); // a quarter turn about y
    child->setPosition({1, 0, 0});
    child->setScale({2, 2, 2});
    const Vector3 p = child->convertPosition({1, 0, 0}, nullptr);
    EXPECT_NEAR(p.x, 10, 1e-12); EXPECT_NEAR(p.y, 0, 1e-12); EXPECT_NEAR(p.z, -3, 1e-12);
    const Vector3 inParent = child->convertPosition({1, 0, 0}, parent.get());
    EXPECT_NEAR(inParent.x, 3, 1e-12); EXPECT_NEAR(inParent.z, 0, 1e-12);
    // Euler angles come back as they were set; a transform splits into the same placement.
    const Vector3 angles(0.3, -0.7, 1.1);
    child->setEulerAngles(angles);
    EXPECT_NEAR((child->eulerAngles() - angles).length(), 0, 1e-12);
    const Matrix4 m = child->transform();
    NodeRef copy = Node::node();
    ASSERT_TRUE(copy->setTransform(m));
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(copy->transform().m[i], m.m[i], 1e-12);
    EXPECT_FALSE(copy->setTransform(Matrix4::scaling({0, 1, 1})));
}

TEST(Node, QuaternionsTurnAsTheyShould)
{
    // The platform's orientation for a quarter turn clockwise about z seen from +z.
    const double s = std::sin(std::numbers::pi / 4);
    const Quaternion q(0, 0, -s, s);
    const Vector3 v = q.rotate({1, 0, 0});
    EXPECT_NEAR(v.x, 0, 1e-12); EXPECT_NEAR(v.y, -1, 1e-12);
    const Quaternion half = Quaternion::slerp(Quaternion(), q, 0.5);
    EXPECT_NEAR(half.rotate({1, 0, 0}).y, -std::sin(std::numbers::pi / 4), 1e-12);
    const Quaternion t = Quaternion::turning({0, 0, -1}, {1, 0, 0});
    EXPECT_NEAR((t.rotate({0, 0, -1}) - Vector3(1, 0, 0)).length(), 0, 1e-12);
}

TEST(Node, AnimationsInterpolateAndHoldTheirEnds)
{
    NodeAnimation a;
    a.positions = {{2, Vector3(4, 0, 0)}, {0, Vector3(0, 0, 0)}, {1, Vector3(NAN, 0, 0)}};
    a.tidy(); // sorted, the key that is not a number dropped
    ASSERT_EQ(a.positions.size(), 2u);
    Vector3 p(9, 9, 9), s(1, 1, 1);
    Quaternion q;
    for (const auto &[t, x] : std::initializer_list<std::pair<double, double>>{{-1, 0}, {0, 0}, {0.5, 1}, {2, 4}, {7, 4}}) {
        a.sample(t, &p, &q, &s);
        EXPECT_DOUBLE_EQ(p.x, x) << t;
    }
    EXPECT_EQ(s, Vector3(1, 1, 1)); // no keys: the node's own value
}

} // namespace
