/*
 * Builds the titles that fill the export's pop-ups: words go through one translation context,
 * while plain figures stay as they are. The export panel stores a pop-up's index as the setting,
 * so a title moved within its list would change what is exported.
 */
#include "app/ExportChoiceTitles.h"

#include "playback/PlayerInformation.h"

#include <QCoreApplication>

namespace exportchoicetitles {

QString tr(const char *text)
{
    return QCoreApplication::translate("ExportChoiceTitles", text);
}

} // namespace exportchoicetitles

using exportchoicetitles::tr;

QStringList ExportChoiceTitles::containers()
{
    return {tr("QuickTime movie (.mov)"), tr("MPEG-4 movie (.mp4)"), tr("MPEG-4 video (.m4v)")};
}

QStringList ExportChoiceTitles::qualities()
{
    return {tr("Source data rate"), tr("Default"), tr("Medium"), tr("Low")};
}

QStringList ExportChoiceTitles::sizes()
{
    return {tr("Source size"), QStringLiteral("854 x 480 (480p)"), QStringLiteral("960 x 540 (540p)"),
            QStringLiteral("1280 x 720 (720p)"), QStringLiteral("1920 x 1080 (1080p)"), QStringLiteral("3840 x 2160 (4K)")};
}

QStringList ExportChoiceTitles::audioQualities()
{
    return {QStringLiteral("AAC 128 kbit/s"), QStringLiteral("AAC 160 kbit/s"), QStringLiteral("AAC 192 kbit/s"),
            QStringLiteral("AAC 320 kbit/s")};
}

QStringList ExportChoiceTitles::colourSpaces()
{
    QStringList titles{tr("Source")};
    // Item n names colour space n because Source takes place 0, which makes eight items.
    for (qint64 index = 1; index <= 7; ++index)
        titles << PlayerInformation::colorSpaceNameForIndex(index);
    return titles;
}
