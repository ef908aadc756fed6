#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

#include "platform/image/Geometry.h"

class MutableAudioMix;
class MutableComposition;
class MutableVideoComposition;
class Player;

// What the player set-up of a medium decided before its item is made: the player, the
// compositions it plays, the main tracks' timing and audio facts and the sizes. The
// playback adopts it whole (PlaybackEngine::adoptPlayerSetup), with the time record, the
// volume and the pending seeks of a new player.
struct PlayerSetupResult
{
    std::shared_ptr<Player> player;
    // The medium as the player's asset (its main video and audio), and the composition
    // played with its audio mix and video composition.
    std::shared_ptr<MutableComposition> playerAsset;
    std::shared_ptr<MutableComposition> composition;
    std::shared_ptr<MutableAudioMix> audioMix;
    std::shared_ptr<MutableVideoComposition> videoComposition;
    int32_t videoTrackID = 0, audioTrackID = 0;
    // The main video track's rate (or the project's), time scale and data rate.
    double fps = 30.0;
    int32_t videoTimeScale = 0;
    double estimatedDataRate = 0;
    // The main audio track's facts (44.1 kHz and none without one) and the entry of its
    // mix parameters appended to the playback's audio tracks.
    double mainAudioTrackSampleRate = 44100.0;
    quint64 mainAudioTrackNumChannels = 0, mainAudioTrackFormatID = 0;
    int32_t audioTimeScale = 44100;
    QVariantMap mainAudioTrackEntry;
    // The preview's size (the track size), the render size and the preview's scaling to it.
    Size trackSize, renderSize;
    double previewScaling = 1.0;
    // The medium's file extension.
    QString trackType;
};
