#pragma once

#include <QString>
#include <QStringList>

// The effect classes a document window registers with the filter registry when it loads,
// in their fixed order. Each class registers under its own name except `ShakeFilter`, whose
// name is "ShakerFilter". Classes that exist register their real constructor (the colour
// and tone effects through their own registration, `MixFilter`, `SplitPreview`,
// `RGBParade`); every other class is a
// marked identity placeholder until its subsystem lands. Each class's entry also registers
// its EffectTraits, placeholders included. Registering again — every window does — leaves
// exactly one working entry per name. Thread-safe.
class FilterClassRegistry
{
public:
    // The 88 class names in registration order.
    static const QStringList &classNames();
    // The name a class registers under.
    static QString registeredName(const QString &className);
    // The 88 registered names, in registration order.
    static QStringList registeredNames();

    // Registers every class of the list (and the superclass relations that class tests
    // rely on) and the traits of every class; real effects first, placeholders for the
    // names still free.
    static void registerFilterClasses();
    // Registers only the traits of the catalogued classes and of the other classes the chain
    // and the panels tell apart (EffectTraits), as registerFilterClasses does. Safe to call
    // any number of times.
    static void registerEffectTraits();

    // Whether the registry's entry for `name` is a placeholder.
    static bool isPlaceholderName(const QString &name);
    // The registered names of the list that are still placeholders, in list order.
    static QStringList placeholderNames();
};
