#pragma once

#include <QList>
#include <QString>

#include <utility>

// The add-effect pop-ups' tables: item title → effect name, in the pop-ups' order. A title
// is compared exactly with each row in turn and the first equal row decides.
namespace FilterMenuTables {

using Row = std::pair<QString, QString>; // title, effect name

const QList<Row> &colorRows();     // the colour pop-up, 41 rows
const QList<Row> &animationRows(); // the stylize pop-up, 36 rows
const QList<Row> &advancedRows();  // the advanced pop-up, 33 rows

// The headings the pop-ups show as their item 0.
QString colorHeading();
QString animationHeading();
QString advancedHeading();

// The effect name of the first row titled `title`; a null string when none is.
QString filterNameForTitle(const QList<Row> &rows, const QString &title);

} // namespace FilterMenuTables
