#pragma once

#include "Node.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// A scene graph under its root node. A scene read from a file holds the file's content
// under one node, a child of the root named after the file, so that whoever places the
// root's children moves the whole object as one.
class Scene {
public:
    // An empty scene.
    static std::shared_ptr<Scene> scene();
    // The scene of a local 3D file, or null with a one-line reason in `error`. Read through
    // Assimp: glTF 2.0 (.gltf, .glb), OBJ (+ MTL), FBX, COLLADA (.dae), PLY, STL; by our own
    // reader: USDZ packages and USDA text layers (binary USD is refused).
    static std::shared_ptr<Scene> sceneWithURL(const QUrl &url, QString *error = nullptr);

    // Whether the file's extension (any case) is one of sceneFileExtensions().
    static bool isSceneFile(const QString &path);
    // Lower case, without dots: what an open panel offers.
    static QStringList sceneFileExtensions();

    const NodeRef &rootNode() const { return m_root; }

    Scene();

private:
    NodeRef m_root;
};

using SceneRef = std::shared_ptr<Scene>;
