#pragma once

class QUrl;

// A media well that takes a file chosen for a new effect: the image well, the media well of
// the video-carrying effects and the audio well each load it by their own rules.
class FilterWellImport
{
public:
    virtual ~FilterWellImport() = default;
    // Whether content was loaded or a load was scheduled.
    virtual bool importFileURL(const QUrl &url) = 0;
};
