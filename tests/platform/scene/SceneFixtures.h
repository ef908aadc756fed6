/*
 * Generates the same cube in several text and package formats from one corner rule and one face
 * table, so that tests can expect equal geometry from different readers. The three cube writers
 * that take a folder pass their bytes to writeFile and return the path, which a test can hand
 * straight to the loader. The USDA text and the zip are built in memory instead, so a test can
 * alter, cut or repack the bytes before they reach the disk. No state is shared, but the file
 * names are fixed, so a second call in the same folder overwrites the first file.
 */
#pragma once

// Small 3D files written by the tests: a cube two units wide about the origin, red, as OBJ
// with its MTL, as glTF with its buffer inline, and as a USDA layer, alone or packed into a
// USDZ package (a zip of stored entries) by the writer here.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

namespace scenetest {

// Corner i of the cube: x = ±1 by bit 0, y by bit 1, z by bit 2. Faces counter-clockwise
// seen from outside.
inline const int kCubeFaces[6][4] = {{1, 0, 2, 3}, {4, 5, 7, 6}, {0, 4, 6, 2}, {5, 1, 3, 7}, {0, 1, 5, 4}, {6, 7, 3, 2}};
// Bit `axis` of i picks the sign: corner 5 is binary 101, so x = 1, y = −1, z = 1.
inline float cubeCorner(int i, int axis)
{
    return (i >> axis) & 1 ? 1.0f : -1.0f;
}

// Returns the path on success and an empty string when the file can't be opened or is written
// short, so a failed write shows up in the caller as a path that doesn't load.
inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

// The obj text names cube.mtl whether or not that file is written; passing false leaves the
// reference pointing at nothing.
inline QString objCube(const QDir &dir, bool withMaterialFile = true)
{
    QByteArray obj = "mtllib cube.mtl\no Cube\n";
    for (int i = 0; i < 8; ++i)
        obj += QStringLiteral("v %1 %2 %3\n").arg(cubeCorner(i, 0)).arg(cubeCorner(i, 1)).arg(cubeCorner(i, 2)).toLatin1();
    obj += "usemtl red\n";
    // OBJ counts vertices from 1, hence the + 1: the first face {1, 0, 2, 3} is written as "f 2 1
    // 3 4".
    for (const auto &f : kCubeFaces)
        obj += QStringLiteral("f %1 %2 %3 %4\n").arg(f[0] + 1).arg(f[1] + 1).arg(f[2] + 1).arg(f[3] + 1).toLatin1();
    if (withMaterialFile)
        writeFile(dir.filePath(QStringLiteral("cube.mtl")), "newmtl red\nKd 1 0 0\nd 1\n");
    return writeFile(dir.filePath(QStringLiteral("cube.obj")), obj);
}

// The buffer holds the positions first and the indices after them. The byte lengths, offsets and
// counts in the JSON are written out by hand, so a change to either loop must be matched there.
inline QString gltfCube(const QDir &dir)
{
    QByteArray buffer;
    // 8 corners × 3 floats × 4 bytes = 96 bytes, which is also where the second bufferView starts.
    for (int i = 0; i < 8; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            const float v = cubeCorner(i, axis);
            buffer.append(reinterpret_cast<const char *>(&v), 4);
        }
    // Each quad is split as a fan from its first corner, which keeps the winding: {1, 0, 2, 3}
    // gives 1, 0, 2 and 1, 2, 3. Six faces × 6 indices × 2 bytes make the 72 bytes of the second
    // view.
    for (const auto &f : kCubeFaces)
        for (int k : {0, 1, 2, 0, 2, 3}) {
            const uint16_t index = uint16_t(f[k]);
            buffer.append(reinterpret_cast<const char *>(&index), 2);
        }
    const QByteArray json = QStringLiteral(R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Cube", "mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
  "materials": [{"name": "red", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
  "buffers": [{"byteLength": %1, "uri": "data:application/octet-stream;base64,%2"}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 96},
                  {"buffer": 0, "byteOffset": 96, "byteLength": 72}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 8, "type": "VEC3",
                 "min": [-1, -1, -1], "max": [1, 1, 1]},
                {"bufferView": 1, "componentType": 5123, "count": 36, "type": "SCALAR"}]
})")
                                .arg(buffer.size())
                                .arg(QString::fromLatin1(buffer.toBase64()))
                                .toUtf8();
    return writeFile(dir.filePath(QStringLiteral("cube.gltf")), json);
}

