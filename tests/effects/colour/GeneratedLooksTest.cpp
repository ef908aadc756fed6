/*
 * Holds the synthesised look images to the grades in the shared look table: the names must match,
 * decoded pixels must follow LookGrade::apply, and looks within one pack must differ visibly. The
 * grade is the reference, while images are fetched from BundleImages by name and dropped from its
 * cache after use. The last tests turn to the encoded bytes, the cache itself and the parser that
 * refuses malformed table text.
 */
#include "effects/colour/BundleImages.h"
#include "effects/colour/LookGrade.h"
#include "effects/colour/LookImageGenerator.h"
#include "effects/colour/LookTable.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace {

float luma(const float c[3]) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

// The grade at the 9³ probe colours, flattened.
std::vector<float> probe(const LookGrade &grade)
{
    std::vector<float> values;
    for (int b = 0; b <= 8; ++b)
        for (int g = 0; g <= 8; ++g)
            for (int r = 0; r <= 8; ++r) {
                const float in[3] = {r / 8.0f, g / 8.0f, b / 8.0f};
                float out[3];
                grade.apply(in, out);
                // 729 colours give 2187 floats, red varying fastest. Two probes can be compared
                // element by element only because this order is fixed.
                values.insert(values.end(), out, out + 3);
            }
    return values;
}

float maxDifference(const std::vector<float> &a, const std::vector<float> &b)
{
    float m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

QString packOf(const QString &name)
{
    // Without this case lookupBase0.png would give the prefix lookupBase and count as a pack apart
    // from lookup0.png. Other names are cut at their first digit: ob3.png gives ob, obf3.jpg gives
    // obf.
    if (name.startsWith(QLatin1String("lookup")))
        return QStringLiteral("lookup");
    QString prefix;
    for (QChar c : name) {
        if (c.isDigit())
            break;
        prefix += c;
    }
    return prefix;
}

const LookTable &table()
{
    const LookTable &t = LookTable::shared();
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_FALSE(t.isEmpty()) << "the look table resource was not found";
    return t;
}

TEST(GeneratedLooks, TheTableHoldsExactlyTheLookImageNames)
{
    QSet<QString> expected(BundleImages::imageNames().cbegin(), BundleImages::imageNames().cend());
    expected.remove(QStringLiteral("image0.jpg"));
    // One term per pack, 392 names in all. The 38 are lookupBase0 and 1, lookup0 to 21 and
    // lookup23 to 36.
    EXPECT_EQ(expected.size(), 74 + 84 + 36 + 56 + 45 + 59 + 38);
    QSet<QString> inTable;
    for (const LookTable::Row &row : table().rows())
        inTable.insert(row.name);
    EXPECT_EQ(inTable, expected);
    // Near misses: the gap at lookup22, one past the end of a pack (ob74, flk59), and the wrong
    // extension, since the real names are bw40.jpg and bw41.png.
    for (const char *absent : {"lookup22.png", "ob74.png", "bw41.jpg", "bw40.png", "flk59.jpg", "image1.jpg"})
        EXPECT_TRUE(BundleImages::imageNamed(QString::fromLatin1(absent)).isNull()) << absent;
}

TEST(GeneratedLooks, EveryLookDecodesWithinThreeLevelsOfItsGrade)
{
    const int d = LookImageGenerator::kTile;
    for (const LookTable::Row &row : table().rows()) {
        const QImage image = BundleImages::imageNamed(row.name).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(512, 512)) << row.name.toStdString();
        // The local image keeps its own hold on the pixels, so the cached entry can go before they
        // are read.
        BundleImages::removeImageNamed(row.name);
        int worst = 0;
        // Every third row and column: all 64 tiles, every 8 × 8 block.
        for (int y = 0; y < 512; y += 3) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < 512; x += 3) {
                // Tiles run left to right, then down, eight to a row, and the tile index is blue.
                // At x = 129, y = 66 the tile is 1 * 8 + 2 = 10, so the input is red 1/63, green
                // 2/63, blue 10/63. Dividing by d - 1 puts a tile's last pixel at exactly 1.
                const int blue = (y / d) * 8 + x / d;
                const float in[3] = {float(x % d) / (d - 1), float(y % d) / (d - 1), float(blue) / (d - 1)};
                float out[3];
                row.grade.apply(in, out);
                const int got[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(got[k] - int(std::lround(out[k] * 255))));
            }
        }
        EXPECT_LE(worst, 3) << row.name.toStdString();
    }
}

