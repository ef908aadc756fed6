#pragma once

#include <QStringList>

#include <functional>

#include "effects/stylize/StylizeFilter.h"

// Four effects that lay random grain over the frame: film grain ("NoiseFilter"), night
// vision, old film and noise ("SoftNoiseFilter"). The grain is the built-in random image,
// the same picture at every render, slid across the frame:
//
// - film grain, night vision and old film slide it diagonally by the wall clock, at
//   500 × speed pixels a second from a start time each class takes at its first render in
//   the run of the program, jumping back by the frame's longer side each time it has
//   travelled that far. They take no time from the chain: the grain follows the clock, so
//   a held frame rendered again shows new grain, and an export's grain follows the
//   rendering speed.
// - noise places it at a fresh random offset at every render.
//
// One grain dot is one pixel of the frame the effect gets. Without an input image the
// effects give no image.
class GrainFilter : public StylizeFilter
{
    Q_OBJECT
public:
    enum class Kind { FilmGrain, NightVision, OldFilm, SoftNoise };

    struct Member
    {
        Kind kind;
        const char *className;
        const char *displayName;
    };
    static const QList<Member> &members();
    static void registerGrains();

    explicit GrainFilter(const Member &member);

    Image outputImage() const override;

    // The wall clock in seconds, which tests replace (an empty function restores the
    // system's clock). Main thread only.
    static void setWallClock(std::function<double()> clock);
    static double wallClock();
    // The start time of a clocked class: taken once, at the first render of any of its
    // effects in this run, and kept (NaN before that render, and for the noise).
    static double startTime(Kind kind);
    // The grain's slide along each axis for a speed, the seconds since the class's start
    // and the frame's longer side m: −(500 × speed × seconds mod m), within (−m, 0] for a
    // speed of 0 or more. The remainder is taken in double precision, so the grain keeps
    // moving smoothly however long the program has been running.
    static double grainShift(double speed, double seconds, double longerSide);

private:
    Image filmGrain(const Image &input) const;
    Image nightVision(const Image &input) const;
    Image oldFilm(const Image &input) const;
    Image softNoise(const Image &input) const;
    // The slide of this class's grain now, taking the class's start time on the first call.
    double clockedShift(const Image &input) const;
    // The steps the film grain and the night vision share: the exposure (clamped after it
    // with `clamped`), the sliding grain laid over a base, and the vignette.
    Image exposed(Image base, bool clamped) const;
    Image grainOver(const Image &base, const Image &input) const;
    Image vignetted(const Image &image) const;

    Member m_member;
};
