#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/image/Image.h"

// The compositing-operation menu that the layer and mask effects each carry: item 0 "No
// compositing operation", then 28 operations, each the engine's compositing or blend-mode
// filter of the same name ("Blend Multiply" is CIMultiplyBlendMode, "Multiply"
// CIMultiplyCompositing). The index of the chosen item is the effect's
// "inputSelectedFilter"; the panels show the menu in their "Blend Mode" pop-up and start it at
// "Source Over".
//
// The wiring is the same for every effect: the operation filter is made by name and reset
// to its defaults on every render, the effect's own layer goes in as "inputImage" and the
// chain's image as "inputBackgroundImage", and both are cleared once the output is read, so
// that no filter holds a frame between renders. A layer whose opacity is not exactly 1 is
// first given that opacity (the opacity step). Where the effects depart from this (item 0,
// the index past the last item, an item of their own) is the table of copies below; each
// effect reads its row rather than repeating the rule.
class CompositingOperationMenu
{
public:
    // The operations, by index: 0 is "No compositing operation".
    static constexpr quint64 noOperation = 0;
    static constexpr quint64 lastOperation = 28;
    // The item every panel starts at.
    static constexpr quint64 sourceOver = 8;

    // The 29 titles, in menu order.
    static const QStringList &titles();
    // The engine filter of operation `index`, empty for 0 and past 28.
    static QString platformFilterName(quint64 index);

    // The layer with its alpha (and, premultiplied, its colour) scaled by `opacity` through
    // CIColorMatrix ("inputAVector" (0, 0, 0, opacity)); the layer itself when the opacity is
    // exactly 1. The effects pass their input as it is stored, a single-precision number.
    static Image opacityStep(const Image &layer, float opacity);

    // Operation `index` (1 to 28) of `layer` over `background`, after the opacity step.
    // Null when the index names no operation or its filter cannot be made or gives nothing:
    // the effect then returns its input unchanged.
    static Image composite(quint64 index, const Image &layer, const Image &background, float opacity);

    // How an effect's copy treats the indexes its operation filters do not cover.
    enum class Passing {
        Input,      // the chain's image unchanged
        SourceOver, // the layer laid over the chain's image
    };

    // One effect's copy of the menu: the operation that builds it, the menu's title, its
    // item count (an effect may add items after the 29), what index 0 and an index past its
    // items give, and whether "Source Over" itself is the plain lay-over of index 0 (the 3D
    // object's copy). An effect whose builder keeps the menu holds it after building it.
    struct Copy
    {
        const char *effect;
        const char *builder;
        const char *menuTitle;
        int items;
        Passing atZero;
        Passing pastLast;
        bool sourceOverAsZero;
        bool keptByEffect;
        bool resetsOperation;
        bool hasOpacityStep;
    };
    static const QList<Copy> &copies();
    // The row of `effect` (a class name), null for a class without a copy.
    static const Copy *copyOf(const QString &effect);

    // The titles of `effect`'s menu: the 29 and its own items after them (AnimationFilter's
    // "Black to Alpha").
    static QStringList menuFor(const QString &effect);
};
