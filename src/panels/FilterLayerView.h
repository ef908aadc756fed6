#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class PlayerLayer;
class PlayerPanelEffect;

// The play/pause button of a layer effect's player panel: a rounded shape 50 × 25 with the
// play triangle or the pause sign in amber, drawn over the video.
class PlayPauseShape : public QWidget
{
    Q_OBJECT

public:
    explicit PlayPauseShape(QWidget *parent = nullptr);

    // The icon, in the shape's own coordinates (origin bottom-left): the triangle (20, 4.5)
    // → (20, 20.5) → (33, 12.5), or the two bars at (20, 4.5) and (28, 4.5), 5 × 16.
    static QPainterPath playIcon();
    static QPainterPath pauseIcon();
    const QPainterPath &path() const { return m_path; }
    void setPath(const QPainterPath &path);
    bool showsPause() const { return m_pause; }
    void setShowsPause(bool pause);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPainterPath m_path;
    bool m_pause = false;
};

// The view that fills a layer effect's player panel: the effect's own player shown
// aspect-fit, and over it, centred 40 points above the bottom edge, the play/pause button.
// A click on the button plays the effect's player (from the start when it stands at its
// end) or pauses it, swaps the icon, and lets the panel's slider follow the player only
// while it plays; a click beside it does nothing. Main thread only.
class FilterLayerView : public QWidget
{
    Q_OBJECT

public:
    explicit FilterLayerView(QWidget *parent = nullptr);
    ~FilterLayerView() override;

    // The effect whose player the button controls (not owned).
    QObject *currentFilter() const { return m_currentFilter.data(); }
    void setCurrentFilter(QObject *effect);
    PlayPauseShape *triangleLayer() const { return m_triangleLayer; }
    void setTriangleLayer(PlayPauseShape *shape);
    PlayerLayer *playerLayer() const { return m_playerLayer; }

    // Where the button stands for a view of `size`: ((width − 50) / 2, 40 from the bottom).
    static QRect buttonFrame(const QSize &size);
    // Puts the button back in the middle.
    void observeViewFrameChange();
    // Plays or pauses the effect's player and swaps the icon.
    void updatePlayerPath();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    PlayerPanelEffect *effect() const;

    QPointer<QObject> m_currentFilter;
    PlayerLayer *m_playerLayer = nullptr;
    PlayPauseShape *m_triangleLayer = nullptr;
};
