#pragma once

#include <QFile>
#include <QString>
#include <QUrl>

#include "ChainTestSupport.h"

namespace projecttest {

// A window whose main medium is the file `medium` (any bytes: a bookmark only needs a
// regular file) and that has a player, with the frames strip's handles and markers the
// project keeps, and the real path loader (the chain tests' controller only notes its calls).
class ProjectWindow : public chaintest::TestController
{
public:
    explicit ProjectWindow(const QString &medium)
    {
        setAssetURL(QUrl::fromLocalFile(medium));
        setHasPlayer(true);
    }
    std::optional<FramesStripHandles> framesStripHandles() const override { return handles; }
    std::optional<QVariantList> markersArray() const override { return markers; }
    void setMarkersArray(const QVariantList &m) override { markers = m; }
    void loadPathArrayFromDocumentData(const QVariantMap &path, Filter *filter) override
    {
        GLVideoController::loadPathArrayFromDocumentData(path, filter);
    }
    std::optional<FramesStripHandles> handles;
    std::optional<QVariantList> markers;
};

// Writes a stand-in medium at `path`; true when it is there.
inline bool writeMedium(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("not really a movie") > 0;
}

} // namespace projecttest
