#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The faces the text effect offers in its "Font Menu": every face the font database
// (fontconfig) knows, in its order, titled "Family" for the family's regular face and
// "Family Style" for the others. A face is drawn by its family and style, so that a title
// always draws the very face it names.
namespace TextFonts {

struct Face
{
    QString title;
    QString family;
    QString style;
};

// This machine's faces, as the font database lists them (read once, then kept).
QList<Face> installedFaces();
// Where installedFaces reads from; an empty source restores the font database. Tests give
// a list of their own.
using FaceSource = std::function<QList<Face>()>;
void setFaceSource(FaceSource source);

// The menu's faces: the titles beginning with "." are left out, unless every one does.
QList<Face> menuFaces(const QList<Face> &faces);
QStringList titlesOf(const QList<Face> &faces);

// The faces a new text starts with, the first one present winning.
const QStringList &preferredInitialFaces();
// The index of the first preferred face among `titles`, 0 when none is there.
int initialFaceIndex(const QStringList &titles);

} // namespace TextFonts
