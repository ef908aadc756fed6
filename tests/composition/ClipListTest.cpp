// Making clips: the main-track clip, new clips placed in the list and detached clips, their
// creation values, poster names across windows, and the fit into the render size.

#include <gtest/gtest.h>

#include "CompositionFixtures.h"
#include "FakeCompositionHost.h"
#include "model/ProjectSettings.h"
#include "model/TimeDisplayMode.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/image/NamedImageTable.h"
#include "platform/media/Asset.h"

namespace {

using CompositionFixtures::Sound;

// A window's clip list with its own fake host, naming posters in a table the test shares.
struct ListWindow
{
    explicit ListWindow(NamedImageTable &names) : clips(names)
    {
        // The controller takes ownership of the fake host, so a plain pointer is kept before the
        // move to let tests read its counters. It is valid as long as `clips` is.
        auto fake = std::make_unique<FakeCompositionHost>();
        host = fake.get();
        clips.setHost(std::move(fake), {nullptr, nullptr, &settings, &times});
        clips.awakeFromNib();
    }
    // The controller is given pointers to `settings` and `times`. Both are declared before
    // `clips`, so they are built before it and destroyed after it.
    ProjectSettings settings;
    TimeDisplayMode times;
    VideoCompositionController clips;
    FakeCompositionHost *host = nullptr;
};

SharedImage poster()
{
    // The pixels are left uninitialised, since these tests only need an image that exists. Each
    // call makes a separate one, so no two clips share a poster.
    return std::make_shared<const QImage>(4, 4, QImage::Format_ARGB32);
}

ClipSource sourceOf(const QString &path)
{
    return ClipSource{poster(), QUrl::fromLocalFile(path), CompositionFixtures::assetOf(path)};
}

// The names in list order, which lets a test check the suffixes and the placing in one comparison.
QStringList posterNames(const VideoCompositionController &clips)
{
    QStringList names;
    for (const VideoImageRef &clip : clips.videoImages())
        names << clip->posterName();
    return names;
}

// The rectangle the clip's picture covers once its transform is applied.
Rect coveredRect(const VideoImage &clip, const Size &natural)
{
    // `natural` is the size before any turn, because the clip's transform includes the turn: a
    // turned 1920 x 1080 file is passed as 1920 x 1080.
    return clip.videoCGAffineTransform().apply(Rect{0, 0, natural.width, natural.height});
}

} // namespace

// Makes one clip by each of the three ways and holds them to the same creation values, then checks
// what sets them apart: main-track flag, bookmark, version and title.
TEST(ClipList, MakersFillEveryFieldWithItsCreationValue)
{
    const QString path = CompositionFixtures::movie(QStringLiteral("fields.mov"), 2, Sound::Mono48000);
    ASSERT_FALSE(path.isEmpty());
    NamedImageTable names;
    ListWindow w(names);
    // Set before any clip is made, because each clip takes the time display at its creation.
    w.times.setGlobalTimeIsInMinutes(true);
    w.clips.setMainTrackRenderSize(Size{32, 32});
    w.clips.setupMainTrackWithAsset(CompositionFixtures::assetOf(path));
    // Set after the main-track clip was made, and to a number other than 0, so that a raised
    // version can be told from a fresh one.
    w.clips.clipList().setVideoVersion(4);
    const VideoImageRef added = w.clips.updateDataSourceWithArray(sourceOf(path));
    const VideoImageRef detached = w.clips.copyVideoImageWithArray(sourceOf(path), false);
    // The main-track clip and the added one; the detached clip is returned without entering the
    // list.
    ASSERT_EQ(w.clips.videoImages().size(), 2);
    const VideoImageRef main = w.clips.videoImages().first();

    for (const VideoImageRef &clip : {main, added, detached}) {
        ASSERT_TRUE(clip);
        EXPECT_TRUE(clip->image);
        EXPECT_EQ(clip->originalName, QStringLiteral("fields.mov"));
        EXPECT_EQ(clip->customName, QString());
        EXPECT_EQ(clip->assetURL, QUrl::fromLocalFile(path));
        EXPECT_EQ(clip->audioSampleRate, 48000.0);
        EXPECT_EQ(clip->audioSpecificSampleRate, 48000.0);
        // The file's real length may miss 2 seconds by a little, so only this check has a wide
        // tolerance. The end time and current duration must equal the clip's own duration exactly.
        EXPECT_NEAR(clip->duration, 2.0, 0.05);
        EXPECT_EQ(clip->startTime, 0.0);
        EXPECT_EQ(clip->endTime, clip->duration);
        EXPECT_EQ(clip->scaleFactor, 1.0);
        EXPECT_EQ(clip->transitionEndDuration + clip->transitionFadeInDuration + clip->transitionFadeOutDuration, 0.0);
        EXPECT_EQ(clip->timeScale, 600);
        EXPECT_EQ(clip->currentStart, 0.0);
        EXPECT_EQ(clip->currentDuration, clip->duration);
        EXPECT_NEAR(clip->timeRange().duration.seconds(), clip->duration, 1e-9);
        EXPECT_TRUE(clip->videoTimeIsInMinutes);
        EXPECT_FALSE(clip->isReversed || clip->isBlackFrames);
        EXPECT_FALSE(clip->videoFrames);
    }
    EXPECT_TRUE(main->isMainTrack);
    EXPECT_FALSE(added->isMainTrack || detached->isMainTrack);
    // The main-track clip holds its file's bookmark; the others get theirs from their loader.
    EXPECT_EQ(BookmarkData::resolve(main->bookmarkData), path);
    EXPECT_TRUE(added->bookmarkData.isEmpty() && detached->bookmarkData.isEmpty());
    EXPECT_EQ(main->version, 0u);
    EXPECT_EQ(added->version, 5u); // raised before it was made
    // Still 5 although the detached clip was made after the added one, so making a detached clip
    // does not raise the list's version.
    EXPECT_EQ(w.clips.clipList().videoVersion(), 5u);
    EXPECT_EQ(main->imageTitle(), QStringLiteral("Main Track - fields.mov"));

    // Sound of another rate, and no sound at all.
    const QString silent = CompositionFixtures::movie(QStringLiteral("silent.mov"), 1, Sound::None);
    const QString cd = CompositionFixtures::movie(QStringLiteral("cd.mov"), 1, Sound::Stereo44100);
    // A file without sound gets 44100. The 48000 found above shows that a rate in the file is read
    // and not replaced by this default.
    EXPECT_EQ(w.clips.updateDataSourceWithArray(sourceOf(silent))->audioSampleRate, 44100.0);
    EXPECT_EQ(w.clips.updateDataSourceWithArray(sourceOf(cd))->audioSampleRate, 44100.0);
}

