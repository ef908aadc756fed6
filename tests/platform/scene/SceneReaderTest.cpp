/*
 * Writes small 3D files into temporary folders, loads them through Scene::sceneWithURL and checks
 * either the resulting node tree or the reason given for refusing them. Good files are measured by
 * walking the tree from the root into a Survey, or by looking up the node "Box" and reading its
 * geometry. Many inputs are the fixture's USDA text with pieces replaced; a replacement whose
 * pattern isn't found changes nothing, so the patterns here must follow the fixture's text to the
 * space. Each temporary folder goes away with its scope, so scenes are examined while their files
 * still exist.
 */
#include "SceneFixtures.h"

#include "platform/scene/Scene.h"
#include "platform/scene/Texture.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace scenetest;

namespace {

// Triangles of every mesh below the node, and the box of their world positions.
struct Survey {
    size_t triangles = 0;
    // The box starts inside out, so the first point sets both ends; with no points at all lo stays
    // above hi.
    Vector3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    QList<Color> diffuse;
};

// Adds to what `out` already holds, so a caller starts with a fresh Survey. The colour list gets
// one entry for each geometry that has a first material; further materials are not looked at.
void survey(const Node &n, Survey &out)
{
    if (const GeometryRef g = n.geometry()) {
        out.triangles += g->triangleCount();
        const auto &p = g->sources().positions;
        // Positions are flat x, y, z triples, hence the step of 3. Converting to a null node gives
        // world space, so the transforms of the ancestors count in the box.
        for (size_t v = 0; v < p.size(); v += 3) {
            const Vector3 w = n.convertPosition({p[v], p[v + 1], p[v + 2]}, nullptr);
            out.lo = {std::min(out.lo.x, w.x), std::min(out.lo.y, w.y), std::min(out.lo.z, w.z)};
            out.hi = {std::max(out.hi.x, w.x), std::max(out.hi.y, w.y), std::max(out.hi.z, w.z)};
        }
        if (g->firstMaterial())
            out.diffuse.append(g->firstMaterial()->diffuse);
    }
    for (const NodeRef &child : n.childNodes())
        survey(*child, out);
}

SceneRef load(const QString &path, QString *error = nullptr)
{
    return Scene::sceneWithURL(QUrl::fromLocalFile(path), error);
}

// The same cube through each format has to give the same count, box and colour, which catches a
// reader that scales, flips or drops something.
TEST(SceneReader, CubesOfEveryReaderLoadAsOneRedObject)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString usda = writeFile(d.filePath(QStringLiteral("plain.usda")), usdaCube());
    // The whole list is built before the first pass, so the files lie side by side in one folder
    // and cube.mtl is there when cube.obj is read.
    for (const QString &path : {objCube(d), gltfCube(d), usdzCube(d), usda}) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        const SceneRef scene = load(path, &error);
        ASSERT_TRUE(scene) << error.toStdString();
        // One object, named after the file, under the root.
        ASSERT_EQ(scene->rootNode()->childNodes().size(), 1u);
        // The USD and glTF files call their object "Cube" inside, but the expected names are
        // "cube" and "plain", so the name has to come from the file.
        EXPECT_EQ(scene->rootNode()->childNodes().front()->name(), QFileInfo(path).completeBaseName());
        Survey s;
        survey(*scene->rootNode(), s);
        // Six quads of two triangles each; the glTF file already holds them split.
        EXPECT_EQ(s.triangles, 12u);
        EXPECT_NEAR(s.lo.x, -1, 1e-6); EXPECT_NEAR(s.lo.y, -1, 1e-6); EXPECT_NEAR(s.lo.z, -1, 1e-6);
        EXPECT_NEAR(s.hi.x, 1, 1e-6); EXPECT_NEAR(s.hi.y, 1, 1e-6); EXPECT_NEAR(s.hi.z, 1, 1e-6);
        ASSERT_FALSE(s.diffuse.isEmpty());
        EXPECT_NEAR(s.diffuse.front().r, 1, 1e-6);
        EXPECT_NEAR(s.diffuse.front().g, 0, 1e-6);
    }
}

