#pragma once

#include <QString>

#include <memory>

class Asset;

// Small movies for the clip tests, made once per test process by the ffmpeg command line:
// 32x32 H.264 at 5 frames per second and time scale 600 (unless said otherwise), with the
// sound the name asks for. Empty path when ffmpeg failed.
namespace CompositionFixtures {

enum class Sound { None, Stereo48000, Stereo44100, Mono48000 };

QString movie(const QString &fileName, double seconds, Sound sound, double fps = 5);
// One frame of `width` x `height`, turned a quarter when `quarterTurn`, no sound.
QString still(const QString &fileName, int width, int height, bool quarterTurn);

// The asset of a fixture (its values load when first read).
std::shared_ptr<Asset> assetOf(const QString &path);

} // namespace CompositionFixtures
