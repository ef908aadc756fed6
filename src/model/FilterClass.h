#pragma once

#include <QString>
#include <QStringList>

class Filter;

// Effects are told apart by class name: an operation carries a fixed list of class names
// (time-driven, placed, media-carrying …) and asks whether an effect is of one of them,
// subclasses included. Membership goes by the name an effect was registered and created
// under plus the superclass names registered for it, so a test fake registered under a
// real class name stands in for that class everywhere. Thread-safe.
namespace FilterClass {

// Declares `superclassName` as the direct superclass of `className` (replacing an earlier
// declaration for that class).
void registerSuperclass(const QString &className, const QString &superclassName);

// The class name itself, then its superclasses, nearest first.
QStringList classHierarchy(const QString &className);

// True when `filter` (may be null: false) was created as `className` or as a subclass of it.
bool isKindOf(const Filter *filter, const QString &className);
bool isKindOfAny(const Filter *filter, const QStringList &classNames);
// True only for an effect created exactly as `className`.
bool isMemberOf(const Filter *filter, const QString &className);

} // namespace FilterClass