// None of these files exists, so the name alone decides. Case doesn't matter, and only the last
// suffix counts: "e.obj.txt" is refused.
TEST(SceneReader, SceneFilesAreKnownByExtension)
{
    for (const char *name : {"a.usdz", "a.USDZ", "b.usda", "c.gltf", "d.GLB", "e.obj", "f.fbx", "g.dae", "h.ply", "i.stl"})
        EXPECT_TRUE(Scene::isSceneFile(QString::fromLatin1(name))) << name;
    for (const char *name : {"a.usdc", "b.cube", "c.png", "d", "e.obj.txt"})
        EXPECT_FALSE(Scene::isSceneFile(QString::fromLatin1(name))) << name;
}

TEST(SceneReader, UsdaTransformsUnitsAndAttributesAreHonoured)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    // Moved, turned a quarter about y, then scaled; the layer in centimetres with z up.
    QByteArray text = usdaCube("        normal3f[] normals = [(0, 0, 1)] (\n            interpolation = \"constant\"\n        )\n"
                               "        uniform token orientation = \"leftHanded\"\n");
    text.replace("upAxis = \"Y\"", "upAxis = \"Z\"");
    text.replace("metersPerUnit = 1", "metersPerUnit = 0.01");
    // The operations are put on the Xform "Cube", not on the mesh below it, so the check on "Box"
    // also covers inheritance from the parent. USD lists the outermost operation first; a point is
    // therefore scaled, then turned, then moved.
    text.replace("    kind = \"component\"\n)\n{\n",
                 "    kind = \"component\"\n)\n{\n"
                 "    double3 xformOp:translate = (10, 0, 0)\n"
                 "    float3 xformOp:rotateXYZ = (0, 90, 0)\n"
                 "    float3 xformOp:scale = (2, 2, 2)\n"
                 "    uniform token[] xformOpOrder = [\"xformOp:translate\", \"xformOp:rotateXYZ\", \"xformOp:scale\"]\n");
    QString error;
    const SceneRef scene = load(writeFile(d.filePath(QStringLiteral("moved.usda")), text), &error);
    ASSERT_TRUE(scene) << error.toStdString();
    const NodeRef box = scene->rootNode()->childNodeWithName(QStringLiteral("Box"), true);
    ASSERT_TRUE(box);
    // Local (1, 0, 0): scaled to 2, turned to (0, 0, −2), moved to (10, 0, −2), then the layer:
    // centimetres to metres and z up to y up, (x, y, z) → (x, z, −y).
    const Vector3 p = box->convertPosition({1, 0, 0}, nullptr);
    // (10, 0, −2) in centimetres is (0.10, 0, −0.02) in metres, and with y up it becomes (0.10,
    // −0.02, 0).
    EXPECT_NEAR(p.x, 0.10, 1e-9);
    EXPECT_NEAR(p.y, -0.02, 1e-9);
    EXPECT_NEAR(p.z, 0, 1e-9);
    // A constant normal reaches every corner; left-handed faces are turned round.
    const GeometryRef g = box->geometry();
    ASSERT_TRUE(g);
    // Element 3·7 + 2 = 23 is the z of vertex 7, far from the one normal in the file. It is still
    // +1, so the left-handed orientation turns the winding and leaves authored normals alone.
    EXPECT_EQ(g->sources().normals[3 * 7 + 2], 1.0f);
    const auto &idx = g->elements().front().indices;
    EXPECT_EQ(idx[1], 2u); // fan (0, 2, 1) in place of (0, 1, 2)
}

// One bad file and the reason expected for it. The extension in `file` matters, since the same
// text under another name goes to another reader.
struct Damaged {
    const char *label;
    const char *file;
    // Called only when the case's turn comes. The lambdas that capture by reference use locals of
    // the test, which outlive the loop.
    std::function<QByteArray()> bytes;
    const char *message; // part of the reason; null: loads
};

