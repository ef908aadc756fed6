/*
 * Builds a mesh from raw arrays, or refuses it with a reason. All checks of counts, finite
 * positions and indices run first, because the steps after them index the arrays unchecked.
 * Missing normals are then computed from the faces, the bounding box is gathered in one pass, and
 * the arrays are moved into the new object.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>

namespace geometry {

// Smooth normals: each vertex takes the sum of its triangles' normals, weighted by area.
std::vector<float> normalsFromFaces(const std::vector<float> &p, const std::vector<GeometryElement> &elements)
{
    std::vector<double> sum(p.size(), 0.0);
    for (const GeometryElement &e : elements)
        for (size_t t = 0; t + 2 < e.indices.size(); t += 3) {
            const uint32_t i[3] = {e.indices[t], e.indices[t + 1], e.indices[t + 2]};
            const Vector3 a(p[3 * i[0]], p[3 * i[0] + 1], p[3 * i[0] + 2]);
            const Vector3 b(p[3 * i[1]], p[3 * i[1] + 1], p[3 * i[1] + 2]);
            const Vector3 c(p[3 * i[2]], p[3 * i[2] + 1], p[3 * i[2] + 2]);
            // The cross product is twice the triangle's area long, which gives the weighting:
            // right triangles with legs of 1 and 2 contribute lengths 1 and 4. Corner order sets
            // the side: (0,0,0), (1,0,0), (0,1,0) points to +z.
            const Vector3 n = (b - a).cross(c - a);
            for (uint32_t v : i)
                sum[3 * v] += n.x, sum[3 * v + 1] += n.y, sum[3 * v + 2] += n.z;
        }
    std::vector<float> normals(p.size());
    for (size_t v = 0; v < p.size(); v += 3) {
        const Vector3 n = Vector3(sum[v], sum[v + 1], sum[v + 2]).normalized();
        // A zero normal, as at a vertex no triangle uses, becomes (0, 0, 1).
        normals[v] = float(n.x), normals[v + 1] = float(n.y), normals[v + 2] = float(n.z == 0 && n.x == 0 && n.y == 0 ? 1 : n.z);
    }
    return normals;
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace geometry

std::shared_ptr<Geometry> Geometry::geometryWithSources(GeometrySources sources, std::vector<GeometryElement> elements,
                                                        QString *error)
{
    const size_t count = sources.positions.size() / 3;
    if (sources.positions.size() % 3 != 0 || count > kMaximumVertices) {
        geometry::fail(error, QStringLiteral("a mesh has a wrong number of positions"));
        return nullptr;
    }
    // An empty array means "not given"; otherwise it must cover every vertex. Four points need 12
    // normal, 8 texture and 16 colour values.
    if ((!sources.normals.empty() && sources.normals.size() != 3 * count)
        || (!sources.texcoords.empty() && sources.texcoords.size() != 2 * count)
        || (!sources.colors.empty() && sources.colors.size() != 4 * count)) {
        geometry::fail(error, QStringLiteral("a mesh's normals, texture coordinates or colours do not match its points"));
        return nullptr;
    }
    for (float v : sources.positions)
        if (!std::isfinite(v)) {
            geometry::fail(error, QStringLiteral("a mesh has a point that is not a finite number"));
            return nullptr;
        }
    size_t triangles = 0;
    for (const GeometryElement &e : elements) {
        if (e.indices.size() % 3 != 0) {
            geometry::fail(error, QStringLiteral("a mesh has an incomplete triangle"));
            return nullptr;
        }
        triangles += e.indices.size() / 3;
        for (uint32_t i : e.indices)
            if (i >= count) {
                geometry::fail(error, QStringLiteral("a mesh's vertex index %1 lies outside its %2 vertices").arg(i).arg(count));
                return nullptr;
            }
    }
    if (triangles > kMaximumTriangles) {
        geometry::fail(error, QStringLiteral("a mesh has more than %1 triangles").arg(kMaximumTriangles));
        return nullptr;
    }
    // Must follow the index check, as normalsFromFaces reads positions by index without testing.
    if (sources.normals.empty())
        sources.normals = geometry::normalsFromFaces(sources.positions, elements);
    // Bad normals are mended, not refused as positions are: (NaN, 0, 1) becomes (0, 0, 1).
    for (float &v : sources.normals)
        if (!std::isfinite(v))
            v = 0;
    auto g = std::make_shared<Geometry>();
    g->m_triangleCount = triangles;
    if (count > 0) {
        const auto &p = sources.positions;
        // Starts from the first point, not the origin, which would stretch the box of a mesh lying
        // far from it.
        g->m_min = g->m_max = Vector3(p[0], p[1], p[2]);
        for (size_t v = 0; v < p.size(); v += 3) {
            g->m_min = {std::min<double>(g->m_min.x, p[v]), std::min<double>(g->m_min.y, p[v + 1]), std::min<double>(g->m_min.z, p[v + 2])};
            g->m_max = {std::max<double>(g->m_max.x, p[v]), std::max<double>(g->m_max.y, p[v + 1]), std::max<double>(g->m_max.z, p[v + 2])};
        }
    }
    // Moved last, since the code above still reads the arrays.
    g->m_sources = std::move(sources);
    g->m_elements = std::move(elements);
    return g;
}

// False for a mesh without vertices, leaving both outputs untouched. Either pointer may be null.
bool Geometry::boundingBox(Vector3 *min, Vector3 *max) const
{
    if (vertexCount() == 0)
        return false;
    if (min)
        *min = m_min;
    if (max)
        *max = m_max;
    return true;
}
