#pragma once

#include <functional>

class SampleBufferDisplayLayer;

// The picture an untitled window's preview shows until it has a medium: "dragAndDrop.png",
// read when the layer asks for it and shown at its natural size. Main thread only.
class PlaceholderPicture
{
public:
    // Asks `layer` for data; when it asks, the picture is enqueued for immediate display on
    // the layer `target` gives then (the window's display layer as it is then; null once the
    // window is gone: nowhere), which then stops asking: once is enough, the placeholder stays
    // until the first real frame replaces it.
    static void showForUntitledDocument(SampleBufferDisplayLayer &layer, std::function<SampleBufferDisplayLayer *()> target);
};
