#pragma once

#include "platform/image/Color.h"

#include <memory>

class Texture;

// How a surface answers light: a diffuse colour or picture, a specular highlight, its own
// glow and its opacity. Colours are linear light, as scene files hold them (their colour
// spaces are ignored); pictures are encoded and read as sRGB.
class Material {
public:
    static std::shared_ptr<Material> material() { return std::make_shared<Material>(); }

    // The diffuse colour, multiplied by the diffuse picture when there is one.
    Color diffuse = Color::white();
    std::shared_ptr<const Texture> diffuseTexture;
    // Whether the picture's alpha counts: a surface declared opaque ignores it.
    bool usesTextureAlpha = true;
    Color specular = Color::black();
    // The exponent of the highlight, from 1 (broad) to 1024 (a point).
    double shininess = 1;
    Color emission = Color::black();
    // 1 opaque … 0 invisible.
    double transparency = 1;
    // Both faces are drawn; otherwise faces turned away from the viewer are not.
    bool doubleSided = false;
};

using MaterialRef = std::shared_ptr<Material>;
