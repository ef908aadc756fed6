#include "effects/colour/CubeLUT.h"

#include "platform/foundation/RegularFile.h"
#include "platform/image/KernelMath.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

// The words of a line, split on runs of spaces and tabs: at most `Capacity` of them, and
// whether there were more. No line of the format holds more than four, so a line of millions
// of words costs no more than one of five.
struct Words
{
    static constexpr size_t Capacity = 5;
    std::array<std::string_view, Capacity> word;
    size_t count = 0;
    bool more = false;

    explicit Words(std::string_view line)
    {
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            const size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                ++i;
            if (i == start)
                continue;
            if (count == Capacity) {
                more = true;
                return;
            }
            word[count++] = line.substr(start, i - start);
        }
    }
    bool empty() const { return count == 0; }
    // The number of words, or more than any line may hold.
    size_t size() const { return more ? Capacity + 1 : count; }
    std::string_view operator[](size_t k) const { return word[k]; }
    std::string_view front() const { return word[0]; }
};

// A word as a message quotes it: a word of thousands of characters is cut, and a control
// character (a NUL above all, which would end the message where it is shown) is written as
// its escape, \xHH.
QString quoted(std::string_view word)
{
    constexpr size_t shown = 40;
    QByteArray text;
    for (const char c : word.substr(0, shown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            text += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        else
            text += c;
    }
    QString quoted = QString::fromUtf8(text);
    if (word.size() > shown)
        quoted += QChar(0x2026);
    return QStringLiteral("\"%1\"").arg(quoted);
}

// A whole word as a finite number, in the C locale (std::from_chars never looks at it).
bool readNumber(std::string_view word, double &out)
{
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    if (word.empty())
        return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool readInteger(std::string_view word, int &out)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size())
        return false;
    out = v;
    return true;
}

// A word that begins a data line: a number, or what reads as one but is not finite ("inf",
// "nan" in any case), so that its refusal names the value rather than take it for a keyword.
bool isNumberStart(std::string_view word)
{
    const char c = word.front();
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')
        return true;
    const auto lower = [](char l) { return char(l >= 'A' && l <= 'Z' ? l - 'A' + 'a' : l); };
    std::string head;
    for (size_t k = 0; k < word.size() && k < 3; ++k)
        head += lower(word[k]);
    return head == "inf" || head == "nan";
}

// Whether `bytes` is UTF-8 text, decoded a piece at a time into one buffer: the check holds
// no more than a piece, whatever the file's size.
bool isUtf8(const QByteArray &bytes)
{
    constexpr qsizetype piece = 64 * 1024;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Room for a piece and for a sequence the piece before left unfinished.
    std::vector<QChar> buffer(size_t(decoder.requiredSpace(piece)) + 4);
    for (qsizetype at = 0; at < bytes.size() && !decoder.hasError(); at += piece)
        decoder.appendToBuffer(buffer.data(), QByteArrayView(bytes.constData() + at, std::min(piece, bytes.size() - at)));
    return !decoder.hasError();
}

} // namespace

