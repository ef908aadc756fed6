// A panel's image well showing a new picture: the first effect whose well it is takes the
// picture by its class, the held frame is re-rendered (or the re-render parked until the
// item is ready), and the effects' rows take the new medium's name.

#include <gtest/gtest.h>

#include "PlayerStateTestSupport.h"
#include "model/EffectFrameSteps.h"
#include "model/capabilities/FilterMediaWell.h"
#include "model/capabilities/MediaWellFilter.h"
#include "platform/media/PlayerItem.h"
#include "model/capabilities/ImageWellReaderFilter.h"

namespace {

// An image well of a filter panel: its file is settable.
class PictureWell : public QObject, public FilterMediaWell
{
public:
    QUrl url;
    QUrl mediaURL() const override { return url; }
    QByteArray mediaBookmarkData() const override { return {}; }
};

// The media view of a video-carrying effect, holding a picture (0) or a video (1).
class ViewWell : public PictureWell, public MediaViewWell
{
public:
    int type = 0;
    int mediaType() const override { return type; }
};

// An effect of any class with a well, writing what it is told into a shared log.
class WellEffect : public Filter, public MediaWellFilter, public ImageWellReaderFilter
{
public:
    WellEffect(const QString &className, QObject *well, QStringList *log) : m_well(well), m_log(log)
    {
        setName(className);
    }
    QObject *imageView() const override { return m_well; }
    void updateInputBlendImageFromImageView() override { *m_log << "blend " + name(); }
    void updateCurrentSceneFromImageViewWithSize(const Size &size) override
    {
        *m_log << QStringLiteral("scene %1x%2").arg(size.width).arg(size.height);
    }
    void updateInputMaskImageFromImageView() override { *m_log << "mask " + name(); }

private:
    QObject *m_well;
    QStringList *m_log;
};

// Logs the re-render (the rectangles' step that follows it), the parked rectangles and the
// rows' renaming.
class WellRig : public PlayerStateRig, public NoFrameSteps
{
public:
    WellRig() { playback().collaborators().frameSteps = this; }

    QStringList log;
    void updateCompositingFilterRectsForTimeChanging() override { log << QStringLiteral("render"); }
    void updateCompositingRectForAllFilters() override { log << QStringLiteral("rects"); }
    void updateFilterAssetNameForFilter(Filter *filter) override { log << "name " + filter->name(); }

    void chain(const QList<std::pair<QString, QObject *>> &effects)
    {
        effectChain.setEntries({}, ChainChange::EntriesChange::Added);
        for (const auto &[className, well] : effects)
            effectChain.appendEntry(makeEntry(std::make_shared<WellEffect>(className, well, &log), 0, 10));
    }
};

} // namespace

TEST(ImageWell, TheFirstEffectOfTheWellTakesThePictureByItsClass)
{
    PictureWell well, other;
    well.url = QUrl::fromLocalFile(QStringLiteral("/media/picture.png"));
    struct Case
    {
        const char *name;
        QList<std::pair<QString, QObject *>> effects;
        QStringList expected;
    };
    const Case cases[] = {
        {"compositing, then a blend on the same well",
         {{"HSVFilter", &other}, {"CompositingFilter", &well}, {"BlendFilter", &well}},
         {"blend CompositingFilter", "render", "name CompositingFilter", "name BlendFilter"}},
        {"3D object, sized for the preview", {{"DObjectFilter", &well}}, {"scene 160x90", "render", "name DObjectFilter"}},
        {"blend", {{"BlendFilter", &well}}, {"mask BlendFilter", "render", "name BlendFilter"}},
        {"mask", {{"MaskFilter", &well}}, {"mask MaskFilter", "render", "name MaskFilter"}},
        {"look-up table: renamed only", {{"LUTFilter", &well}}, {"render", "name LUTFilter"}},
        {"another class: re-rendered only", {{"HSVFilter", &well}}, {"render"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        WellRig c;
        c.playback().sizes().currentPreviewSize = Size(160, 90);
        c.chain(k.effects);
        c.follower().imageWellImageDidChange(&well);
        EXPECT_EQ(c.log, k.expected);
    }

    // An emptied mask well changes nothing at all.
    WellRig c;
    PictureWell emptied;
    c.chain({{"MaskFilter", &emptied}});
    c.follower().imageWellImageDidChange(&emptied);
    EXPECT_TRUE(c.log.isEmpty()) << c.log.join(", ").toStdString();
}

TEST(ImageWell, MediaViewsRenameOnlyForAPicture)
{
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        WellRig c;
        ViewWell view;
        view.type = type;
        c.chain({{"AnimationFilter", &view}, {"ChromaKeyVideoFilter", &view}, {"CompositingFilter", &view}});
        c.follower().imageWellImageDidChange(&view);
        // No effect takes a picture from a media view; the preview follows either way.
        const QStringList expected = type == 0
            ? QStringList{"render", "name AnimationFilter", "name ChromaKeyVideoFilter"}
            : QStringList{"render"};
        EXPECT_EQ(c.log, expected);
    }
}

TEST(ImageWell, AHeldBackOrNotReadyPreviewWaits)
{
    PictureWell well;
    well.url = QUrl::fromLocalFile(QStringLiteral("/media/picture.png"));

    // A bulk change holds the preview back; the effect still takes its picture.
    for (bool PlayerTimeRecord::*flag : {&PlayerTimeRecord::timeLocked, &PlayerTimeRecord::timeIgnoreContext}) {
        SCOPED_TRACE(flag == &PlayerTimeRecord::timeLocked ? "locked" : "ignoring the context");
        WellRig c;
        c.chain({{"CompositingFilter", &well}});
        editPlayerTimeRecord(c.playback(), [&](PlayerTimeRecord &record) { record.*flag = true; });
        c.follower().imageWellImageDidChange(&well);
        EXPECT_EQ(c.log, (QStringList{"blend CompositingFilter", "name CompositingFilter"}));
        EXPECT_FALSE(c.playback().isPending(PlaybackJob::UpdateStaticPixelBuffer));
    }

    // Before the item is ready the re-render is parked, and runs with the parked work.
    WellRig c;
    c.ready = false;
    c.chain({{"CompositingFilter", &well}});
    c.follower().imageWellImageDidChange(&well);
    EXPECT_EQ(c.log, (QStringList{"blend CompositingFilter", "name CompositingFilter"}));
    EXPECT_TRUE(c.playback().isPending(PlaybackJob::UpdateStaticPixelBuffer));
    c.log.clear();
    c.ready = true;
    c.follower().playerItemStatusDidChange(PlayerItem::StatusReadyToPlay);
    EXPECT_EQ(c.log, (QStringList{"render", "rects"}));
    EXPECT_FALSE(c.playback().isPending(PlaybackJob::UpdateStaticPixelBuffer));

    // Once ready, a new picture re-renders at once.
    c.log.clear();
    c.follower().imageWellImageDidChange(&well);
    EXPECT_EQ(c.log, (QStringList{"blend CompositingFilter", "render", "name CompositingFilter"}));
}
