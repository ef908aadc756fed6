#pragma once

class QFont;
class QObject;

// The font preview of the text effect's "Font" pop-up: a small dark view beside the filter
// column that draws the word "Text" in the face under the pointer while the font menu is
// open. The panel makes it (a widget) and hands it to the effect, which drives it from its
// menu-delegate operations.
class TextFontPreview
{
public:
    virtual ~TextFontPreview() = default;
    // The face the word is drawn in, redisplayed at once.
    virtual void setViewFont(const QFont &font) = 0;
    virtual bool isShown() const = 0;
    // Shown to the left of `filtersView` (the filter column), beside its bounds.
    virtual void showRelativeToView(QObject *filtersView) = 0;
    virtual void close() = 0;
};
