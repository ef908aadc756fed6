/*
 * Walks a parsed layer from its roots and makes the node tree for it. A prim becomes a node with
 * its transform, a Mesh can also get geometry and a material, and children follow by recursion.
 * Counts and indices of a mesh are checked before use; its primvars are resolved to a lookup by
 * face, corner and point, then spread over one vertex per corner. Materials make no nodes of their
 * own but are reached by path from a mesh's binding and shared between meshes. The first failure
 * ends the whole build with a null result and a reason.
 */
#include "UsdaSceneBuilder.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace usdascenebuilder {

// Where a primvar's values belong, and how many it needs.
enum class Interpolation { Constant, Uniform, Vertex, FaceVarying };

// `points` is the number of positions and `corners` the length of the face index list; a cube of
// quads has 8 points, 6 faces and 24 corners.
struct Counts {
    size_t points = 0, faces = 0, corners = 0;
};

// A primvar resolved: for each face corner, the index of its value.
struct Primvar {
    // Borrowed from the layer, or from a local vector of mesh(), and so valid only while that
    // lives.
    const std::vector<double> *values = nullptr;
    int size = 0; // numbers per value
    Interpolation interpolation = Interpolation::Constant;
    std::vector<int> indices; // from ":indices", else empty

    bool present() const { return values != nullptr; }
    // The value of the face corner c of face f whose point is p.
    const double *at(size_t f, size_t c, size_t p) const
    {
        // Does no bounds check: primvar() has made sure that the number of values and the indices
        // fit the mesh. For example, texture coordinates (size 2) per corner with indices[5] = 7
        // give corner 5 the numbers 14 and 15.
        size_t i = 0;
        switch (interpolation) {
        case Interpolation::Constant: i = 0; break;
        case Interpolation::Uniform: i = f; break;
        case Interpolation::Vertex: i = p; break;
        case Interpolation::FaceVarying: i = c; break;
        }
        if (!indices.empty())
            i = size_t(indices[i]);
        return values->data() + i * size_t(size);
    }
};

class Builder {
public:
    Builder(const UsdaLayer &layer, const UsdaSceneBuilder::AssetReader &readAsset, QString *error)
        : m_layer(layer), m_readAsset(readAsset), m_error(error)
    {
        for (size_t i = 0; i < layer.prims.size(); ++i)
            m_byPath.insert(layer.prims[i].path, int(i));
    }

    NodeRef build()
    {
        // An extra node above the roots carries the change of axis and unit, which leaves the
        // prims' own transforms as written. For a z-up layer the turn of −90° about x takes (0, 0,
        // 1) to (0, 1, 0).
        NodeRef content = Node::node();
        content->setName(QStringLiteral("layer"));
        // Scenes stand with y up, in metres.
        if (m_layer.upAxis == QLatin1String("Z"))
            content->setOrientation(Quaternion::withAxisAngle({1, 0, 0}, -std::numbers::pi / 2));
        const double metres = m_layer.metersPerUnit;
        // Zero means the layer gave no unit, and then the scale stays untouched. A layer in
        // centimetres gives 0.01; extreme values are held between 1e-6 and 1e6.
        if (metres > 0 && std::isfinite(metres))
            content->setScale(Vector3(1, 1, 1) * std::clamp(metres, 1e-6, 1e6));
        for (int root : m_layer.roots) {
            NodeRef n;
            if (!prim(root, &n))
                return nullptr;
            if (n)
                content->addChildNode(n);
        }
        // Nodes alone do not count as a result: a layer with only transforms or empty meshes is
        // refused here.
        if (m_triangles == 0) {
            *m_error = QStringLiteral("This file holds no 3D object that Ombrel can show.");
            return nullptr;
        }
        return content;
    }

private:
    bool fail(int line, const QString &what)
    {
        *m_error = QStringLiteral("This 3D object cannot be read: line %1: %2.").arg(line).arg(what);
        return false;
    }

