// Writes every look image and the sample picture to a folder for inspection, with
// "looks.txt", the list of names, descriptions and recipes, for review:
//   make_look_images OUTPUT_DIR
// The program itself never reads these files: it synthesises each image from the look
// table when a look asks for it (see BundleImages). The table is read from the resources
// ($OMBREL_RESOURCES or the build tree's).

#include "effects/colour/BundleImages.h"
#include "effects/colour/LookTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_look_images OUTPUT_DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "make_look_images: cannot create %s\n", argv[1]);
        return 1;
    }
    const LookTable &table = LookTable::shared();
    if (table.isEmpty()) {
        std::fprintf(stderr, "make_look_images: the look table was not found\n");
        return 1;
    }
    int failures = 0;
    for (const QString &name : BundleImages::imageNames()) {
        const QByteArray bytes = BundleImages::fileDataNamed(name);
        QSaveFile file(dir.filePath(name));
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            std::fprintf(stderr, "make_look_images: could not write %s\n", qPrintable(name));
            ++failures;
        }
    }
    QSaveFile list(dir.filePath(QStringLiteral("looks.txt")));
    if (list.open(QIODevice::WriteOnly)) {
        QTextStream out(&list);
        for (const LookTable::Row &row : table.rows())
            out << row.name << '\t' << row.description << '\t' << row.recipe << '\n';
        out << "image0.jpg\tSample picture shown when no frame is held\t-\n";
        out.flush();
        if (!list.commit())
            ++failures;
    } else {
        ++failures;
    }
    std::printf("make_look_images: %lld images and looks.txt in %s\n", qlonglong(BundleImages::imageNames().size()),
                qPrintable(dir.path()));
    return failures ? 1 : 0;
}
