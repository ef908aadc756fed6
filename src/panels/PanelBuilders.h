#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class FilterView;
class PanelBuilder;

// The hand-made panel builders, chosen by exact effect name. A builder is registered by
// the work that brings its effect; until then its names fall to the generic builder (when
// the registry holds the real effect) or get no panel. Main thread only.
namespace PanelBuilders {

// Builds the panel of `name` with `builder` (the generic builder, which hands what a panel
// is built on): files its panel record and appends its filter entries to the chain, as the
// generic builder does. Null when nothing was built.
using Builder = std::function<FilterView *(PanelBuilder &builder, const QString &name)>;

// Registers `builder` for each of `names` (a later registration of a name replaces the
// earlier one).
void registerBuilder(const QStringList &names, Builder builder);
// Drops the builder of each name.
void unregisterBuilder(const QStringList &names);
// The builder registered for `name`, or an empty function.
Builder builderForName(const QString &name);

// Whether a panel for `name` makes a real effect: a hand-made builder is registered for it,
// or the filter registry holds the name and not as a placeholder, and the effect carries no
// medium of its own (such effects need their hand-made panel's well). The add-effect menus
// list only such names.
bool buildsRealEffect(const QString &name);
// Whether the filter registry holds `name` as a real effect rather than a placeholder.
bool isRealEffect(const QString &name);

} // namespace PanelBuilders