    const UsdaPrim *primAt(const QString &path) const
    {
        // A target may name a property of the prim ("/Mat/Shader.outputs:surface").
        QString p = path;
        // Only a dot after the last slash starts a property name, so the text is cut there:
        // "/Mat/Shader.outputs:surface" becomes "/Mat/Shader". The path must then match whole, and
        // as the parser's paths begin with a slash, a relative target finds nothing.
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        const qsizetype dot = p.indexOf(QLatin1Char('.'), slash < 0 ? 0 : slash);
        if (dot >= 0)
            p.truncate(dot);
        const int i = m_byPath.value(p, -1);
        return i < 0 ? nullptr : &m_layer.prims[size_t(i)];
    }

    // Null `out` for a prim that makes no node.
    bool prim(int index, NodeRef *out)
    {
        const UsdaPrim &p = m_layer.prims[size_t(index)];
        out->reset();
        // Returning here skips the children as well. Materials and their shaders are read through
        // bound(), from the layer and not from the node tree.
        if (p.specifier == QLatin1String("class") || p.typeName == QLatin1String("Material") || p.typeName == QLatin1String("Shader")
            || p.typeName == QLatin1String("GeomSubset"))
            return true;
        NodeRef n = Node::node();
        n->setName(p.name);
        if (!transform(p, *n))
            return false;
        if (p.typeName == QLatin1String("Mesh") && !mesh(p, *n))
            return false;
        for (int child : p.children) {
            NodeRef c;
            if (!prim(child, &c))
                return false;
            if (c)
                n->addChildNode(c);
        }
        *out = n;
        return true;
    }

    // Copies the numbers out only when there are exactly `count` of them and none is infinite or
    // NaN, so transform() can index the result without further checks.
    bool numbersOf(const UsdaProperty &a, size_t count, std::vector<double> *out)
    {
        if (!a.value.isNumbers() || a.value.numbers.size() != count)
            return fail(a.line, QStringLiteral("“%1” should hold %2 numbers").arg(a.name).arg(count));
        for (double v : a.value.numbers)
            if (!std::isfinite(v))
                return fail(a.line, QStringLiteral("“%1” holds a number that is not finite").arg(a.name));
        *out = a.value.numbers;
        return true;
    }