std::optional<CubeLUT::Table> CubeLUT::parse(const QByteArray &bytes, QString *reason)
{
    auto refuse = [reason](qsizetype line, const QString &why) -> std::optional<Table> {
        if (reason)
            *reason = line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(why) : why;
        return std::nullopt;
    };
    if (bytes.size() > kMaximumFileSize)
        return refuse(0, QStringLiteral("the file is larger than 128 MB"));
    if (!isUtf8(bytes))
        return refuse(0, QStringLiteral("the file is not UTF-8 text"));
    std::string_view text(bytes.constData(), size_t(bytes.size()));
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    int n = 0;
    double domainMin[3] = {0, 0, 0}, domainMax[3] = {1, 1, 1};
    std::vector<float> table;
    size_t entries = 0, expected = 0;
    qsizetype lineNumber = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        // A line ends at LF, CRLF or a CR alone (as some programs still write them).
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        ++lineNumber;
        const Words words(line);
        if (words.empty() || words.front().front() == '#')
            continue;
        const std::string_view key = words.front();
        if (!isNumberStart(key)) {
            if (entries > 0)
                return refuse(lineNumber, QStringLiteral("a keyword among the data lines"));
            if (key == "TITLE")
                continue;
            if (key == "LUT_3D_SIZE") {
                int size = 0;
                if (n != 0)
                    return refuse(lineNumber, QStringLiteral("LUT_3D_SIZE given twice"));
                if (words.size() != 2 || !readInteger(words[1], size) || size < 2 || size > 128)
                    return refuse(lineNumber, QStringLiteral("the size must be a whole number from 2 to 128"));
                n = size;
                expected = size_t(n) * size_t(n) * size_t(n);
                // Zero-filled, so nothing unset is ever read.
                table.assign(expected * 4, 0.0f);
                continue;
            }
            if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
                double *target = key == "DOMAIN_MIN" ? domainMin : domainMax;
                if (words.size() != 4)
                    return refuse(lineNumber, QStringLiteral("a domain needs three numbers"));
                for (int k = 0; k < 3; ++k)
                    if (!readNumber(words[size_t(k) + 1], target[k]))
                        return refuse(lineNumber, QStringLiteral("a domain value is not a number"));
                continue;
            }
            if (key == "LUT_3D_INPUT_RANGE") {
                // The domain as colour-grading programs state it: one range for all three
                // channels.
                double range[2] = {0, 0};
                if (words.size() != 3)
                    return refuse(lineNumber, QStringLiteral("an input range needs two numbers"));
                for (int k = 0; k < 2; ++k)
                    if (!readNumber(words[size_t(k) + 1], range[k]))
                        return refuse(lineNumber, QStringLiteral("an input range value is not a number"));
                std::fill(std::begin(domainMin), std::end(domainMin), range[0]);
                std::fill(std::begin(domainMax), std::end(domainMax), range[1]);
                continue;
            }
            if (key == "LUT_1D_SIZE")
                return refuse(lineNumber, QStringLiteral("one-dimensional tables are not supported"));
            return refuse(lineNumber, QStringLiteral("unknown keyword %1").arg(quoted(key)));
        }
        if (n == 0)
            return refuse(lineNumber, QStringLiteral("data before LUT_3D_SIZE"));
        if (words.size() != 3 && words.size() != 4)
            return refuse(lineNumber, QStringLiteral("a data line holds three or four numbers"));
        if (entries == expected)
            return refuse(lineNumber, QStringLiteral("more than %1 data lines").arg(expected));
        float *e = table.data() + 4 * entries;
        e[3] = 1.0f;
        for (size_t k = 0; k < words.size(); ++k) {
            double v = 0;
            if (!readNumber(words[k], v))
                return refuse(lineNumber, QStringLiteral("%1 is not a finite number").arg(quoted(words[k])));
            // The table holds single-precision numbers: a finite value past their range would
            // become infinite.
            e[k] = float(v);
            if (!std::isfinite(e[k]))
                return refuse(lineNumber, QStringLiteral("%1 is beyond single precision").arg(quoted(words[k])));
        }
        ++entries;
    }
    if (n == 0)
        return refuse(0, QStringLiteral("no LUT_3D_SIZE line"));
    if (entries != expected)
        return refuse(0, QStringLiteral("%1 data lines instead of %2").arg(entries).arg(expected));
    for (int k = 0; k < 3; ++k)
        if (!(domainMax[k] > domainMin[k]))
            return refuse(0, QStringLiteral("the domain's maximum must be above its minimum"));

    Table result;
    result.size = n;
    result.domainMin = {domainMin[0], domainMin[1], domainMin[2]};
    result.domainMax = {domainMax[0], domainMax[1], domainMax[2]};
    result.data = QByteArray(reinterpret_cast<const char *>(table.data()), qsizetype(table.size() * sizeof(float)));
    return result;
}

bool CubeLUT::Table::hasUnitDomain() const
{
    return domainMin == std::array<double, 3>{0, 0, 0} && domainMax == std::array<double, 3>{1, 1, 1};
}

CubeLUT::Table CubeLUT::resampledToUnitDomain(const Table &table)
{
    if (table.hasUnitDomain())
        return table;
    const int n = table.size;
    Table result;
    result.size = n;
    result.data = QByteArray(table.data.size(), Qt::Uninitialized);
    const float *in = reinterpret_cast<const float *>(table.data.constData());
    float *out = reinterpret_cast<float *>(result.data.data());
    // Entry at grid point g = the file's table at (g − min)/(max − min).
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const int idx[3] = {r, g, b};
                float at[3];
                for (int k = 0; k < 3; ++k) {
                    const double x = double(idx[k]) / double(n - 1);
                    const double span = table.domainMax[size_t(k)] - table.domainMin[size_t(k)];
                    at[k] = float(std::clamp((x - table.domainMin[size_t(k)]) / span, 0.0, 1.0) * double(n - 1));
                }
                kernelmath::sampleCube(in, n, at, out + 4 * (size_t(r) + size_t(n) * (size_t(g) + size_t(n) * size_t(b))));
            }
    return result;
}

std::optional<CubeLUT::Table> CubeLUT::readFile(const QString &path, QString *message)
{
    const QString name = QFileInfo(path).fileName();
    auto refuse = [&](const QString &why) -> std::optional<Table> {
        if (message)
            *message = QStringLiteral("%1: %2").arg(name, why);
        return std::nullopt;
    };
    // Opened without waiting: a pipe or a device named .cube is refused, never read.
    RegularFile file(path);
    if (!file.isOpen())
        return refuse(file.refusal());
    if (file.size() > kMaximumFileSize)
        return refuse(QStringLiteral("the file is larger than 128 MB"));
    const QByteArray bytes = file.readAll(kMaximumFileSize);
    if (bytes.isNull())
        return refuse(file.refusal());
    QString why;
    auto table = parse(bytes, &why);
    if (!table)
        return refuse(why);
    return resampledToUnitDomain(*table);
}