TEST(ClipList, NewClipsGoWhereTheyWereDroppedAndReloadTheStripUnlessWaiting)
{
    const QString path = CompositionFixtures::movie(QStringLiteral("placed.mov"), 1, Sound::None);
    NamedImageTable names;
    ListWindow w(names);
    QList<VideoImageRef> made;
    for (int i = 0; i < 3; ++i)
        made << w.clips.updateDataSourceWithArray(sourceOf(path));
    EXPECT_EQ(w.host->stripReloads, 3);

    // With three clips in the list, index 2 puts the new one before the last, which moves to index
    // 3.
    w.clips.setIndexOfDroppedItem(2);
    const VideoImageRef third = w.clips.updateDataSourceWithArray(sourceOf(path));
    EXPECT_EQ(w.clips.videoImages().indexOf(third), 2);
    // `NotFound` stands for no drop position, and the next clip goes to the end.
    w.clips.setIndexOfDroppedItem(VideoCompositionController::NotFound);
    const VideoImageRef last = w.clips.updateDataSourceWithArray(sourceOf(path));
    EXPECT_EQ(w.clips.videoImages().last(), last);

    w.clips.clipList().setNeedsToWaitForBlackFrames(true);
    w.clips.updateDataSourceWithArray(sourceOf(path));
    // The three first clips and the two placed ones reloaded the strip, 3 + 2 = 5. The sixth clip
    // joined the list while waiting and added no reload.
    EXPECT_EQ(w.host->stripReloads, 5);
    EXPECT_EQ(w.clips.videoImages().size(), 6);

    // A detached clip goes nowhere; with the flag it is the clipboard's only element.
    w.clips.clipboard().setPasteboardVideoImages({1, 2});
    const VideoImageRef kept = w.clips.copyVideoImageWithArray(sourceOf(path), false);
    EXPECT_EQ(w.clips.clipboard().pasteboardVideoImages().size(), 2);
    const VideoImageRef copied = w.clips.copyVideoImageWithArray(sourceOf(path), true);
    ASSERT_EQ(w.clips.clipboard().pasteboardVideoImages().size(), 1);
    // Compares the references, so the clipboard must hold the very clip that was returned and not
    // a copy of it.
    EXPECT_EQ(w.clips.clipboard().pasteboardVideoImages().first().value<VideoImageRef>(), copied);
    EXPECT_EQ(w.clips.videoImages().size(), 6);
    EXPECT_FALSE(w.clips.videoImages().contains(kept));
}