    // Multiplies the steps named in xformOpOrder into one matrix. Operations that the order does
    // not name have no effect, and without an order the node keeps its default transform.
    bool transform(const UsdaPrim &p, Node &n)
    {
        const UsdaProperty *order = p.property(QStringLiteral("xformOpOrder"));
        if (!order)
            return true;
        Matrix4 m;
        for (QString op : order->value.strings) {
            if (op == QLatin1String("!resetXformStack!"))
                continue;
            // The mark is 8 characters long and is stripped for the lookup, so an operation and
            // its inverse share one property, as a pivot does: "xformOp:translate:pivot" before a
            // rotation and "!invert!xformOp:translate:pivot" after it.
            const bool invert = op.startsWith(QLatin1String("!invert!"));
            if (invert)
                op.remove(0, 8);
            const UsdaProperty *a = p.property(op);
            if (!a)
                return fail(order->line, QStringLiteral("the transform “%1” is not defined").arg(op));
            // The second part of the name is the kind: "xformOp:rotateXYZ:tilt" gives "rotateXYZ".
            const QString kind = op.section(QLatin1Char(':'), 1, 1);
            std::vector<double> v;
            Matrix4 step;
            const auto axis = [](QChar c) {
                return c == QLatin1Char('X') ? Vector3(1, 0, 0) : c == QLatin1Char('Y') ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
            };
            const double degrees = std::numbers::pi / 180;
            if (kind == QLatin1String("translate")) {
                if (!numbersOf(*a, 3, &v))
                    return false;
                step = Matrix4::translation({v[0], v[1], v[2]});
            } else if (kind == QLatin1String("scale")) {
                if (!numbersOf(*a, 3, &v))
                    return false;
                step = Matrix4::scaling({v[0], v[1], v[2]});
            } else if (kind.size() == 7 && kind.startsWith(QLatin1String("rotate"))) {
                if (!numbersOf(*a, 1, &v))
                    return false;
                step = Matrix4::rotation(Quaternion::withAxisAngle(axis(kind.at(6)), v[0] * degrees));
            } else if (kind.size() == 9 && kind.startsWith(QLatin1String("rotate"))) {
                // "rotateXYZ": about X first, then Y, then Z; the angles are given as (x, y, z).
                if (!numbersOf(*a, 3, &v))
                    return false;
                Quaternion q;
                // A new turn is multiplied on the left and so applies after those before it. The
                // letter, not its position, picks the angle: "rotateZXY" starts with v[2].
                for (int k = 0; k < 3; ++k) {
                    const QChar c = kind.at(6 + k);
                    const int component = c == QLatin1Char('X') ? 0 : c == QLatin1Char('Y') ? 1 : 2;
                    q = Quaternion::withAxisAngle(axis(c), v[size_t(component)] * degrees) * q;
                }
                step = Matrix4::rotation(q);
            } else if (kind == QLatin1String("orient")) {
                // Written real part first.
                if (!numbersOf(*a, 4, &v))
                    return false;
                step = Matrix4::rotation(Quaternion(v[1], v[2], v[3], v[0]));
            } else if (kind == QLatin1String("transform")) {
                if (!numbersOf(*a, 16, &v))
                    return false;
                // USD writes matrices for row vectors, with the translation in the last row,
                // numbers 12 to 14.
                step = Matrix4::fromRowVectorRows(v.data());
            } else {
                return fail(a->line, QStringLiteral("the transform “%1” is of a kind Ombrel does not read").arg(op));
            }
            if (invert && !step.inverted(&step))
                return fail(a->line, QStringLiteral("the transform “%1” cannot be inverted").arg(op));
            // The first operation listed ends up leftmost and acts last. With translate, rotate,
            // scale the product is T · R · S: a point is scaled, turned and then moved.
            m = m * step;
        }
        // A transform that flattens everything shows nothing.
        if (!n.setTransform(m))
            n.setHidden(true);
        return true;
    }

    bool integers(const UsdaProperty &a, std::vector<int> *out)
    {
        // The parser leaves an empty array without a kind, so None is read as an empty list.
        if (a.value.kind == UsdaValue::Kind::None) {
            out->clear();
            return true;
        }
        if (!a.value.isNumbers())
            return fail(a.line, QStringLiteral("“%1” should hold whole numbers").arg(a.name));
        out->resize(a.value.numbers.size());
        for (size_t i = 0; i < out->size(); ++i) {
            const double v = a.value.numbers[i];
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused too. The upper bound keeps the conversion to int defined, and the floor test
            // refuses fractions such as 1.5.
            if (!(v >= 0 && v <= 2147483647.0) || v != std::floor(v))
                return fail(a.line, QStringLiteral("“%1” holds %2, which is not a count or an index").arg(a.name).arg(v));
            (*out)[i] = int(v);
        }
        return true;
    }

