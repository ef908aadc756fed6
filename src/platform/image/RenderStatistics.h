#pragma once

#include <QList>
#include <QString>
#include <cstdint>

// What one render evaluated, for tests and the bench. Nodes are listed depth-first from the
// rendered image, each once, labelled by kind ("PixelBuffer", "Bitmap", "Color", "Crop",
// "Clamp", "Transform", "Over", "GaussianBlur", "LanczosScale", or the kernel's name).
struct RenderStatistics {
    struct Node {
        QString label;
        uint64_t pixels = 0; // pixels evaluated inside the node's extent, over all strips
    };
    QList<Node> nodes;
    uint64_t intermediateBytes = 0;        // scratch requested over the whole render
    uint64_t largestIntermediateBytes = 0; // the largest single scratch request
    int strips = 0;

    // Sum over the nodes with this label.
    uint64_t pixelsOf(const QString &label) const
    {
        uint64_t sum = 0;
        for (const Node &n : nodes)
            if (n.label == label)
                sum += n.pixels;
        return sum;
    }
};
