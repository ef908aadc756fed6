// The panel of "Animated Composition": its layout as pure arithmetic, the panel a new user
// gets (controls, records, the effect set up from the window), the live menu while a path is
// followed, and the duration label following the well; the player panel's play/pause view.

#include <gtest/gtest.h>

#include <QLabel>
#include <QStandardItemModel>
#include <QTest>

#include "BuilderTestSupport.h"
#include "controls/FilterView.h"
#include "effects/FilterClassRegistry.h"
#include "effects/layers/AnimationFilter.h"
#include "effects/layers/LayerEffects.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/PlayerPanelEffect.h"
#include "model/capabilities/VideoRectangleView.h"
#include "panels/FilterLayerView.h"
#include "panels/MediaView.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "panels/VideoLayerPanelLayout.h"
#include "panels/VideoLayerPanels.h"
#include "platform/image/FilterRegistry.h"
#include "platform/media/Asset.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"

namespace videolayerpanelstest {
namespace {

// Exercises the animated composition panel from plain numbers up to a live window, then a separate
// play/pause view. The layout test needs no widgets; the panel tests reuse the same frames
// function with the built panel's height, so one set of numbers serves both. Window prepares the
// engine state, a panel is created by filter name, and recordFor leads from a record's key to the
// control on screen. From there the tests act on the effect or the well and read the result back
// from the controls. Media loads asynchronously, so those steps wait on a condition before
// checking.
TEST(VideoLayerPanelLayout, TheTwoPanelsFromTheTop)
{
    // The two heights differ by 63, the pitch of one menu row, because the shorter panel has no
    // "Clip" row.
    EXPECT_EQ(VideoLayerPanelLayout::growth(true), 606);
    EXPECT_EQ(VideoLayerPanelLayout::growth(false), 543);
    // Offsets are measured from the top of the panel but y grows upwards, so each frame's y is H
    // minus offset minus height. The heading, 12 down and 17 high, gets 1000 - 12 - 17 = 971.
    const double H = 1000;
    const auto f = VideoLayerPanelLayout::frames(H, true);
    EXPECT_EQ(f.heading, QRectF(75, H - 12 - 17, 200, 17));
    EXPECT_EQ(f.removeButton, QRectF(276, H - 3 - 19, 70, 19));
    EXPECT_EQ(f.pauseButton, QRectF(276, H - 23 - 19, 70, 19));
    EXPECT_EQ(f.well, QRectF(10, H - 68 - 150, 200, 150));
    EXPECT_EQ(f.pad, QRectF(231, H - 90 - 100, 100, 100));
    EXPECT_EQ(f.trimStart, QRectF(16, H - 251 - 22, 100, 22));
    EXPECT_EQ(f.durationLabel, QRectF(121, H - 255 - 22, 110, 22));
    // The trim field ends at 16 + 100 = 116, so the caption starts at 121, the same x as the
    // duration label.
    EXPECT_EQ(f.durationCaption.left(), f.trimStart.right() + 5);
    // Each caption centred over its control.
    EXPECT_EQ(f.startCaption.center().x(), f.trimStart.center().x());
    EXPECT_EQ(f.endCaption.center().x(), f.trimEnd.center().x());

    const QStringList withClip{"Blend Mode", "Clip", "Starting Animation", "Live Animation", "Ending Animation"};
    ASSERT_EQ(f.rows.size(), 5);
    // Row i starts 291 + 63 * i from the top, with its pop-up 27 further down. The last row, i =
    // 4, has its pop-up at 570 and ends at 596, which leaves 10 of the 606 points beneath it.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.rows[i].caption, withClip[i]);
        EXPECT_EQ(f.rows[i].captionFrame, QRectF(44, H - (291 + 63 * i) - 17, 200, 17));
        EXPECT_EQ(f.rows[i].popUpFrame, QRectF(54, H - (291 + 63 * i + 27) - 26, 180, 26));
    }
    // Without the clip row the later rows close up by one place. The last pop-up then starts at
    // 291 + 189 + 27 = 507 and ends at 533, again 10 short of the panel's 543.
    const auto key = VideoLayerPanelLayout::frames(H, false);
    ASSERT_EQ(key.rows.size(), 4);
    EXPECT_EQ(key.rows[1].caption, QStringLiteral("Starting Animation"));
    EXPECT_EQ(key.rows.last().popUpFrame.top(), H - (291 + 63 * 3 + 27) - 26);
}

class VideoView : public QWidget, public VideoRectangleView
{
public:
    // Returns the list by reference, so a caller's changes land in this object's entries.
    QList<VideoRectangleEntryRef> &rectangleObjects() override { return entries; }
    void setDrawingSize(const Size &size) override { drawingSize = size; }
    QList<VideoRectangleEntryRef> entries;
    Size drawingSize;
};

// A window with a 960 × 540 preview at 600 a second, its composition starting at 1.5 s and
// its player at 2 s.
class Window : public buildertest::PanelWindow
{
public:
    Window()
    {
        // Effects and builders are registered before a test asks for a panel, since creation looks
        // them up by filter name.
        registerLayerEffects();
        VideoLayerPanels::registerBuilders();
        playback().sizes().currentPreviewSize = Size{960, 540};
        {
            // The medium is taken as a copy, changed and handed back through adoptMedium; changing
            // the copy alone would leave the engine as it was.
            PlayedMedium medium = playback().medium();
            medium.videoTimeScale = 600;
            playback().adoptMedium(std::move(medium));
        }
        playback().playerState().compositionStartTime = 1.5;
        playback().sizes().previewScaling = 0.5;
        setVideoView(&view);
        playerTime = 2.0;
    }
    VideoView view;
};

// Restricted to direct children because a widget nested inside a control has a frame relative to
// that control, which can't be compared with the panel's layout.
template <class T>
QList<T *> childrenOf(QWidget *panel)
{
    return panel->findChildren<T *>(Qt::FindDirectChildrenOnly);
}

// Finds the first record with the given key by a linear search and returns null if there is none.
// The control pointer is written only on a match, so a reused variable keeps its earlier value
// after a miss; check the returned record first.
FilterControlRecordRef recordFor(const Window &w, QWidget *panel, const QString &key, QObject **control = nullptr)
{
    for (const auto &[widget, record] : w.panelRecordForView(panel)->objects) {
        if (record->objectKey == key) {
            if (control)
                *control = widget.data();
            return record;
        }
    }
    return nullptr;
}

TEST(VideoLayerPanels, ANewAnimatedCompositionPanel)
{
    Window w;
    ASSERT_TRUE(PanelBuilders::builderForName(QStringLiteral("AnimationFilter")));
    const QString key = QStringLiteral("ChromaKeyVideoFilter");
    // Both sides are computed, so the check holds whether the key filter is registered for real,
    // is a placeholder or is absent.
    EXPECT_EQ(bool(PanelBuilders::builderForName(key)),
              FilterRegistry::isRegistered(key) && !FilterClassRegistry::isPlaceholderName(key))
        << "the key's builder serves the real key only";
    FilterView *panel = w.createViewForFilterName(QStringLiteral("AnimationFilter"));
    ASSERT_TRUE(panel);
    auto *effect = dynamic_cast<AnimationFilter *>(w.panelRecordForView(panel)->filters.first()->filterObject.get());
    ASSERT_TRUE(effect);

    // The media block on top, the menu rows under it, the generic rows below 606 points.
    const double H = panel->height();
    // Uses the built panel's real height, since all frames hang from its top edge.
    const auto f = VideoLayerPanelLayout::frames(H, true);
    QObject *control = nullptr;
    ASSERT_TRUE(recordFor(w, panel, QStringLiteral("trimStart"), &control));
    EXPECT_EQ(PanelGeometry::frame(qobject_cast<QWidget *>(control)), f.trimStart);
    // The effect fills the panel's own trim fields.
    auto *trimStart = dynamic_cast<FilterTextFieldControl *>(control);
    ASSERT_TRUE(trimStart);
    // The field must not already show 1.5, or the comparison after showTrimTimes would prove
    // nothing.
    ASSERT_NE(trimStart->stringForObjectValue(1.5), trimStart->stringValue());
    effect->showTrimTimes(1.5, 4);
    EXPECT_EQ(trimStart->stringValue(), trimStart->stringForObjectValue(1.5));
    // The end time of 4 goes to the effect's display call only; the record's own value still reads
    // 0.
    EXPECT_EQ(recordFor(w, panel, QStringLiteral("trimEnd"))->objectValue.toDouble(), 0.0);
    ASSERT_TRUE(recordFor(w, panel, QStringLiteral("trimLabelTime"), &control));
    EXPECT_EQ(qobject_cast<QLabel *>(control)->text(), QStringLiteral("--"));
    for (QWidget *child : childrenOf<QWidget>(panel)) {
        const QRectF frame = PanelGeometry::frame(child);
        // With y growing upwards, top() is the lower edge. A child must lie wholly above the line
        // at H - 606 or wholly below it; one that straddles the line would overlap both blocks.
        EXPECT_TRUE(frame.top() >= H - 606 || frame.bottom() <= H - 606) << child->metaObject()->className();
    }

    // The pop-ups: each menu of the effect, "Source Over" chosen.
    const QList<int> counts{9, 23, 9, 6, 30};
    const QStringList keys{"inputSelectedEndAnimation", "inputSelectedLiveAnimation", "inputSelectedStartAnimation",
                           "inputSelectedClip", "inputSelectedFilter"};
    for (int i = 0; i < keys.size(); ++i) {
        QObject *popUpObject = nullptr;
        ASSERT_TRUE(recordFor(w, panel, keys[i], &popUpObject)) << keys[i].toStdString();
        auto *popUp = qobject_cast<PanelPopUpButton *>(popUpObject);
        ASSERT_TRUE(popUp);
        EXPECT_EQ(popUp->count(), counts[i]);
        EXPECT_EQ(popUp->currentIndex(), i == 4 ? 8 : 0);
    }
    EXPECT_EQ(effect->numberForKey(QStringLiteral("inputSelectedFilter")), 8);

    // The effect, set up from the window.
    EXPECT_TRUE(qobject_cast<MediaView *>(effect->imageView()));
    EXPECT_TRUE(effect->mousePositionView());
    EXPECT_TRUE(effect->positionDictionary());
    EXPECT_EQ(effect->volumeMix(), 0.5);
    EXPECT_EQ(effect->trackID(), -1);
    EXPECT_EQ(effect->startAnimationDuration(), MediaTime::makeWithSeconds(5, 600));
    EXPECT_EQ(effect->liveAnimationDuration(), MediaTime::makeWithSeconds(5, 600));
    // The composition start of 1.5 s plus the player's 2 s.
    EXPECT_EQ(effect->currentTime(), MediaTime::makeWithSeconds(3.5, 600));
    EXPECT_EQ(effect->previewScaling(), 0.5);
    ASSERT_TRUE(effect->cgLayer());
    // The layer takes the full preview width; the 0.5 preview scaling doesn't shrink it.
    EXPECT_EQ(effect->cgLayer()->width(), 960);

    // Following a path, the live pop-up offers only what still acts.
    QObject *livePopUp = nullptr;
    ASSERT_TRUE(recordFor(w, panel, QStringLiteral("inputSelectedLiveAnimation"), &livePopUp));
    auto *live = qobject_cast<PanelPopUpButton *>(livePopUp);
    ASSERT_TRUE(live);
    // An empty path record is enough to count as following a path. It is set before the menu
    // opens, and the rows' states are read while it is open.
    effect->setCurrentPath(std::make_shared<PathRecord>());
    live->showPopup();
    auto *items = qobject_cast<QStandardItemModel *>(live->model());
    ASSERT_TRUE(items);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(items->item(i)->isEnabled(), i == 0 || i == 11 || i == 12) << i;
    live->hidePopup();
    w.placeInColumn(panel);
}

TEST(VideoLayerPanels, TheDurationLabelFollowsTheWell)
{
    Window w;
    FilterView *panel = w.createViewForFilterName(QStringLiteral("AnimationFilter"));
    ASSERT_TRUE(panel);
    auto *effect = dynamic_cast<AnimationFilter *>(w.panelRecordForView(panel)->filters.first()->filterObject.get());
    auto *well = qobject_cast<MediaView *>(effect->imageView());
    QObject *label = nullptr;
    recordFor(w, panel, QStringLiteral("trimLabelTime"), &label);
    well->importMediaURL(QUrl::fromLocalFile(MediaFixtures::indexedFrames()));
    // The movie loads asynchronously, so the label is read only once the effect has its asset.
    ASSERT_TRUE(QTest::qWaitFor([&] { return effect->hasPlayerAsset(); }, 10000));
    EXPECT_EQ(qobject_cast<QLabel *>(label)->text(), QStringLiteral("2.00 / 2.00 s"));
    // A picture dropped over the video: the panel shows "--" again.
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString png = MediaFixtures::directory() + QStringLiteral("/red.png");
    picture.save(png);
    well->importMediaURL(QUrl::fromLocalFile(png));
    // Checked without a wait: importing a picture drops the player asset before the call returns.
    EXPECT_FALSE(effect->hasPlayerAsset());
    EXPECT_EQ(qobject_cast<QLabel *>(label)->text(), QStringLiteral("--"));
    w.placeInColumn(panel);
}

// The effect side of a player panel: a player of a short movie.
class PanelEffect : public QObject, public PlayerPanelEffect
{
public:
    PanelEffect()
    {
        player.replaceCurrentItemWithPlayerItem(
            PlayerItem::playerItemWithAsset(Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::indexedFrames()))));
    }
    // The interface's getter is const but hands out a player that can be changed, hence the cast.
    Player *panelPlayer() const override { return const_cast<Player *>(&player); }
    void setContinueTimeObserver(bool follows) override { following = follows; }
    Player player;
    bool following = false;
};

