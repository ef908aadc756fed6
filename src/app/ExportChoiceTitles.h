#pragma once

#include <QStringList>

// The names of the export's choices, each list in item order: the export panel and the
// preferences show the same choice under the same name.
struct ExportChoiceTitles
{
    static QStringList containers();
    // Source data rate, the encoder's default, two lower budgets.
    static QStringList qualities();
    // The source's size and the five sizes of a named area; the export panel adds a
    // typed custom size after them.
    static QStringList sizes();
    static QStringList audioQualities();
    // The source's colours, then the colour spaces by their names.
    static QStringList colourSpaces();
};
