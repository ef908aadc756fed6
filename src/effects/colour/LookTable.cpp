/*
 * Parses a tab-separated text of named grades and serves lookups by name from one shared instance.
 * fromText checks each row and has LookGrade parse its recipe; the first bad line rejects the
 * whole text. shared() loads the resource on first use and falls back to an empty table, in which
 * rowNamed finds nothing.
 */
#include "effects/colour/LookTable.h"

#include "platform/foundation/AppIdentity.h"

#include <QDebug>
#include <QFile>

std::optional<LookTable> LookTable::fromText(const QString &text, QString *error)
{
    LookTable table;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The # counts only in the first column; an indented one is read as data.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        auto fail = [&](const QString &why) -> std::optional<LookTable> {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return std::nullopt;
        };
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 3)
            return fail(QStringLiteral("expected name, description and recipe separated by tabs"));
        Row row{fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed(), {}};
        if (row.name.isEmpty())
            return fail(QStringLiteral("empty name"));
        // Names are compared after trimming, and case matters.
        if (table.m_index.contains(row.name))
            return fail(QStringLiteral("\"%1\" appears twice").arg(row.name));
        QString why;
        const auto grade = LookGrade::fromRecipe(row.recipe, &why);
        if (!grade)
            return fail(why);
        row.grade = *grade;
        // The size before appending is the new row's position, so the insert must come first.
        table.m_index.insert(row.name, table.m_rows.size());
        table.m_rows.append(row);
    }
    return table;
}

const LookTable &LookTable::shared()
{
    // Initialised once, so a failed load isn't retried.
    static const LookTable table = [] {
        const QString path = AppIdentity::pathForResource(QStringLiteral("LookTable.tsv"));
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            qWarning() << "LookTable: the look table resource is missing; looks leave frames unchanged";
            return LookTable();
        }
        QString error;
        auto parsed = fromText(QString::fromUtf8(file.readAll()), &error);
        if (!parsed) {
            qWarning() << "LookTable:" << path << error;
            return LookTable();
        }
        return *parsed;
    }();
    return table;
}

const LookTable::Row *LookTable::rowNamed(const QString &name) const
{
    const auto it = m_index.constFind(name);
    // The pointer refers into m_rows and lives no longer than the table.
    return it == m_index.cend() ? nullptr : &m_rows[*it];
}
