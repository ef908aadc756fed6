#pragma once

#include <QObject>
#include <QPointF>

#include "model/capabilities/PositionPad.h"

// A position pad without a widget: it counts how often it is moved and redrawn.
class FakePositionPad : public QObject, public PositionPad
{
public:
    explicit FakePositionPad(QPointF point = {0.5, 0.5}) : m_point(point) {}
    QPointF mousePoint() const override { return m_point; }
    void setMousePoint(QPointF point) override
    {
        m_point = point;
        ++moves;
    }
    void setNeedsDisplay() override { ++redraws; }

    int moves = 0, redraws = 0;

private:
    QPointF m_point;
};