    // A primvar of `size` numbers per value, checked against the mesh; absent when the mesh
    // does not have it.
    bool primvar(const UsdaPrim &p, const QString &name, int size, const Counts &counts, Primvar *out, bool vertexByDefault)
    {
        *out = Primvar();
        const UsdaProperty *a = p.property(name);
        if (!a || a->value.kind == UsdaValue::Kind::None)
            return true;
        if (!a->value.isNumbers() || a->value.numbers.size() % size_t(size) != 0 || a->value.numbers.empty())
            return fail(a->line, QStringLiteral("“%1” should hold groups of %2 numbers").arg(name).arg(size));
        for (double v : a->value.numbers)
            if (!std::isfinite(v))
                return fail(a->line, QStringLiteral("“%1” holds a number that is not finite").arg(name));
        const size_t values = a->value.numbers.size() / size_t(size);
        out->values = &a->value.numbers;
        out->size = size;
        if (const UsdaProperty *indices = p.property(name + QStringLiteral(":indices"))) {
            if (!integers(*indices, &out->indices))
                return false;
            // integers() has ruled out negatives, so the cast keeps the value, and at() can then
            // use the indices unchecked.
            for (int i : out->indices)
                if (size_t(i) >= values)
                    return fail(indices->line, QStringLiteral("“%1” names value %2 of %3").arg(indices->name).arg(i).arg(values));
        }
        // With indices, their number is what has to fit the mesh: 4 colours with 24 indices count
        // as 24, one for each corner of a cube.
        const size_t n = out->indices.empty() ? values : out->indices.size();
        const QString &given = a->interpolation;
        // The order of the tests settles ties. A single triangle has 3 points and 3 corners, so 3
        // values go to the points for normals, where vertexByDefault is set, and to the corners
        // otherwise. A tetrahedron has 4 points and 4 faces, and there the points win.
        if (given.isEmpty()) {
            // Not said: the count tells.
            if (vertexByDefault && n == counts.points)
                out->interpolation = Interpolation::Vertex;
            else if (n == counts.corners)
                out->interpolation = Interpolation::FaceVarying;
            else if (n == counts.points)
                out->interpolation = Interpolation::Vertex;
            else if (n == counts.faces)
                out->interpolation = Interpolation::Uniform;
            else if (n == 1)
                out->interpolation = Interpolation::Constant;
            else
                return fail(a->line, QStringLiteral("“%1” has %2 values, which fit none of the mesh's points, faces or corners").arg(name).arg(n));
            return true;
        }
        size_t needed = 1;
        if (given == QLatin1String("constant")) {
            out->interpolation = Interpolation::Constant;
        } else if (given == QLatin1String("uniform")) {
            out->interpolation = Interpolation::Uniform, needed = counts.faces;
        } else if (given == QLatin1String("vertex") || given == QLatin1String("varying")) {
            out->interpolation = Interpolation::Vertex, needed = counts.points;
        } else if (given == QLatin1String("faceVarying")) {
            out->interpolation = Interpolation::FaceVarying, needed = counts.corners;
        } else {
            return fail(a->line, QStringLiteral("“%1” has the unknown interpolation “%2”").arg(name, given));
        }
        // Too few values would let at() read past the end. Surplus values are accepted and
        // ignored.
        if (n < needed)
            return fail(a->line, QStringLiteral("“%1” has %2 values where its interpolation needs %3").arg(name).arg(n).arg(needed));
        return true;
    }

