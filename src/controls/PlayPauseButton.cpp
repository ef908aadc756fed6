/*
 * Supplies the polygons and fill colours that the base class paints with. The coordinates are
 * fixed for a 40 by 40 button and do not scale with its size.
 */
#include "controls/PlayPauseButton.h"

PlayPauseButton::PlayPauseButton(QWidget *parent)
    : HoveringButton(parent)
{
}

PlayPauseButton::~PlayPauseButton() = default;

QList<QPolygonF> PlayPauseButton::glyphShapes() const
{
    // While paused the button offers play, while playing it offers pause.
    if (m_isPause)
        return {QPolygonF({{30, 20}, {10, 10}, {10, 30}})};
    if (m_isPlay)
        return {QPolygonF(QRectF(10, 10, 8, 20)), QPolygonF(QRectF(22, 10, 8, 20))};
    // Two triangles pointing right, with tips at x 20 and 39.
    if (m_isFastForward)
        return {QPolygonF({{20, 19.71}, {2, 10}, {2, 30}}), QPolygonF({{39, 19.71}, {21, 10}, {21, 30}})};
    if (m_isRewind)
        return {QPolygonF({{2, 19.71}, {20, 10}, {20, 30}}), QPolygonF({{21, 19.71}, {39, 10}, {39, 30}})};
    // The base class paints nothing for an empty list.
    return {};
}

QColor PlayPauseButton::normalColor() const
{
    return QColor::fromRgbF(1.0f, 0.73f, 0.15f);
}

QColor PlayPauseButton::mouseOverColor() const
{
    return QColor::fromRgbF(0.333f, 0.333f, 0.333f);
}
