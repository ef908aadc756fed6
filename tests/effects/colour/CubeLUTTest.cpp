#include "effects/colour/CubeLUT.h"
#include "effects/colour/ImageWellContents.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace {

// The value of entry (r, g, b) of the size-33 test table: a smooth, non-identity function.
float expectedValue(int r, int g, int b, int channel)
{
    const int idx[3] = {r, g, b};
    return float(idx[channel]) / 32.0f * 0.75f + 0.125f;
}

struct Style
{
    const char *name;
    const char *lineEnd = "\n";
    bool bom = false, comments = false, trailingSpaces = false, tabs = false, exponents = false;
};

QByteArray cubeText(const Style &s, int n = 33)
{
    QByteArray t;
    if (s.bom)
        t += "\xEF\xBB\xBF";
    if (s.comments)
        t += QByteArray("# made by a test") + s.lineEnd + s.lineEnd;
    t += QByteArray("TITLE \"test table\"") + s.lineEnd;
    t += QByteArray(s.tabs ? "LUT_3D_SIZE\t" : "LUT_3D_SIZE ") + QByteArray::number(n) + s.lineEnd;
    if (s.comments)
        t += QByteArray("DOMAIN_MIN 0 0 0") + s.lineEnd + "DOMAIN_MAX 1.0 1.0 1.0" + s.lineEnd + "#data" + s.lineEnd;
    const char *sep = s.tabs ? "\t \t" : " ";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < 3; ++c) {
                    const float v = expectedValue(r, g, b, c);
                    t += s.exponents ? QByteArray::number(v * 1000.0, 'f', 6) + "e-3" : QByteArray::number(v, 'f', 6);
                    if (c < 2)
                        t += sep;
                }
                if (s.trailingSpaces)
                    t += "  ";
                t += s.lineEnd;
            }
    return t;
}

TEST(CubeLUTFile, TheSameTableReadsAlikeInEveryAcceptedSpelling)
{
    const Style styles[] = {{"plain"},
                            {"crlf", "\r\n"},
                            {"bom", "\n", true},
                            {"comments", "\n", false, true},
                            {"trailing spaces", "\n", false, false, true},
                            {"tabs", "\n", false, false, false, true},
                            {"exponents", "\n", false, false, false, false, true},
                            {"everything", "\r\n", true, true, true, true, true}};
    for (const Style &style : styles) {
        QString why;
        const auto table = CubeLUT::parse(cubeText(style), &why);
        ASSERT_TRUE(table) << style.name << ": " << why.toStdString();
        EXPECT_EQ(table->size, 33);
        ASSERT_EQ(table->data.size(), 33 * 33 * 33 * 16);
        const float *f = reinterpret_cast<const float *>(table->data.constData());
        for (int b : {0, 5, 32})
            for (int g : {0, 17, 32})
                for (int r : {0, 9, 32}) {
                    const float *e = f + 4 * (r + 33 * (g + 33 * b));
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(e[c], expectedValue(r, g, b, c), 1e-6) << style.name;
                    EXPECT_EQ(e[3], 1.0f) << style.name; // alpha 1 whatever trails the line
                }
    }
}

TEST(CubeLUTFile, NumbersReadTheSameUnderAGermanLocale)
{
    const QByteArray text = cubeText({"plain"}, 3);
    const auto before = CubeLUT::parse(text);
    ASSERT_TRUE(before);
    const QLocale saved;
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing on this machine; the Qt default still changes
    const auto after = CubeLUT::parse(text);
    std::setlocale(LC_ALL, savedC.c_str());
    QLocale::setDefault(saved);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->data, before->data);
    // A decimal comma is not a number here.
    EXPECT_FALSE(CubeLUT::parse("LUT_3D_SIZE 2\n0,5 0 0\n"));
}

