// Saving and reading a large project against libplist on the same bytes.
//
// A window holds a generated project: 300 further clips, 60 colour effects with a slider
// panel each, 2000 keyframes, 50 paths of 1000 points (and a tenth of all of that for the
// growth figure). Measured in one run:
// - save: documentStateData (the dictionary gathered from the window and archived) plus the
//   atomic write of its bytes;
// - read: the strict read of the file (unarchiving) plus the checks the load makes of every
//   record (effect section, paths, keyframes, clip records, markers);
// - libplist alone on the same bytes: plist_from_bin (read) and plist_to_bin of the parsed
//   tree (write).
// Targets: each way at most libplist's own time (ratio <= 1), and a project ten times
// larger costing at most 11 times as much.
// Ten times the full project cannot be measured: it passes the archive's node limit (the
// reader's guard against damaged or crafted files), so it is neither written nor read.
//
// Usage: bench_project_io [--cpus LIST]   (the whole run pinned to those cores, default 0,1)

#include <QApplication>
#include <QFile>
#include <QObject>
#include <QPointF>
#include <QSaveFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <plist/plist.h>

#include "WindowBench.h"
#include "app/GLVideoController.h"
#include "chain/FilterPanelRecord.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "model/KeyFrame.h"
#include "model/ParameterSet.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "store/ProjectFile.h"
#include "store/ProjectStoredForms.h"
#include "ProcessBench.h"

namespace benchprojectio {

using windowbench::BenchSlider;
using windowbench::secondsPerCall;


// A window's controller whose main medium and player the bench sets.
class BenchController : public GLVideoController
{
public:
    using GLVideoController::setAssetURL;
    using GLVideoController::setHasPlayer;
};

// A window with `scale` tenths of the project (scale 10: 300 clips, 60 effects, 2000
// keyframes, 50 paths of 1000 points).
struct BenchWindow
{
    BenchController controller;
    VideoCompositionController composition;
    std::vector<std::unique_ptr<BenchSlider>> sliders;

