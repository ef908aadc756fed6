#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

#include "platform/image/Geometry.h"
#include "playback/MediumSizes.h"
#include "playback/PlayedComposition.h"

class Player;

// The facts of the medium played that its main tracks gave the player set-up.
struct PlayedMedium
{
    // The main video track's rate (or the project's), time scale and data rate.
    double fps = 30.0;
    int32_t videoTimeScale = 0;
    double estimatedDataRate = 0;
    // The main audio track's facts (44.1 kHz and none without one).
    double mainAudioTrackSampleRate = 44100.0;
    quint64 mainAudioTrackNumChannels = 0, mainAudioTrackFormatID = 0;
    int32_t audioTimeScale = 44100;
    // The medium's file extension.
    QString trackType;
};

// What the player set-up of a medium decided before its item is made: the player, the
// compositions it plays, the main tracks' timing and audio facts and the sizes. The
// playback adopts it whole (PlaybackEngine::adoptPlayerSetup), with the time record, the
// volume and the pending seeks of a new player.
struct PlayerSetupResult
{
    std::shared_ptr<Player> player;
    // The compositions it plays and their main tracks, and the entry of the main audio
    // track's mix parameters in the list of audio tracks (the transition tracks: none).
    PlayedComposition played;
    PlayedMedium medium;
    // The preview's size (the track size), the render size and the preview's scaling to it.
    MediumSizes sizes;
    double previewScaling = 1.0;
};
