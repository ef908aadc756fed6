#pragma once

#include <QString>
#include <functional>

namespace testenv {

// Points HOME and the XDG folders at `root` (called before the application object exists).
void isolateUserFolders(const QString &root);

// Sets the application's names as the program itself does.
void configureApplication();

// Runs the event loop until `done` returns true or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Runs the event loop for about `ms` milliseconds.
void spin(int ms = 0);

// The path of a file committed under tests/fixtures/ (`relative` to that folder). Such
// files are few and small: stored documents whose reading must not change, never media.
QString fixturePath(const QString &relative);

} // namespace testenv
