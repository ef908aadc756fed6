/*
 * Builds a clip list wired to fakes and fills it with numbered clips for tests that rearrange or
 * edit them. The host and neighbours are set before the list wakes, and the clips go in
 * afterwards.
 */
#include "StripFixture.h"

#include <QCoreApplication>

StripFixture::StripFixture(int clipCount) : clips(names)
{
    auto fake = std::make_unique<FakeCompositionHost>();
    // The raw pointer is taken before ownership moves into the clip list, so tests can still reach
    // the host.
    host = fake.get();
    host->clips = &clips;
    ClipListNeighbours neighbours{&clock, &undo};
    neighbours.transport = &transport;
    neighbours.player = &player;
    neighbours.library = &library;
    neighbours.markers = &markers;
    neighbours.activity = &activity;
    clips.setHost(std::move(fake), neighbours);
    clips.awakeFromNib();
    QList<VideoImageRef> list;
    for (int i = 0; i < clipCount; ++i) {
        auto clip = std::make_shared<VideoImage>();
        clip->originalName = QStringLiteral("c%1").arg(i);
        QImage poster(32, 24, QImage::Format_RGB32);
        // Hues step by 47 degrees and wrap at 360: clip 1 gets 47, clip 8 gets 376 - 360 = 16.
        poster.fill(QColor::fromHsv((i * 47) % 360, 200, 200));
        clip->image = std::make_shared<const QImage>(poster);
        clip->duration = 10;
        clip->endTime = 10;
        clip->currentDuration = 10;
        clip->scaleFactor = 1;
        list.append(clip);
    }
    clips.setVideoImages(list);
    clips.setVideoControllerAcceptsMouseEvents(true);
}

QStringList StripFixture::order() const
{
    QStringList names;
    for (const VideoImageRef &clip : clips.videoImages())
        names << clip->originalName;
    return names;
}

void StripFixture::endTurn()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
