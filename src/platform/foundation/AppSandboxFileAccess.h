#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>

// The one way from stored bookmark data to a usable file: resolves the data, opens the
// file's access scope, runs the caller's work with the URL on a serial queue of its own
// (never the main thread) and closes the scope again.
//
// There are no sandbox scopes on Linux: starting access always succeeds and stopping does
// nothing, but both stay separate steps (overridable) so the order resolve → start →
// callback → stop holds, and so a scope that refuses access is handled.
class AppSandboxFileAccess : public std::enable_shared_from_this<AppSandboxFileAccess>
{
public:
    // The callback gets the resolved file URL (empty when there is none) and whether the
    // bookmark data was stale.
    using AccessBlock = std::function<void(const QUrl &url, bool stale)>;

    // A new instance for one use. Instances live in a shared_ptr (this, or make_shared
    // of a subclass), which the scheduled work holds until it has run.
    static std::shared_ptr<AppSandboxFileAccess> fileAccess();

    virtual ~AppSandboxFileAccess() = default;

    // Resolves `bookmarkData` (empty: no data) and schedules `block` on a new serial queue
    // labelled "<url> bookmark queue", or "null bookmark queue" when there is no URL.
    // Returns true at once, always. The callback gets (url, stale) when the data resolved
    // and access started, else (no URL, false). An exception thrown by the callback is
    // caught and the callback is called once more with (no URL, false), so the caller's
    // clean-up runs; access is stopped exactly once for each successful start, after the
    // callback has returned or failed.
    bool accessBookmarkData(const QByteArray &bookmarkData, AccessBlock block);

protected:
    AppSandboxFileAccess() = default;

    // The access scope of a file. Called on the work's queue.
    virtual bool startAccessingSecurityScopedResource(const QUrl &url);
    virtual void stopAccessingSecurityScopedResource(const QUrl &url);

private:
    void run(const QUrl &url, bool stale, const AccessBlock &block);
};