TEST(FilterLayerView, TheButtonPlaysPausesAndRewinds)
{
    PanelEffect effect;
    FilterLayerView view;
    view.resize(480, 270);
    view.setCurrentFilter(&effect);
    view.show();
    // Clicks and the item's duration are used only after the item is ready to play.
    ASSERT_TRUE(QTest::qWaitFor([&] { return effect.player.currentItem()->status() == PlayerItem::StatusReadyToPlay; }));
    // Widget coordinates grow downwards here: x is (480 - 50) / 2 = 215, and y is 205, which
    // leaves 40 below the button.
    EXPECT_EQ(view.triangleLayer()->geometry(), QRect(215, 270 - 40 - 25, 50, 25));
    // Beside the button: nothing.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(effect.player.rate(), 0.0);
    // On it: plays, with the pause sign; again: pauses.
    const QPoint button = view.triangleLayer()->geometry().center();
    QTest::mouseClick(&view, Qt::LeftButton, {}, button);
    EXPECT_EQ(effect.player.rate(), 1.0);
    EXPECT_TRUE(view.triangleLayer()->showsPause());
    EXPECT_TRUE(effect.following);
    QTest::mouseClick(&view, Qt::LeftButton, {}, button);
    EXPECT_EQ(effect.player.rate(), 0.0);
    EXPECT_FALSE(view.triangleLayer()->showsPause());
    EXPECT_FALSE(effect.following);
    // At the end: back to the start, then playing.
    const MediaTime end = effect.player.currentItem()->duration();
    bool sought = false;
    // Zero tolerance on both sides makes the seek land on the end itself; a looser one could stop
    // short and miss the rewind case.
    effect.player.seekToTime(end, MediaTime::zero(), MediaTime::zero(), [&](bool) { sought = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sought; }));
    ASSERT_GE(effect.player.currentTime(), end);
    QTest::mouseClick(&view, Qt::LeftButton, {}, button);
    // Here the rate is waited for, unlike after the first click, because the rewind has to come
    // before playing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return effect.player.rate() == 1.0; }));
    EXPECT_LT(effect.player.currentTime(), end);
    effect.player.pause();
    // Resized, the button stays in the middle, 40 points up.
    view.resize(600, 400);
    EXPECT_EQ(view.triangleLayer()->geometry(), QRect(275, 400 - 40 - 25, 50, 25));
}

} // namespace
} // namespace videolayerpanelstest
