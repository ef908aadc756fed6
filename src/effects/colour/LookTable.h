#pragma once

#include "effects/colour/LookGrade.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The table of generated looks: the resource "LookTable.tsv", one row per look image,
// "name<TAB>description<TAB>recipe" (LookGrade's recipe text); blank lines and lines
// starting with "#" are skipped. The looks are data, not pictures: LookImageGenerator turns
// a row into its look image.
class LookTable
{
public:
    struct Row
    {
        QString name;
        QString description;
        QString recipe;
        LookGrade grade;
    };

    // The program's table, read from the resources once (empty, with a warning, when the
    // resource is missing or a row is malformed: no half-read table is used). Thread-safe.
    static const LookTable &shared();

    // A table from text; nothing (with the line and reason) when any row is malformed or a
    // name repeats.
    static std::optional<LookTable> fromText(const QString &text, QString *error = nullptr);

    bool isEmpty() const { return m_rows.isEmpty(); }
    const QList<Row> &rows() const { return m_rows; }
    // The row of a look image name, or null.
    const Row *rowNamed(const QString &name) const;

private:
    QList<Row> m_rows;
    QHash<QString, qsizetype> m_index;
};
