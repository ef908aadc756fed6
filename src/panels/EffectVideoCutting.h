#pragma once

class Filter;

// The cut editor on the video an effect carries, as the media views open it: the clip list
// cuts the effect's video accurately in the editor, and the editor is put on the effect.
class EffectVideoCutting
{
public:
    virtual void addAccurateCutVideoFilter(Filter *filter) = 0;
    virtual void setCutEditorCurrentFilter(Filter *filter, bool framesRelativeToFilter) = 0;

protected:
    ~EffectVideoCutting() = default;
};
