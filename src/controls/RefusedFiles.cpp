/*
 * Collects refusal lines while a list is rebuilt, then shows in one alert those that the previous
 * round did not hold.
 */
#include "controls/RefusedFiles.h"

#include "controls/Alert.h"
#include "platform/foundation/RegularFile.h"

bool RefusedFiles::refuses(const QString &path)
{
    const QString line = RegularFile::namedRefusalOf(path);
    if (line.isEmpty())
        return false;
    m_noted << line;
    return true;
}

void RefusedFiles::tell(QWidget *window, const QString &message)
{
    QStringList fresh;
    for (const QString &line : std::as_const(m_noted))
        if (!m_told.contains(line))
            fresh << line;
    // Replaced, not added to: a line missing from this round is forgotten and counts as fresh when
    // it returns.
    m_told = QSet<QString>(m_noted.cbegin(), m_noted.cend());
    m_noted.clear();
    if (!fresh.isEmpty())
        Alert::runAlert(window, message, fresh.join(QLatin1Char('\n')));
}
