/*
 * Spells a four-character code as text, with '?' for each byte outside printable ASCII.
 */
#include "platform/media/MediaFormat.h"

QString fourCharCodeString(FourCharCode code)
{
    QString s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xff);
        s += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QChar(u'?');
    }
    return s;
}
