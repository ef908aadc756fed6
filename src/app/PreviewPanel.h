#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class Player;
class PlayerLayer;
class QLabel;
class QPushButton;

// The program's one preview window ("Preview"): a picture fitted into the window; a movie
// or a sound played from its start, with a button to pause and resume it (a sound shows
// its name); for other files their name. Whoever controls it hears when it closes, so
// that it can give up what it holds for the file.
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

    // While a movie or a sound is shown: its player, the surface of its picture (hidden for
    // a sound) and the pause / play button. Null otherwise.
    Player *player() const { return m_player.get(); }
    PlayerLayer *playerLayer() const { return m_player ? m_playerLayer : nullptr; }
    QPushButton *playPauseButton() const { return m_player ? m_playPauseButton : nullptr; }

    ~PreviewPanel() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit PreviewPanel(QWidget *parent = nullptr);
    void endControl();
    void fit();
    void playMedium(const QUrl &url);
    // Stops and lets go of the played file (before its controller ends its access).
    void stopMedium();
    void mediumIsReady();
    void togglePlayback();
    void updatePlayPauseTitle();

    QLabel *m_label = nullptr;
    PlayerLayer *m_playerLayer = nullptr;
    QPushButton *m_playPauseButton = nullptr;
    std::unique_ptr<QPixmap> m_picture;
    std::unique_ptr<Player> m_player;
    std::function<void()> m_endControl;
};