    bool mesh(const UsdaPrim &p, Node &n)
    {
        const UsdaProperty *points = p.property(QStringLiteral("points"));
        const UsdaProperty *countsAttr = p.property(QStringLiteral("faceVertexCounts"));
        const UsdaProperty *indicesAttr = p.property(QStringLiteral("faceVertexIndices"));
        if (!points || !countsAttr || !indicesAttr)
            return true; // nothing to draw
        if (!points->value.isNumbers() || points->value.numbers.size() % 3 != 0)
            return fail(points->line, QStringLiteral("“points” should hold groups of three numbers"));
        for (double v : points->value.numbers)
            if (!std::isfinite(v))
                return fail(points->line, QStringLiteral("“points” holds a number that is not finite"));
        const std::vector<double> &position = points->value.numbers;
        std::vector<int> faceCounts, faceIndices;
        if (!integers(*countsAttr, &faceCounts) || !integers(*indicesAttr, &faceIndices))
            return false;
        Counts counts{position.size() / 3, faceCounts.size(), faceIndices.size()};
        size_t sum = 0;
        for (int c : faceCounts) {
            if (c < 3)
                return fail(countsAttr->line, QStringLiteral("a face has %1 corners; faces need three or more").arg(c));
            sum += size_t(c);
            if (sum > faceIndices.size())
                break;
        }
        if (sum != faceIndices.size())
            return fail(countsAttr->line, QStringLiteral("the faces have %1 corners in all but “faceVertexIndices” holds %2")
                                              .arg(sum)
                                              .arg(faceIndices.size()));
        // Checked once here, so the loops below can use the indices on the positions directly.
        for (int i : faceIndices)
            if (size_t(i) >= counts.points)
                return fail(indicesAttr->line, QStringLiteral("the face vertex index %1 lies outside the mesh's %2 points")
                                                   .arg(i)
                                                   .arg(counts.points));
        if (counts.corners > Geometry::kMaximumVertices)
            return fail(countsAttr->line, QStringLiteral("the mesh has more than %1 corners").arg(Geometry::kMaximumVertices));

        Primvar normals, st, colours;
        // When both are given, primvars:normals is used and the plain normals are ignored.
        const QString normalsName = p.property(QStringLiteral("primvars:normals")) ? QStringLiteral("primvars:normals") : QStringLiteral("normals");
        if (!primvar(p, normalsName, 3, counts, &normals, true) || !primvar(p, texcoordName(p), 2, counts, &st, false)
            || !primvar(p, QStringLiteral("primvars:displayColor"), 3, counts, &colours, false))
            return false;
        const UsdaProperty *orientation = p.property(QStringLiteral("orientation"));
        const bool leftHanded = orientation && orientation->value.strings.value(0) == QLatin1String("leftHanded");

        // Normals made per point from the faces when the mesh has none.
        std::vector<double> made;
        // `made` is declared outside this block because `normals` will point into it until the
        // vertices are filled.
        if (!normals.present()) {
            made.assign(position.size(), 0.0);
            size_t corner = 0;
            for (int c : faceCounts) {
                const int *f = faceIndices.data() + corner;
                const auto point = [&](int k) { return Vector3(position[3 * size_t(f[k])], position[3 * size_t(f[k]) + 1], position[3 * size_t(f[k]) + 2]); };
                // Splits the face into a fan around its first corner: a quad gives (0, 1, 2) and
                // (0, 2, 3).
                for (int k = 1; k + 1 < c; ++k) {
                    // The cross product is as long as twice the triangle's area, so larger
                    // triangles weigh more in the sum at a shared point.
                    Vector3 normal = (point(k) - point(0)).cross(point(k + 1) - point(0));
                    if (leftHanded)
                        normal = -normal;
                    const double value[3] = {normal.x, normal.y, normal.z};
                    for (int j : {0, k, k + 1})
                        for (int d = 0; d < 3; ++d)
                            made[3 * size_t(f[j]) + size_t(d)] += value[d];
                }
                corner += size_t(c);
            }
            for (size_t i = 0; i < made.size(); i += 3) {
                const Vector3 v = Vector3(made[i], made[i + 1], made[i + 2]).normalized();
                made[i] = v.x, made[i + 1] = v.y, made[i + 2] = v.z;
            }
            // From here on the generated normals look like a vertex primvar from the layer, so the
            // loop below needs no second path.
            normals.values = &made;
            normals.size = 3;
            normals.interpolation = Interpolation::Vertex;
        }

        // One vertex per face corner, so that every interpolation can be honoured.
        GeometrySources s;
        s.positions.resize(3 * counts.corners);
        s.normals.resize(3 * counts.corners);
        if (st.present())
            s.texcoords.resize(2 * counts.corners);
        // A constant colour is not copied to the vertices; it can go into the default material
        // further down.
        const bool vertexColours = colours.present() && colours.interpolation != Interpolation::Constant;
        if (vertexColours)
            s.colors.resize(4 * counts.corners);
        GeometryElement element;
        // A face with c corners makes c − 2 triangles, so the total is corners − 2 × faces: 24 −
        // 12 = 12 triangles and 36 indices for a cube. With at least 3 corners a face, checked
        // above, the subtraction cannot go below zero.
        element.indices.reserve(3 * (counts.corners - 2 * counts.faces));
        size_t corner = 0;
        for (size_t f = 0; f < counts.faces; ++f) {
            const int c = faceCounts[f];
            for (int k = 0; k < c; ++k) {
                const size_t at = corner + size_t(k), point = size_t(faceIndices[at]);
                for (int d = 0; d < 3; ++d) {
                    s.positions[3 * at + size_t(d)] = float(position[3 * point + size_t(d)]);
                    s.normals[3 * at + size_t(d)] = float(normals.at(f, at, point)[d]);
                }
                if (st.present())
                    s.texcoords[2 * at] = float(st.at(f, at, point)[0]), s.texcoords[2 * at + 1] = float(st.at(f, at, point)[1]);
                if (vertexColours) {
                    const double *rgb = colours.at(f, at, point);
                    s.colors[4 * at] = float(rgb[0]), s.colors[4 * at + 1] = float(rgb[1]), s.colors[4 * at + 2] = float(rgb[2]);
                    s.colors[4 * at + 3] = 1;
                }
            }
            for (int k = 1; k + 1 < c; ++k) {
                const uint32_t a = uint32_t(corner), b = uint32_t(corner + size_t(k)), d = uint32_t(corner + size_t(k) + 1);
                // Left-handed faces swap the last two corners, so that their triangles wind like
                // the right-handed ones. A quad starting at corner 4 gives (4, 5, 6) and (4, 6,
                // 7), or (4, 6, 5) and (4, 7, 6) when left-handed.
                element.indices.insert(element.indices.end(), {a, leftHanded ? d : b, leftHanded ? b : d});
            }
            corner += size_t(c);
        }
        if (element.indices.empty())
            return true;
        m_triangles += element.indices.size() / 3;
        std::vector<GeometryElement> elements;
        elements.push_back(std::move(element));
        QString reason;
        GeometryRef g = Geometry::geometryWithSources(std::move(s), std::move(elements), &reason);
        if (!g)
            return fail(p.line, reason);
        // A bound material takes precedence over a constant displayColor, which is used only when
        // bound() finds nothing. Colours that vary over the mesh are already in the vertices in
        // either case.
        MaterialRef material = bound(p);
        if (!material) {
            material = Material::material();
            if (colours.present() && !vertexColours) {
                const double *rgb = colours.at(0, 0, 0);
                material->diffuse = Color(rgb[0], rgb[1], rgb[2]);
            }
        }
        const UsdaProperty *sides = p.property(QStringLiteral("doubleSided"));
        if (sides && sides->value.isNumbers() && sides->value.numbers.size() == 1 && sides->value.numbers[0] != 0
            && !material->doubleSided) {
            // The material may be shared with other meshes through m_materials, so it is copied
            // before the change; setting the flag in place would alter them too.
            material = std::make_shared<Material>(*material);
            material->doubleSided = true;
        }
        g->materials = {material};
        n.setGeometry(g);
        return true;
    }

