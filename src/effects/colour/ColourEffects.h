#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Registers every colour and tone effect class of this library with the filter registry
// under its class name, with its display name and the categories colour adjustment, video
// and still image, and registers their named kernels. The tone curves are not registered:
// they are made through their classes. Safe to call any number of times.
void registerColourEffects();

// (class name, direct superclass name) of every class registerColourEffects() registers,
// for the chain's class-membership tests.
QList<QPair<QString, QString>> colourEffectSuperclasses();
