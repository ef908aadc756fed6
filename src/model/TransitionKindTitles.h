#pragma once

#include <QStringList>

// The titles of the 41 transition kinds, in kind order: item i of a kind pop-up is kind i,
// for the transitions between clips and for the fades alike.
namespace TransitionKindTitles {

QStringList titles();

} // namespace TransitionKindTitles
