#include "effects/text/TextFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QSet>

#include <mutex>

namespace textfonts {
namespace {

std::mutex mutex;
TextFonts::FaceSource source;

// The style a family's plain name stands for: an upright face of normal weight, by the names
// fonts give their regular face (a condensed or light upright face is not the regular one).
QString regularStyle(const QString &family, const QStringList &styles)
{
    for (const char *name : {"Regular", "Book", "Normal", "Roman", "Medium"}) {
        const QString style = QString::fromLatin1(name);
        if (styles.contains(style) && QFontDatabase::weight(family, style) <= QFont::Medium
            && !QFontDatabase::italic(family, style))
            return style;
    }
    return {};
}

// A family as people name it: the database tells families of the same name from different
// foundries apart with the foundry in brackets ("Nimbus Sans [urw]").
QString familyName(const QString &family)
{
    const qsizetype bracket = family.lastIndexOf(QLatin1String(" ["));
    return bracket > 0 && family.endsWith(QLatin1Char(']')) ? family.left(bracket) : family;
}

QList<TextFonts::Face> databaseFaces()
{
    QList<TextFonts::Face> faces;
    QSet<QString> titles;
    for (const QString &family : QFontDatabase::families()) {
        const QStringList styles = QFontDatabase::styles(family);
        const QString regular = regularStyle(family, styles);
        const QString name = familyName(family);
        for (const QString &style : styles) {
            TextFonts::Face face{style == regular ? name : name + QLatin1Char(' ') + style, family, style};
            // The same face from a second foundry adds nothing the menu could tell apart.
            if (titles.contains(face.title))
                continue;
            titles.insert(face.title);
            faces.append(face);
        }
    }
    return faces;
}

} // namespace
} // namespace textfonts

QList<TextFonts::Face> TextFonts::installedFaces()
{
    std::lock_guard lock(textfonts::mutex);
    if (textfonts::source)
        return textfonts::source();
    // The database answers the same for the life of the process: read it once.
    static const QList<Face> faces = textfonts::databaseFaces();
    return faces;
}

void TextFonts::setFaceSource(FaceSource source)
{
    std::lock_guard lock(textfonts::mutex);
    textfonts::source = std::move(source);
}

QList<TextFonts::Face> TextFonts::menuFaces(const QList<Face> &faces)
{
    QList<Face> kept;
    for (const Face &face : faces)
        if (!face.title.startsWith(QLatin1Char('.')))
            kept.append(face);
    return kept.isEmpty() ? faces : kept;
}

QStringList TextFonts::titlesOf(const QList<Face> &faces)
{
    QStringList titles;
    titles.reserve(faces.size());
    for (const Face &face : faces)
        titles.append(face.title);
    return titles;
}

const QStringList &TextFonts::preferredInitialFaces()
{
    static const QStringList names{QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
                                   QStringLiteral("DejaVu Sans")};
    return names;
}

int TextFonts::initialFaceIndex(const QStringList &titles)
{
    for (const QString &name : preferredInitialFaces()) {
        const qsizetype found = titles.indexOf(name);
        if (found >= 0)
            return int(found);
    }
    return 0;
}
