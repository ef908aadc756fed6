#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Geometry;
class Texture;

// The renderer's drawing stage: everything it needs, already in world space and flattened
// out of the scene graph, so that it runs without touching the graph.
struct RasterMaterial {
    float diffuse[3] = {1, 1, 1}; // linear
    float specular[3] = {0, 0, 0};
    float emission[3] = {0, 0, 0};
    float shininess = 1;
    float highlightFloor = 0; // 2^(−12/shininess): below it the highlight is nothing
    float alpha = 1; // the material's and the node's opacity
    const Texture *texture = nullptr;
    bool textureAlpha = false; // the picture's alpha counts
    bool doubleSided = false;
    bool blended = false; // drawn after the opaque surfaces, over them
};

struct RasterLight {
    enum class Type { Ambient, Point, Directional, Spot };
    Type type = Type::Ambient;
    float color[3] = {1, 1, 1}; // linear, intensity included
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, -1}; // the way it shines, unit length
    float cosInner = 1, cosOuter = 0;
};

// One mesh placed in the world.
struct RasterDraw {
    const Geometry *geometry = nullptr;
    float model[16];  // column by column
    float normal[9];  // inverse transpose of the model's 3×3, column by column
    bool mirrored = false; // the model turns the faces over
    std::vector<uint32_t> materials; // index into RasterScene::materials, per element
};

struct RasterScene {
    float viewProjection[16]; // world → clip, column by column; depth 0 … 1 after the division
    float eye[3] = {0, 0, 0};  // the camera's position, for highlights
    bool orthographic = false;
    float viewDirection[3] = {0, 0, -1}; // orthographic: the way the camera looks
    std::vector<RasterDraw> draws;
    std::vector<RasterMaterial> materials;
    std::vector<RasterLight> lights;
};

// Draws a scene by tiles in parallel with a depth buffer and 1, 2 or 4 coverage samples per
// pixel. Vertices are snapped to 1/256 pixel and covered by the top-left rule, so that
// triangles sharing an edge neither overlap nor leave gaps. Opaque surfaces are drawn first,
// keeping only which triangle each sample sees; each pixel is then shaded once per triangle
// seen in it (at its centre, with perspective-correct attributes), so hidden surfaces cost
// no shading. Blended surfaces follow from the farthest to the nearest, shaded as drawn.
// Samples hold 8-bit encoded colour and are averaged so. Every stage splits its work in the same pieces whatever the thread count, so the
// bytes are the same for any.
class Rasterizer {
public:
    struct Target {
        int width = 0, height = 0;
        int samples = 4;
        uint8_t *pixels = nullptr; // B, G, R, A premultiplied, top row first; every byte is written
        size_t bytesPerRow = 0;
    };

    // threadCount 0: as many as the machine runs.
    explicit Rasterizer(int threadCount = 0);
    ~Rasterizer();
    Rasterizer(const Rasterizer &) = delete;
    Rasterizer &operator=(const Rasterizer &) = delete;

    // Keeps its working memory from one draw to the next. Not to be called from two
    // threads at once.
    void draw(const RasterScene &scene, const Target &target);
    // Triangles the last draw set up (after clipping and culling).
    size_t triangleCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