    BenchWindow(int scale, const QString &medium)
    {
        namespace ps = ParameterSet;
        controller.setAssetURL(QUrl::fromLocalFile(medium));
        controller.setHasPlayer(true);
        controller.outlets().videoCompositionController = &composition;
        const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(medium);

        QList<VideoImageRef> clips;
        for (int i = 0; i < 30 * scale; ++i) {
            auto clip = std::make_shared<VideoImage>();
            clip->bookmarkData = bookmark;
            clip->originalName = QStringLiteral("clip %1.mp4").arg(i);
            clip->setPosterName(clip->originalName);
            clip->isMainTrack = i == 0;
            clip->duration = 12.0;
            clip->startTime = 0.5;
            clip->endTime = 10.0 + i % 3;
            clip->scaleFactor = 1.0 + i % 2;
            clip->transitionEndDuration = i % 4 == 0 ? 1.0 : 0.0;
            clip->currentDuration = clip->endTime - clip->startTime;
            clips.append(clip);
        }
        composition.setVideoImages(clips);

        controller.chain().setEntries({}, ChainChange::EntriesChange::Added);
        std::vector<Filter *> effects;
        for (int e = 0; e < 6 * scale; ++e) {
            auto entry = std::make_shared<FilterEntry>();
            entry->filterObject = std::shared_ptr<Filter>(Filter::filterWithName(QStringLiteral("CIColorControls")));
            entry->filterTime = {MediaTime::make(e * 60, 600), MediaTime::make(e * 60 + 3000, 600)};
            entry->filterTransition = {10.0, 20.0};
            controller.chain().appendEntry(entry);
            effects.push_back(entry->filterObject.get());
            auto panel = std::make_shared<FilterPanelRecord>();
            panel->filters = {entry};
            for (const char *key : {"inputSaturation", "inputBrightness", "inputContrast"}) {
                sliders.push_back(std::make_unique<BenchSlider>());
                panel->objects.append({QPointer<QObject>(sliders.back().get()),
                                       std::make_shared<FilterControlRecord>(FilterControlRecord{
                                           0.75, QString::fromLatin1(key), entry->filterObject.get()})});
            }
            controller.panelRecords().append({QPointer<QWidget>(), panel});
        }
        QList<std::shared_ptr<KeyFrame>> keyFrames;
        for (int k = 0; k < 200 * scale; ++k) {
            auto record = std::make_shared<KeyFrame>();
            record->filterKeyFrameFilter = effects[size_t(k) % effects.size()];
            record->filterKeyFrameTime = MediaTime::make(k * 12, 600);
            record->filterKeyFrameData = {
                {ps::presetFilters, QVariantList{QStringLiteral("CIColorControls")}},
                {ps::presetValues,
                 QVariantList{QVariantMap{{ps::presetFilterValue, QVariantMap{{QStringLiteral("inputSaturation"), 0.5 + k % 3}}},
                                          {ps::presetFilterIndex, 0},
                                          {ps::presetFilterIdentifier, ps::notFound}}}}};
            record->filterKeyFrameInterpolated = true;
            keyFrames.append(record);
        }
        controller.chain().setKeyFrames(keyFrames, nullptr);
        for (int p = 0; p < 5 * scale; ++p) {
            auto path = std::make_shared<PathRecord>();
            path->pathName = QStringLiteral("Path %1").arg(p);
            for (int i = 0; i < 1000; ++i) {
                path->pathPercentPoints.append(QPointF(i / 1000.0, (i % 37) / 37.0));
                path->pathTimes.append(MediaTime::make(i * 20, 600));
            }
            path->pathProposedTime = MediaTime::make(20000, 600);
            controller.pathsArray().append(path);
        }
    }
};

// The load's checks of every record, without a window to apply them to.
qsizetype checkProject(const QVariant &root, const QList<FilterEntryRef> &chain)
{
    if (root.typeId() != QMetaType::QVariantMap)
        return -1;
    const QVariantMap project = root.toMap();
    qsizetype accepted = 0;
    QVariantMap set;
    for (const QString &key : {ParameterSet::presetFilters, ParameterSet::presetFilterParameters, ParameterSet::presetValues})
        set.insert(key, project.value(key));
    accepted += ParameterSet::checkedSet(set) ? 1 : 0;
    for (const QVariant &path : project.value(ProjectFile::globalPaths).toList())
        accepted += PathRecord::fromStoredRecord(path) ? 1 : 0;
    for (const QVariant &mask : project.value(ProjectFile::globalMasks).toList())
        accepted += MaskRecord::fromStoredRecord(mask) ? 1 : 0;
    const auto entryFor = [&chain](qint64 i) { return i >= 0 && i < chain.size() ? chain.at(i) : FilterEntryRef(); };
    for (const QVariant &k : project.value(ProjectFile::globalFilterKeyFrames).toList())
        accepted += ProjectStoredForms::keyFrame(k, entryFor, 600, 0) ? 1 : 0;
    VideoImage scratch;
    for (const QVariant &record : project.value(ProjectFile::globalVideoArray).toList()) {
        ProjectFile::applyClipRecord(record.toMap(), scratch);
        ++accepted;
    }
    return accepted;
}

struct Figures
{
    double save = 0, read = 0, plistRead = 0, plistWrite = 0;
    qsizetype bytes = 0;
};

Figures measure(int scale, const QString &folder, double minimumSeconds)
{
    const QString medium = folder + QStringLiteral("/main.mp4");
    const QString path = folder + QStringLiteral("/bench.ombrelfx");
    BenchWindow window(scale, medium);
    Figures f;
    QByteArray data;
    f.save = secondsPerCall([&] {
        data = window.controller.documentStateData();
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            std::fprintf(stderr, "the project could not be written\n");
    }, minimumSeconds);
    f.bytes = data.size();
    const QList<FilterEntryRef> chain = *window.controller.objectValues().allFilters;
    f.read = secondsPerCall([&] {
        if (checkProject(KeyedUnarchiver::unarchiveObjectWithFile(path), chain) <= 0)
            std::fprintf(stderr, "the project did not read back\n");
    }, minimumSeconds);

    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    f.plistRead = secondsPerCall([&] {
        plist_t tree = nullptr;
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &tree);
        if (!tree)
            std::fprintf(stderr, "libplist did not parse the project\n");
        plist_free(tree);
    }, minimumSeconds);
    plist_t tree = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &tree);
    // libplist's writer takes minutes on the full project: one call, without a warm-up.
    const auto start = std::chrono::steady_clock::now();
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &out, &length);
    f.plistWrite = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::free(out);
    plist_free(tree);
    return f;
}

} // namespace benchprojectio

int main(int argc, char **argv)
{
    using namespace benchprojectio;
    if (!procbench::pinProcess(procbench::rawOption(argc, argv, "--cpus", "0,1")))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBuiltinFilters();
    QTemporaryDir folder;
    {
        QFile medium(folder.filePath(QStringLiteral("main.mp4")));
        medium.open(QIODevice::WriteOnly);
        medium.write("a stand-in medium: the bookmark needs a file");
    }
    // A tenth of the project, then the project itself: the growth figure. (Ten times the
    // project is past the node count the archive format accepts at all.)
    const Figures tenth = measure(1, folder.path(), 2.0);
    const Figures whole = measure(10, folder.path(), 2.0);
    for (const auto &[name, f] : {std::pair<const char *, Figures>{"1/10", tenth}, {"full", whole}}) {
        std::printf("%-4s project (%lld bytes): save %.1f ms, read %.1f ms; libplist write %.1f ms, read %.1f ms\n", name,
                    static_cast<long long>(f.bytes), f.save * 1e3, f.read * 1e3, f.plistWrite * 1e3, f.plistRead * 1e3);
        std::printf("     save / libplist write: %.2f, read / libplist read: %.2f (target <= 1)\n", f.save / f.plistWrite,
                    f.read / f.plistRead);
    }
    std::printf("growth x10: save %.1f, read %.1f; libplist write %.1f, read %.1f (target <= 11)\n", whole.save / tenth.save,
                whole.read / tenth.read, whole.plistWrite / tenth.plistWrite, whole.plistRead / tenth.plistRead);
    return 0;
}