    // Prefers "primvars:st", else takes the first texCoord2f primvar in the order written. With
    // neither, the name returned is one the prim lacks, and primvar() then leaves the coordinates
    // absent.
    static QString texcoordName(const UsdaPrim &p)
    {
        if (p.property(QStringLiteral("primvars:st")))
            return QStringLiteral("primvars:st");
        for (const UsdaProperty &a : p.properties)
            if (a.typeName == QLatin1String("texCoord2f") && a.name.startsWith(QLatin1String("primvars:"))
                && !a.name.endsWith(QLatin1String(":indices")))
                return a.name;
        return QStringLiteral("primvars:st");
    }

    // Follows the first target of the input's ".connect" property, whose suffix the parser keeps
    // in the name. Only the target's prim is returned, not which of its outputs was named; null
    // when nothing is connected or the target is not in the layer.
    const UsdaPrim *connected(const UsdaPrim &p, const QString &input) const
    {
        const UsdaProperty *c = p.property(input + QStringLiteral(".connect"));
        return c && c->value.kind == UsdaValue::Kind::Paths && !c->value.strings.isEmpty() ? primAt(c->value.strings.first()) : nullptr;
    }

    static bool isShader(const UsdaPrim *p, const char *id)
    {
        if (!p || p->typeName != QLatin1String("Shader"))
            return false;
        const UsdaProperty *a = p->property(QStringLiteral("info:id"));
        return a && a->value.strings.value(0) == QLatin1String(id);
    }

