#pragma once

#include "export/ExportSource.h"

#include "platform/media/MediaTime.h"

// The window an export runs in, as the export sees it: what it exports (its media, read
// once at the start), and the few things of the window an export switches while it runs
// (the playback it pauses is the engine's, handed to the export itself). Main thread.
class ExportWindow
{
public:
    virtual ~ExportWindow() = default;

    // The window's media and settings now.
    virtual ExportSource exportSource() const = 0;
    // The export's sheet is up: the window counts as busy, the parade scope closes and the
    // level meter stops measuring.
    virtual void exportSheetDidBegin() = 0;
    // The sheet is down: the window is idle again, the pointer over the timeline is followed
    // again and the meter measures again when it is shown.
    virtual void exportSheetDidEnd() = 0;
    // The pointer over the timeline is followed again (the save panel stopped that).
    virtual void followTimelinePointer() = 0;
};
