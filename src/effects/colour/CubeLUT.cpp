#include "effects/colour/CubeLUT.h"

#include "effects/colour/ImageWellContents.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QStringDecoder>

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

using Words = std::vector<std::string_view>;

Words splitWords(std::string_view line)
{
    Words words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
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

bool isNumberStart(std::string_view word)
{
    const char c = word.front();
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// Trilinear look-up of the file's table at index coordinates (each 0 … n − 1).
void sampleTable(const std::vector<float> &table, int n, const double at[3], float out[4])
{
    int lo[3], hi[3];
    double t[3];
    for (int k = 0; k < 3; ++k) {
        const double x = std::clamp(at[k], 0.0, double(n - 1));
        lo[k] = std::min(int(x), n - 1);
        hi[k] = std::min(lo[k] + 1, n - 1);
        t[k] = x - lo[k];
    }
    double acc[4] = {0, 0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        const int r = corner & 1 ? hi[0] : lo[0], g = corner & 2 ? hi[1] : lo[1], b = corner & 4 ? hi[2] : lo[2];
        const double w = (corner & 1 ? t[0] : 1 - t[0]) * (corner & 2 ? t[1] : 1 - t[1]) * (corner & 4 ? t[2] : 1 - t[2]);
        const float *e = table.data() + 4 * (size_t(r) + size_t(n) * (size_t(g) + size_t(n) * size_t(b)));
        for (int k = 0; k < 4; ++k)
            acc[k] += w * e[k];
    }
    for (int k = 0; k < 4; ++k)
        out[k] = float(acc[k]);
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
    {
        QStringDecoder utf8(QStringDecoder::Utf8);
        (void)QString(utf8(bytes));
        if (utf8.hasError())
            return refuse(0, QStringLiteral("the file is not UTF-8 text"));
    }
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
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const Words words = splitWords(line);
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
            if (key == "LUT_1D_SIZE")
                return refuse(lineNumber, QStringLiteral("one-dimensional tables are not supported"));
            return refuse(lineNumber, QStringLiteral("unknown keyword \"%1\"").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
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
                return refuse(lineNumber, QStringLiteral("\"%1\" is not a finite number")
                                              .arg(QString::fromUtf8(words[k].data(), qsizetype(words[k].size()))));
            e[k] = float(v);
        }
        ++entries;
    }
    if (n == 0)
        return refuse(0, QStringLiteral("no LUT_3D_SIZE line"));
    if (entries != expected)
        return refuse(0, QStringLiteral("%1 data lines instead of %2").arg(entries).arg(expected));
    bool unitDomain = true;
    for (int k = 0; k < 3; ++k) {
        if (!(domainMax[k] > domainMin[k]))
            return refuse(0, QStringLiteral("DOMAIN_MAX must be above DOMAIN_MIN"));
        unitDomain = unitDomain && domainMin[k] == 0 && domainMax[k] == 1;
    }

    Table result;
    result.size = n;
    result.data = QByteArray(qsizetype(expected * 4 * sizeof(float)), Qt::Uninitialized);
    float *out = reinterpret_cast<float *>(result.data.data());
    if (unitDomain) {
        std::copy(table.begin(), table.end(), out);
        return result;
    }
    // Entry at grid point g = the file's table at (g − min)/(max − min).
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const int idx[3] = {r, g, b};
                double at[3];
                for (int k = 0; k < 3; ++k) {
                    const double x = double(idx[k]) / double(n - 1);
                    at[k] = std::clamp((x - domainMin[k]) / (domainMax[k] - domainMin[k]), 0.0, 1.0) * double(n - 1);
                }
                sampleTable(table, n, at, out + 4 * (size_t(r) + size_t(n) * (size_t(g) + size_t(n) * size_t(b))));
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("the file cannot be read"));
    if (file.size() > kMaximumFileSize)
        return refuse(QStringLiteral("the file is larger than 128 MB"));
    const QByteArray bytes = file.read(kMaximumFileSize + 1);
    QString why;
    auto table = parse(bytes, &why);
    if (!table)
        return refuse(why);
    return table;
}

bool CubeLUT::verifyCubeLUT(const QString &path, const QByteArray &mediaBookmark, ImageWellContents &well,
                            QString *message)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("cube"), Qt::CaseInsensitive) != 0) {
        if (message)
            *message = QStringLiteral("%1: not a .cube file").arg(QFileInfo(path).fileName());
        return false;
    }
    auto table = readFile(path, message);
    if (!table)
        return false;
    well.cubeDataNeedsUpdate = true;
    well.cubeSize = table->size;
    well.cubeData = table->data;
    well.mediaURL = path;
    well.mediaBookmarkData = mediaBookmark;
    well.image = QImage();
    well.image = newImageForLUT(path);
    return true;
}

QImage CubeLUT::newImageForLUT(const QString &path)
{
    const int side = 200;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, side, side);
    QRadialGradient gradient(rect.center(), std::hypot(rect.width(), rect.height()) / 2);
    gradient.setColorAt(0.0, Qt::black);
    gradient.setColorAt(0.3, Qt::black);
    gradient.setColorAt(1.0, QColor::fromRgbF(0.18f, 0.17f, 0.18f, 1.0f));
    painter.fillRect(rect, gradient);
    QFont font;
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString text = QFileInfo(path).completeBaseName();
    const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, text);
    painter.setClipRect(rect);
    painter.drawText(QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
                            size.width(), size.height()),
                     Qt::AlignCenter, text);
    return image;
}