TEST(CubeLUTFile, RefusedFilesKeepTheWellsTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString good = write(QStringLiteral("good.CUBE"), cubeText({"plain"}, 2));
    ImageWellContents well;
    QString message;
    ASSERT_TRUE(CubeLUT::verifyCubeLUT(good, QByteArray("bookmark"), well, &message)) << message.toStdString();
    EXPECT_TRUE(well.cubeDataNeedsUpdate);
    EXPECT_EQ(well.cubeSize, 2);
    EXPECT_EQ(well.mediaURL, good);
    EXPECT_EQ(well.mediaBookmarkData, QByteArray("bookmark"));
    EXPECT_EQ(well.image.size(), QSize(200, 200));
    const QByteArray kept = well.cubeData;

    const QByteArray eight = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    struct Case
    {
        const char *why;
        QByteArray text;
    } cases[] = {
        {"no keyword", eight},
        {"lower-case keyword", "lut_3d_size 2\n" + eight},
        {"size 1024", "LUT_3D_SIZE 1024\n" + eight},
        {"size 0", "LUT_3D_SIZE 0\n" + eight},
        {"size 129", "LUT_3D_SIZE 129\n" + eight},
        {"size 2.5", "LUT_3D_SIZE 2.5\n" + eight},
        {"keyword not first", "# x\nX LUT_3D_SIZE 2\n" + eight},
        {"one-dimensional", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"},
        {"short", "LUT_3D_SIZE 2\n" + eight.left(eight.size() - 6)},
        {"one line too many", "LUT_3D_SIZE 2\n" + eight + "1 1 1\n"},
        {"five values", "LUT_3D_SIZE 2\n0 0 0 1 1\n" + eight.mid(6)},
        {"two values", "LUT_3D_SIZE 2\n0 0\n" + eight.mid(6)},
        {"abc", "LUT_3D_SIZE 2\nabc 0 0\n" + eight.mid(6)},
        {"nan", "LUT_3D_SIZE 2\nnan 0 0\n" + eight.mid(6)},
        {"inf", "LUT_3D_SIZE 2\n0 inf 0\n" + eight.mid(6)},
        {"overflow", "LUT_3D_SIZE 2\n0 1e999 0\n" + eight.mid(6)},
        {"domain max below min", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 0 1\n" + eight},
        {"keyword among the data", "LUT_3D_SIZE 2\n0 0 0\nTITLE \"x\"\n" + eight.mid(6)},
        {"size twice", "LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n" + eight},
        {"not UTF-8", "LUT_3D_SIZE 2\n# \xFF\xFE\n" + eight},
    };
    for (const Case &c : cases) {
        const QString path = write(QStringLiteral("bad.cube"), c.text);
        message.clear();
        EXPECT_FALSE(CubeLUT::verifyCubeLUT(path, {}, well, &message)) << c.why;
        EXPECT_TRUE(message.startsWith(QLatin1String("bad.cube: "))) << c.why << " " << message.toStdString();
        EXPECT_EQ(well.cubeData, kept) << c.why;
        EXPECT_EQ(well.cubeSize, 2) << c.why;
        EXPECT_EQ(well.mediaURL, good) << c.why;
    }
    EXPECT_FALSE(CubeLUT::verifyCubeLUT(write(QStringLiteral("table.txt"), cubeText({"plain"}, 2)), {}, well));
    EXPECT_FALSE(CubeLUT::verifyCubeLUT(dir.filePath(QStringLiteral("missing.cube")), {}, well));
    EXPECT_EQ(well.cubeData, kept);
}

TEST(CubeLUTFile, ATableOverAnotherDomainIsResampledOntoZeroToOne)
{
    // Domain 0–2, identity over it: input 1.0 reads the table's middle entry, 1.0.
    QByteArray text = "LUT_3D_SIZE 3\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n";
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                text += QByteArray::number(r) + " " + QByteArray::number(g) + " " + QByteArray::number(b) + "\n";
    const auto table = CubeLUT::parse(text);
    ASSERT_TRUE(table);
    const float *f = reinterpret_cast<const float *>(table->data.constData());
    const float *top = f + 4 * (2 + 3 * (2 + 3 * 2));
    EXPECT_FLOAT_EQ(top[0], 1.0f);
    EXPECT_FLOAT_EQ(top[1], 1.0f);
    EXPECT_FLOAT_EQ(top[2], 1.0f);
    const float *middle = f + 4 * (1 + 3 * (1 + 3 * 1));
    EXPECT_FLOAT_EQ(middle[0], 0.5f);
    EXPECT_FLOAT_EQ(f[0], 0.0f);
}

TEST(CubeLUTFile, TheThumbnailIsAGradientWithTheName)
{
    const QImage thumb = CubeLUT::newImageForLUT(QStringLiteral("/somewhere/Film Look.cube"));
    ASSERT_EQ(thumb.size(), QSize(200, 200));
    // Black in the middle ring, the grey of the last stop towards the corners.
    const QColor nearCentre = thumb.pixelColor(100, 100 - 40);
    EXPECT_LT(nearCentre.redF(), 0.02);
    const QColor corner = thumb.pixelColor(1, 1);
    EXPECT_NEAR(corner.redF(), 0.18, 0.03);
    EXPECT_NEAR(corner.greenF(), 0.17, 0.03);
    // Some white text is drawn about the centre.
    int bright = 0;
    for (int y = 85; y < 115; ++y)
        for (int x = 30; x < 170; ++x)
            bright += qGray(thumb.pixel(x, y)) > 200;
    EXPECT_GT(bright, 20);
}

} // namespace
