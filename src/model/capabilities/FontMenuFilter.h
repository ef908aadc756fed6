#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// An effect that draws with a font chosen from a menu of this machine's faces. The choice is
// kept as an index into that menu ("inputSelectedFont") and, so that a project or preset
// opened where the fonts differ keeps its face, as the chosen item's title too.
class FontMenuFilter
{
public:
    virtual ~FontMenuFilter() = default;
    // The titles of the font menu, in order (empty before it is built).
    virtual QStringList fontMenu() const = 0;

    // The stored choice as this machine's menu has it: the item titled `storedTitle` when
    // the menu holds one, else the stored index as it stands.
    static QVariant resolvedFontChoice(const QStringList &titles, const QVariant &storedIndex,
                                       const QString &storedTitle)
    {
        const qsizetype found = storedTitle.isEmpty() ? -1 : titles.indexOf(storedTitle);
        return found >= 0 ? QVariant(qint64(found)) : storedIndex;
    }
};