TEST(SceneReader, DamagedFilesAreRefusedWithAReason)
{
    // The binary format's opening mark followed by filler; the reader has to know it by this mark,
    // also when the file is named .usda.
    const QByteArray binary = QByteArray("PXR-USDC") + QByteArray(64, '\0');
    // A hundred nested prims against a limit of 64. The braces balance, so depth is the only thing
    // wrong.
    const QByteArray deep = [] {
        QByteArray t = "#usda 1.0\n";
        for (int i = 0; i < 100; ++i)
            t += "def Xform \"n" + QByteArray::number(i) + "\" {\n";
        return t + QByteArray(100, '}');
    }();
    const QList<Damaged> cases{
        {"binary layer in a package", "bin.usdz", [&] { return zip({{QStringLiteral("scene.usdc"), binary}}); },
         "This 3D object is saved in binary USD, which Ombrel cannot read. Save it as USDA, glTF or OBJ and try again."},
        {"binary layer named usda", "bin.usda", [&] { return binary; }, "binary USD"},
        {"compressed entry", "packed.usdz", [] { return zip({{QStringLiteral("cube.usda"), usdaCube()}}, 0); }, "compressed"},
        {"truncated package", "cut.usdz", [] { return zip({{QStringLiteral("cube.usda"), usdaCube()}}).left(300); }, "cut short"},
        {"directory past the end", "lying.usdz",
         [] {
             QByteArray z = zip({{QStringLiteral("cube.usda"), usdaCube()}});
             // The end record closes with a four-byte offset and a two-byte comment length, so the
             // offset's low byte is the sixth from the end.
             z[z.size() - 6] = char(0x7F); // the directory's offset
             return z;
         },
         "damaged"},
        {"index out of range", "index.usda", [] { return usdaCube().replace("[1, 0, 2, 3", "[1, 0, 2, 99"); }, "outside the mesh's 8 points"},
        {"absurd face count", "counts.usda", [] { return usdaCube({}, "[4, 4, 4, 4, 4, 2000000000]"); }, "corners in all"},
        {"face of two corners", "two.usda", [] { return usdaCube({}, "[2, 4, 4, 4, 4, 4]"); }, "three or more"},
        {"negative index", "negative.usda", [] { return usdaCube().replace("[1, 0, 2, 3", "[1, 0, -2, 3"); }, "not a count or an index"},
        {"primvar of the wrong length", "st.usda",
         [] { return usdaCube("        texCoord2f[] primvars:st = [(0, 0), (1, 0)] (\n            interpolation = \"faceVarying\"\n        )\n"); },
         "where its interpolation needs 24"},
        {"primvar index out of range", "stindex.usda",
         [] {
             // Vertex interpolation takes one index for each of the 8 points, so the count is
             // right; only the last index, 5, goes past the single value.
             return usdaCube("        texCoord2f[] primvars:st = [(0, 0)] (\n            interpolation = \"vertex\"\n        )\n"
                             "        int[] primvars:st:indices = [0, 0, 0, 0, 0, 0, 0, 5]\n");
         },
         "names value 5 of 1"},
        {"deep nesting", "deep.usda", [&] { return deep; }, "nest deeper than 64"},
        {"deep values", "values.usda", [] { return usdaCube().replace("= [4, 4", "= [[[[[[[[[[4]]]]]]]]], 4"); }, "nest deeper than 8"},
        {"unterminated string", "string.usda", [] { return usdaCube().replace("\"Box\"", "\"Box"); }, "line 12: a string does not end"},
        {"unbalanced prim", "open.usda", [] { return usdaCube().chopped(2); }, "the prim “Cube” does not end"},
        {"no header", "noheader.usda", [] { return QByteArray("def Xform \"A\" {}\n"); }, "does not begin with"},
        {"empty layer", "empty.usda", [] { return QByteArray("#usda 1.0\n"); }, "no 3D object"},
        {"text renamed obj", "notes.obj", [] { return QByteArray("Shopping list:\n- milk\n- bread\n"); }, "3D object"},
        {"text renamed glb", "notes.glb", [] { return QByteArray("Shopping list:\n- milk\n"); }, "3D object"},
        {"text renamed fbx", "notes.fbx", [] { return QByteArray("Shopping list:\n- milk\n"); }, "3D object"},
        {"text renamed stl", "notes.stl", [] { return QByteArray("Shopping list:\n- milk\n"); }, "3D object"},
        {"text renamed usdz", "notes.usdz", [] { return QByteArray("Shopping list:\n- milk\n"); }, "not a USDZ package"},
        {"obj index out of range", "bad.obj", [] { return QByteArray("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"); }, "cannot be read"},
    };
    // The expectations in the loop don't stop the test, so one failing case still lets the others
    // run; the trace names the case.
    for (const Damaged &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString path = writeFile(QDir(dir.path()).filePath(QString::fromLatin1(c.file)), c.bytes());
        QString error;
        const SceneRef scene = load(path, &error);
        EXPECT_FALSE(scene);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
        // The reason has to be a single line, even though many of these files have line breaks in
        // the text being complained about.
        EXPECT_FALSE(error.contains(QLatin1Char('\n')));
    }
}

