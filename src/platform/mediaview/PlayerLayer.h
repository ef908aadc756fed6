#pragma once

#include "platform/mediaview/SampleBufferDisplayLayer.h"

#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemOutputPullDelegate.h"
#include "platform/media/PlayerItemVideoOutput.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

// A widget that shows a Player's picture by itself: it adds a video output of its own to
// the player's current item (following item replacements) and, while it is visible, pulls
// the frame due at the player's time and shows it aspect-fit on a display layer (shadow
// radius 3). While the player is paused it pulls only until one new frame is up, then
// waits for the output's change notification (a seek, the item becoming ready).
//
// Main thread only. The player is not owned.
class PlayerLayer : public QWidget, public PlayerItemOutputPullDelegate
{
    Q_OBJECT

public:
    explicit PlayerLayer(QWidget *parent = nullptr);
    ~PlayerLayer() override;

    Player *player() const { return m_player.data(); }
    void setPlayer(Player *player);

    SampleBufferDisplayLayer::VideoGravity videoGravity() const { return m_display->videoGravity(); }
    void setVideoGravity(SampleBufferDisplayLayer::VideoGravity gravity) { m_display->setVideoGravity(gravity); }
    // Where the picture is drawn, in this widget's coordinates.
    QRectF videoRect() const { return m_display->videoRect(); }
    // True once a frame of the current item is on the layer.
    bool isReadyForDisplay() const { return m_readyForDisplay; }
    // The surface the frames go to, for its styling and for a look at what it shows.
    SampleBufferDisplayLayer *displayLayer() const { return m_display; }

    void outputMediaDataWillChange(PlayerItemVideoOutput *sender) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void attachOutput();
    void detachOutput();
    void updateTimer();
    void pull();

    QPointer<Player> m_player;
    QList<QMetaObject::Connection> m_connections;
    PlayerItemVideoOutputRef m_output;
    std::weak_ptr<PlayerItem> m_item;
    SampleBufferDisplayLayer *m_display = nullptr;
    QTimer m_timer;
    bool m_needsFrame = true;
    bool m_readyForDisplay = false;
};