// Both arguments go into the text unchecked, so a test can pass broken values. meshExtra lands
// inside the Mesh prim and must bring its own indentation and line ends. Tests also replace exact
// pieces of this text and expect an error at a given line, so its spacing and line breaks matter.
inline QByteArray usdaCube(const QByteArray &meshExtra = {}, const QByteArray &faceVertexCounts = "[4, 4, 4, 4, 4, 4]")
{
    QByteArray points, indices;
    for (int i = 0; i < 8; ++i)
        points += QStringLiteral("%1(%2, %3, %4)").arg(i ? ", " : "").arg(cubeCorner(i, 0)).arg(cubeCorner(i, 1)).arg(cubeCorner(i, 2)).toLatin1();
    // Always 24 indices, even when faceVertexCounts claims another number of corners.
    for (const auto &f : kCubeFaces)
        for (int k = 0; k < 4; ++k)
            indices += QByteArray(indices.isEmpty() ? "" : ", ") + QByteArray::number(f[k]);
    return "#usda 1.0\n"
           "(\n    defaultPrim = \"Cube\"\n    upAxis = \"Y\"\n    metersPerUnit = 1\n)\n\n"
           "def Xform \"Cube\" (\n    kind = \"component\"\n)\n{\n"
           "    def Mesh \"Box\"\n    {\n"
           "        int[] faceVertexCounts = " + faceVertexCounts + "\n"
           "        int[] faceVertexIndices = [" + indices + "]\n"
           "        point3f[] points = [" + points + "]\n"
           "        rel material:binding = </Cube/Looks/Red>\n" + meshExtra +
           "    }\n\n"
           "    def Scope \"Looks\"\n    {\n"
           "        def Material \"Red\"\n        {\n"
           "            token outputs:surface.connect = </Cube/Looks/Red/Surface.outputs:surface>\n"
           "            def Shader \"Surface\"\n            {\n"
           "                uniform token info:id = \"UsdPreviewSurface\"\n"
           "                color3f inputs:diffuseColor = (1, 0, 0)\n"
           "                float inputs:opacity = 1\n"
           "                token outputs:surface\n"
           "            }\n        }\n    }\n}\n";
}

// The CRC-32 that zip uses, worked bit by bit with the lowest bit first.
inline uint32_t crc32(const QByteArray &bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= uint8_t(ch);
        // 0 − (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip of the entries in order, stored; `compressedEntry` (when ≥ 0) is marked deflated.
inline QByteArray zip(const QList<QPair<QString, QByteArray>> &entries, int compressedEntry = -1)
{
    // `out` collects the local headers with their data, `directory` the matching central records,
    // which a zip keeps after the last entry.
    QByteArray out, directory;
    // Zip fields are little-endian; the low byte goes first, whatever the host's own order.
    const auto u16 = [](QByteArray &b, uint16_t v) { b.append(char(v & 255)).append(char(v >> 8)); };
    const auto u32 = [&](QByteArray &b, uint32_t v) { u16(b, uint16_t(v & 0xFFFF)), u16(b, uint16_t(v >> 16)); };
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray name = entries[i].first.toUtf8(), &data = entries[i].second;
        // Only the method field changes, in both headers; the data stays as it is, so a reader has
        // to refuse the entry by its method.
        const uint16_t method = i == compressedEntry ? 8 : 0;
        // The offset has to be taken before the local header is appended, since the central record
        // points at that header's first byte.
        const uint32_t offset = uint32_t(out.size()), crc = crc32(data);
        u32(out, 0x04034b50), u16(out, 20), u16(out, 0x800), u16(out, method), u16(out, 0), u16(out, 0);
        u32(out, crc), u32(out, uint32_t(data.size())), u32(out, uint32_t(data.size()));
        u16(out, uint16_t(name.size())), u16(out, 0);
        out += name + data;
        u32(directory, 0x02014b50), u16(directory, 20), u16(directory, 20), u16(directory, 0x800), u16(directory, method);
        u16(directory, 0), u16(directory, 0), u32(directory, crc), u32(directory, uint32_t(data.size()));
        u32(directory, uint32_t(data.size())), u16(directory, uint16_t(name.size())), u16(directory, 0), u16(directory, 0);
        u16(directory, 0), u16(directory, 0), u32(directory, 0), u32(directory, offset);
        directory += name;
    }
    // Taken before the directory is appended; the end record needs the place where it starts.
    const uint32_t directoryOffset = uint32_t(out.size());
    out += directory;
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, uint16_t(entries.size())), u16(out, uint16_t(entries.size()));
    u32(out, uint32_t(directory.size())), u32(out, directoryOffset), u16(out, 0);
    return out;
}

inline QString usdzCube(const QDir &dir)
{
    return writeFile(dir.filePath(QStringLiteral("cube.usdz")), zip({{QStringLiteral("cube.usda"), usdaCube()}}));
}

} // namespace scenetest
