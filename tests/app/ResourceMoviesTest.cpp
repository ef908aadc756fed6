/*
 * Finds two movies through AppIdentity::pathForResource and checks that ffprobe reports just the
 * expected kinds of stream in each, in order; where ffprobe is not installed the test is skipped.
 */
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "platform/foundation/AppIdentity.h"

namespace {

// The stream kinds ffprobe sees in `path`, one per line, or empty when it cannot read it.
QStringList streamKinds(const QString &ffprobe, const QString &path)
{
    QProcess probe;
    probe.start(ffprobe, {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path});
    // Not starting, running over 30 s, crashing or a non-zero exit all give an empty list, which
    // equals no case's kinds.
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return {};
    // Skipping empty parts drops the piece after the last newline.
    return QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(ResourceMovies, OpenWithTheExpectedTracks)
{
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffprobe.isEmpty())
        GTEST_SKIP() << "ffprobe is not installed";
    struct Case {
        const char *name;
        QStringList kinds;
    };
    const Case cases[] = {
        {"Black Frames.mov", {"video"}},
        {"EmptyTrack.mov", {"video", "audio"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = AppIdentity::pathForResource(c.name);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(streamKinds(ffprobe, path), c.kinds);
    }
}

} // namespace
