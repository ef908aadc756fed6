#pragma once

#include <QString>

// The names under which the program keeps its settings and folders.
namespace AppIdentity {

// Sets the application's organisation and name, so that QSettings and QStandardPaths
// find the program's own places. Called once, right after the application object exists.
void configureApplication();

// The reverse-DNS identifier (also the name of the program's folder in Movies).
QString bundleIdentifier();

// The folder of the resources the program reads by name ("Black Frames.mov" …):
// $OMBREL_RESOURCES when set, else the build tree's, else the installed one.
QString resourceDirectory();

// Full path of the resource `name`, empty when it is missing.
QString pathForResource(const QString &name);

} // namespace AppIdentity
