#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;

// The program's one preview window ("Preview"): a picture fitted into the window, or for
// other files their name. Whoever controls it hears when it closes, so that it can give
// up what it holds for the file.
class PreviewPanel : public QWidget
{
    Q_OBJECT

public:
    // The shared panel (made on first use).
    static PreviewPanel *sharedPreviewPanel();
    // Whether the shared panel exists and is on screen.
    static bool sharedPreviewPanelIsVisible();

    // Shows `url`; `endControl` runs once when the panel closes or another controller
    // takes it over.
    void showURL(const QUrl &url, std::function<void()> endControl);
    // Closes the panel (its controller's end runs).
    void orderOut();
    QUrl currentURL() const { return m_url; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit PreviewPanel(QWidget *parent = nullptr);
    void endControl();
    void fit();

    QLabel *m_label = nullptr;
    QPixmap *m_picture = nullptr;
    QUrl m_url;
    std::function<void()> m_endControl;
};
