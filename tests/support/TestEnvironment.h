#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWindow;

namespace testenv {

// Points HOME and the XDG folders at `root` (called before the application object exists).
void isolateUserFolders(const QString &root);

// Sets the application's names as the program itself does.
void configureApplication();

// Runs the event loop until `done` returns true or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Runs the event loop until `done` returns true, however long that takes: for a state that
// the work under way is sure to reach, whose wait a busy machine stretches past any figure a
// test could name (a process stopped for seconds, a thread that does not get a processor).
// A wait that never ends is the test executable's time limit to catch.
void waitFor(const std::function<bool()> &done);

// Runs the event loop for about `ms` milliseconds.
void spin(int ms = 0);

// The path of a file committed under tests/fixtures/ (`relative` to that folder). Such
// files are few and small: stored documents whose reading must not change, never media.
QString fixturePath(const QString &relative);

// Mouse buttons held as the application sees them (QGuiApplication::mouseButtons), as during
// a drag: pressed on a hidden window of the holder's own, released by the next hold or
// when the holder goes.
class HeldMouseButtons
{
public:
    HeldMouseButtons();
    ~HeldMouseButtons();
    HeldMouseButtons(const HeldMouseButtons &) = delete;
    HeldMouseButtons &operator=(const HeldMouseButtons &) = delete;

    // Holds the left, right and middle buttons among `buttons`, and releases the others.
    void hold(Qt::MouseButtons buttons);

private:
    std::unique_ptr<QWindow> m_window;
    Qt::MouseButtons m_held;
};

} // namespace testenv
