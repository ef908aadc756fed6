#pragma once

#include "Material.h"
#include "Vector3.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Per-vertex data of a mesh, in the node's own space.
struct GeometrySources {
    std::vector<float> positions; // x, y, z
    std::vector<float> normals;   // x, y, z, unit length; made from the faces when empty
    std::vector<float> texcoords; // s, t (0, 0 the picture's bottom-left); or empty
    std::vector<float> colors;    // r, g, b, a, linear light; or empty
};

// One run of triangles drawn with one material: three vertex indices per triangle,
// counter-clockwise seen from the front.
struct GeometryElement {
    std::vector<uint32_t> indices;
};

// A triangle mesh. Its sources and elements are checked when it is made and fixed
// afterwards, so that a renderer can trust every index; its materials may change.
class Geometry {
public:
    static constexpr size_t kMaximumVertices = size_t(1) << 25;
    static constexpr size_t kMaximumTriangles = size_t(1) << 25;

    // Null, with a reason, when the sources disagree in length, a position is not finite, an
    // index lies outside the vertices, or the limits above are passed.
    static std::shared_ptr<Geometry> geometryWithSources(GeometrySources sources, std::vector<GeometryElement> elements,
                                                         QString *error = nullptr);

    const GeometrySources &sources() const { return m_sources; }
    size_t vertexCount() const { return m_sources.positions.size() / 3; }
    const std::vector<GeometryElement> &elements() const { return m_elements; }
    size_t triangleCount() const { return m_triangleCount; }

    // Element i is drawn with materials[i modulo their count]; with none, a white one.
    std::vector<MaterialRef> materials;
    MaterialRef firstMaterial() const { return materials.empty() ? nullptr : materials.front(); }

    // The smallest box holding every vertex, in the node's space; false for no vertex.
    bool boundingBox(Vector3 *min, Vector3 *max) const;

private:
    GeometrySources m_sources;
    std::vector<GeometryElement> m_elements;
    size_t m_triangleCount = 0;
    Vector3 m_min, m_max;
};

using GeometryRef = std::shared_ptr<Geometry>;
