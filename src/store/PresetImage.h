#pragma once

#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include "platform/imagebrowser/ImageBrowserItem.h"

// One preset of the presets grid: its file and the thumbnail read from it.
class PresetImage : public ImageBrowserItem
{
public:
    QUrl presetURL;
    QImage presetImage;
    quint64 version = 0;

    QImage imageRepresentation() const override { return presetImage; }
    QString imageUID() const override { return presetURL.toLocalFile(); }
    quint64 imageVersion() const override { return version; }
    // The preset's name: its file's name.
    QString imageTitle() const override { return QFileInfo(presetURL.toLocalFile()).fileName(); }
};
