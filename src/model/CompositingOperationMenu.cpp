/*
 * Keeps the menu's titles and filter names in one table and runs the chosen operation on two
 * images. A render enters through composite, which turns the index into a filter name, gives the
 * layer its opacity and then blends it over the background. The second table, copies, only
 * describes how the effects' menus differ; composite does not consult it, so the caller has to
 * apply its row.
 */
#include "model/CompositingOperationMenu.h"

#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace compositingmenu {
namespace {

// One menu item. The null filter of item 0 is not read, because platformFilterName returns before
// the table for that index.
struct Item
{
    const char *title;
    const char *filter;
};

// Index = position = "inputSelectedFilter".
constexpr Item kItems[] = {
    {"No compositing operation", nullptr},
    {"Addition", "CIAdditionCompositing"},
    {"Maximum", "CIMaximumCompositing"},
    {"Minimum", "CIMinimumCompositing"},
    {"Multiply", "CIMultiplyCompositing"},
    {"Source Atop", "CISourceAtopCompositing"},
    {"Source In", "CISourceInCompositing"},
    {"Source Out", "CISourceOutCompositing"},
    {"Source Over", "CISourceOverCompositing"},
    {"Darken", "CIDarkenBlendMode"},
    {"Lighten", "CILightenBlendMode"},
    {"Blend Multiply", "CIMultiplyBlendMode"},
    {"Difference", "CIDifferenceBlendMode"},
    {"Exclusion", "CIExclusionBlendMode"},
    {"Color Burn", "CIColorBurnBlendMode"},
    {"Color Dodge", "CIColorDodgeBlendMode"},
    {"Overlay", "CIOverlayBlendMode"},
    {"Screen", "CIScreenBlendMode"},
    {"Hard Light", "CIHardLightBlendMode"},
    {"Soft Light", "CISoftLightBlendMode"},
    {"Color", "CIColorBlendMode"},
    {"Saturation", "CISaturationBlendMode"},
    {"Hue", "CIHueBlendMode"},
    {"Luminosity", "CILuminosityBlendMode"},
    {"Divide", "CIDivideBlendMode"},
    {"Linear Burn", "CILinearBurnBlendMode"},
    {"Linear Dodge", "CILinearDodgeBlendMode"},
    {"Pin Light", "CIPinLightBlendMode"},
    {"Subtract", "CISubtractBlendMode"},
};
// platformFilterName checks an index against lastOperation alone before reading the table, so the
// two must agree: 29 rows, last index 28.
static_assert(std::size(kItems) == CompositingOperationMenu::lastOperation + 1);

const QString kAVector = QStringLiteral("inputAVector");

} // namespace
} // namespace compositingmenu

const QStringList &CompositingOperationMenu::titles()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList list = [] {
        QStringList titles;
        for (const auto &item : compositingmenu::kItems)
            titles.append(QString::fromLatin1(item.title));
        return titles;
    }();
    return list;
}

QString CompositingOperationMenu::platformFilterName(quint64 index)
{
    // The index is unsigned: a negative number converted to it becomes huge, lands past 28 and
    // gets the empty name too.
    if (index == noOperation || index > lastOperation)
        return QString();
    return QString::fromLatin1(compositingmenu::kItems[index].filter);
}

Image CompositingOperationMenu::opacityStep(const Image &layer, float opacity)
{
    // The comparison is exact, so 1.0 skips the filter while 0.999 goes through it.
    if (opacity == 1.0f || layer.isNull())
        return layer;
    const auto matrix = Filter::filterWithName(QStringLiteral("CIColorMatrix"));
    if (!matrix)
        return layer;
    matrix->setDefaults();
    matrix->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(layer));
    // This is the matrix row that yields the output alpha; the other rows keep their defaults. A
    // pixel of alpha 0.8 at opacity 0.5 comes out at 0.4.
    matrix->setValue(compositingmenu::kAVector, QVariant::fromValue(Vector{0, 0, 0, double(opacity)}));
    Image result = matrix->outputImage();
    matrix->setValue(QLatin1String(kCIInputImageKey), QVariant());
    // When the matrix gives nothing, the layer goes on at its full opacity rather than vanishing.
    return result.isNull() ? layer : result;
}

Image CompositingOperationMenu::composite(quint64 index, const Image &layer, const Image &background, float opacity)
{
    const QString name = platformFilterName(index);
    if (name.isEmpty() || layer.isNull() || background.isNull())
        return {};
    const auto operation = Filter::filterWithName(name);
    if (!operation)
        return {};
    operation->setDefaults();
    // Only the layer is scaled, and before the blend; the background goes in as it came.
    const Image placed = opacityStep(layer, opacity);
    operation->setValue(QLatin1String(kCIInputBackgroundImageKey), QVariant::fromValue(background));
    operation->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(placed));
    // The output has to be read before the inputs are cleared below, since it is made from them.
    Image output = operation->outputImage();
    operation->setValue(QLatin1String(kCIInputBackgroundImageKey), QVariant());
    operation->setValue(QLatin1String(kCIInputImageKey), QVariant());
    return output;
}

const QList<CompositingOperationMenu::Copy> &CompositingOperationMenu::copies()
{
    using P = Passing;
    // Rows fill Copy by position, so the four flags at the end read sourceOverAsZero,
    // keptByEffect, resetsOperation, hasOpacityStep. A field added or moved in Copy must be
    // followed in each row.
    static const QList<Copy> rows = {
        {"CompositingFilter", "createMenu", "Compositing Filter", 29, P::Input, P::Input, false, true, true, true},
        {"BlendFilter", "createMenu", "Compositing Filter", 29, P::Input, P::Input, false, true, true, true},
        {"MaskFilter", "createMenu", "Compositing Filter", 29, P::Input, P::Input, false, true, true, true},
        {"ChromaKeyVideoFilter", "createMenu", "Chroma Key Video Filter", 29, P::Input, P::Input, false, true, true,
         true},
        {"TextFilter", "createMenu", "Animation Filter", 29, P::Input, P::Input, false, true, true, true},
        // Item 29 "Black to Alpha" is the effect's own.
        {"AnimationFilter", "createMenu", "Animation Filter", 30, P::Input, P::Input, false, true, true, true},
        // The 3D scene is laid over the frame for every index the operations leave out; its
        // operation filter keeps its inputs as made and the scene has no opacity step here.
        {"DObjectFilter", "createCompositingMenu", "Compositing Filter", 29, P::SourceOver, P::SourceOver, true, false,
         false, false},
    };
    return rows;
}

const CompositingOperationMenu::Copy *CompositingOperationMenu::copyOf(const QString &effect)
{
    // The pointer handed out refers to the static list and stays valid after the call. Names are
    // compared exactly, case included.
    for (const Copy &row : copies())
        if (effect == QLatin1String(row.effect))
            return &row;
    return nullptr;
}

QStringList CompositingOperationMenu::menuFor(const QString &effect)
{
    // A copy: appending to it leaves the shared list at 29 titles. AnimationFilter thus gets 30,
    // the item count in its row of copies, and an unknown effect name gets the plain 29.
    QStringList menu = titles();
    if (effect == QLatin1String("AnimationFilter"))
        menu.append(QStringLiteral("Black to Alpha"));
    return menu;
}