    // The material a mesh is bound to, when it is a UsdPreviewSurface; null otherwise.
    MaterialRef bound(const UsdaPrim &mesh)
    {
        const UsdaProperty *binding = mesh.property(QStringLiteral("material:binding"));
        if (!binding || binding->value.kind != UsdaValue::Kind::Paths || binding->value.strings.isEmpty())
            return nullptr;
        const UsdaPrim *material = primAt(binding->value.strings.first());
        if (!material || material->typeName != QLatin1String("Material"))
            return nullptr;
        // Asks contains() rather than testing the value, because null is stored too, for a
        // material without a preview surface. The prim's address serves as key, which holds as
        // long as the layer's prims do not move.
        if (m_materials.contains(material))
            return m_materials.value(material);
        const UsdaPrim *surface = connected(*material, QStringLiteral("outputs:surface"));
        // Without a usable connection a preview surface directly inside the material is taken; if
        // there are several, the last one wins.
        if (!isShader(surface, "UsdPreviewSurface")) {
            surface = nullptr;
            for (int child : material->children)
                if (isShader(&m_layer.prims[size_t(child)], "UsdPreviewSurface"))
                    surface = &m_layer.prims[size_t(child)];
        }
        MaterialRef out;
        if (surface) {
            out = Material::material();
            if (const UsdaProperty *c = surface->property(QStringLiteral("inputs:diffuseColor"));
                c && c->value.isNumbers() && c->value.numbers.size() == 3)
                out->diffuse = Color(c->value.numbers[0], c->value.numbers[1], c->value.numbers[2]);
            const UsdaPrim *texture = connected(*surface, QStringLiteral("inputs:diffuseColor"));
            if (isShader(texture, "UsdUVTexture")) {
                const UsdaProperty *file = texture->property(QStringLiteral("inputs:file"));
                if (file && file->value.kind == UsdaValue::Kind::Assets && !file->value.strings.isEmpty()) {
                    // Without a reader, or when it returns no picture, the diffuse colour stays as
                    // it was. With a picture, white takes its place.
                    out->diffuseTexture = m_readAsset ? m_readAsset(file->value.strings.first()) : nullptr;
                    if (out->diffuseTexture)
                        out->diffuse = Color::white();
                }
            }
            // The opacity is stored as it is, not subtracted from 1, so 1 stays 1. The finite test
            // comes before the clamp, as NaN would pass through std::clamp unchanged.
            if (const UsdaProperty *o = surface->property(QStringLiteral("inputs:opacity"));
                o && o->value.isNumbers() && o->value.numbers.size() == 1 && std::isfinite(o->value.numbers[0]))
                out->transparency = std::clamp(o->value.numbers[0], 0.0, 1.0);
            // The picture's alpha counts only where the opacity is taken from it.
            out->usesTextureAlpha = connected(*surface, QStringLiteral("inputs:opacity")) != nullptr;
        }
        m_materials.insert(material, out);
        return out;
    }

    // Held by reference, as is the reader below, so both must outlive the builder.
    const UsdaLayer &m_layer;
    const UsdaSceneBuilder::AssetReader &m_readAsset;
    QString *m_error;
    QHash<QString, int> m_byPath;
    QHash<const UsdaPrim *, MaterialRef> m_materials;
    size_t m_triangles = 0;
};

} // namespace usdascenebuilder

// Runs one Builder for the layer. `error` may be null, in which case the reason goes to a local
// string and is lost.
NodeRef UsdaSceneBuilder::build(const UsdaLayer &layer, const AssetReader &readAsset, QString *error)
{
    QString reason;
    usdascenebuilder::Builder builder(layer, readAsset, error ? error : &reason);
    return builder.build();
}
