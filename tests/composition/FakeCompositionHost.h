#pragma once

#include <QHash>
#include <QStringList>

#include "composition/CompositionHost.h"

// The window as the clip list sees it, recording what it is asked to do.
class FakeCompositionHost : public CompositionHost
{
public:
    bool inMinutes = false;
    bool customRenderSize = false;
    bool waitForBlackFrames = false;
    bool blackFrames = false;
    bool closing = false;
    UndoManager *undo = nullptr;
    int rebuilds = 0;
    int stripReloads = 0;
    int frameImageUpdates = 0;
    QStringList failures;
    QHash<QString, QByteArray> library;
    QList<QPair<QByteArray, QString>> libraryUpdates;

    bool globalTimeIsInMinutes() const override { return inMinutes; }
    bool wantsCustomRenderSize() const override { return customRenderSize; }
    bool needsToWaitForBlackFrames() const override { return waitForBlackFrames; }
    bool videoIsBlackFrames() const override { return blackFrames; }
    void setVideoIsBlackFrames(bool value) override { blackFrames = value; }
    bool windowIsClosing() const override { return closing; }
    UndoManager *undoManager() const override { return undo; }
    void rearrangeCompositionWithNewAssetTracks() override { ++rebuilds; }
    void reloadClipStrip() override { ++stripReloads; }
    void notifyUpdateFrameImages() override { ++frameImageUpdates; }
    void showClipLoadFailure(const QString &reason) override { failures << reason; }
    QHash<QString, QByteArray> libraryMediaURLs() const override { return library; }
    void updateLibraryBookmarkData(const QByteArray &data, const QString &path) override
    {
        libraryUpdates.append({data, path});
    }
};
