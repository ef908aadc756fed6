#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

class FilterView;
class PanelBuilder;
class QImage;
struct ImageWellContents;

// Hand-made builder of the user look-up table's panel: the generic intensity and fade rows
// with the media well block above them; and what the well does with a ".cube" table.
namespace LUTPanel {

// The block above the generic rows, in the panel's bottom-left coordinates as it is laid
// out at the foot of the grown panel (before it is lifted above the generic rows): the
// well, its caption 10 above it, the effect's name 12 above the caption's top, and
// "Remove" and "Pause" whose bottom edges stand 22 and 42 below the block's top.
struct BlockFrames
{
    QRectF well, caption, name, removeButton, pauseButton;
};
BlockFrames blockFrames();
// The height the block adds to the generic panel.
inline constexpr double blockHeight = 236;

// Registers the builder with PanelBuilders for "LUTFilter".
void registerBuilders();
// The builder (the front's operation of the same name forwards here).
FilterView *prepareViewForLUTFilter(PanelBuilder &builder);

// Reads a ".cube" file (extension in any case) into the well: on success, in this order,
// cubeDataNeedsUpdate, cubeSize, cubeData, mediaURL, mediaBookmarkData and last image (the
// thumbnail), and true. A refused file leaves the well as it was (false, with a short
// message naming the file, line and reason).
bool verifyCubeLUT(const QString &path, const QByteArray &mediaBookmark, ImageWellContents &well,
                   QString *message = nullptr);

// The well's thumbnail of a table: 200 × 200, a radial gradient (black at 0 and 0.3,
// (0.18, 0.17, 0.18) at the edge) with the file's base name in white 24-point type.
QImage newImageForLUT(const QString &path);

} // namespace LUTPanel
