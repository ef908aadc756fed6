#pragma once

#include <functional>

class PlaybackEngine;
class SampleBufferDisplayLayer;

// The picture an untitled window's preview shows until it has a medium: "dragAndDrop.png",
// read once into the playback and shown at its natural size. Main thread only.
class PlaceholderPicture
{
public:
    // Where the picture goes once the layer asks for data: the window's display layer as it
    // is then (null: nowhere) and the playback that keeps the picture; none once the window
    // is gone.
    struct Target
    {
        SampleBufferDisplayLayer *layer = nullptr;
        PlaybackEngine *playback = nullptr;
    };

    // Asks `layer` for data; when it asks, the picture is enqueued for immediate display on
    // the target's layer, which then stops asking: once is enough, the placeholder stays
    // until the first real frame replaces it.
    static void showForUntitledDocument(SampleBufferDisplayLayer &layer, std::function<Target()> target);
};
