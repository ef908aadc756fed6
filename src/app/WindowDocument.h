#pragma once

#include "store/DocumentWindow.h"

class GLVideoController;

// The document window as its project file and its presets see it: the window's controller's
// flags and steps, its document, and the clip list's working flag among its outlets.
class WindowDocument final : public DocumentWindow
{
public:
    explicit WindowDocument(GLVideoController &window) : m_window(window) {}

    bool player() const override;
    QUrl projectDocumentURL() const override;
    void documentDidSaveToURL(const QUrl &url) override;
    void bringVideoWindowToFront() override;
    void previewThumbnails() override;

private:
    GLVideoController &m_window;
};
