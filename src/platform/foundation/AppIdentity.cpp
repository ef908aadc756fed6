/*
 * Gives Qt the program's names and version, and finds its resource files. The resource folder is
 * searched for afresh at each call, and pathForResource() relies on that search, so a lookup
 * follows the environment and the disk as they are at that moment.
 */
#include "platform/foundation/AppIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/foundation/BuildConfig.h"

namespace AppIdentity {

void configureApplication()
{
    QCoreApplication::setOrganizationName("Ombrel");
    QCoreApplication::setOrganizationDomain("ombrel.io");
    QCoreApplication::setApplicationName("Ombrel");
    QCoreApplication::setApplicationVersion(ombrel::build::kVersion);
}

QString bundleIdentifier()
{
    return QString::fromLatin1(ombrel::build::kAppId);
}

QString resourceDirectory()
{
    // A value that does not name a folder is passed over and the search goes on.
    const QString fromEnv = qEnvironmentVariable("OMBREL_RESOURCES");
    if (!fromEnv.isEmpty() && QFileInfo(fromEnv).isDir())
        return fromEnv;
    // Next to the executable first: a relocated build or install tree still finds its own.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    for (const QString &candidate : {appDir + "/resources", appDir + "/../share/ombrel/resources",
                                     QString::fromUtf8(ombrel::build::kBuildResourceDir),
                                     QString::fromUtf8(ombrel::build::kInstallResourceDir)}) {
        // A relative candidate would depend on the working directory.
        if (!candidate.startsWith('/'))
            continue;
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    // This folder was not found either, so pathForResource() then returns an empty path.
    return QString::fromUtf8(ombrel::build::kBuildResourceDir);
}

QString pathForResource(const QString &name)
{
    const QString path = resourceDirectory() + '/' + name;
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace AppIdentity
