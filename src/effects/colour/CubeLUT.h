#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// The ".cube" 3D look-up table file, read strictly: the file is outside input, so anything
// not understood refuses the whole file and what was loaded before stays.
//
// Accepted: UTF-8 text with or without a byte-order mark, LF, CRLF or CR line ends, blank
// lines, "#" comment lines, TITLE, "LUT_3D_SIZE N" (the first word of its line, N a whole
// number 2–128, once), the domain as DOMAIN_MIN and DOMAIN_MAX (three numbers each) or as
// "LUT_3D_INPUT_RANGE min max" (one range for the three channels), its maximum above its
// minimum, then exactly N³ data lines of three numbers (four with alpha; alpha is 1.0
// otherwise), red varying fastest. Words are split on runs of spaces and tabs; numbers are
// read in the C locale whatever the user's, and must be finite, data values within single
// precision (1e300 is refused, not taken as infinity). Files over 128 MB are refused, and
// only regular files are opened (a pipe named .cube is refused without waiting). Reading
// holds the file and a line's first words, never every word of a line.
//
// Three stages: parse (which validates) gives the table as the file states it, domain
// included; resampledToUnitDomain puts a table over 0–1 (trilinearly, clamped at the
// domain's edges); readFile does both, so every holder of a table keeps a 0–1 cube.
class CubeLUT
{
public:
    static constexpr qint64 kMaximumFileSize = qint64(128) * 1024 * 1024;

    struct Table
    {
        int size = 0;
        QByteArray data; // size³ entries of four 32-bit floats
        std::array<double, 3> domainMin{0, 0, 0}, domainMax{1, 1, 1};

        bool hasUnitDomain() const;
    };

    // Nothing, with "line L: reason" (or a reason for the whole file), when refused.
    static std::optional<Table> parse(const QByteArray &bytes, QString *reason = nullptr);
    // The same table over the domain 0–1 (a copy when it already is).
    static Table resampledToUnitDomain(const Table &table);
    // The file read, parsed and put over 0–1; the message names the file.
    static std::optional<Table> readFile(const QString &path, QString *message = nullptr);
};
