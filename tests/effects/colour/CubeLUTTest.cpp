/*
 * Feeds generated table text to CubeLUT::parse and checks the entries, the domain and the refusal
 * messages that come back. cubeText() writes one known function in many spellings, while other
 * tests put small tables together themselves. Parsing keeps the domain the text states, and
 * resampledToUnitDomain() is a separate step after it. Entries are four floats with red varying
 * fastest, so entry (r, g, b) of a size-n table starts at float 4 × (r + n × (g + n × b)). The
 * last tests watch memory use and the refusal of a pipe.
 */
#include "effects/colour/CubeLUT.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/NamedPipe.h"

#include <array>
#include <clocale>
#include <cstring>
#include <string_view>

namespace {

// The value of entry (r, g, b) of the size-33 test table: a smooth, non-identity function.
float expectedValue(int r, int g, int b, int channel)
{
    // Each channel follows its own index alone: 0 gives 0.125, 16 gives 0.5 and 32 gives 0.875.
    // Swapped axes or channels therefore show up as wrong values.
    const int idx[3] = {r, g, b};
    return float(idx[channel]) / 32.0f * 0.75f + 0.125f;
}

// One way of spelling the same table. The tests fill it by position, so a field added anywhere but
// at the end would shift the meaning of their initialisers.
struct Style
{
    const char *name;
    const char *lineEnd = "\n";
    bool bom = false, comments = false, trailingSpaces = false, tabs = false, exponents = false;
};

// Red runs in the innermost loop because the tests look entries up in that order. The style
// changes only how the text is laid out, never which values it states beyond their rounding to six
// decimals.
QByteArray cubeText(const Style &s, int n = 33)
{
    QByteArray t;
    if (s.bom)
        t += "\xEF\xBB\xBF";
    // The second line end leaves an empty line, so blank lines are tried together with comments.
    if (s.comments)
        t += QByteArray("# made by a test") + s.lineEnd + s.lineEnd;
    t += QByteArray("TITLE \"test table\"") + s.lineEnd;
    t += QByteArray(s.tabs ? "LUT_3D_SIZE\t" : "LUT_3D_SIZE ") + QByteArray::number(n) + s.lineEnd;
    // States the 0–1 domain outright, once in integers and once in decimals, and puts a comment
    // between header and data.
    if (s.comments)
        t += QByteArray("DOMAIN_MIN 0 0 0") + s.lineEnd + "DOMAIN_MAX 1.0 1.0 1.0" + s.lineEnd + "#data" + s.lineEnd;
    // Tab, space, tab: a run of mixed blanks has to count as one separator.
    const char *sep = s.tabs ? "\t \t" : " ";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < 3; ++c) {
                    const float v = expectedValue(r, g, b, c);
                    // The exponent form scales by 1000 and takes it back: 0.125 becomes
                    // 125.000000e-3. In the plain form, six decimals round a value by at most
                    // 5e-7, which stays within the 1e-6 that the test allows.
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
                            {"cr", "\r"},
                            {"bom", "\n", true},
                            {"comments", "\n", false, true},
                            {"trailing spaces", "\n", false, false, true},
                            {"tabs", "\n", false, false, false, true},
                            {"exponents", "\n", false, false, false, false, true},
                            {"everything", "\r\n", true, true, true, true, true},
                            {"everything, cr", "\r", true, true, true, true, true}};
    for (const Style &style : styles) {
        QString why;
        const auto table = CubeLUT::parse(cubeText(style), &why);
        ASSERT_TRUE(table) << style.name << ": " << why.toStdString();
        EXPECT_EQ(table->size, 33);
        // That is 35,937 entries of 16 bytes. Asserting the size first keeps the pointer reads
        // below inside the data.
        ASSERT_EQ(table->data.size(), 33 * 33 * 33 * 16);
        const float *f = reinterpret_cast<const float *>(table->data.constData());
        for (int b : {0, 5, 32})
            for (int g : {0, 17, 32})
                for (int r : {0, 9, 32}) {
                    // For r = 9, g = 17, b = 5 the entry number is 9 + 33 × (17 + 33 × 5) = 6015,
                    // so its red is float 24060.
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
    // The string is copied because a later setlocale() call may overwrite the storage the returned
    // pointer refers to.
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing on this machine; the Qt default still changes
    const auto after = CubeLUT::parse(text);
    // Both locales are put back before the next ASSERT, which would leave the function on failure
    // and let later tests run under the German one.
    std::setlocale(LC_ALL, savedC.c_str());
    QLocale::setDefault(saved);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->data, before->data);
    // A decimal comma is not a number here.
    EXPECT_FALSE(CubeLUT::parse("LUT_3D_SIZE 2\n0,5 0 0\n"));
}

TEST(CubeLUTFile, ATableOverAnotherDomainIsResampledOntoZeroToOne)
{
    // Domain 0–2, identity over it: input 1.0 reads the table's middle entry, 1.0.
    QByteArray text = "LUT_3D_SIZE 3\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n";
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                text += QByteArray::number(r) + " " + QByteArray::number(g) + " " + QByteArray::number(b) + "\n";
    const auto parsed = CubeLUT::parse(text);
    ASSERT_TRUE(parsed);
    // Parsing keeps the file's own domain; resampling is the step after.
    EXPECT_FALSE(parsed->hasUnitDomain());
    EXPECT_EQ(parsed->domainMax, (std::array<double, 3>{2, 2, 2}));
    const auto table = CubeLUT::resampledToUnitDomain(*parsed);
    EXPECT_TRUE(table.hasUnitDomain());
    ASSERT_EQ(table.data.size(), parsed->data.size());
    const float *f = reinterpret_cast<const float *>(table.data.constData());
    // The last entry now stands for input 1.0, halfway through the old 0–2 domain. That is old
    // index 1, where the value is 1.0.
    const float *top = f + 4 * (2 + 3 * (2 + 3 * 2));
    EXPECT_FLOAT_EQ(top[0], 1.0f);
    EXPECT_FLOAT_EQ(top[1], 1.0f);
    EXPECT_FLOAT_EQ(top[2], 1.0f);
    // The middle entry stands for input 0.5, a quarter of the way through 0–2. That falls at old
    // index 0.5, between the values 0 and 1, hence 0.5.
    const float *middle = f + 4 * (1 + 3 * (1 + 3 * 1));
    EXPECT_FLOAT_EQ(middle[0], 0.5f);
    EXPECT_FLOAT_EQ(f[0], 0.0f);
}

TEST(CubeLUTFile, TheInputRangeLineStatesTheDomainForEveryChannel)
{
    // The same identity-over-0–2 table stated both ways reads alike, domain included.
    QByteArray entries;
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                entries += QByteArray::number(r) + " " + QByteArray::number(g) + " " + QByteArray::number(b) + "\n";
    const auto byRange = CubeLUT::parse("TITLE \"graded\"\nLUT_3D_SIZE 3\nLUT_3D_INPUT_RANGE 0.0 2.0\n" + entries);
    const auto byDomain = CubeLUT::parse("LUT_3D_SIZE 3\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n" + entries);
    ASSERT_TRUE(byRange);
    ASSERT_TRUE(byDomain);
    // The line's single pair of numbers must fill all three channels.
    EXPECT_EQ(byRange->domainMin, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(byRange->domainMax, (std::array<double, 3>{2, 2, 2}));
    EXPECT_EQ(CubeLUT::resampledToUnitDomain(*byRange).data, CubeLUT::resampledToUnitDomain(*byDomain).data);
    // A range read like any domain: two numbers, its maximum above its minimum.
    for (const char *line : {"LUT_3D_INPUT_RANGE 0", "LUT_3D_INPUT_RANGE 0 1 2", "LUT_3D_INPUT_RANGE 0 x",
                             "LUT_3D_INPUT_RANGE 1 1"})
        EXPECT_FALSE(CubeLUT::parse("LUT_3D_SIZE 3\n" + QByteArray(line) + "\n" + entries)) << line;
}

TEST(CubeLUTFile, AValueThatIsNoSinglePrecisionNumberIsRefusedWithItsLineAndValue)
{
    // A size-2 table needs eight entries. These seven complete it after the line under test, so a
    // refusal comes from that line and not from a missing entry.
    const QByteArray seven = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n";
    using namespace std::string_view_literals;
    const struct
    {
        // A view carries its length, and the sv suffix on the NUL case keeps the characters behind
        // the NUL, which a plain literal would lose here.
        std::string_view line; // may hold a NUL
        const char *reason;
    } cases[] = {
        {"1e300 0 0", "line 3: \"1e300\" is beyond single precision"},
        {"0 -4e38 0", "line 3: \"-4e38\" is beyond single precision"},
        {"inf 0 0", "line 3: \"inf\" is not a finite number"},
        {"-inf 0 0", "line 3: \"-inf\" is not a finite number"},
        {"NaN 0 0", "line 3: \"NaN\" is not a finite number"},
        {"0 0 Infinity", "line 3: \"Infinity\" is not a finite number"},
        // A control character is shown escaped: a NUL would end the message where it stands.
        {"0 0\0.5 0"sv, "line 3: \"0\\x00.5\" is not a finite number"},
        {"0 \x01 0", "line 3: \"\\x01\" is not a finite number"},
    };
    for (const auto &c : cases) {
        QString reason;
        const QByteArray line(c.line.data(), qsizetype(c.line.size()));
        EXPECT_FALSE(CubeLUT::parse("# a table\nLUT_3D_SIZE 2\n" + line + "\n" + seven, &reason)) << line.toStdString();
        EXPECT_EQ(reason.toStdString(), c.reason);
    }
    // The largest single-precision number itself is kept.
    EXPECT_TRUE(CubeLUT::parse("LUT_3D_SIZE 2\n3.4028234e38 0 0\n" + seven));
}

// The peak of the process's resident memory, reset to what it holds now first when asked;
// -1 where the kernel keeps no peak that can be reset.
qint64 residentPeakBytes(bool reset)
{
    // Writing 5 to clear_refs brings the kernel's peak down to the present size. The QFile closes
    // at the end of this block, so its buffered write is out before the status is read.
    if (reset) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return -1;
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The value follows the six characters of the label and is in kB: "VmHWM: 1234 kB" gives 1234
    // × 1024 = 1,263,616 bytes.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

TEST(CubeLUTFile, ALineOfMillionsOfWordsIsRefusedHoldingNoMoreThanTheFile)
{
    // 32 MB of one line of words: each word split out costs more than the file itself.
    const QByteArray text = "LUT_3D_SIZE 2\n" + QByteArray("0.5 ").repeated(8 * 1024 * 1024) + "\n";
    // The reset comes after the text is built, so its 32 MB already belong to the baseline and
    // only what parsing adds is measured.
    if (residentPeakBytes(true) < 0)
        GTEST_SKIP() << "no resettable peak of resident memory here";
    const qint64 before = residentPeakBytes(false);
    QString reason;
    EXPECT_FALSE(CubeLUT::parse(text, &reason));
    const qint64 grown = residentPeakBytes(false) - before;
    EXPECT_EQ(reason.toStdString(), "line 2: a data line holds three or four numbers");
    // The limit is a quarter of the text's size, so even one full copy of the line would exceed
    // it.
    EXPECT_LT(grown, 8 * 1024 * 1024) << "parsing held " << grown / (1024 * 1024) << " MB more";
}

TEST(CubeLUTFile, APipeNamedAsATableIsRefusedWithoutWaiting)
{
    // Declared before the pipe and so destroyed after it: the directory is still there when the
    // pipe object goes.
    QTemporaryDir dir;
    const NamedPipe pipe(dir.filePath("look.cube"));
    ASSERT_TRUE(pipe.isMade());
    QString message;
    // A blocking open of a FIFO for reading waits until a writer opens it, so readFile has to
    // refuse the path without such a wait. The inner check covers the refusal, the outer one the
    // prompt return.
    EXPECT_TRUE(pipe.returnsWithoutWaiting([&] { EXPECT_FALSE(CubeLUT::readFile(pipe.path(), &message)); }));
    // The message starts with the bare file name, without the temporary directory, so it can be
    // compared whole.
    EXPECT_EQ(message.toStdString(), "look.cube: It is a pipe (FIFO), not a file.");
}

} // namespace
