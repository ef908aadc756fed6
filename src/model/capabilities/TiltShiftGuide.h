#pragma once

#include <functional>
#include <memory>

#include "platform/image/Geometry.h"

class QWidget;

// The guide a tilt-shift effect shows over the video view while one of its sliders is
// dragged: its transition line and its two full-blur lines across the frame as the view
// shows it. The effect owns its guide; the guide is a widget made by the interface layer
// through the factory it installs, and it leaves the view when it is destroyed, so a guide
// that is replaced or whose effect goes leaves nothing behind on the video.
class TiltShiftGuide
{
public:
    virtual ~TiltShiftGuide() = default;

    // Whether the guide covers exactly the bounds `view` has now (a null view has none).
    virtual bool fitsView(const QWidget *view) const = 0;
    // The pixel size of the frames the view shows.
    virtual void setDrawingSize(const Size &size) = 0;
    // The lines as fractions of the frame height from its bottom.
    virtual void setRadii(double bottom, double transition, double top) = 0;
    // The lines are drawn only while shown.
    virtual bool showView() const = 0;
    virtual void setShowView(bool show) = 0;
    // Marks the guide to be drawn again.
    virtual void setNeedsDisplay() = 0;
    // The widget that goes over the video view.
    virtual QWidget *widget() const = 0;

    // A new guide over `view`, or null while no interface layer has installed a factory.
    using Factory = std::function<std::unique_ptr<TiltShiftGuide>(QWidget *view)>;
    static void setFactory(Factory factory) { factoryRef() = std::move(factory); }
    static std::unique_ptr<TiltShiftGuide> make(QWidget *view)
    {
        const Factory &factory = factoryRef();
        return factory ? factory(view) : nullptr;
    }

private:
    static Factory &factoryRef()
    {
        static Factory factory;
        return factory;
    }
};
