/*
 * Turns a model file into a graph of nodes by way of Assimp. The read function at the end imports
 * the file through a bounded file system and hands the scene to a Converter. That walks the node
 * tree first, converting meshes, and through them materials and pictures, as nodes need them, and
 * keeps results for reuse. Lights, cameras and animations follow, because they look up their nodes
 * in the name table the walk fills. Errors travel as one line of text; inside the walk, a null
 * mesh with an empty error means "skip it", not "fail".
 */
#include "AssimpSceneReader.h"

#include "Texture.h"

#include "platform/foundation/RegularFile.h"

#include "platform/image/TransferFunction.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>

#include <assimp/DefaultIOSystem.h>
#include <assimp/GltfMaterial.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace assimpscenereader {

// The root is at depth 0 and a node at depth 256 still passes. The bound keeps the recursion in
// Converter::node from exhausting the stack.
constexpr int kMaximumDepth = 256;
constexpr qint64 kMaximumFileBytes = qint64(1) << 30;
constexpr size_t kMaximumVertices = size_t(1) << 25;
constexpr size_t kMaximumTriangles = size_t(1) << 25;
constexpr size_t kMaximumKeys = size_t(1) << 24;

// Only regular files, and none beyond the size limit: a model names the files it needs, and
// a name such as /dev/zero must not be read without end.
class BoundedIOSystem : public Assimp::DefaultIOSystem {
public:
    bool Exists(const char *file) const override { return allowed(file); }
    Assimp::IOStream *Open(const char *file, const char *mode) override
    {
        // Reading only: "rb" passes, while "wb", "ab" and "r+b" are refused, so an import cannot
        // create or change a file.
        if (!mode || std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+') || !allowed(file))
            return nullptr;
        return Assimp::DefaultIOSystem::Open(file, mode);
    }

private:
    static bool allowed(const char *file)
    {
        if (!file)
            return false;
        // Assimp opens by name: only a regular file is named to it (a pipe would make it wait).
        const QString path = QString::fromUtf8(file);
        // The kind is tested before the size, since the size of a device or pipe says nothing
        // about how much it would deliver. A file of exactly the limit is accepted.
        return RegularFile::isRegularFile(path) && QFileInfo(path).size() <= kMaximumFileBytes;
    }
};

Vector3 vector(const aiVector3D &v)
{
    return {v.x, v.y, v.z};
}

Matrix4 matrix(const aiMatrix4x4 &a)
{
    // Assimp writes rows of the column-vector form (translation in a4, b4, c4).
    Matrix4 m;
    // Row and column keep their places, so the translation lands in m.at(0, 3), m.at(1, 3) and
    // m.at(2, 3).
    const float rows[4][4] = {{a.a1, a.a2, a.a3, a.a4}, {a.b1, a.b2, a.b3, a.b4}, {a.c1, a.c2, a.c3, a.c4}, {a.d1, a.d2, a.d3, a.d4}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.at(r, c) = rows[r][c];
    return m;
}

// One pass over an imported scene.
class Converter {
public:
    Converter(const aiScene &scene, const QString &path) : m_scene(scene), m_folder(QFileInfo(path).absolutePath()) {}

    // Null with an error on failure. The size check comes before any copying, and the node walk
    // before everything that finds nodes by name.
    NodeRef convert(QString *error)
    {
        if (!checkSizes(error))
            return nullptr;
        // Sized up front because geometry() and material() index these directly; a null slot means
        // "not converted yet".
        m_materials.resize(m_scene.mNumMaterials);
        m_geometries.resize(m_scene.mNumMeshes);
        NodeRef root = node(*m_scene.mRootNode, 0, error);
        if (!root)
            return nullptr;
        // Counts triangles of meshes that some node uses. A file whose meshes hang on no node ends
        // here, even though checkSizes counted them.
        if (m_triangles == 0) {
            *error = QStringLiteral("This file holds no 3D object that Ombrel can show.");
            return nullptr;
        }
        addLights(*root);
        addCameras(*root);
        addAnimations();
        return root;
    }

private:
    bool checkSizes(QString *error)
    {
        // Totals are over the stored meshes, not their uses: a mesh placed by ten nodes counts
        // once, as it is also converted once.
        size_t vertices = 0, triangles = 0;
        for (unsigned i = 0; i < m_scene.mNumMeshes; ++i) {
            vertices += m_scene.mMeshes[i]->mNumVertices;
            triangles += m_scene.mMeshes[i]->mNumFaces;
        }
        // The message names one number for both limits, which is right only while the two
        // constants are equal.
        if (vertices > kMaximumVertices || triangles > kMaximumTriangles) {
            *error = QStringLiteral("This 3D object is too large: it has more than %1 vertices or triangles.").arg(kMaximumVertices);
            return false;
        }
        return true;
    }

    // Depth first, parent before children. Null here always means failure with the error set, and
    // it ends the whole conversion; a skipped mesh does not make its node null.
    NodeRef node(const aiNode &from, int depth, QString *error)
    {
        if (depth > kMaximumDepth) {
            *error = QStringLiteral("This 3D object cannot be read: its nodes nest deeper than %1 levels.").arg(kMaximumDepth);
            return nullptr;
        }
        NodeRef n = Node::node();
        n->setName(QString::fromUtf8(from.mName.C_Str()));
        // The first node of a name wins, in walk order. Later namesakes are in the graph, but
        // lights, cameras and animations cannot reach them by name.
        if (!m_byName.contains(n->name()))
            m_byName.insert(n->name(), n.get());
        n->setTransform(matrix(from.mTransformation));
        // One mesh per node: further meshes of the node hang below it.
        for (unsigned i = 0; i < from.mNumMeshes; ++i) {
            const unsigned index = from.mMeshes[i];
            if (index >= m_scene.mNumMeshes)
                continue;
            GeometryRef g = geometry(index, error);
            if (!g) {
                // This test tells failure from a skipped mesh, so the error must be empty when the
                // conversion starts; read() clears it.
                if (!error->isEmpty())
                    return nullptr;
                continue;
            }
            // A node with three meshes carries the first itself and gets two extra children for
            // the others. Those children are not entered in the name table.
            if (!n->geometry())
                n->setGeometry(g);
            else
                n->addChildNode(Node::nodeWithGeometry(g));
        }
        for (unsigned i = 0; i < from.mNumChildren; ++i) {
            NodeRef child = node(*from.mChildren[i], depth + 1, error);
            if (!child)
                return nullptr;
            n->addChildNode(child);
        }
        return n;
    }

    // Null with an empty error for a mesh without triangles (skipped).
    GeometryRef geometry(unsigned index, QString *error)
    {
        // Nodes that use the same mesh share one Geometry, and its triangles are counted once. A
        // skipped mesh leaves its slot null and is looked at again on the next use.
        if (m_geometries[index])
            return m_geometries[index];
        const aiMesh &mesh = *m_scene.mMeshes[index];
        // The types are a bit mask, so a mesh that also holds other primitives still passes; its
        // faces are sorted out below.
        if (!(mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || mesh.mNumVertices == 0)
            return nullptr;
        GeometrySources s;
        const size_t count = mesh.mNumVertices;
        s.positions.resize(3 * count);
        for (size_t v = 0; v < count; ++v) {
            const aiVector3D &p = mesh.mVertices[v];
            s.positions[3 * v] = p.x, s.positions[3 * v + 1] = p.y, s.positions[3 * v + 2] = p.z;
        }
        if (mesh.mNormals) {
            s.normals.resize(3 * count);
            for (size_t v = 0; v < count; ++v) {
                // NormalizeSafe leaves a zero vector as it is instead of dividing by its length.
                // Where the mesh has no normals at all, the array stays empty and Geometry makes
                // them.
                const aiVector3D n = mesh.mNormals[v].NormalizeSafe();
                s.normals[3 * v] = n.x, s.normals[3 * v + 1] = n.y, s.normals[3 * v + 2] = n.z;
            }
        }
        // Only the first set of texture coordinates is taken, and of each only two components.
        if (mesh.mTextureCoords[0]) {
            s.texcoords.resize(2 * count);
            for (size_t v = 0; v < count; ++v)
                s.texcoords[2 * v] = mesh.mTextureCoords[0][v].x, s.texcoords[2 * v + 1] = mesh.mTextureCoords[0][v].y;
        }
        if (mesh.mColors[0]) {
            s.colors.resize(4 * count);
            for (size_t v = 0; v < count; ++v) {
                const aiColor4D &c = mesh.mColors[0][v];
                s.colors[4 * v] = c.r, s.colors[4 * v + 1] = c.g, s.colors[4 * v + 2] = c.b, s.colors[4 * v + 3] = c.a;
            }
        }
        GeometryElement element;
        element.indices.reserve(size_t(mesh.mNumFaces) * 3);
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace &face = mesh.mFaces[f];
            // The index list must hold whole triangles. Faces of another size are passed over, so
            // the reservation above is an upper bound.
            if (face.mNumIndices != 3)
                continue;
            element.indices.insert(element.indices.end(), face.mIndices, face.mIndices + 3);
        }
        if (element.indices.empty())
            return nullptr;
        m_triangles += element.indices.size() / 3;
        std::vector<GeometryElement> elements;
        elements.push_back(std::move(element));
        QString reason;
        GeometryRef g = Geometry::geometryWithSources(std::move(s), std::move(elements), &reason);
        if (!g) {
            *error = QStringLiteral("This 3D object cannot be read: %1.").arg(reason);
            return nullptr;
        }
        // An index outside the scene's materials leaves the geometry with the materials it was
        // created with.
        if (mesh.mMaterialIndex < m_scene.mNumMaterials)
            g->materials = {material(mesh.mMaterialIndex)};
        m_geometries[index] = g;
        return g;
    }

    // Linear light, as glTF states its colours; the other formats are read the same way.
    static Color colour(const aiColor4D &c) { return Color(c.r, c.g, c.b, c.a); }

    // Converts a material on first use and shares it between meshes. The steps are ordered: later
    // ones narrow or override the opacity that earlier ones set.
    MaterialRef material(unsigned index)
    {
        if (m_materials[index])
            return m_materials[index];
        const aiMaterial &m = *m_scene.mMaterials[index];
        MaterialRef out = Material::material();
        aiColor4D c;
        // The base colour is preferred and the diffuse colour is the fallback; c holds whichever
        // was found. Its alpha moves into transparency, where 1 is opaque and 0 invisible, and the
        // colour's own alpha becomes 1 so that it does not count twice.
        if (m.Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS || m.Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS) {
            out->diffuse = colour(c);
            out->diffuse.a = 1;
            out->transparency = std::clamp<double>(c.a, 0, 1);
        }
        float opacity = 1;
        // The smaller value wins instead of the product: alpha 0.8 with opacity 0.5 gives 0.5, not
        // 0.4. A file that states the same opacity in both places is thus not faded twice.
        if (m.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && std::isfinite(opacity))
            out->transparency = std::min<double>(out->transparency, std::clamp<double>(opacity, 0, 1));
        float roughness = 0, shininess = 0;
        // A stated specular colour takes precedence; roughness is consulted only when there is
        // none.
        if (m.Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS) {
            out->specular = colour(c);
            if (m.Get(AI_MATKEY_SHININESS, shininess) == AI_SUCCESS && std::isfinite(shininess))
                out->shininess = std::clamp<double>(shininess, 1, 1024);
        } else if (m.Get(AI_MATKEY_ROUGHNESS_FACTOR, roughness) == AI_SUCCESS && std::isfinite(roughness)) {
            // A rough surface gives a broad, faint highlight; a smooth one a small, bright one.
            const double r = std::clamp<double>(roughness, 0.05, 1);
            // Roughness 0.5 gives a grey of 0.125 and a shininess of 2 / 0.0625 - 2 = 30.
            // Roughness 1 gives black and 0, raised to 1. The floor of 0.05 avoids a division by
            // zero; there the formula yields 319998, cut to 1024.
            const double k = 0.25 * (1 - r);
            out->specular = Color(k, k, k);
            out->shininess = std::clamp(2 / std::pow(r, 4) - 2, 1.0, 1024.0);
        }
        if (m.Get(AI_MATKEY_COLOR_EMISSIVE, c) == AI_SUCCESS)
            out->emission = colour(c);
        int twoSided = 0;
        if (m.Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS)
            out->doubleSided = twoSided != 0;
        aiString mode;
        // Must come after the alpha and opacity steps, since an opaque glTF material ignores
        // whatever alpha its colour or picture states.
        if (m.Get(AI_MATKEY_GLTF_ALPHAMODE, mode) == AI_SUCCESS && std::strcmp(mode.C_Str(), "OPAQUE") == 0) {
            out->usesTextureAlpha = false;
            out->transparency = 1;
        }
        aiString file;
        if (m.GetTexture(aiTextureType_BASE_COLOR, 0, &file) == AI_SUCCESS || m.GetTexture(aiTextureType_DIFFUSE, 0, &file) == AI_SUCCESS)
            out->diffuseTexture = texture(file);
        m_materials[index] = out;
        return out;
    }

    // Pictures are shared by name. A failed load is stored as null as well, which is why the
    // lookup asks contains() instead of testing the value: the same file is not tried again for
    // every material.
    std::shared_ptr<const Texture> texture(const aiString &name)
    {
        const QString key = QString::fromUtf8(name.C_Str());
        if (m_textures.contains(key))
            return m_textures.value(key);
        std::shared_ptr<const Texture> t;
        if (const aiTexture *embedded = m_scene.GetEmbeddedTexture(name.C_Str())) {
            if (embedded->mHeight == 0) {
                // Compressed: mWidth bytes of a picture file.
                t = Texture::textureWithData(QByteArray(reinterpret_cast<const char *>(embedded->pcData), qsizetype(embedded->mWidth)));
            } else if (embedded->mWidth <= 16384 && embedded->mHeight <= 16384) {
                // Uncompressed texels, mWidth by mHeight. A picture beyond 16384 on either side,
                // or one whose memory cannot be had, leaves t null and the material without that
                // picture.
                QImage image(int(embedded->mWidth), int(embedded->mHeight), QImage::Format_ARGB32);
                if (!image.isNull()) {
                    for (unsigned y = 0; y < embedded->mHeight; ++y) {
                        auto *row = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
                        for (unsigned x = 0; x < embedded->mWidth; ++x) {
                            const aiTexel &p = embedded->pcData[size_t(y) * embedded->mWidth + x];
                            row[x] = qRgba(p.r, p.g, p.b, p.a);
                        }
                    }
                    t = Texture::textureWithImage(image);
                }
            }
        } else if (!key.isEmpty()) {
            QString path = key;
            // Some files write paths with backslashes: "maps\wood.png" becomes "maps/wood.png". A
            // relative path is then taken from the model's folder, not from the working directory.
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (QFileInfo(path).isRelative())
                path = QDir(m_folder).filePath(path);
            t = Texture::textureWithFile(path);
        }
        m_textures.insert(key, t);
        return t;
    }

    // A light or camera whose name matches no node goes to the root instead of being lost.
    Node *named(const aiString &name, Node &root) const
    {
        return m_byName.value(QString::fromUtf8(name.C_Str()), &root);
    }

    // A light or camera placed within its node: on the node itself when it sits at the
    // node's origin looking along −z (y up), else on a child node placed so.
    static Node *holder(Node &node, const aiVector3D &position, const aiVector3D &direction, const aiVector3D &up)
    {
        // Zero vectors stand for "not stated" below: a missing direction means −z, and a missing
        // up vector leaves the roll alone.
        const Vector3 d = vector(direction).normalized(), u = vector(up).normalized();
        const Vector3 p = vector(position);
        if (p == Vector3() && (d == Vector3() || d == Vector3(0, 0, -1)) && (u == Vector3() || u == Vector3(0, 1, 0)))
            return &node;
        NodeRef child = Node::node();
        // The child is needed because moving or turning the node itself would carry its meshes and
        // children along. A position that is not finite falls back to the node's origin.
        child->setPosition(p.isFinite() ? p : Vector3());
        Quaternion q = Quaternion::turning({0, 0, -1}, d == Vector3() ? Vector3(0, 0, -1) : d);
        if (u != Vector3()) {
            // Then about the view direction until y lies along the up direction.
            const Vector3 y = q.rotate({0, 1, 0});
            // Takes away the part of up that lies along the view. Looking along (0, 0, -1) with up
            // (0, 0.6, -0.8), the remainder is (0, 0.6, 0), normalised to (0, 1, 0). If up is
            // parallel to the view nothing remains, and the roll stays as the first turn left it.
            const Vector3 want = (u - d * u.dot(d)).normalized();
            if (want != Vector3())
                q = Quaternion::turning(y, want) * q;
        }
        child->setOrientation(q);
        node.addChildNode(child);
        // The node's child list keeps the child alive after the local reference goes.
        return child.get();
    }

    // glTF states light colours in linear light; lights take encoded colours.
    Color lightColour(const aiColor3D &c) const
    {
        double r = c.r, g = c.g, b = c.b;
        const double peak = std::max({r, g, b});
        // Black, negative or non-finite colours give white, so a light without a usable colour
        // still lights the scene.
        if (!std::isfinite(peak) || peak <= 0)
            return Color::white();
        // For example, (200, 100, 50) becomes (1, 0.5, 0.25) before encoding. Colours whose peak
        // is at most 1 keep their level.
        if (peak > 1)
            r /= peak, g /= peak, b /= peak; // photometric units: keep the hue, not the level
        const auto encode = [](double v) { return TransferFunction::srgbFromLinear(std::max(v, 0.0)); };
        return Color(encode(r), encode(g), encode(b));
    }

    void addLights(Node &root)
    {
        for (unsigned i = 0; i < m_scene.mNumLights; ++i) {
            const aiLight &l = *m_scene.mLights[i];
            LightRef light = Light::light();
            switch (l.mType) {
            case aiLightSource_DIRECTIONAL: light->type = Light::Type::Directional; break;
            case aiLightSource_SPOT: light->type = Light::Type::Spot; break;
            case aiLightSource_AMBIENT: light->type = Light::Type::Ambient; break;
            // Point, area and unknown kinds of light all become omni lights.
            default: light->type = Light::Type::Omni; break;
            }
            light->color = lightColour(l.mColorDiffuse);
            if (light->type == Light::Type::Spot) {
                // The cone angles are taken as half angles in radians and doubled to full degrees:
                // π/8 gives 45.
                const double outer = 2 * l.mAngleOuterCone * 180 / std::numbers::pi, inner = 2 * l.mAngleInnerCone * 180 / std::numbers::pi;
                light->spotOuterAngle = std::isfinite(outer) ? std::clamp(outer, 0.0, 180.0) : 45;
                // Set after the outer angle, which is its upper limit, so the inner cone never
                // exceeds the outer one.
                light->spotInnerAngle = std::isfinite(inner) ? std::clamp(inner, 0.0, light->spotOuterAngle) : 0;
            }
            holder(*named(l.mName, root), l.mPosition, l.mDirection, l.mUp)->setLight(light);
        }
    }

    void addCameras(Node &root)
    {
        for (unsigned i = 0; i < m_scene.mNumCameras; ++i) {
            const aiCamera &c = *m_scene.mCameras[i];
            CameraRef camera = Camera::camera();
            // Width over height; an unstated or unusable aspect counts as square.
            const double aspect = c.mAspect > 0 && std::isfinite(c.mAspect) ? c.mAspect : 1;
            // Assimp gives half the horizontal field.
            const double vertical = 2 * std::atan(std::tan(double(c.mHorizontalFOV)) / aspect) * 180 / std::numbers::pi;
            // With a half horizontal field of 45° and aspect 2, tan is 1, atan(0.5) is 26.57°, and
            // the vertical field 53.13°. Values outside the range leave the camera's default.
            if (std::isfinite(vertical) && vertical > 0.1 && vertical < 179)
                camera->fieldOfView = vertical;
            // Near and far are taken as a pair or not at all, so that a stated near plane cannot
            // end up behind a default far one.
            if (c.mClipPlaneNear > 0 && c.mClipPlaneFar > c.mClipPlaneNear && std::isfinite(c.mClipPlaneFar))
                camera->zNear = c.mClipPlaneNear, camera->zFar = c.mClipPlaneFar;
            if (c.mOrthographicWidth > 0 && std::isfinite(c.mOrthographicWidth)) {
                camera->usesOrthographicProjection = true;
                // Assimp's value is half the width and the scale is half the height: 8 at aspect 2
                // gives 4.
                camera->orthographicScale = c.mOrthographicWidth / aspect;
            }
            holder(*named(c.mName, root), c.mPosition, c.mLookAt, c.mUp)->setCamera(camera);
        }
    }

    void addAnimations()
    {
        // Runs over all animations and never goes down, and channels that are skipped count too.
        // Once the limit is passed, every later channel is dropped without an error.
        size_t keys = 0;
        for (unsigned a = 0; a < m_scene.mNumAnimations; ++a) {
            const aiAnimation &animation = *m_scene.mAnimations[a];
            // Key times are in ticks: at 25 ticks per second, also the fallback, a key at tick 50
            // lies at 2 seconds.
            const double ticks = animation.mTicksPerSecond > 0 ? animation.mTicksPerSecond : 25;
            for (unsigned c = 0; c < animation.mNumChannels; ++c) {
                const aiNodeAnim &channel = *animation.mChannels[c];
                // Unlike lights and cameras, a channel for an unknown node does not fall back to
                // the root, which would move the whole model; it is skipped.
                Node *target = m_byName.value(QString::fromUtf8(channel.mNodeName.C_Str()));
                keys += size_t(channel.mNumPositionKeys) + channel.mNumRotationKeys + channel.mNumScalingKeys;
                // The first animation that moves a node keeps it.
                if (!target || target->animation() || keys > kMaximumKeys)
                    continue;
                auto track = std::make_shared<NodeAnimation>();
                for (unsigned k = 0; k < channel.mNumPositionKeys; ++k)
                    track->positions.push_back({channel.mPositionKeys[k].mTime / ticks, vector(channel.mPositionKeys[k].mValue)});
                for (unsigned k = 0; k < channel.mNumRotationKeys; ++k) {
                    const aiQuaternion &q = channel.mRotationKeys[k].mValue;
                    track->orientations.push_back({channel.mRotationKeys[k].mTime / ticks, Quaternion(q.x, q.y, q.z, q.w).normalized()});
                }
                for (unsigned k = 0; k < channel.mNumScalingKeys; ++k)
                    track->scales.push_back({channel.mScalingKeys[k].mTime / ticks, vector(channel.mScalingKeys[k].mValue)});
                track->tidy();
                // Asked after tidy(), so a track left without keys is not set and the node stays
                // open to a later animation.
                if (!track->isEmpty())
                    target->setAnimation(track);
            }
        }
    }

    // Owned by the importer, which must outlive the converter; read() declares them in that order.
    const aiScene &m_scene;
    QString m_folder;
    size_t m_triangles = 0;
    std::vector<MaterialRef> m_materials;
    std::vector<GeometryRef> m_geometries;
    QHash<QString, std::shared_ptr<const Texture>> m_textures;
    // Borrowed pointers: the graph owns the nodes, so entries are valid only while the root is
    // held, as it is throughout convert().
    QHash<QString, Node *> m_byName;
};

// The first line of Assimp's message, without its trailing punctuation.
QString firstLine(const char *text)
{
    QString s = QString::fromUtf8(text ? text : "").section(QLatin1Char('\n'), 0, 0).trimmed();
    // Callers set the text inside a sentence that ends with its own full stop: "Bad file.." comes
    // out as "Bad file".
    while (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (s.size() > 200)
        s = s.left(200) + QStringLiteral("…");
    return s.isEmpty() ? QStringLiteral("it is damaged or of another kind") : s;
}

} // namespace assimpscenereader

NodeRef AssimpSceneReader::read(const QString &path, QString *error)
{
    using namespace assimpscenereader;
    QString reason;
    // Bound to a local string when the caller passes null, so nothing below has to test the
    // pointer.
    QString &e = error ? *error : reason;
    e.clear();
    try {
        Assimp::Importer importer;
        importer.SetIOHandler(new BoundedIOSystem); // the importer owns it
        // Works with aiProcess_SortByPType, which splits mixed meshes by primitive type and then
        // drops the kinds named here.
        importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
        // Removes degenerate triangles outright; otherwise they would be turned into lines and
        // points.
        importer.SetPropertyInteger(AI_CONFIG_PP_FD_REMOVE, 1);
        // Triangulation is what lets geometry() pass over faces without three corners: polygons
        // have been split by then. Normals are generated only for meshes that lack them.
        const unsigned flags = aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure
            | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType | aiProcess_FindDegenerates | aiProcess_FindInvalidData;
        // The scene belongs to the importer and dies with it at the end of this block, so the
        // graph must hold copies.
        const aiScene *scene = importer.ReadFile(path.toUtf8().constData(), flags);
        if (!scene || !scene->mRootNode) {
            const QString why = firstLine(importer.GetErrorString());
            // A file that parses but holds nothing (a text file named .obj) fails validation.
            if (why.contains(QLatin1String("mNumMeshes is 0")))
                e = QStringLiteral("This file holds no 3D object that Ombrel can show.");
            else
                e = QStringLiteral("This 3D object cannot be read: %1.").arg(why);
            return nullptr;
        }
        Converter converter(*scene, path);
        return converter.convert(&e);
    } catch (const std::exception &x) {
        e = QStringLiteral("This 3D object cannot be read: %1.").arg(firstLine(x.what()));
    } catch (...) {
        e = QStringLiteral("This 3D object cannot be read.");
    }
    return nullptr;
}
