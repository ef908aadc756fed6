#pragma once

#include "Node.h"

#include <QString>

// Reads the scene files Assimp knows (glTF 2.0, OBJ with its MTL, FBX, COLLADA, PLY, STL):
// triangulated, normals made where the file has none, the structure validated, points and
// lines dropped. Their meshes, materials (diffuse or base colour and picture, specular,
// glow, opacity, two sides), lights, cameras and node animations become a graph under one
// node that carries the file's own root transform.
//
// Assimp reads only regular files of at most 1 GB, the model's and those it names (MTL
// files, buffers, pictures). Limits: nodes 256 levels deep; 2^25 vertices and triangles in
// all. Library exceptions are caught here.
class AssimpSceneReader {
public:
    // The file's graph, or null with a one-line reason.
    static NodeRef read(const QString &path, QString *error);
};
