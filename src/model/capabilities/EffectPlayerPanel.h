#pragma once

#include <QString>

#include <functional>
#include <memory>

class Player;
class PlayerPanelEffect;
class QWidget;

// The small floating panel in which a layer effect plays its second video on its own: the
// video aspect-fit, a play/pause shape over it and a time slider in seconds of the whole
// video. The effect owns its panel and its player; the panel is a window made by the
// interface layer through the factory it installs (none in a build without one: the effect
// then has no panel). Main thread only.
class EffectPlayerPanel
{
public:
    virtual ~EffectPlayerPanel() = default;

    // The window; shown only on request.
    virtual QWidget *window() const = 0;
    // The slider, in seconds of the video.
    virtual double sliderValue() const = 0;
    virtual void setSliderValue(double seconds) = 0;
    // The shape shows the pause sign while `playing`, the play triangle otherwise.
    virtual void showPlaying(bool playing) = 0;
    // Hides the window when it is shown.
    virtual void orderOut() = 0;

    struct Setup
    {
        PlayerPanelEffect *effect = nullptr; // the effect whose player the panel plays
        Player *player = nullptr;
        QString title;           // the video's file name
        double duration = 0;     // the slider's range, seconds
        std::function<void(double seconds)> sliderMoved;
    };
    using Factory = std::function<std::unique_ptr<EffectPlayerPanel>(const Setup &setup)>;
    static void setFactory(Factory factory) { factoryRef() = std::move(factory); }
    static std::unique_ptr<EffectPlayerPanel> make(const Setup &setup)
    {
        const Factory &factory = factoryRef();
        return factory ? factory(setup) : nullptr;
    }

private:
    static Factory &factoryRef()
    {
        static Factory factory;
        return factory;
    }
};
