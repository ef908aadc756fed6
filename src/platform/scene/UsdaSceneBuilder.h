#pragma once

#include "Node.h"
#include "UsdaLayer.h"

#include <QString>

#include <functional>
#include <memory>

class Texture;

// Makes a scene graph of a parsed USDA layer:
// - prims Xform, Scope and those of other types become nodes placed by their "xformOpOrder"
//   ("translate", "scale", "rotateX/Y/Z", the "rotateXYZ" family, "orient", "transform";
//   "!invert!" honoured); "class" prims and Material and Shader prims make no node;
// - Mesh prims: "points", "faceVertexCounts", "faceVertexIndices" (polygons fanned into
//   triangles; "orientation" "leftHanded" reverses them), "normals" or "primvars:normals",
//   "primvars:st" (or the first other texCoord2f primvar), "primvars:displayColor", each with
//   its interpolation (constant, uniform, vertex, varying, faceVarying) and its ":indices";
//   normals made from the faces when there are none; "doubleSided";
// - "material:binding" to a Material whose surface is a UsdPreviewSurface: "diffuseColor"
//   (a colour, or a UsdUVTexture's "file" read by `readAsset`) and "opacity";
//   "primvars:displayColor" colours a mesh without one;
// - the layer's "upAxis" "Z" turned to y up, and "metersPerUnit" (when given) to metres.
// Every count and index is checked: a damaged layer is refused, naming the line.
class UsdaSceneBuilder {
public:
    // The picture an asset path names, or null.
    using AssetReader = std::function<std::shared_ptr<const Texture>(const QString &assetPath)>;

    // The layer's prims under one node, or null with a one-line reason.
    static NodeRef build(const UsdaLayer &layer, const AssetReader &readAsset, QString *error);
};