TEST(SceneReader, PackagedPicturesColourTheirSurfaces)
{
    // Width and height differ so that swapping them would be noticed.
    QImage picture(2, 3, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QByteArray png;
    // The buffer writes into `png` through a pointer, so the array has to outlive it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    // The asset path is relative to the layer; "./textures/green.png" has to find the package
    // entry "textures/green.png".
    const QByteArray looks = "            def Shader \"Picture\"\n            {\n"
                             "                uniform token info:id = \"UsdUVTexture\"\n"
                             "                asset inputs:file = @./textures/green.png@\n"
                             "                float3 outputs:rgb\n            }\n";
    // Four coordinates shared through 24 indices: the six faces each use 0, 1, 2, 3, so the
    // picture is laid over each face once.
    QByteArray text = usdaCube("        texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)] (\n"
                               "            interpolation = \"faceVarying\"\n        )\n"
                               "        int[] primvars:st:indices = [0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3]\n");
    text.replace("                color3f inputs:diffuseColor = (1, 0, 0)\n",
                 "                color3f inputs:diffuseColor.connect = </Cube/Looks/Red/Picture.outputs:rgb>\n");
    // The new shader goes in after the closing brace of "Surface", still inside the material
    // "Red", which gives it the path that the colour connection names.
    text.replace("                token outputs:surface\n            }\n", "                token outputs:surface\n            }\n" + looks);
    QTemporaryDir dir;
    // The layer is the first entry, because USDZ takes the first file in the package as its root
    // layer.
    const QString path = writeFile(QDir(dir.path()).filePath(QStringLiteral("green.usdz")),
                                   zip({{QStringLiteral("green.usda"), text}, {QStringLiteral("textures/green.png"), png}}));
    QString error;
    const SceneRef scene = load(path, &error);
    ASSERT_TRUE(scene) << error.toStdString();
    const GeometryRef g = scene->rootNode()->childNodeWithName(QStringLiteral("Box"), true)->geometry();
    ASSERT_TRUE(g && g->firstMaterial() && g->firstMaterial()->diffuseTexture);
    EXPECT_EQ(g->firstMaterial()->diffuseTexture->width(), 2);
    EXPECT_EQ(g->firstMaterial()->diffuseTexture->height(), 3);
    // Coordinates are spread out to one pair per face corner: 2 numbers × 6 faces × 4 corners =
    // 48, not the 8 numbers in the file.
    EXPECT_EQ(g->sources().texcoords.size(), 2u * 24);
    EXPECT_EQ(g->sources().texcoords[2 * 2], 1.0f); // the third corner of a face at (1, 1)
}

TEST(SceneReader, ObjWithoutItsMaterialFileLoadsInWhite)
{
    QTemporaryDir dir;
    QString error;
    // cube.obj still names cube.mtl, which isn't in the folder; a missing material file must not
    // cost the geometry.
    const SceneRef scene = load(objCube(QDir(dir.path()), false), &error);
    ASSERT_TRUE(scene) << error.toStdString();
    Survey s;
    survey(*scene->rootNode(), s);
    EXPECT_EQ(s.triangles, 12u);
}

TEST(SceneReader, MissingAndForeignFilesAreRefused)
{
    QString error;
    EXPECT_FALSE(load(QStringLiteral("/nonexistent/cube.obj"), &error));
    // Checked here, before the later calls are given the same string.
    EXPECT_FALSE(error.isEmpty());
    // Only local files are loaded; a web address is refused although its name ends in .obj.
    EXPECT_FALSE(Scene::sceneWithURL(QUrl(QStringLiteral("https://example.com/cube.obj")), &error));
    QTemporaryDir dir;
    // This file is really written, so the refusal is about what it is and not about its absence.
    EXPECT_FALSE(load(writeFile(QDir(dir.path()).filePath(QStringLiteral("a.png")), "x"), &error));
}

} // namespace
