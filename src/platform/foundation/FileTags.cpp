/*
 * Stores a file's tags as comma-joined UTF-8 in one extended attribute, the writer first reducing
 * the list to distinct names without commas so that the reader can simply split the value.
 */
#include "platform/foundation/FileTags.h"

#include <QFile>

#include <cerrno>
#include <sys/xattr.h>

namespace {

constexpr const char *kAttribute = "user.xdg.tags";

bool unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

} // namespace

namespace FileTags {

bool setTags(const QString &path, const QStringList &tags)
{
    const QByteArray file = QFile::encodeName(path);
    QStringList clean;
    for (QString tag : tags) {
        // Commas go before the trim and the duplicate test, so that "red ," and "red" end as one
        // tag.
        tag.remove(QLatin1Char(','));
        tag = tag.trimmed();
        if (!tag.isEmpty() && !clean.contains(tag))
            clean << tag;
    }
    int result = 0;
    if (clean.isEmpty()) {
        result = ::removexattr(file.constData(), kAttribute);
        // Nothing to remove is already the wanted state.
        if (result != 0 && errno == ENODATA)
            return true;
    } else {
        const QByteArray value = clean.join(QLatin1Char(',')).toUtf8();
        result = ::setxattr(file.constData(), kAttribute, value.constData(), size_t(value.size()), 0);
    }
    return result == 0 || unsupported(errno);
}

QStringList tags(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const ssize_t size = ::getxattr(file.constData(), kAttribute, nullptr, 0);
    if (size <= 0 || size > 65536)
        return {};
    QByteArray value(size, '\0');
    const ssize_t read = ::getxattr(file.constData(), kAttribute, value.data(), size_t(value.size()));
    if (read <= 0)
        return {};
    // The value may have shrunk since its size was asked; one that grew fails the second call and
    // gives an empty list.
    value.truncate(read);
    return QString::fromUtf8(value).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace FileTags
