/*
 * Measures a string with one set of attributes and breaks it into positioned lines. font()
 * resolves the font against a 72 dpi device, and layout() uses that font and the same device to
 * split, wrap or elide paragraphs and to stack the lines downwards. size() and
 * boundingRectWithSize() are readings of a layout, so measured sizes agree with the lines layout()
 * returns.
 */
#include "platform/image/AttributedString.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Qt scales point sizes by the device's resolution; at 72 dots per inch one point is one
// pixel, which is how a bitmap context counts. 2835 dots per metre rounds to 72 dpi.
constexpr int kTextDotsPerMeter72 = 2835;

const QImage &measuringDevice()
{
    // Built once, on the first call, and kept for the life of the program, since it is handed out
    // by reference.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(kTextDotsPerMeter72);
        image.setDotsPerMeterY(kTextDotsPerMeter72);
        return image;
    }();
    return device;
}

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

} // namespace

AttributedString::AttributedString(const QString &string, const Attributes &attributes)
    : string_(string), attributes_(attributes)
{
}

QFont AttributedString::font() const
{
    QFont font(attributes_.fontName);
    if (!attributes_.fontStyle.isEmpty())
        font.setStyleName(attributes_.fontStyle);
    const double size = finiteOr(attributes_.fontSize, 12);
    font.setPointSizeF(std::clamp(size, 0.5, 4096.0));
    font.setKerning(true);
    // Rebuilding the font for the device binds it to 72 dpi, so 12 points measure as 12 pixels
    // whatever the screen's resolution.
    return QFont(font, &measuringDevice());
}

AttributedString::Layout AttributedString::layout(double wrapWidth, double boxWidth, int options) const
{
    Layout result;
    const QFont f = font();
    const QFontMetricsF metrics(f, &measuringDevice());
    const bool useLeading = options & UsesFontLeading;
    const double spacing = std::max(0.0, finiteOr(attributes_.lineSpacing, 0));
    const bool truncate = attributes_.lineBreakMode == LineBreakMode::TruncatingTail;
    // An infinite or NaN width becomes 0, which means no wrapping below.
    wrapWidth = finiteOr(wrapWidth, 0);

    // "a\n" gives one paragraph and "a\n\n" gives two; an empty string still gives one empty
    // paragraph, hence one line of normal height.
    QStringList paragraphs = string_.split(QChar('\n'));
    // A final line feed ends the last paragraph; it does not start an empty line.
    if (paragraphs.size() > 1 && paragraphs.back().isEmpty())
        paragraphs.pop_back();

    double y = 0;
    for (const QString &paragraph : paragraphs) {
        QList<QString> pieces;
        // Without wrapping a paragraph is one line; with truncation it stays one line and is cut
        // with an ellipsis to the wrap width.
        if (truncate || wrapWidth <= 0) {
            QString text = paragraph;
            if (truncate && wrapWidth > 0)
                text = metrics.elidedText(text, Qt::ElideRight, wrapWidth);
            pieces.push_back(text);
        } else {
            QTextLayout textLayout(paragraph, f, &measuringDevice());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            textLayout.setTextOption(option);
            textLayout.beginLayout();
            // The width of a line has to be set before the next one is created, because it decides
            // where the next one starts.
            for (QTextLine line = textLayout.createLine(); line.isValid(); line = textLayout.createLine())
                line.setLineWidth(wrapWidth);
            textLayout.endLayout();
            for (int i = 0; i < textLayout.lineCount(); ++i) {
                const QTextLine line = textLayout.lineAt(i);
                pieces.push_back(paragraph.mid(line.textStart(), line.textLength()));
            }
            if (pieces.isEmpty())
                pieces.push_back(QString());
        }
        for (QString text : pieces) {
            // Trailing blanks of a wrapped line take no room, as in any paragraph layout.
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
            Line line;
            line.text = text;
            line.width = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
            line.ascent = metrics.ascent();
            line.descent = metrics.descent();
            line.height = line.ascent + line.descent + (useLeading ? std::max(0.0, metrics.leading()) : 0);
            // Spacing goes between lines, also across paragraphs, but not before the first:
            // heights of 14 with spacing 2 give tops 0, 16 and 32.
            if (!result.lines.isEmpty())
                y += spacing;
            line.top = y;
            line.baseline = y + line.ascent;
            y += line.height;
            result.width = std::max(result.width, line.width);
            result.lines.push_back(line);
        }
    }
    result.height = y;

    const double box = boxWidth > 0 ? boxWidth : result.width;
    for (Line &line : result.lines) {
        switch (attributes_.alignment) {
        case Alignment::Center: line.x = (box - line.width) / 2; break;
        case Alignment::Right: line.x = box - line.width; break;
        case Alignment::Natural:
        case Alignment::Left: line.x = 0; break;
        }
    }
    return result;
}

QSizeF AttributedString::size() const
{
    const Layout l = layout(0, 0, UsesLineFragmentOrigin | UsesFontLeading);
    return QSizeF(l.width, l.height);
}

QRectF AttributedString::boundingRectWithSize(const QSizeF &size, int options) const
{
    const bool multiLine = options & UsesLineFragmentOrigin;
    const double wrap = multiLine ? finiteOr(size.width(), 0) : 0;
    const Layout l = layout(wrap, 0, options);
    if (l.lines.isEmpty())
        return QRectF();
    if (options & UsesDeviceMetrics) {
        // Ink box of the glyphs, y up, relative to the first baseline (multi-line: to the
        // top-left of the box).
        const QFontMetricsF metrics(font(), &measuringDevice());
        QRectF ink;
        for (const Line &line : l.lines) {
            if (line.text.isEmpty())
                continue;
            const QRectF tight = metrics.tightBoundingRect(line.text); // y down from the baseline
            // Multi-line baselines are counted up from the bottom of the box (height 30, baseline
            // 12 gives 18); otherwise the first line's baseline is 0 and later ones are negative.
            const double baselineUp = multiLine ? l.height - line.baseline : -line.baseline + l.lines.front().baseline;
            // Flipping y turns the bottom of the tight box into its lower edge: a bottom 2 below
            // the baseline becomes baselineUp - 2.
            const QRectF up(line.x + tight.x(), baselineUp - tight.bottom(), tight.width(), tight.height());
            ink = ink.isNull() ? up : ink.united(up);
        }
        return ink;
    }
    if (multiLine)
        return QRectF(0, 0, l.width, l.height);
    const Line &first = l.lines.front();
    // The origin is the baseline, so the rectangle begins one descent below it.
    return QRectF(0, -first.descent, l.width, l.height);
}
