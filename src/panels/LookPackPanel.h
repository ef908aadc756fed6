#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

class Filter;
class FilterView;
class LookPackFilter;
class PanelBuilder;
class QComboBox;

// Hand-made builder of the look packs' panels: the highlight-and-shadow companion's panel
// with the look strip below it (the look pop-up, the intensity slider and its field).
namespace LookPackPanel {

// The seven pack classes (the classes registered as look packs), the names the builder is
// registered for.
QStringList packClassNames();
// The panel's title for a pack class (the title of the add-effect item); empty for any
// other name.
QString panelTitleForClass(const QString &className);

// The look strip in the panel's bottom-left coordinates: each label 10 above the pop-up's
// top or 6 above the slider's, the field 10 right of the slider.
struct StripFrames
{
    QRectF popUp, effectLabel, slider, field, intensityLabel;
};
StripFrames stripFrames();
// The height the strip adds to the companion's panel.
inline constexpr double stripHeight = 121;

// Lets the open look menu of `popUp` preview the look under the pointer: opening the menu
// remembers the effect's selection, each highlighted item is set on the effect (which posts
// "popUpButtonLiveUpdate"), leaving the items restores and posts, closing restores. A
// choice then reaches the chain through the pop-up's own action. Closing without a
// choice after a look was previewed re-renders the held frame once, so that the preview
// does not linger over the restored look.
void attachHoverPreview(QComboBox *popUp, LookPackFilter *effect, PanelBuilder *builder);

// Registers the builder with PanelBuilders for the seven pack classes.
void registerBuilders();

// The builder and a look's request for a still of the held frame (the front's operations
// of the same names forward here).
FilterView *prepareViewForCCColorFiltersPopUpWithName(PanelBuilder &builder, const QString &name);
void requestUpdatingColorFilterPresentedImage(const PanelBuilder &builder, Filter *effect);

} // namespace LookPackPanel
