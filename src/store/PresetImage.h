#pragma once

#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include "platform/imagebrowser/ImageBrowserItem.h"

// One preset of the presets grid: its file, whose thumbnail is read when the cell is drawn
// (the grid keeps it at the cell's size).
class PresetImage : public ImageBrowserItem
{
public:
    QUrl presetURL;
    quint64 version = 0;

    QImage imageRepresentation() const override;
    QString imageUID() const override { return presetURL.toLocalFile(); }
    quint64 imageVersion() const override { return version; }
    // The preset's name: its file's name.
    QString imageTitle() const override { return QFileInfo(presetURL.toLocalFile()).fileName(); }
};
