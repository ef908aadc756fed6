#pragma once

#include <QString>

#include <functional>
#include <memory>

class Filter;

// Registers an effect class of the program with the filter registry under `name`, with its
// display name and the categories every effect carries (colour adjustment, video, still
// image). Registering a name again changes nothing.
void registerEffectClass(const QString &name, const QString &displayName,
                         std::function<std::unique_ptr<Filter>()> constructor);
