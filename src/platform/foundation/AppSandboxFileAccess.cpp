#include "platform/foundation/AppSandboxFileAccess.h"

#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/Dispatch.h"

std::shared_ptr<AppSandboxFileAccess> AppSandboxFileAccess::fileAccess()
{
    return std::shared_ptr<AppSandboxFileAccess>(new AppSandboxFileAccess());
}

bool AppSandboxFileAccess::startAccessingSecurityScopedResource(const QUrl &)
{
    return true;
}

void AppSandboxFileAccess::stopAccessingSecurityScopedResource(const QUrl &) {}

bool AppSandboxFileAccess::accessBookmarkData(const QByteArray &bookmarkData, AccessBlock block)
{
    bool stale = false;
    const QUrl url = bookmarkData.isEmpty() ? QUrl() : BookmarkData::resolveURL(bookmarkData, &stale);
    const QString label = url.isEmpty() ? QStringLiteral("null bookmark queue")
                                        : url.toString(QUrl::FullyEncoded) + QStringLiteral(" bookmark queue");
    // The work keeps this object alive until it has run: callers usually let go of the
    // instance as soon as the call returns. An instance not held by a shared_ptr could
    // be gone by then, so its work runs on a fresh plain instance instead.
    std::shared_ptr<AppSandboxFileAccess> self = weak_from_this().lock();
    if (!self)
        self = fileAccess();
    DispatchQueue::create(label)->async([self, url, stale, block = std::move(block)] {
        self->run(url, stale, block);
    });
    return true;
}

void AppSandboxFileAccess::run(const QUrl &url, bool stale, const AccessBlock &block)
{
    bool started = false;
    if (!url.isEmpty()) {
        try {
            started = startAccessingSecurityScopedResource(url);
        } catch (...) {
            started = false; // a scope that fails to open is a refused scope
        }
    }
    if (block) {
        try {
            if (started)
                block(url, stale);
            else
                block(QUrl(), false);
        } catch (...) {
            // Whatever the callback threw: nothing above this queue could catch it (the
            // process would end), so the caller's failure path runs instead.
            try {
                block(QUrl(), false);
            } catch (...) {
            }
        }
    }
    if (started) {
        try {
            stopAccessingSecurityScopedResource(url);
        } catch (...) {
        }
    }
}