// Two separate rules number the posters: inside one window a repeated file gets " 2", " 3", and a
// name already held in the shared table by another window gets "_2".
TEST(ClipList, PosterNamesAcrossWindowsSharingOneTable)
{
    const QString a = CompositionFixtures::movie(QStringLiteral("a.mov"), 1, Sound::None);
    const QString clip = CompositionFixtures::movie(QStringLiteral("clip.mov"), 1, Sound::None);
    NamedImageTable names;
    // Both windows are declared after the table, so their clips are gone before it is.
    ListWindow first(names), second(names);

    for (int i = 0; i < 3; ++i)
        first.clips.updateDataSourceWithArray(sourceOf(a));
    EXPECT_EQ(posterNames(first.clips), (QStringList{"a.mov", "a.mov 2", "a.mov 3"}));

    // The other window holds "a.mov" already: the registration takes the next free suffix.
    second.clips.updateDataSourceWithArray(sourceOf(a));
    EXPECT_EQ(posterNames(second.clips), QStringList{"a.mov_2"});

    // The main-track clip joins behind the clips already there, which is why it is read with
    // `last()` below. Its title carries the registered poster name, suffix included.
    first.clips.setupMainTrackWithAsset(CompositionFixtures::assetOf(clip));
    second.clips.setupMainTrackWithAsset(CompositionFixtures::assetOf(clip));
    EXPECT_EQ(first.clips.videoImages().last()->imageTitle(), QStringLiteral("Main Track - clip.mov"));
    EXPECT_EQ(second.clips.videoImages().last()->imageTitle(), QStringLiteral("Main Track - clip.mov_2"));

    // Names are held only while their clips live.
    first.clips.setVideoImages({});
    second.clips.setVideoImages({});
    ListWindow third(names);
    third.clips.updateDataSourceWithArray(sourceOf(a));
    EXPECT_EQ(posterNames(third.clips), QStringList{"a.mov"});
}

TEST(ClipList, PicturesAreFittedIntoTheRenderSizeWithoutEnlarging)
{
    const QString turned = CompositionFixtures::still(QStringLiteral("turned.mov"), 1920, 1080, true);
    const QString small = CompositionFixtures::still(QStringLiteral("small.mov"), 640, 480, false);
    ASSERT_FALSE(turned.isEmpty() || small.isEmpty());
    NamedImageTable names;
    ListWindow w(names);
    w.clips.setMainTrackRenderSize(Size{1920, 1080});

    // A quarter turn: 1080 x 1920 upright, scaled by 0.5625 and centred, 656.25 each side.
    const VideoImageRef portrait = w.clips.updateDataSourceWithArray(sourceOf(turned));
    // The scale is the smaller of 1920 / 1080 = 1.78 and 1080 / 1920 = 0.5625. The width becomes
    // 1080 x 0.5625 = 607.5, leaving (1920 - 607.5) / 2 = 656.25 on each side.
    const Rect p = coveredRect(*portrait, Size{1920, 1080});
    EXPECT_NEAR(p.width, 607.5, 1e-6);
    EXPECT_NEAR(p.height, 1080, 1e-6);
    EXPECT_NEAR(p.x, 656.25, 1e-6);
    EXPECT_NEAR(1920 - (p.x + p.width), 656.25, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);

    // Smaller than the render size: not enlarged, moved to the centre.
    const VideoImageRef little = w.clips.updateDataSourceWithArray(sourceOf(small));
    // The fit would allow 1080 / 480 = 2.25, but the scale stops at 1, leaving a pure move: (1920
    // - 640) / 2 = 640 across and (1080 - 480) / 2 = 300 down.
    EXPECT_EQ(little->videoCGAffineTransform(), AffineTransform::makeTranslation(640, 300));

    // The main track is fitted only under custom settings.
    w.clips.setupMainTrackWithAsset(CompositionFixtures::assetOf(small));
    // The render size is already 1920 x 1080 here, so the identity shows that it alone does not
    // cause the main track to be fitted.
    EXPECT_TRUE(w.clips.videoImages().last()->videoCGAffineTransform().isIdentity());
    w.settings.preferencesWantsCustomSettings = true;
    w.settings.preferencesWidth = 1920;
    w.settings.preferencesHeight = 1080;
    // The main track is set up again because the new preferences take effect when a clip is made.
    w.clips.setupMainTrackWithAsset(CompositionFixtures::assetOf(small));
    EXPECT_EQ(w.clips.videoImages().last()->videoCGAffineTransform(), AffineTransform::makeTranslation(640, 300));

    // No render size yet: the upright picture, never a NaN.
    w.clips.setMainTrackRenderSize(Size{0, 0});
    // This clip still carries its move by 640 and 300, so the identity expected next proves that
    // the transform is worked out afresh and not merely left alone when the size is zero.
    w.clips.clipList().setupTransformForVideoImage(*little);
    EXPECT_TRUE(little->videoCGAffineTransform().isIdentity());
}
