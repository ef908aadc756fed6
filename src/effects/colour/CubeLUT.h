#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

struct ImageWellContents;

// The ".cube" 3D look-up table file, read strictly: the file is outside input, so anything
// not understood refuses the whole file and what was loaded before stays.
//
// Accepted: UTF-8 text with or without a byte-order mark, LF or CRLF line ends, blank lines,
// "#" comment lines, TITLE, "LUT_3D_SIZE N" (the first word of its line, N a whole number
// 2–128, once), DOMAIN_MIN and DOMAIN_MAX (three numbers each, max above min), then exactly
// N³ data lines of three numbers (four with alpha; alpha is 1.0 otherwise), red varying
// fastest. Words are split on runs of spaces and tabs; numbers are read in the C locale
// whatever the user's, and must be finite. Files over 128 MB are refused. A table whose
// domain is not 0–1 is resampled onto 0–1 as it is read (trilinearly, clamped at the
// domain's edges), so every holder of a table keeps a 0–1 cube.
class CubeLUT
{
public:
    static constexpr qint64 kMaximumFileSize = qint64(128) * 1024 * 1024;

    struct Table
    {
        int size = 0;
        QByteArray data; // size³ entries of four 32-bit floats
    };

    // Nothing, with "line L: reason" (or a reason for the whole file), when refused.
    static std::optional<Table> parse(const QByteArray &bytes, QString *reason = nullptr);
    // The file read and parsed; the message names the file.
    static std::optional<Table> readFile(const QString &path, QString *message = nullptr);

    // Reads a ".cube" file (extension in any case) into the well: on success, in this
    // order, cubeDataNeedsUpdate, cubeSize, cubeData, mediaURL, mediaBookmarkData and last
    // image (the thumbnail), and true. A refused file leaves the well as it was (false,
    // with a short message naming the file, line and reason).
    static bool verifyCubeLUT(const QString &path, const QByteArray &mediaBookmark, ImageWellContents &well,
                              QString *message = nullptr);

    // The well's thumbnail of a table: 200 × 200, a radial gradient (black at 0 and 0.3,
    // (0.18, 0.17, 0.18) at the edge) with the file's base name in white 24-point type.
    static QImage newImageForLUT(const QString &path);
};
