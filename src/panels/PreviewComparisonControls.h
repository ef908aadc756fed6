#pragma once

#include <QObject>

class PreviewComparisonHost;

// The controls for judging the preview: the show-original button, the split check box and
// the parade button in the window's video controls bar, and the RGB parade's floating panel
// (scope view, lightness slider, reset button). It makes the ones the window has not made and
// connects them all to the window's actions; the connections live as long as it does.
class PreviewComparisonControls : public QObject
{
public:
    explicit PreviewComparisonControls(PreviewComparisonHost &host);
    ~PreviewComparisonControls() override;

    // Makes the split-preview and show-original buttons, the parade button and the parade
    // panel (view, lightness slider from 0.25 to 4, reset button) for the outlets the window
    // has not made, and connects them to their actions. The window calls it once.
    void setupPreviewComparisonControls();

private:
    PreviewComparisonHost &m_host;
};
