#pragma once

#include <QString>
#include <QStringList>

class Filter;

// The class of an effect: the name it was registered and created under plus the superclass
// names registered for it, so a test fake registered under a real class name stands in for
// that class everywhere. What a kind of effect can do (time-driven, placed, media-carrying
// …) is asked of its traits (EffectTraits), which follow this hierarchy; an operation asks
// for a class by name only where that one class is meant. Thread-safe.
namespace FilterClass {

// Declares `superclassName` as the direct superclass of `className` (replacing an earlier
// declaration for that class).
void registerSuperclass(const QString &className, const QString &superclassName);

// The class name itself, then its superclasses, nearest first.
QStringList classHierarchy(const QString &className);

// True only for an effect created exactly as `className`.
bool isMemberOf(const Filter *filter, const QString &className);

} // namespace FilterClass
