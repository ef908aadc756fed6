/*
 * Opens a 3D file and hangs its content in a new scene. The URL is checked for a file and a known
 * extension, then the extension picks the reader: a USD package, a USD text layer, or Assimp for
 * the rest. Both USD readers meet in fromLayer, which parses the text and has the nodes built,
 * with a callback that finds pictures by name. The readers write their reason through an error
 * pointer without testing it, so sceneWithURL hands them a string of its own when the caller gave
 * none.
 */
#include "Scene.h"

#include "platform/foundation/RegularFile.h"
#include "AssimpSceneReader.h"
#include "Texture.h"
#include "UsdaParser.h"
#include "UsdaSceneBuilder.h"
#include "UsdzArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace scene {

const QString kBinaryUsd = QStringLiteral(
    "This 3D object is saved in binary USD, which Ombrel cannot read. Save it as USDA, glTF or OBJ and try again.");

NodeRef fromLayer(const QByteArray &bytes, const UsdaSceneBuilder::AssetReader &assets, QString *error)
{
    if (UsdaParser::isBinaryLayer(bytes)) {
        *error = kBinaryUsd;
        return nullptr;
    }
    UsdaLayer layer;
    QString reason;
    if (!UsdaParser::parse(bytes, &layer, &reason)) {
        *error = QStringLiteral("This 3D object cannot be read: %1.").arg(reason);
        return nullptr;
    }
    return UsdaSceneBuilder::build(layer, assets, error);
}

NodeRef readUsdz(const QString &path, QString *error)
{
    UsdzArchive archive;
    if (!archive.open(path, error))
        return nullptr;
    // The package's first file is its root layer.
    const UsdzArchive::Entry &root = archive.entries().front();
    const QString suffix = QFileInfo(root.name).suffix().toLower();
    const QByteArray bytes = archive.data(root);
    // The content is tested as well as the name, since a .usd layer can be text or binary.
    if (UsdaParser::isBinaryLayer(bytes) || suffix == QLatin1String("usdc")) {
        *error = kBinaryUsd;
        return nullptr;
    }
    if (suffix != QLatin1String("usda") && suffix != QLatin1String("usd")) {
        *error = QStringLiteral("This USDZ package does not begin with a USD layer.");
        return nullptr;
    }
    // Pictures are files of the package, named relative to the root layer.
    const QString base = QFileInfo(root.name).path();
    // An asset ../tex/a.png of the root layer scene/main.usda is looked up as tex/a.png. The
    // archive is captured by reference, so the callback must not be kept beyond this call.
    const auto assets = [&archive, base](const QString &asset) -> std::shared_ptr<const Texture> {
        const QString name = QDir::cleanPath(base == QLatin1String(".") ? asset : base + QLatin1Char('/') + asset);
        const QByteArray data = archive.data(name);
        return data.isNull() ? nullptr : Texture::textureWithData(data);
    };
    return fromLayer(bytes, assets, error);
}

NodeRef readUsda(const QString &path, QString *error)
{
    RegularFile file(path);
    if (!file.isOpen()) {
        *error = QStringLiteral("This 3D object cannot be opened. %1").arg(file.refusal());
        return nullptr;
    }
    // Checked before reading, so that an oversized file is not loaded just to be refused.
    if (file.size() > UsdaParser::kMaximumBytes) {
        *error = QStringLiteral("This 3D object is larger than Ombrel reads (%1 MB).").arg(UsdaParser::kMaximumBytes >> 20);
        return nullptr;
    }
    const QByteArray bytes = file.readAll(UsdaParser::kMaximumBytes);
    // Only a null array is a failed read; an empty one goes on to the parser.
    if (bytes.isNull()) {
        *error = QStringLiteral("This 3D object cannot be read. %1").arg(file.refusal());
        return nullptr;
    }
    const QDir folder = QFileInfo(path).absoluteDir();
    const auto assets = [folder](const QString &asset) { return Texture::textureWithFile(folder.filePath(asset)); };
    return fromLayer(bytes, assets, error);
}

} // namespace scene

Scene::Scene() : m_root(Node::node())
{
}

std::shared_ptr<Scene> Scene::scene()
{
    return std::make_shared<Scene>();
}

std::shared_ptr<Scene> Scene::sceneWithURL(const QUrl &url, QString *error)
{
    QString reason;
    QString &e = error ? *error : reason;
    // Cleared so that no message of an earlier call is left after a success.
    e.clear();
    // A URL that is not local leaves the path empty and is reported as not found.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        e = QStringLiteral("This 3D object cannot be found.");
        return nullptr;
    }
    if (!isSceneFile(path)) {
        e = QStringLiteral("This file is not a 3D object that Ombrel reads.");
        return nullptr;
    }
    // Whatever isSceneFile accepts beyond usdz and usda goes to Assimp, so an extension added to
    // the list lands there unless it gets a branch here.
    const QString suffix = info.suffix().toLower();
    NodeRef content;
    if (suffix == QLatin1String("usdz"))
        content = scene::readUsdz(path, &e);
    else if (suffix == QLatin1String("usda"))
        content = scene::readUsda(path, &e);
    else
        content = AssimpSceneReader::read(path, &e);
    if (!content)
        return nullptr;
    auto s = Scene::scene();
    NodeRef object = Node::node();
    // Drops only the last extension: chair.v2.glb is named chair.v2.
    object->setName(info.completeBaseName());
    object->addChildNode(content);
    s->rootNode()->addChildNode(object);
    return s;
}

bool Scene::isSceneFile(const QString &path)
{
    return sceneFileExtensions().contains(QFileInfo(path).suffix().toLower());
}

QStringList Scene::sceneFileExtensions()
{
    return {QStringLiteral("usdz"), QStringLiteral("usda"), QStringLiteral("gltf"), QStringLiteral("glb"), QStringLiteral("obj"),
            QStringLiteral("fbx"),  QStringLiteral("dae"),  QStringLiteral("ply"),  QStringLiteral("stl")};
}
