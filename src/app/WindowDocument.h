#pragma once

#include "store/DocumentWindow.h"

class GLVideoController;

// The document window as its project file sees it: the window's controller's player flag and
// thumbnail pass, and its document.
class WindowDocument final : public DocumentWindow
{
public:
    explicit WindowDocument(GLVideoController &window) : m_window(window) {}

    bool player() const override;
    QUrl projectDocumentURL() const override;
    void documentDidSaveToURL(const QUrl &url) override;
    void previewThumbnails() override;

private:
    GLVideoController &m_window;
};
