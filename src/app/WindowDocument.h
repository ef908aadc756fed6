#pragma once

#include "store/DocumentWindow.h"

class GLVideoController;

// The document window as its project file and the drops onto its video see it: the window's
// controller's player flag and thumbnail pass, its document (which opens what is dropped into
// an empty window) and its chain's editor (which adds what is dropped onto clips).
class WindowDocument final : public DocumentWindow
{
public:
    explicit WindowDocument(GLVideoController &window) : m_window(window) {}

    bool player() const override;
    QUrl projectDocumentURL() const override;
    void documentDidSaveToURL(const QUrl &url) override;
    void previewThumbnails() override;
    void addMenuAnimatedCompositingFilter(const QUrl &url) override;
    void addMenuLUTFilter(const QUrl &url) override;
    void addMenuObject3DFilter(const QUrl &url) override;
    void openFirstMediumWithURL(const QUrl &url, const QByteArray &bookmark) override;
    void openProjectWithURL(const QUrl &url) override;

private:
    GLVideoController &m_window;
};
