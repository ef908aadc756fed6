#pragma once

#include <QString>

#include <memory>
#include <span>

class ToneCurveEffect;

// The seven tone-curve classes, which differ only in the constants of their row: the
// all-channel curve, the three one-channel curves and their highlight-and-shadow
// companions. A channel curve and its companion share one kernel pair (entry, exit).
struct ToneCurveClass
{
    enum class Kind { AllChannelCurve, ChannelCurve, Companion };

    const char *className;
    const char *displayName;
    Kind kind;
    const char *entryKernel; // both null for the all-channel curve
    const char *exitKernel;
};

std::span<const ToneCurveClass> toneCurveClasses();
// The row of a class name, or null.
const ToneCurveClass *toneCurveClassNamed(const QString &className);

// A new curve of the named class with its control made, as the class itself makes one;
// null for a name that is not a curve's. The curves are never registered by name.
std::unique_ptr<ToneCurveEffect> makeToneCurve(const QString &className);

// Registers the three companions by name, with their display names.
void registerToneCurveCompanions();
