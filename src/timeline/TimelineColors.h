#pragma once

#include <QColor>

// The timeline's colours. Calibrated, sRGB and grey colours are all drawn as sRGB; the
// standard grey is 50 % white and the standard red (1, 0, 0).
namespace timelinecolors {

inline QColor rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
inline QColor white(double level, double a = 1.0)
{
    return rgb(level, level, level, a);
}

// Selection, the playhead, transitions and the end of the timeline.
inline QColor amber(double a = 1.0) { return rgb(1.0, 0.73, 0.15, a); }
// Clip blocks and the chosen-time line (the ruler's seek mark).
inline QColor darkBlue(double a = 1.0) { return rgb(0.0, 0.32, 0.48, a); }
// A clip under trim, cut/split or carry.
inline QColor lightBlue(double a = 1.0) { return rgb(0.0, 0.62, 0.89, a); }
inline QColor grey(double a = 1.0) { return white(0.5, a); }
inline QColor red(double a = 1.0) { return rgb(1.0, 0.0, 0.0, a); }

} // namespace timelinecolors
