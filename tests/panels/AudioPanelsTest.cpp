// The panels of the audio effects: the music panel's frames and records, the context and
// last-applied values it gives its effect, and its duration label following the audio well.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "BuilderTestSupport.h"
#include "controls/FilterView.h"
#include "effects/audio/MusicFilter.h"
#include "effects/audio/OmbrelAudioEQFilter.h"
#include "effects/audio/OmbrelAudioFilter.h"
#include "platform/media/MutableComposition.h"
#include "panels/AudioPanels.h"
#include "panels/HandMadePanels.h"
#include "panels/MusicView.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelGeometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"

namespace audiopanelstest {
namespace {

// A window with a 960 × 540 preview at 600 a second, its composition starting at 1.5 s, its
// player at 2 s and its soundtrack at 48 kHz.
class Window : public buildertest::PanelWindow
{
public:
    // The effects and their panel builders are registered before a test asks for a panel, because
    // createViewForFilterName finds both by name. The medium is changed by taking a copy, setting
    // a field and handing the whole back through adoptMedium. The second block starts again from
    // the adopted medium, so the time scale set in the first is kept.
    Window()
    {
        MusicFilter::registerFilter();
        OmbrelAudioFilter::registerFilter();
        OmbrelAudioEQFilter::registerFilter();
        AudioPanels::registerBuilders();
        playback().sizes().currentPreviewSize = Size{960, 540};
        {
            PlayedMedium medium = playback().medium();
            medium.videoTimeScale = 600;
            playback().adoptMedium(std::move(medium));
        }
        // This start and the player's 2.0 s below add up to the 3.5 s that the tests expect as an
        // effect's current time. Changing either moves those expectations.
        playback().playerState().compositionStartTime = 1.5;
        {
            PlayedMedium medium = playback().medium();
            medium.mainAudioTrackSampleRate = 48000;
            playback().adoptMedium(std::move(medium));
        }
        playerTime = 2.0;
    }
};

// Walks the panel's control records and returns the first whose key matches, or a null reference
// when there is none. The control is written only on a match, so after a miss the caller's pointer
// still holds what an earlier call put there.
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

// Looks at the panel's direct children only. Labels nested inside a control or the well are left
// out, which keeps the counts of repeated captions meaningful.
QStringList labelTexts(QWidget *panel)
{
    QStringList texts;
    for (const QLabel *label : panel->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        texts << label->text();
    return texts;
}

TEST(AudioPanels, TheMusicFramesOverTheGenericRows)
{
    // The arguments are the height of the generic rows, the panel's width and the scroller's
    // width. The well's x shows how they combine: (360 − 15 − 200) / 2 = 72.5 centres it beside
    // the scroller. Heights start from 100, so the trim fields at 118 lie 18 above the generic
    // rows.
    const auto f = AudioPanels::musicFrames(100, 360, 15);
    EXPECT_EQ(f.trimStart, QRectF(16, 118, 100, 22));
    EXPECT_EQ(f.startCaption, QRectF(16, 146, 100, 17));
    EXPECT_EQ(f.trimEnd, QRectF(236, 118, 100, 22));
    EXPECT_EQ(f.endCaption, QRectF(236, 146, 100, 17));
    EXPECT_EQ(f.durationCaption, QRectF(121, 146, 110, 17));
    EXPECT_EQ(f.durationLabel, QRectF(121, 114, 110, 22));
    EXPECT_EQ(f.well, QRectF(72.5, 173, 200, 150));
    EXPECT_EQ(f.wellCaption, QRectF(72.5, 333, 200, 17));
    EXPECT_EQ(f.title, QRectF(75, 362, 200, 17));
    EXPECT_EQ(f.removeButton, QRectF(276, 369, 70, 19));
    EXPECT_EQ(f.pauseButton, QRectF(276, 349, 70, 19));
    // With 100 of generic rows the panel is 391 high, which leaves 3 points above the remove
    // button's far edge at 369 + 19 = 388.
    EXPECT_EQ(AudioPanels::musicPanelGrowth, 291);
}

TEST(AudioPanels, ANewMusicPanel)
{
    Window w;
    ASSERT_TRUE(PanelBuilders::builderForName(QStringLiteral("MusicFilter")));
    QObject listener;
    int reloads = 0;
    // Observed before the panel is made, so that a reload asked for during its creation would be
    // counted too.
    NotificationCenter::defaultCenter().addObserver(&listener, QStringLiteral("updatePlayerWithComposition"), nullptr,
                                                    [&reloads](const Notification &) { ++reloads; });
    FilterView *panel = w.createViewForFilterName(QStringLiteral("MusicFilter"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(reloads, 0) << "no file, no track";
    auto *effect = dynamic_cast<MusicFilter *>(w.panelRecordForView(panel)->filters.first()->filterObject.get());
    ASSERT_TRUE(effect);

    // The trim row: 0, 0 and "--".
    const double H0 = panel->height() - AudioPanels::musicPanelGrowth;
    const auto f = AudioPanels::musicFrames(H0, panel->width(), HandMadePanels::scrollerWidth(w.builder));
    QObject *control = nullptr;
    ASSERT_TRUE(recordFor(w, panel, QStringLiteral("trimStart"), &control));
    EXPECT_EQ(PanelGeometry::frame(qobject_cast<QWidget *>(control)), f.trimStart);
    EXPECT_EQ(recordFor(w, panel, QStringLiteral("trimEnd"))->objectValue.toDouble(), 0.0);
    // From here the pointer refers to the duration label. It is read again after the import, which
    // works because the later lookup of trimEnd passes no pointer to overwrite it.
    ASSERT_TRUE(recordFor(w, panel, QStringLiteral("trimLabelTime"), &control));
    EXPECT_EQ(qobject_cast<QLabel *>(control)->text(), QStringLiteral("--"));
    EXPECT_EQ(PanelGeometry::frame(qobject_cast<QWidget *>(control)), f.durationLabel);

    // The well, red, followed by the effect.
    auto *well = qobject_cast<MusicView *>(effect->imageView());
    ASSERT_TRUE(well);
    EXPECT_EQ(well->colorType(), 1u);
    EXPECT_EQ(PanelGeometry::frame(well), f.well);

    // Captions and title; the music's own fade rows, none of the filter entry's.
    const QStringList texts = labelTexts(panel);
    for (const char *text : {"Start Time (s)", "End Time (s)", "Duration", "Audio File", "Audio Mix", "Bass Boost",
                             "Bandpass Filter", "Speed ( 1/20 - 32 x )"})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text;
    // Exactly one, not just present: rows built both by the music panel and from the filter entry
    // would give two.
    EXPECT_EQ(texts.count(QStringLiteral("Fade In (%)")), 1);
    // The context and the values last applied: the inputs' defaults.
    EXPECT_EQ(effect->trackID(), -1);
    EXPECT_EQ(effect->volumeMix(), 0.5);
    EXPECT_EQ(effect->speedMix(), 1.0);
    EXPECT_EQ(effect->audioScaleFactor(), 1.0);
    EXPECT_EQ(effect->mainAudioTrackSampleRate(), 48000.0);
    // 1.5 s of composition start plus the player's 2.0 s, at the medium's 600 a second.
    EXPECT_EQ(effect->currentTime(), MediaTime::makeWithSeconds(3.5, 600));
    EXPECT_EQ(effect->currentTimeRange(), TimeRange::zero());
    EXPECT_FALSE(effect->updateTimeRangeFromPreset());

    // A file in the well: the trim fields and the duration label show it.
    well->importAudioURL(QUrl::fromLocalFile(MediaFixtures::m4aWithCover()));
    // The asset arrives after importAudioURL has returned, so the event loop has to run, here for
    // up to ten seconds. The checks below depend on the asset and stop the test if it never comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return effect->hasPlayerAsset(); }, 10000));
    EXPECT_EQ(reloads, 1);
    const double d = effect->playerAssetDuration().seconds();
    EXPECT_EQ(qobject_cast<QLabel *>(control)->text(), QString::asprintf("%.2f / %.2f s", d, d));
    // The field holds the full duration, compared exactly, while the label above shows it rounded
    // to two decimals.
    EXPECT_EQ(recordFor(w, panel, QStringLiteral("trimEnd"))->objectValue.toDouble(), d);
    // The observer's lambda refers to the local counter, so it is removed before that goes out of
    // scope.
    NotificationCenter::defaultCenter().removeObserver(&listener);
    w.placeInColumn(panel);
}

TEST(AudioPanels, ASoundtrackPanelLaysItsTrackAtOnce)
{
    Window w;
    QObject listener;
    // Keeps the senders rather than a count. One comparison then shows both that a single reload
    // was asked for and that the effect itself asked.
    QList<const QObject *> posted;
    NotificationCenter::defaultCenter().addObserver(&listener, QStringLiteral("updatePlayerWithComposition"), nullptr,
                                                    [&posted](const Notification &n) { posted.append(n.object); });
    // A window whose composition has no sound: no source, the rest as ever.
    {
        // The empty composition must be in place before the panel is created, since the effect is
        // given its source while the panel is being built.
        PlayedComposition played = w.playback().played();
        played.playerAsset = MutableComposition::composition();
        w.playback().adoptPlayedComposition(std::move(played));
    }
    FilterView *panel = w.createViewForFilterName(QStringLiteral("OmbrelAudioFilter"));
    ASSERT_TRUE(panel);
    auto *effect = dynamic_cast<OmbrelAudioFilter *>(w.panelRecordForView(panel)->filters.first()->filterObject.get());
    ASSERT_TRUE(effect);
    // The reload is asked for even though there is no sound to work on; the missing source shows
    // only in the null asset and the track id of -1 below.
    EXPECT_EQ(posted, QList<const QObject *>{effect});
    EXPECT_FALSE(effect->playerAsset());
    EXPECT_EQ(effect->trackID(), -1);
    // A soundtrack effect starts at full mix, where the music effect starts at 0.5.
    EXPECT_EQ(effect->volumeMix(), 1.0);
    EXPECT_EQ(effect->currentTime(), MediaTime::makeWithSeconds(3.5, 600));
    // A complete panel: its own title, no trim row or well, and only the effect's fade rows.
    const QStringList texts = labelTexts(panel);
    EXPECT_TRUE(texts.contains(QStringLiteral("Soundtrack Filter")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Bandpass Filter")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Start Time (s)")));
    EXPECT_EQ(texts.count(QStringLiteral("Fade In (%)")), 1);
    EXPECT_TRUE(panel->findChildren<MusicView *>().isEmpty());
    // A null record here means that the trim row was never built, not merely that it is hidden.
    EXPECT_FALSE(recordFor(w, panel, QStringLiteral("trimStart")));
    NotificationCenter::defaultCenter().removeObserver(&listener);
    w.placeInColumn(panel);
}

TEST(AudioPanels, AnEqualizerPanel)
{
    Window w;
    int posted = 0;
    QObject listener;
    NotificationCenter::defaultCenter().addObserver(&listener, QStringLiteral("updatePlayerWithComposition"), nullptr,
                                                    [&posted](const Notification &) { ++posted; });
    FilterView *panel = w.createViewForFilterName(QStringLiteral("OmbrelAudioEQFilter"));
    ASSERT_TRUE(panel);
    auto *effect = dynamic_cast<OmbrelAudioEQFilter *>(w.panelRecordForView(panel)->filters.first()->filterObject.get());
    ASSERT_TRUE(effect);
    // Like the soundtrack panel, the equalizer asks for its reload during creation, without
    // waiting for a file.
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(effect->volumeMix(), 1.0);
    const QStringList texts = labelTexts(panel);
    for (const char *text : {"Audio Equalizer", "Preamplifier", "32 Hz Gain (dB)", "16K Hz Gain (dB)"})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text;
    // The music and soundtrack panels each have one such row; the equalizer has none.
    EXPECT_FALSE(texts.contains(QStringLiteral("Fade In (%)")));
    NotificationCenter::defaultCenter().removeObserver(&listener);
    w.placeInColumn(panel);
}

} // namespace
} // namespace audiopanelstest
