#pragma once

#include <QFont>
#include <QRectF>
#include <QWidget>

#include "effects/text/TextFontPreview.h"

class FilterView;
class PanelBuilder;

// The panel of the text effect ("Text"): the generic rows of its inputs at the bottom, and
// above them the pop-ups of its ending, live and starting animations, its blend mode and its
// font, the free text field with the position pad beside it, and the title with "Remove" and
// "Pause". The effect is set up from the window's drawing layer and player as it is made.
// Main thread only.
namespace TextPanel {

// Registers the builder for "TextFilter" when the registry holds the real effect.
void registerBuilders();

FilterView *prepareViewForTextFilter(PanelBuilder &builder);

// Where the builder puts its controls: panel coordinates (origin bottom-left) of a panel
// whose generic part is `genericHeight` high; the panel grows by `growth`.
namespace Layout {

inline constexpr double growth = 536;

struct Frames
{
    QRectF endPopUp, endLabel, livePopUp, liveLabel, startPopUp, startLabel;
    QRectF blendPopUp, blendLabel, fontPopUp, fontLabel;
    QRectF textField, pad, padLabel, title, removeButton, pauseButton;
};
Frames frames(double genericHeight);

} // namespace Layout

} // namespace TextPanel

// The font preview: "Text" in white on a dark 300 × 200 view, in the face the font menu
// shows, its x-height centred. A window of its own beside the filter column, which never
// takes the focus from the open menu.
class FontPreviewView : public QWidget, public TextFontPreview
{
public:
    explicit FontPreviewView(QWidget *parent = nullptr);

    QFont viewFont() const { return m_viewFont; }
    void setViewFont(const QFont &font) override;
    bool isShown() const override { return isVisible(); }
    void showRelativeToView(QObject *filtersView) override;
    void close() override { hide(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_viewFont;
    bool m_hasFont = false;
};
