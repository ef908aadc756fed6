#pragma once

#include <QWidget>

#include "model/capabilities/EffectPlayerPanel.h"

class FilterLayerView;
class QSlider;

// The floating window in which a layer effect plays its second video: titled with the
// video's file name, 480 × 270 at first, never smaller than 250 × 250, dark, kept above the
// document windows; the video with its play/pause button (FilterLayerView) and an amber time
// slider, 200 × 21, centred 5 points above the bottom edge, in seconds of the whole video.
class EffectPlayerWindow : public QWidget, public EffectPlayerPanel
{
    Q_OBJECT

public:
    explicit EffectPlayerWindow(const Setup &setup);
    ~EffectPlayerWindow() override;

    // The factory the layer effects make their panels with.
    static void installFactory();

    QWidget *window() const override { return const_cast<EffectPlayerWindow *>(this); }
    double sliderValue() const override;
    void setSliderValue(double seconds) override;
    void showPlaying(bool playing) override;
    void orderOut() override;

    FilterLayerView *layerView() const { return m_layerView; }
    QSlider *playerSlider() const { return m_slider; }
    // The slider's frame in a window of `size` (widget coordinates).
    static QRect sliderFrame(const QSize &size);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    FilterLayerView *m_layerView = nullptr;
    QSlider *m_slider = nullptr;
    bool m_centred = false;
};
