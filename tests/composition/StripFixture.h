#pragma once

#include <QStringList>

#include "FakeCompositionHost.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/NamedImageTable.h"

// A window's clip list with a fake window and an undo manager, holding clips "c0", "c1" …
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
    VideoCompositionController clips;
    FakeCompositionHost *host = nullptr;
};
