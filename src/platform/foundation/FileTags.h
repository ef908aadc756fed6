#pragma once

#include <QString>
#include <QStringList>

// Tags of a file as the Linux desktop keeps them: the extended attribute
// "user.xdg.tags", a comma-separated list.
namespace FileTags {

// Writes `tags` (an empty list removes the attribute). Names are trimmed, empty ones and
// commas inside a name are dropped, since a comma would split the name in two. False
// only when the file system refused an attribute it supports; a file system without
// extended attributes is skipped silently (true).
bool setTags(const QString &path, const QStringList &tags);
// The tags of the file; empty when it has none or they cannot be read.
QStringList tags(const QString &path);

} // namespace FileTags
