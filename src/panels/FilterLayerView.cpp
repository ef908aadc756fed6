/*
 * Draws a play/pause button over a video layer and turns clicks on it into commands for the player
 * of the current effect. The effect is held as a guarded QObject and cast to PlayerPanelEffect at
 * each use, so a destroyed effect makes the click do nothing. A press is hit-tested by the view,
 * goes through a rewind when the item stands at its end, and ends in updatePlayerPath, which
 * toggles the player, the icon and the effect's time observer together. Resizing and setting a new
 * shape share one layout step.
 */
#include "panels/FilterLayerView.h"

#include <QMouseEvent>
#include <QPainter>

#include "model/capabilities/PlayerPanelEffect.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/Player.h"
#include "platform/mediaview/PlayerLayer.h"

namespace filterlayerview {
namespace {

const QColor kAmber = QColor::fromRgbF(1.0f, 0.772f, 0.187f);
const QColor kShapeBackground = QColor::fromRgbF(0.187f, 0.177f, 0.187f, 0.7f);
constexpr QSize kButtonSize(50, 25);
constexpr int kButtonBottom = 40;

} // namespace
} // namespace filterlayerview

using namespace filterlayerview;

PlayPauseShape::PlayPauseShape(QWidget *parent) : QWidget(parent), m_path(playIcon())
{
    // The view hit-tests its button itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(kButtonSize);
}

QPainterPath PlayPauseShape::playIcon()
{
    QPainterPath path;
    path.moveTo(20, 4.5);
    path.lineTo(20, 20.5);
    path.lineTo(33, 12.5);
    path.lineTo(20, 4.5);
    path.closeSubpath();
    return path;
}

QPainterPath PlayPauseShape::pauseIcon()
{
    QPainterPath path;
    path.addRect(20, 4.5, 5, 16);
    path.addRect(28, 4.5, 5, 16);
    return path;
}

// Changes the drawing but not showsPause(); setShowsPause keeps the flag and the icon in step.
void PlayPauseShape::setPath(const QPainterPath &path)
{
    m_path = path;
    update();
}

void PlayPauseShape::setShowsPause(bool pause)
{
    m_pause = pause;
    setPath(pause ? pauseIcon() : playIcon());
}

void PlayPauseShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kShapeBackground);
    painter.drawRoundedRect(rect(), 6, 6);
    // The icon's coordinates have their origin at the bottom-left.
    painter.translate(0, height());
    // After the move to the bottom edge, the flip makes y grow upwards: at height 25 the icon
    // point y = 4.5 is painted at 20.5.
    painter.scale(1, -1);
    painter.setBrush(kAmber);
    painter.drawPath(m_path);
}

FilterLayerView::FilterLayerView(QWidget *parent) : QWidget(parent)
{
    // Made before the button, because setTriangleLayer lays out both and uses the player layer
    // without a null test.
    m_playerLayer = new PlayerLayer(this);
    m_playerLayer->setVideoGravity(SampleBufferDisplayLayer::VideoGravity::ResizeAspect);
    m_playerLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTriangleLayer(new PlayPauseShape(this));
}

FilterLayerView::~FilterLayerView() = default;

PlayerPanelEffect *FilterLayerView::effect() const
{
    return dynamic_cast<PlayerPanelEffect *>(m_currentFilter.data());
}

void FilterLayerView::setCurrentFilter(QObject *effect)
{
    m_currentFilter = effect;
    if (auto *owner = this->effect())
        m_playerLayer->setPlayer(owner->panelPlayer());
}

void FilterLayerView::setTriangleLayer(PlayPauseShape *shape)
{
    m_triangleLayer = shape;
    if (m_triangleLayer) {
        m_triangleLayer->raise();
        observeViewFrameChange();
    }
}

// For a 480 × 270 view the result is x = (480 − 50) / 2 = 215 and y = 270 − 40 − 25 = 205, so the
// button ends at 230.
QRect FilterLayerView::buttonFrame(const QSize &size)
{
    // Widget coordinates run downwards: the bottom edge 40 points above the view's.
    return QRect((size.width() - kButtonSize.width()) / 2, size.height() - kButtonBottom - kButtonSize.height(),
                 kButtonSize.width(), kButtonSize.height());
}

void FilterLayerView::observeViewFrameChange()
{
    m_playerLayer->setGeometry(rect());
    if (m_triangleLayer)
        m_triangleLayer->setGeometry(buttonFrame(size()));
}

void FilterLayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    observeViewFrameChange();
}

void FilterLayerView::mousePressEvent(QMouseEvent *event)
{
    // Accepted even beside the button, so the press does not travel on to the parent widget.
    event->accept();
    if (!m_triangleLayer || !m_triangleLayer->geometry().contains(event->position().toPoint()))
        return;
    PlayerPanelEffect *owner = effect();
    Player *player = owner ? owner->panelPlayer() : nullptr;
    if (!player)
        return;
    const PlayerItemRef item = player->currentItem();
    // At the end: back to the start, then play.
    if (item && item->duration().isNumeric() && player->currentTime() >= item->duration()) {
        // The seek finishes later, when the view may be gone; the guarded pointer is tested on the
        // main thread before the toggle.
        const QPointer<FilterLayerView> self(this);
        player->seekToTime(MediaTime::zero(), MediaTime::zero(), MediaTime::zero(), [self](bool) {
            dispatchAsyncMain([self] {
                if (self)
                    self->updatePlayerPath();
            });
        });
        return;
    }
    updatePlayerPath();
}

void FilterLayerView::updatePlayerPath()
{
    PlayerPanelEffect *owner = effect();
    Player *player = owner ? owner->panelPlayer() : nullptr;
    if (!player)
        return;
    // Read before the toggle, so below !playing is the new state, for the icon and the observer
    // alike.
    const bool playing = player->rate() != 0.0;
    if (playing)
        player->pause();
    else
        player->play();
    if (m_triangleLayer)
        m_triangleLayer->setShowsPause(!playing);
    owner->setContinueTimeObserver(!playing);
}
