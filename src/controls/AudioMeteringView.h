#pragma once

#include <QRectF>
#include <QWidget>

#include <atomic>

// The window's two-channel level meter: two bars of the root-mean-square levels on a dark
// ground, coloured by a gradient fixed to the view (green at the bottom, yellow at 70 % of
// the height, red at the top), with a thin light border.
//
// The levels are atomics: the audio side may store them from any thread. Setting a level
// does not repaint; whoever sets them marks the view (from the main thread).
class AudioMeteringView : public QWidget
{
    Q_OBJECT

public:
    explicit AudioMeteringView(QWidget *parent = nullptr);

    double leftChannelValue() const { return m_left.load(std::memory_order_relaxed); }
    void setLeftChannelValue(double value) { m_left.store(value, std::memory_order_relaxed); }
    double rightChannelValue() const { return m_right.load(std::memory_order_relaxed); }
    void setRightChannelValue(double value) { m_right.store(value, std::memory_order_relaxed); }

    bool isOpaque() const { return true; }

    // The height fraction of a level's bar: 1 − |dB| / 50, with dB held at −50 below it and
    // at 0 above full scale: a level past full scale keeps the bar full.
    static double barFraction(double level);
    // The two bars of a `width` × `height` view for the given fractions, y up from the bottom
    // edge (as drawn: x, y from the bottom left, width, height).
    static QRectF leftBar(double width, double height, double fraction);
    static QRectF rightBar(double width, double height, double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::atomic<double> m_left{0.0};
    std::atomic<double> m_right{0.0};
};
