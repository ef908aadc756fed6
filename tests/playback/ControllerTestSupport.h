#pragma once

// Fixtures of the controller's set-up tests: small media made on the spot, a synthetic
// asset whose one video track is described by hand, and a first-frame decode that is
// scripted.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "playback/FirstFrameTagReader.h"

namespace controllertest {

// Made once per process (empty on failure).
QString uhdMovie();           // 3840x2160 H.264, 0.2 s at 10 fps, no audio, .mov
QString noAudio25Movie();     // 160x120 H.264, 25 fps, 0.2 s, no audio, .mov
QString audioOnlyFile();      // 0.2 s AAC in .m4a
QString untaggedMovie();      // 160x120 H.264 without colour tags, .mov
QString pngFile();            // a 16x16 PNG
QString textFile();           // a few lines of text named .txt
QString fifoPath();           // a named pipe
QString twoSecondMovie();     // 160x120 H.264, 25 fps, 2 s, with a 2 s AAC tone, .mov

// The declared facts of a synthetic video track.
struct TrackDescription
{
    QString primaries, transfer, matrix; // platform tag strings; empty: untagged
    int bitsPerComponent = 0;            // 0: not declared
    int width = 1920, height = 1080;
    float nominalFrameRate = 30;
    bool wideGamut = false;
};

// An asset with one video track made from `description`, every key loaded, 1 s long; its
// samples cannot be read.
class SyntheticAsset : public Asset
{
public:
    static std::shared_ptr<SyntheticAsset> create(const TrackDescription &description);
    std::vector<AssetTrackRef> tracks() const override { return m_tracks; }
    KeyValueStatus statusOfValueForKey(const QString &, QString * = nullptr) const override
    {
        return KeyValueStatus::Loaded;
    }
    void loadValuesAsynchronouslyForKeys(const QStringList &, std::function<void()> handler) override;
    bool playable() const override { return true; }
    MediaTime duration() const override { return MediaTime::make(1, 1); }

private:
    std::vector<AssetTrackRef> m_tracks;
};

// A first-frame decode that returns scripted tags and counts its calls.
class ScriptedDecode : public FirstFrameTagReader
{
public:
    int decodes = 0;
    // Tags of the "decoded" frame; nullopt: no frame.
    std::optional<QStringList> decodedTags;
    bool decodeFirstFrameColorTags(const std::shared_ptr<Asset> &, const std::shared_ptr<const AssetTrack> &,
                                   QString *primaries, QString *transfer, QString *matrix) override
    {
        ++decodes;
        if (!decodedTags)
            return false;
        *primaries = decodedTags->value(0);
        *transfer = decodedTags->value(1);
        *matrix = decodedTags->value(2);
        return true;
    }
};

} // namespace controllertest
