#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// A string with one set of text attributes (font, colour, paragraph style, obliqueness),
// measured and laid out the way the drawing context draws it. Sizes are in points, and one
// point is one pixel of a bitmap context. Layout is multi-line: line feeds break paragraphs,
// and a wrap width breaks lines at word boundaries (inside a word when the word alone is
// wider than the width).
class AttributedString
{
public:
    enum class Alignment { Natural, Left, Center, Right };
    enum class LineBreakMode { WordWrapping, TruncatingTail };

    // Drawing and measuring options (the platform's bit values).
    enum DrawingOption {
        UsesLineFragmentOrigin = 1 << 0,
        UsesFontLeading = 1 << 1,
        UsesDeviceMetrics = 1 << 3,
        TruncatesLastVisibleLine = 1 << 5,
    };

    struct Attributes
    {
        QString fontName = QStringLiteral("Helvetica"); // fontconfig family (or a name it matches)
        double fontSize = 12;
        QColor foregroundColor = Qt::black;
        Alignment alignment = Alignment::Natural;
        LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
        double lineSpacing = 0; // extra space between the lines of a paragraph, points
        double obliqueness = 0; // skew of the glyphs; positive leans their tops to the right
        QString fontStyle;      // the family's face by its style name ("Bold Italic"); empty: the regular
    };

    // One laid-out line: its text, its left edge relative to the layout box and its baseline
    // measured down from the top of the box.
    struct Line
    {
        QString text;
        double x = 0;
        double baseline = 0;
        double width = 0;
        double ascent = 0;
        double descent = 0;
        double top = 0; // distance from the box's top to the line's top
        double height = 0;
    };

    struct Layout
    {
        QList<Line> lines;
        double width = 0;  // widest line
        double height = 0; // from the first line's top to the last line's bottom
    };

    AttributedString() = default;
    AttributedString(const QString &string, const Attributes &attributes);

    const QString &string() const { return string_; }
    const Attributes &attributes() const { return attributes_; }
    int length() const { return int(string_.size()); }

    // The font at the attributes' size, resolved for one-point-per-pixel drawing.
    QFont font() const;

    // Natural size: unwrapped lines, typographic line heights with the font's leading.
    QSizeF size() const;
    // Measures within `size`: a width above 0 wraps the text when UsesLineFragmentOrigin is
    // set (a height of 0 means unbounded). Without UsesLineFragmentOrigin the text is one line
    // whose baseline is the rectangle's origin; UsesDeviceMetrics gives the glyphs' ink box.
    QRectF boundingRectWithSize(const QSizeF &size, int options) const;

    // Lines for a box of the given width (0 or less: no wrapping). Alignment is applied
    // against `boxWidth` (the widest line when 0 or less).
    Layout layout(double wrapWidth, double boxWidth, int options) const;

private:
    QString string_;
    Attributes attributes_;
};
