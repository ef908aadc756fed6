/*
 * Turns a panel height into control frames, measured down from the top edge and flipped to a
 * bottom-left origin. The caller grows the panel by growth() first, then passes the grown height
 * to frames() with the same clipRow.
 */
#include "panels/VideoLayerPanelLayout.h"

namespace VideoLayerPanelLayout {

namespace {

// A frame given by its distance from the panel's top edge.
QRectF fromTop(double panelHeight, double x, double top, double width, double height)
{
    // In a panel 800 high, the heading (top 12, height 17) gets y = 800 - 12 - 17 = 771.
    return QRectF(x, panelHeight - top - height, width, height);
}

} // namespace

double growth(bool clipRow)
{
    // The row counts must match the captions listed in frames().
    return mediaBlockHeight + menuRowHeight * (clipRow ? 5 : 4);
}

Frames frames(double H, bool clipRow)
{
    Frames f;
    f.heading = fromTop(H, 75, 12, 200, 17);
    f.removeButton = fromTop(H, 276, 3, 70, 19);
    f.pauseButton = fromTop(H, 276, 23, 70, 19);
    f.wellCaption = fromTop(H, 10, 41, 200, 17);
    f.well = fromTop(H, 10, 68, 200, 150);
    f.padCaption = fromTop(H, 231, 63, 100, 17);
    f.pad = fromTop(H, 231, 90, 100, 100);
    f.startCaption = fromTop(H, 16, 228, 100, 17);
    f.durationCaption = fromTop(H, 121, 228, 110, 17);
    f.endCaption = fromTop(H, 236, 228, 100, 17);
    f.trimStart = fromTop(H, 16, 251, 100, 22);
    f.durationLabel = fromTop(H, 121, 255, 110, 22);
    f.trimEnd = fromTop(H, 236, 251, 100, 22);

    QStringList captions{QStringLiteral("Blend Mode")};
    if (clipRow)
        captions.append(QStringLiteral("Clip"));
    captions += QStringList{QStringLiteral("Starting Animation"), QStringLiteral("Live Animation"),
                            QStringLiteral("Ending Animation")};
    // Rows start at 291, 354 and so on; a pop-up ends 27 + 26 = 53 into its 63-point row.
    double top = mediaBlockHeight;
    for (const QString &caption : captions) {
        f.rows.append({caption, fromTop(H, 44, top, 200, 17), fromTop(H, 54, top + 27, 180, 26)});
        top += menuRowHeight;
    }
    return f;
}

} // namespace VideoLayerPanelLayout
