#pragma once

#include <QStringList>

#include "FakeCompositionHost.h"
#include "FakeCompositionPlayer.h"
#include "composition/VideoCompositionController.h"
#include "support/FakeClock.h"
#include "support/FakeTransport.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/NamedImageTable.h"

// The fixture's clip list: with `recordAdds`, the clips it is asked to add are recorded
// instead of loaded; with `others`, its "Other Files" folder is that one.
struct StripClips : VideoCompositionController
{
    using VideoCompositionController::VideoCompositionController;
    QString getAppSupportOthersPath() const override
    {
        return others.isEmpty() ? VideoCompositionController::getAppSupportOthersPath() : others;
    }
    bool addVideo(const QVariantList &request) override
    {
        if (!recordAdds)
            return VideoCompositionController::addVideo(request);
        added << request.value(0).toUrl();
        return true;
    }
    QString others;
    bool recordAdds = false;
    QList<QUrl> added;
};

// A window's clip list with a fake window, its views and clock, and an undo manager, holding clips "c0", "c1" …
// that have a poster of their own colour and no medium: enough for everything that only
// rearranges or edits records.
struct StripFixture
{
    explicit StripFixture(int clipCount = 0);

    // The clips' original names in list order.
    QStringList order() const;
    VideoImageRef clip(qsizetype index) const { return clips.videoImages().value(index); }
    // Closes this turn's undo group, as the event loop would.
    void endTurn();

    NamedImageTable names;
    UndoManager undo;
    // The window's views: a test that fills them in hands them to the clips.
    ClipListViews views;
    FakeClock clock;
    FakeTransport transport;
    FakeCompositionPlayer player;
    FakeMediaLibrary library;
    FakeDocumentMarkers markers;
    // Whether the window is working.
    WindowActivity activity;
    StripClips clips;
    FakeCompositionHost *host = nullptr;
};