TEST(GeneratedLooks, LooksAreDistinctNotIdentityRisingOnGreyAndMonochromeWithoutChroma)
{
    QHash<QString, QList<const LookTable::Row *>> packs;
    for (const LookTable::Row &row : table().rows())
        packs[packOf(row.name)].append(&row);
    EXPECT_EQ(packs.size(), 7);
    LookGrade identity;
    const std::vector<float> identityProbe = probe(identity);
    int neutral = 0;
    for (auto it = packs.cbegin(); it != packs.cend(); ++it) {
        std::vector<std::vector<float>> probes;
        for (const LookTable::Row *row : *it) {
            // Appended in row order, so probes[i] belongs to (*it)[i] in the pair check below.
            probes.push_back(probe(row->grade));
            EXPECT_GE(maxDifference(probes.back(), identityProbe), 4.0f / 255) << row->name.toStdString();
            // Grey in, luma out: never falls as the grey rises.
            float last = -1;
            for (int v = 0; v <= 255; ++v) {
                const float in[3] = {v / 255.0f, v / 255.0f, v / 255.0f};
                float out[3];
                row->grade.apply(in, out);
                // Starting from -1 lets black pass, and the 1e-6 forgives float rounding between
                // neighbouring greys.
                EXPECT_GE(luma(out), last - 1e-6f) << row->name.toStdString() << " at " << v;
                if (luma(out) < last - 1e-6f)
                    break;
                last = luma(out);
            }
            if (row->grade.isNeutralMonochrome()) {
                ++neutral;
                const QImage image = BundleImages::imageNamed(row->name).convertToFormat(QImage::Format_RGB32);
                BundleImages::removeImageNamed(row->name);
                int chroma = 0;
                for (int y = 0; y < 512; y += 3)
                    for (int x = 0; x < 512; x += 3) {
                        const QRgb p = image.pixel(x, y);
                        chroma = std::max({chroma, std::abs(qRed(p) - qGreen(p)), std::abs(qGreen(p) - qBlue(p))});
                    }
                EXPECT_LE(chroma, 1) << row->name.toStdString();
            }
        }
        for (size_t i = 0; i < probes.size(); ++i)
            for (size_t j = i + 1; j < probes.size(); ++j)
                EXPECT_GE(maxDifference(probes[i], probes[j]), 3.0f / 255)
                    << (*it)[qsizetype(i)]->name.toStdString() << " and " << (*it)[qsizetype(j)]->name.toStdString();
    }
    EXPECT_GE(neutral, 20); // the black-and-white pack is mostly plain mixes
}

TEST(GeneratedLooks, SynthesisIsDeterministicAndJpegsKeepFullChroma)
{
    const QByteArray a = BundleImages::fileDataNamed(QStringLiteral("l7.jpg"));
    const QByteArray b = BundleImages::fileDataNamed(QStringLiteral("l7.jpg"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a, b);
    // Baseline frame header: every component sampled 1 × 1.
    const qsizetype sof = a.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GE(sof, 0);
    const int components = uchar(a[sof + 9]);
    ASSERT_EQ(components, 3);
    for (int c = 0; c < components; ++c)
        EXPECT_EQ(uchar(a[sof + 11 + 3 * c]), 0x11);
    EXPECT_TRUE(BundleImages::fileDataNamed(QStringLiteral("ob3.png")).startsWith("\x89PNG"));
    EXPECT_TRUE(BundleImages::fileDataNamed(QStringLiteral("nothing.png")).isEmpty());
}

TEST(GeneratedLooks, NamedImagesAreCachedUntilRemovedAndTheSamplePictureExists)
{
    const QString name = QStringLiteral("aef3.jpg");
    // Other code may have left the image in the shared cache, so start from a known state.
    BundleImages::removeImageNamed(name);
    EXPECT_FALSE(BundleImages::isCached(name));
    const QImage first = BundleImages::imageNamed(name);
    EXPECT_TRUE(BundleImages::isCached(name));
    // Equal cache keys mean both calls gave the same shared pixels, not two equal images made
    // separately.
    EXPECT_EQ(BundleImages::imageNamed(name).cacheKey(), first.cacheKey());
    BundleImages::removeImageNamed(name);
    EXPECT_FALSE(BundleImages::isCached(name));

    const QImage sample = BundleImages::imageNamed(QStringLiteral("image0.jpg"));
    EXPECT_EQ(sample.size(), QSize(800, 600));
    BundleImages::removeImageNamed(QStringLiteral("image0.jpg"));
}

TEST(LookTableText, MalformedRowsRefuseTheWholeTable)
{
    // The accepted form: comment and blank lines are skipped, and a row has three fields parted by
    // tabs, the last holding key=value pairs parted by spaces.
    EXPECT_TRUE(LookTable::fromText(QStringLiteral("# c\n\nx.png\tX\tsat=1.2 temp=0.1\n")));
    struct Case
    {
        const char *text, *why;
    } cases[] = {
        {"x.png\tX\n", "two fields"},
        {"x.png\tX\tbogus=1\n", "unknown key"},
        {"x.png\tX\tsat=abc\n", "not a number"},
        {"x.png\tX\tsat=nan\n", "not finite"},
        {"x.png\tX\tcontrast=1.5\n", "out of range"},
        {"x.png\tX\tgain=1,2\n", "two components"},
        {"x.png\tX\tshadows=30\n", "tone without amount"},
        {"x.png\tX\tsat=1\nx.png\tY\tsat=2\n", "repeated name"},
    };
    // In the last case both rows are sound alone; only the repeated name refuses the table.
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(LookTable::fromText(QString::fromUtf8(c.text), &error)) << c.why;
        EXPECT_TRUE(error.startsWith(QLatin1String("line "))) << c.why;
    }
}

} // namespace
