/*
 * Maps each class name to its one declared superclass and follows the links to build a hierarchy.
 * One mutex guards the map, held for the whole walk, so a declaration can't change the chain
 * midway.
 */
#include "model/FilterClass.h"

#include <QHash>

#include <mutex>

#include "platform/image/Filter.h"

namespace {

std::mutex &superclassMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, QString> &superclasses()
{
    static QHash<QString, QString> map;
    return map;
}

} // namespace

namespace FilterClass {

void registerSuperclass(const QString &className, const QString &superclassName)
{
    if (className.isEmpty() || superclassName.isEmpty() || className == superclassName)
        return;
    std::lock_guard lock(superclassMutex());
    superclasses().insert(className, superclassName);
}

QStringList classHierarchy(const QString &className)
{
    QStringList chain;
    if (className.isEmpty())
        return chain;
    std::lock_guard lock(superclassMutex());
    QString current = className;
    // A declared cycle must not hang the lookup: stop at the first repeat.
    while (!current.isEmpty() && !chain.contains(current)) {
        chain.append(current);
        // A name without an entry gives an empty string, which ends the walk. With A under B and B
        // under A, the chain from A is A, B.
        current = superclasses().value(current);
    }
    return chain;
}

bool isMemberOf(const Filter *filter, const QString &className)
{
    return filter && !className.isEmpty() && filter->name() == className;
}

} // namespace FilterClass
