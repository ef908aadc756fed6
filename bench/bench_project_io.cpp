// Saving and loading projects: how the time grows with what a project holds, what files
// made to burden the reader cost, and our archive against libplist on the same bytes.
//
// 1. Scaling (release build, one run): projects of 10, 100, 1,000 and 5,000 effects (a colour
//    effect with a panel of three sliders each), of 10^3, 10^4 and 10^5 further clips (their
//    files missing: offline clips) and of 10^3, 10^4 and 10^5 keyframes, each saved from a
//    window that holds it (documentStateData and the write of its bytes) and loaded into a
//    fresh window (read, checked against the budgets, built, completed). Figures per item;
//    a kind's sizes run in turns after a warm-up, and each one's fastest of --runs counts.
//    Beside them, libplist's parse of each file saved: the floor of reading its bytes.
//    Targets: load time per item flat within 1.5x from the smallest to the largest, or within
//    the growth the floor shows when that is more; 5,000 effects save in under 1 s.
// 2. Hostile files, each opened in a process of its own (a window's controller loading it,
//    or refusing it), the time of the opening alone, wall and CPU (the CPU time is what a
//    busy machine does not inflate), and the process's peak resident memory
//    (an empty project shows what the start-up takes): a root dictionary of 10^6
//    keys, 200,000 markers, one clip record referred to 2,000 times, 2,000 clip records,
//    100,000 clip records whose files are missing (offline clips), 100,000 keyframes half of
//    which are of an effect this program does not know, 100,000 keyframes of three keys, 1,000 effects, 5,000 effects (the most a project may
//    hold), submasks seven levels of 40 references
//    to one list, a property list whose 10^7 objects are one, and a file of 10 MB of
//    numbers, 100,000 keyframes and 2,000 paths of 200 points as a save writes them; each
//    one that opens is saved again (the bytes it saves are shown beside the file's own).
//    Target: none takes more than 2 s to open or to save again, or more than 20 x its size
//    + 200 MB.
// 4. The window: projects of 500, 1,000, 2,000 and 5,000 effects (a colour effect each)
//    opened by a whole window as the program makes it (its document, filter column, effect
//    rows and timeline), each in a process of its own: the time from the opening to the
//    load's completion and the process's peak memory, and the growth per effect from the
//    smallest to the largest. Then a preset of 5,000 effects applied to an open window, one
//    of 20,000 refused, and a presets folder of 2,000 presets listed into its grid and drawn.
//    Each opening also reports the longest the window's event loop went without answering
//    from the window's appearing to the frame shown through the loaded chain, and that wait
//    less the time the main thread stood ready while other work had its cores (the
//    program's own wait, which the target is on: see bench_project_open).
//    Targets: 5,000 effects in 10 s and 850 MB at most (the project budget's promise),
//    growing linearly (per effect within 1.5x); every other case within 2 s; at every size
//    the longest wait at most 100 ms. Beside each wait, "frame ms": the first render of the
//    loaded frame through the chain after the load. The window renders its paused frame on
//    its own thread, so a render that takes longer than 100 ms (5,000 colour effects over a
//    640x360 frame take 110-190 ms on two cores the first time: about 60 ms of it the
//    effects' own arithmetic, 12 ms the making of the chain's graph) is a wait the load
//    cannot split while that render stays there.
// 3. The archive against libplist: a window holds a generated project (300 further clips,
//    60 colour effects, 2000 keyframes, 50 paths of 1000 points, and a tenth of all that for
//    the growth figure): our save and read against plist_to_bin and plist_from_bin on the
//    same bytes (each the fastest of its calls over 2 s). Targets: the read at most
//    libplist's own time (ratio <= 1), and a project ten times larger costing at most 11
//    times as much. The save is set beside libplist's
//    write only where both write as many bytes (libplist's writes fewer: other work).
//
// The exit status is 1 when a case failed or missed a target of parts 1, 2 or 4 that it
// marks so; the ratios of part 3 and the growth of the saves of part 1 are reported only.
//
// Usage: bench_project_io [--cpus LIST]   (the whole run pinned to those cores, default 0,1)
//        bench_project_io --only scaling|hostile|archive|window   (one part)
//        bench_project_io --write DIR     (writes the window's and the hostile files to DIR, a
//                                          main movie, a presets folder and a library whose
//                                          index names a pipe, to open by hand; runs nothing)
//        bench_project_io --only effects|clips|keyframes   (one kind of the scaling)
//        bench_project_io --runs N        (the scaling's runs in turns, 3 unless told)
//        bench_project_io --folder DIR    (the files made kept in DIR)
//        bench_project_io --open FILE     (one hostile file, in the child process)
//        bench_project_io --open-window FILE | --apply-preset FILE | --list-presets DIR
//                                         (one case of part 4, in the child process)

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QObject>
#include <QPointF>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <plist/plist.h>

#include "WindowBench.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "controls/Alert.h"
#include "model/WindowActivity.h"
#include "platform/foundation/FileManager.h"
#include "platform/imagebrowser/ImageBrowser.h"
#include "store/PresetsViewController.h"
#include "support/ProjectGenerators.h"
#include "app/GLVideoController.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerNeighbours.h"
#include "chain/FilterPanelRecord.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "model/KeyFrame.h"
#include "model/ParameterSet.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "chain/ProjectState.h"
#include "store/ProjectBudget.h"
#include "store/ProjectFile.h"
#include "store/ProjectStoredForms.h"
#include "ProcessBench.h"
#include "chain/ChainEditor.h"
#include "app/WindowAssembly.h"
#include "panels/PanelRecordList.h"

namespace benchprojectio {

using windowbench::BenchSlider;

// The targets missed in this run: the exit status says whether there were any.
int missedTargets = 0;

// `marker` when `met` is false (the target counted as missed), nothing otherwise.
const char *unless(bool met, const char *marker = "  (PAST TARGET)")
{
    missedTargets += met ? 0 : 1;
    return met ? "" : marker;
}


// A window's controller whose main medium and player the bench sets, as the player set-up
// does.
class BenchController : public GLVideoController
{
public:
    void setUpPlayer(const QUrl &url) { assembly().playerNeighbours().playerSetUp(url); }
};

// A keyframe of the colour effect `effect` at `time` (in 1/600 s), its saturation `saturation`.
std::shared_ptr<KeyFrame> colourKeyFrame(Filter *effect, int time, double saturation)
{
    namespace ps = ParameterSet;
    auto record = std::make_shared<KeyFrame>();
    record->filterKeyFrameFilter = effect;
    record->filterKeyFrameTime = MediaTime::make(time, 600);
    record->filterKeyFrameData = {
        {ps::presetFilters, QVariantList{QStringLiteral("CIColorControls")}},
        {ps::presetValues,
         QVariantList{QVariantMap{{ps::presetFilterValue, QVariantMap{{QStringLiteral("inputSaturation"), saturation}}},
                                  {ps::presetFilterIndex, 0},
                                  {ps::presetFilterIdentifier, ps::notFound}}}}};
    return record;
}

// A colour effect at the end of the window's chain, from `start` (in 1/600 s) for five
// seconds, with a panel of three sliders (kept in `sliders`); the effect.
Filter *addColourEffect(BenchController &controller, std::vector<std::unique_ptr<BenchSlider>> &sliders, int start)
{
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = std::shared_ptr<Filter>(Filter::filterWithName(QStringLiteral("CIColorControls")));
    entry->filterTime = {MediaTime::make(start, 600), MediaTime::make(start + 3000, 600)};
    entry->filterTransition = {10.0, 20.0};
    controller.chain().appendEntry(entry);
    auto panel = std::make_shared<FilterPanelRecord>();
    panel->filters = {entry};
    for (const char *key : {"inputSaturation", "inputBrightness", "inputContrast"}) {
        sliders.push_back(std::make_unique<BenchSlider>());
        panel->objects.append({QPointer<QObject>(sliders.back().get()),
                               std::make_shared<FilterControlRecord>(FilterControlRecord{
                                   0.75, QString::fromLatin1(key), entry->filterObject.get()})});
    }
    controller.assembly().panelRecords().panelRecords().append({QPointer<QWidget>(), panel});
    return entry->filterObject.get();
}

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
        controller.setUpPlayer(QUrl::fromLocalFile(medium));
        controller.outlets().videoCompositionController = &composition;
        ProjectStateViews views;
        views.videoCompositionController = &composition;
        controller.projectState().setViews(views);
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
        for (int e = 0; e < 6 * scale; ++e)
            effects.push_back(addColourEffect(controller, sliders, e * 60));
        QList<std::shared_ptr<KeyFrame>> keyFrames;
        for (int k = 0; k < 200 * scale; ++k) {
            auto record = colourKeyFrame(effects[size_t(k) % effects.size()], k * 12, 0.5 + k % 3);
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
            controller.chain().pathsArray().append(path);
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
    qsizetype bytes = 0, plistBytes = 0; // what the save and libplist's writer write
};

// The fastest of the calls made for at least `minimumSeconds` (after one to warm up): the
// growth figure divides two of these, and a mean let one slow call of the small project's
// move it by a tenth between runs of the same build.
template<typename F>
double fastestCall(F &&f, double minimumSeconds)
{
    f();
    double fastest = 1e9, elapsed = 0;
    do {
        const auto start = std::chrono::steady_clock::now();
        f();
        const double call = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fastest = std::min(fastest, call);
        elapsed += call;
    } while (elapsed < minimumSeconds);
    return fastest;
}

Figures measure(int scale, const QString &folder, double minimumSeconds)
{
    const QString medium = folder + QStringLiteral("/main.mp4");
    const QString path = folder + QStringLiteral("/bench.ombrelfx");
    BenchWindow window(scale, medium);
    Figures f;
    QByteArray data;
    f.save = fastestCall([&] {
        data = window.controller.documentStateData();
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            std::fprintf(stderr, "the project could not be written\n");
    }, minimumSeconds);
    f.bytes = data.size();
    const QList<FilterEntryRef> chain = *window.controller.chain().objectValues().allFilters;
    f.read = fastestCall([&] {
        if (checkProject(KeyedUnarchiver::unarchiveObjectWithFile(path), chain) <= 0)
            std::fprintf(stderr, "the project did not read back\n");
    }, minimumSeconds);

    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    f.plistRead = fastestCall([&] {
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
    f.plistBytes = qsizetype(length);
    std::free(out);
    plist_free(tree);
    return f;
}

// ---- 1. Scaling ----------------------------------------------------------------------------

struct Scale
{
    const char *name;
    std::vector<int> counts;
    int effects, clips, keyFrames; // per item: which of them the count multiplies
};

std::vector<Scale> scales()
{
    return {{"effects", {10, 100, 1000, 5000}, 1, 0, 0},
            {"clips", {1000, 10000, 100000}, 0, 1, 0},
            {"keyframes", {1000, 10000, 100000}, 0, 0, 1}};
}

// A window holding `effects` colour effects with their panels, `clips` further clips and
// `keyFrames` keyframes (on the first effect; one effect at least when there are any).
struct ScaledWindow
{
    BenchController controller;
    VideoCompositionController composition;
    std::vector<std::unique_ptr<BenchSlider>> sliders;

    ScaledWindow(const QString &medium) { attach(medium); }
    ScaledWindow(const QString &medium, int effects, int clips, int keyFrames)
    {
        attach(medium);
        const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(medium);
        const QByteArray gone = BookmarkData::bookmarkDataWithPath(medium + QStringLiteral(".gone"));
        QList<VideoImageRef> list;
        for (int i = 0; i <= clips; ++i) {
            auto clip = std::make_shared<VideoImage>();
            clip->bookmarkData = i == 0 ? bookmark : gone;
            clip->originalName = QStringLiteral("clip %1.mp4").arg(i);
            clip->isMainTrack = i == 0;
            clip->duration = 12.0;
            clip->endTime = 10.0 + i % 3;
            clip->scaleFactor = 1.0 + i % 2;
            clip->currentDuration = clip->endTime;
            list.append(clip);
        }
        composition.setVideoImages(list);
        controller.chain().setEntries({}, ChainChange::EntriesChange::Added);
        std::vector<Filter *> made;
        for (int e = 0; e < std::max(effects, keyFrames > 0 ? 1 : 0); ++e)
            made.push_back(addColourEffect(controller, sliders, 0));
        QList<std::shared_ptr<KeyFrame>> keys;
        for (int k = 0; k < keyFrames; ++k)
            keys.append(colourKeyFrame(made.front(), k, 0.5 + k % 3));
        controller.chain().setKeyFrames(keys, nullptr);
    }

    void attach(const QString &medium)
    {
        controller.setUpPlayer(QUrl::fromLocalFile(medium));
        controller.outlets().videoCompositionController = &composition;
        ProjectStateViews views;
        views.videoCompositionController = &composition;
        controller.projectState().setViews(views);
        auto main = std::make_shared<VideoImage>();
        main->bookmarkData = BookmarkData::bookmarkDataWithPath(medium);
        main->isMainTrack = true;
        main->duration = main->endTime = main->currentDuration = 12.0;
        main->scaleFactor = 1.0;
        composition.setVideoImages({main});
    }

    // Reads the project at `path` into the window and waits for its load to complete.
    bool load(const QString &path)
    {
        const std::optional<QVariantMap> project = ProjectFile::readProject(path);
        if (!project || !controller.projectState().loadDocumentStateFromDictionary(*project, QUrl::fromLocalFile(path)))
            return false;
        DispatchGroupRef &group = controller.chain().presetsGroup();
        while (group && group->count() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        return true;
    }
};

// One size of one kind: the window that holds it, the file it saves to and the fastest
// figures so far.
struct ScaleCase
{
    int n = 0;
    std::unique_ptr<ScaledWindow> source;
    QString path;
    QByteArray data;
    double save = 0, load = 0;
    // libplist's parse of the same file into its own tree: the floor of reading those bytes,
    // whose growth from the smallest size to the largest is the memory's, not our reader's.
    double floor = 0;
    bool ok = true;
};

// Seconds per call of `f`, called again for at least `minimumSeconds` (once at least, at
// most `maximumCalls` times).
template<typename F>
double secondsPerRun(F &&f, double minimumSeconds, int maximumCalls)
{
    int calls = 0;
    double total = 0;
    do {
        total += f();
        ++calls;
    } while (total < minimumSeconds && calls < maximumCalls);
    return total / calls;
}

// The save of `c` (gathered, archived and written) and a load of its file into a window of
// its own, as a project opens (the windows made and closed outside the time): one run of
// each, each at least a quarter of a second of calls.
void runScaleCase(const Scale &kind, ScaleCase &c, const QString &medium)
{
    const double save = secondsPerRun([&] {
        QElapsedTimer timer;
        timer.start();
        c.data = c.source->controller.documentStateData();
        QSaveFile file(c.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(c.data) != c.data.size() || !file.commit())
            std::fprintf(stderr, "the project could not be written\n");
        return double(timer.nsecsElapsed()) * 1e-9;
    }, 0.25, 1000);
    bool checked = false;
    const double load = secondsPerRun([&] {
        auto window = std::make_unique<ScaledWindow>(medium);
        QElapsedTimer timer;
        timer.start();
        c.ok = window->load(c.path) && c.ok;
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        if (!checked && c.ok) {
            const qsizetype built = window->controller.chain().objectValues().allFilters
                ? window->controller.chain().objectValues().allFilters->size() : 0;
            c.ok = built == std::max(kind.effects * c.n, kind.keyFrames > 0 ? 1 : 0)
                && window->composition.videoImages().size() == kind.clips * c.n + 1
                && window->controller.chain().filterKeyFrames().size() == kind.keyFrames * c.n;
            checked = true;
        }
        return seconds;
    }, 0.25, 20);
    c.ok = c.ok && !c.data.isEmpty();
    const double floor = secondsPerRun([&] {
        QElapsedTimer timer;
        timer.start();
        plist_t tree = nullptr;
        plist_from_bin(c.data.constData(), uint32_t(c.data.size()), &tree);
        if (!tree)
            c.ok = false;
        plist_free(tree);
        return double(timer.nsecsElapsed()) * 1e-9;
    }, 0.25, 20);
    c.save = c.save == 0 ? save : std::min(c.save, save);
    c.load = c.load == 0 ? load : std::min(c.load, load);
    c.floor = c.floor == 0 ? floor : std::min(c.floor, floor);
}

// ---- 2. Hostile files ---------------------------------------------------------------------

struct Hostile
{
    const char *name;
    QString path;
};

QString writeHostile(const QString &folder, const char *file, const QByteArray &data)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(file);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        std::fprintf(stderr, "%s could not be written\n", file);
    return path;
}

std::vector<Hostile> hostileFiles(const QString &folder)
{
    const QString medium = folder + QStringLiteral("/main.mp4");
    const QVariantMap base{{QStringLiteral("fileURL"), BookmarkData::bookmarkDataWithPath(medium)},
                           {QStringLiteral("globalVolume"), 1.0}, {QStringLiteral("globalVideoRate"), 5.0}};
    const auto archived = [&](const QVariantMap &more) {
        QVariantMap project = base;
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            project.insert(it.key(), it.value());
        return KeyedArchiver::archivedDataWithRootObject(project);
    };
    std::vector<Hostile> files;
    // What starting a process and opening a window cost before any file does.
    files.push_back({"an empty project (the start-up alone)", writeHostile(folder, "empty.ombrelfx", archived({}))});

    namespace pg = projectgenerators;
    files.push_back({"root dictionary of 10^6 keys", writeHostile(folder, "keys.ombrelfx", archived(pg::keys(1000000)))});
    files.push_back({"200,000 markers", writeHostile(folder, "markers.ombrelfx", archived(pg::markers(200000)))});
    files.push_back({"100,000 keyframes", writeHostile(folder, "keyframes-full.ombrelfx", archived(pg::keyFrames(100000)))});
    {
        // Half of them of an effect this program does not know: kept as read, and merged back
        // among the others by time at every save.
        QVariantMap project = pg::keyFrames(100000);
        QVariantList names = project.value(ParameterSet::presetFilters).toList();
        QVariantList parameters = project.value(ParameterSet::presetFilterParameters).toList();
        names.append(QStringLiteral("NoSuchEffect"));
        parameters.append(QVariantMap{{ParameterSet::parameterFilterIndex, 1}});
        QVariantList keyFrames = project.value(QStringLiteral("globalFilterKeyFrames")).toList();
        for (qsizetype k = 1; k < keyFrames.size(); k += 2) {
            QVariantMap record = keyFrames.at(k).toMap();
            record.insert(QStringLiteral("filterKeyFrameFilter"), 1);
            keyFrames[k] = record;
        }
        project.insert(ParameterSet::presetFilters, names);
        project.insert(ParameterSet::presetFilterParameters, parameters);
        project.insert(QStringLiteral("globalFilterKeyFrames"), keyFrames);
        files.push_back({"100,000 keyframes, half of an unknown effect",
                         writeHostile(folder, "keyframes-unknown.ombrelfx", archived(project))});
    }
    files.push_back({"2,000 paths of 200 points", writeHostile(folder, "paths.ombrelfx", archived(pg::paths(2000, 200)))});

    const QVariantMap record{{QStringLiteral("parameterVideoBookmark"), BookmarkData::bookmarkDataWithPath(medium + QStringLiteral(".gone"))},
                             {QStringLiteral("parameterVideoEnd"), 3.0}, {QStringLiteral("parameterVideoName"), QStringLiteral("gone")}};
    files.push_back({"one clip record referred to 2,000 times",
                     writeHostile(folder, "shared-clip.ombrelfx", archived({{QStringLiteral("globalVideoArray"), QVariantList(2000, record)}}))});
    QVariantList records;
    for (int i = 0; i < 2000; ++i) {
        QVariantMap own = record;
        own.insert(QStringLiteral("parameterVideoEnd"), 1.0 + i);
        records.append(own);
    }
    files.push_back({"2,000 clip records", writeHostile(folder, "clips.ombrelfx", archived({{QStringLiteral("globalVideoArray"), records}}))});
    for (int i = 2000; i < 100000; ++i) {
        QVariantMap own = record;
        own.insert(QStringLiteral("parameterVideoEnd"), 1.0 + i);
        records.append(own);
    }
    files.push_back({"100,000 offline clips",
                     writeHostile(folder, "offline-clips.ombrelfx", archived({{QStringLiteral("globalVideoArray"), records}}))});

    namespace ps = ParameterSet;
    QVariantList keyFrames;
    for (int k = 0; k < 100000; ++k)
        keyFrames.append(QVariantMap{{QStringLiteral("filterKeyFrameTime"), k * 0.001},
                                     {QStringLiteral("filterKeyFrameData"), QVariantMap{{ps::presetFilters, QVariantList{QStringLiteral("CIColorControls")}}}},
                                     {QStringLiteral("filterKeyFrameFilter"), 0}});
    files.push_back({"100,000 keyframes of three keys",
                     writeHostile(folder, "keyframes.ombrelfx",
                                  archived({{ps::presetFilters, QVariantList{QStringLiteral("CIColorControls")}},
                                            {QStringLiteral("globalFilterKeyFrames"), keyFrames}}))});

    QVariantList names, parameters;
    for (int i = 0; i < 1000; ++i) {
        names.append(i % 2 ? QStringLiteral("CIColorControls") : QStringLiteral("NoSuchEffect"));
        parameters.append(QVariantMap{{ps::parameterFilterIndex, i}, {QStringLiteral("parameterFilterTransitions"), QVariantList{1.0, 2.0}}});
    }
    files.push_back({"1,000 effects", writeHostile(folder, "effects.ombrelfx",
                                                   archived({{ps::presetFilters, names}, {ps::presetFilterParameters, parameters}}))});
    // As many effects as a project may hold, every one of them real.
    names.clear();
    parameters.clear();
    for (qsizetype i = 0; i < ProjectBudget::maximumEffects; ++i) {
        names.append(QStringLiteral("CIColorControls"));
        parameters.append(QVariantMap{{ps::parameterFilterIndex, i}, {QStringLiteral("parameterFilterTransitions"), QVariantList{1.0, 2.0}}});
    }
    files.push_back({"5,000 effects (the most a project holds)",
                     writeHostile(folder, "most-effects.ombrelfx",
                                  archived({{ps::presetFilters, names}, {ps::presetFilterParameters, parameters}}))});

    // No writer makes it (the archiver refuses 10^11 values): seven levels of two references
    // each are archived, then every level's list made to hold its one reference 40 times.
    {
        using UID = PropertyList::UID;
        QVariant levels = QVariantList{QVariantMap{{QStringLiteral("pathPercentPoints"), QVariantList{}}}};
        for (int i = 0; i < 7; ++i)
            levels = QVariantList(2, levels);
        QVariantMap table = PropertyList::objectWithData(
            archived({{QStringLiteral("globalMasks"), QVariantList{QVariantMap{{QStringLiteral("maskSubmasks"), levels}}}}}),
            PropertyList::UIDs::Keep).toMap();
        QVariantList objects = table.value(QStringLiteral("$objects")).toList();
        for (QVariant &object : objects) {
            QVariantMap list = object.toMap();
            const QVariantList members = list.value(QStringLiteral("NS.objects")).toList();
            if (list.contains(QStringLiteral("NS.keys")) || members.size() != 2
                || members.at(0).value<UID>().value != members.at(1).value<UID>().value)
                continue;
            list.insert(QStringLiteral("NS.objects"), QVariantList(40, members.at(0)));
            object = list;
        }
        table.insert(QStringLiteral("$objects"), objects);
        files.push_back({"submasks: 7 levels of 40 references",
                         writeHostile(folder, "bomb.ombrelfx", PropertyList::dataWithObject(table))});
    }

    // A property list of 10^7 objects that the offset table makes one: all at offset 8.
    {
        const quint64 count = 10000000;
        QByteArray data("bplist00");
        data.append(char(0x10)).append(char(1)); // the integer 1
        const quint64 table = quint64(data.size());
        data.append(QByteArray(qsizetype(count), char(8)));
        data.append(QByteArray(6, '\0'));
        data.append(char(1)).append(char(1));
        for (quint64 v : {count, quint64(0), table})
            for (int b = 7; b >= 0; --b)
                data.append(char((v >> (8 * b)) & 0xFF));
        files.push_back({"property list of 10^7 objects that are one", writeHostile(folder, "objects.ombrelfx", data)});
    }

    // A keyed archive whose "$objects" lists one string 10^7 times after a root of nothing.
    {
        using UID = PropertyList::UID;
        QVariantList objects{QStringLiteral("$null"),
                             QVariantMap{{QStringLiteral("$class"), QVariant::fromValue(UID{2})},
                                         {QStringLiteral("NS.keys"), QVariantList{}},
                                         {QStringLiteral("NS.objects"), QVariantList{}}},
                             QVariantMap{{QStringLiteral("$classname"), QStringLiteral("NSDictionary")},
                                         {QStringLiteral("$classes"), QStringList{QStringLiteral("NSDictionary"), QStringLiteral("NSObject")}}}};
        objects.append(QVariantList(10000000, QStringLiteral("$null")));
        const QVariantMap top{{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                              {QStringLiteral("$version"), 100000},
                              {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), QVariant::fromValue(UID{1})}}},
                              {QStringLiteral("$objects"), objects}};
        files.push_back({"archive listing 10^7 objects", writeHostile(folder, "listed.ombrelfx", PropertyList::dataWithObject(top))});
    }

    QVariantList numbers;
    for (int i = 0; i < 1100000; ++i)
        numbers.append(i * 0.5);
    files.push_back({"10 MB of numbers under one key",
                     writeHostile(folder, "numbers.ombrelfx", archived({{QStringLiteral("extra"), numbers}}))});
    return files;
}

// The child's side: a window opens the file (a refusal ends with 2); it reports the time of
// the opening alone and its peak memory.
bool openInWindow(const QString &path)
{
    QTemporaryDir folder;
    // The medium a save makes its bookmark of: a file must be there.
    QFile medium(folder.filePath(QStringLiteral("main.mp4")));
    if (medium.open(QIODevice::WriteOnly))
        medium.write("a stand-in medium");
    medium.close();
    ScaledWindow window(medium.fileName());
    QElapsedTimer timer;
    timer.start();
    double cpu = procbench::ownCpuSeconds();
    const bool opened = window.load(path);
    const double openSeconds = double(timer.nsecsElapsed()) * 1e-9, openCpu = procbench::ownCpuSeconds() - cpu;
    // What opened saves again: everything it read written back.
    timer.restart();
    cpu = procbench::ownCpuSeconds();
    const QByteArray saved = opened ? window.controller.documentStateData() : QByteArray();
    std::printf("opened in %.3f s (cpu %.3f s), saved again in %.3f s (cpu %.3f s, %lld bytes), peak %.0f MiB\n",
                openSeconds, openCpu, double(timer.nsecsElapsed()) * 1e-9, procbench::ownCpuSeconds() - cpu,
                static_cast<long long>(saved.size()), procbench::peakResidentMiB());
    return opened;
}

struct Child
{
    int status = -1;
    double seconds = 0, saveSeconds = 0, peakMiB = 0;
    double cpuSeconds = 0, saveCpuSeconds = 0;
    qint64 savedBytes = 0;
};

Child openInChild(const char *self, const QString &path)
{
    Child c;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self), {QStringLiteral("--open"), path});
    if (!child.waitForFinished(600000))
        return c;
    const QString report = QString::fromLocal8Bit(child.readAllStandardOutput());
    static const QRegularExpression figures(
        QStringLiteral("opened in ([0-9.]+) s \\(cpu ([0-9.]+) s\\), saved again in ([0-9.]+) s \\(cpu ([0-9.]+) s, ([0-9]+) "
                       "bytes\\), peak ([0-9.]+) MiB"));
    const QRegularExpressionMatch m = figures.match(report);
    c.status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    const bool saved = m.hasMatch() && m.captured(5).toLongLong() > 0;
    c.seconds = m.hasMatch() ? m.captured(1).toDouble() : 0;
    c.cpuSeconds = m.hasMatch() ? m.captured(2).toDouble() : 0;
    c.saveSeconds = saved ? m.captured(3).toDouble() : 0;
    c.saveCpuSeconds = saved ? m.captured(4).toDouble() : 0;
    c.peakMiB = m.hasMatch() ? m.captured(6).toDouble() : 0;
    c.savedBytes = saved ? m.captured(5).toLongLong() : 0;
    return c;
}

// Each kind's sizes are held at once and measured in turns, every other round from the
// largest down, after one save and load of each as a warm-up; each size's fastest run
// counts, the one least disturbed by other work on the machine.
void runScaling(const QString &folder, const QString &only, int runs)
{
    std::printf("1. Scaling: save and load per item, fastest of %d runs in turns, load %s\n", runs,
                qPrintable(procbench::loadAverage()));
    std::printf("%-10s %8s %10s %12s %12s %12s %12s %14s\n", "kind", "items", "bytes", "save ms", "load ms",
                "save us/item", "load us/item", "floor us/item");
    const QString medium = folder + QStringLiteral("/main.mp4");
    for (const Scale &kind : scales()) {
        if (!only.isEmpty() && only != QLatin1String("scaling") && only != QLatin1String(kind.name))
            continue;
        std::vector<ScaleCase> cases;
        for (const int n : kind.counts) {
            ScaleCase c;
            c.n = n;
            c.source = std::make_unique<ScaledWindow>(medium, kind.effects * n, kind.clips * n, kind.keyFrames * n);
            c.path = folder + QStringLiteral("/scaled-%1-%2.ombrelfx").arg(QLatin1String(kind.name)).arg(n);
            cases.push_back(std::move(c));
        }
        for (ScaleCase &c : cases) {
            runScaleCase(kind, c, medium);
            c.save = c.load = c.floor = 0;
        }
        for (int run = 0; run < runs; ++run) {
            for (size_t i = 0; i < cases.size(); ++i)
                runScaleCase(kind, cases[run % 2 ? cases.size() - 1 - i : i], medium);
        }
        for (const ScaleCase &c : cases) {
            std::printf("%-10s %8d %10lld %12.1f %12.1f %12.2f %12.2f %14.2f%s\n", kind.name, c.n,
                        static_cast<long long>(c.data.size()), 1e3 * c.save, 1e3 * c.load, 1e6 * c.save / c.n,
                        1e6 * c.load / c.n, 1e6 * c.floor / c.n, unless(c.ok, "  (FAILED)"));
        }
        // Per item, the largest size against the smallest. Past the processor's caches every
        // pass over a tree of a few hundred megabytes waits on memory, whoever walks it: the
        // target is 1.5, or the growth libplist's parse of the same files shows when that is
        // more (the instructions per item of our reader are the same at every size: 45,400
        // to read and 10,000 to load a keyframe, at 10,000 and at 100,000 keyframes).
        const ScaleCase &first = cases.front(), &last = cases.back();
        const auto growth = [&](double ScaleCase::*figure) { return (last.*figure / last.n) / (first.*figure / first.n); };
        const double target = std::max(1.5, growth(&ScaleCase::floor));
        std::printf("%-10s largest / smallest per item: load %.2f (target <= %.2f: 1.5 or the floor's %.2f)%s; "
                    "save %.2f\n",
                    kind.name, growth(&ScaleCase::load), target, growth(&ScaleCase::floor),
                    unless(growth(&ScaleCase::load) <= target, " (PAST TARGET)"), growth(&ScaleCase::save));
        std::fflush(stdout);
    }
}

void runHostile(const char *self, const QString &folder)
{
    std::printf("\n2. Hostile files, each opened in a process of its own\n");
    std::printf("(cpu: the process's user and system seconds, every thread, what a busy machine does not add)\n");
    std::printf("%-44s %10s %7s %7s %7s %7s %10s %8s %9s %s\n", "file", "bytes", "s", "cpu s", "save s", "cpu s",
                "saved", "peak MB", "limit MB", "outcome");
    for (const Hostile &h : hostileFiles(folder)) {
        const Child c = openInChild(self, h.path);
        const double size = double(QFileInfo(h.path).size());
        const double limit = (20 * size) / (1024.0 * 1024.0) + 200;
        std::printf("%-44s %10.0f %7.2f %7.2f %7.2f %7.2f %10lld %8.0f %9.0f %s%s\n", h.name, size, c.seconds,
                    c.cpuSeconds, c.saveSeconds, c.saveCpuSeconds, static_cast<long long>(c.savedBytes), c.peakMiB, limit,
                    c.status == 0 ? "opened" : c.status == 2 ? "refused" : "CRASHED",
                    unless((c.status == 0 || c.status == 2) && c.seconds <= 2 && c.saveSeconds <= 2 && c.peakMiB <= limit));
        std::fflush(stdout);
    }
}

void runArchive(const QString &folder)
{
    // A tenth of the project, then the project itself: the growth figure.
    std::printf("\n3. The archive against libplist\n");
    const Figures tenth = measure(1, folder, 2.0);
    const Figures whole = measure(10, folder, 2.0);
    for (const auto &[name, f] : {std::pair<const char *, Figures>{"1/10", tenth}, {"full", whole}}) {
        std::printf("%-4s project (%lld bytes): save %.1f ms, read %.1f ms; libplist write %.1f ms, read %.1f ms\n", name,
                    static_cast<long long>(f.bytes), f.save * 1e3, f.read * 1e3, f.plistWrite * 1e3, f.plistRead * 1e3);
        // The writes are compared only where both write as many bytes: libplist's writer
        // looks for equal values to write once (7.2 MB for the full project's 11.4 MB), which
        // is other work, and its time grows about a hundredfold for ten times the data.
        if (f.plistBytes == f.bytes)
            std::printf("     save / libplist write: %.2f\n", f.save / f.plistWrite);
        else
            std::printf("     writes not compared: libplist writes %lld bytes of the same tree\n",
                        static_cast<long long>(f.plistBytes));
        std::printf("     read / libplist read: %.2f (target <= 1) %s\n", f.read / f.plistRead,
                    f.read <= f.plistRead ? "ok" : "MISSED");
    }
    std::printf("growth x10: save %.1f, read %.1f; libplist write %.1f, read %.1f (target <= 11 for ours) %s\n",
                whole.save / tenth.save, whole.read / tenth.read, whole.plistWrite / tenth.plistWrite,
                whole.plistRead / tenth.plistRead,
                whole.save / tenth.save <= 11 && whole.read / tenth.read <= 11 ? "ok" : "MISSED");
}

// ---- 4. The window ------------------------------------------------------------------------

namespace pg = projectgenerators;

const int windowEffectCounts[] = {500, 1000, 2000, 5000};

// A short movie for the windows' main medium, made once with ffmpeg.
QString windowMovie(const QString &folder)
{
    const QString path = folder + QStringLiteral("/window-movie.mp4");
    if (QFileInfo::exists(path))
        return path;
    QProcess make;
    make.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                         QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x360:rate=30:duration=3"),
                                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                                         QStringLiteral("libx264"), path});
    const bool made = make.waitForFinished(120000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
    return made ? path : QString();
}

// What part 4 opens, written into `folder`.
struct WindowFiles
{
    QString movie;
    std::vector<std::pair<int, QString>> projects; // effects, file
    QString preset, tooLargePreset, presets;
};

WindowFiles writeWindowFiles(const QString &folder)
{
    WindowFiles files;
    files.movie = windowMovie(folder);
    if (files.movie.isEmpty()) {
        std::fprintf(stderr, "ffmpeg could not make the windows' movie\n");
        return files;
    }
    for (const int n : windowEffectCounts) {
        const QString path = folder + QStringLiteral("/effects-%1.ombrelfx").arg(n);
        if (!pg::write(pg::merged(pg::project(files.movie), {pg::effects(n)}), path))
            std::fprintf(stderr, "%s could not be written\n", qPrintable(path));
        files.projects.emplace_back(n, path);
    }
    files.preset = folder + QStringLiteral("/5,000 effects");
    files.tooLargePreset = folder + QStringLiteral("/20,000 effects");
    pg::write(pg::preset(5000), files.preset);
    pg::write(pg::preset(20000), files.tooLargePreset);
    files.presets = folder + QStringLiteral("/Presets");
    QDir().mkpath(files.presets);
    for (int i = 1; i <= 2000; ++i) {
        QVariantMap preset = pg::preset(3);
        preset.insert(QStringLiteral("presetThumbnailImage"), pg::presetThumbnail(i % 256));
        pg::write(preset, files.presets + QStringLiteral("/Preset %1").arg(i));
    }
    return files;
}

// Whether the window has read and built its project: its player ready, its controls enabled,
// `effects` entries in its chain and the load's completion run.
bool windowLoaded(GLVideoController *c, qsizetype effects)
{
    const auto &filters = c->chain().objectValues().allFilters;
    const DispatchGroupRef &group = c->chain().presetsGroup();
    return c->viewControlsEnabled() && c->playback().playerItemIsReadyToPlay()
        && (filters ? filters->size() : 0) >= effects && (!group || group->count() == 0)
        && !c->playback().playerCurrentTimeRecord().timeLocked;
}

// The frame through the whole chain once the load is done: the window re-renders it on a
// later turn of its event loop. Turns are run for 50 ms, and then until 30 ms have gone by
// without a long one, so that the wait's ticks come after that render.
void showLoadedFrame()
{
    QElapsedTimer turns;
    turns.start();
    qint64 last = 0, calm = 0;
    procbench::spinUntil(
        [&] {
            const qint64 now = turns.elapsed();
            if (now - last > 15)
                calm = now;
            last = now;
            return now >= 50 && now - calm >= 30;
        },
        5000, 1);
}

// A window opened on `path` as the program opens a file; null when it did not open.
GLVideoController *openWindow(const QString &path, QPointer<Document> &document)
{
    document = Document::completeOpeningOfDocumentURL(QUrl::fromLocalFile(path));
    return document ? document->videoController() : nullptr;
}

// The child's side of part 4: `mode` one of the three cases, `path` its file or folder.
int runWindowCase(const QString &mode, const QString &path, const QString &movie)
{
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.setPreferencesWantsCustomSettings(false);
    QString alert;
    Alert::setPresenter([&alert](QWidget *, const QString &message, const QString &informative) {
        alert = message + QLatin1Char(' ') + informative;
    });
    QElapsedTimer timer;
    QPointer<Document> document;
    if (mode == QLatin1String("--open-window")) {
        const qsizetype effects =
            KeyedUnarchiver::unarchiveObjectWithFile(path).toMap().value(ParameterSet::presetFilters).toList().size();
        procbench::LongestWait wait;
        timer.start();
        GLVideoController *c = openWindow(path, document);
        // From the window's appearing: the making of the window itself is not a wait.
        wait.restart();
        if (!c || !procbench::spinUntil([&] { return document && windowLoaded(c, effects); }, 600000, 5))
            return 2;
        showLoadedFrame();
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        const qint64 longest = wait.milliseconds(), own = wait.ownMilliseconds();
        // One render of the loaded frame through the whole chain, which the window does on its
        // own thread: the first after the load, as the held frame's is (with 5,000 effects the
        // later ones find their memory ready and take a fifth less).
        QElapsedTimer render;
        render.start();
        c->playback().updateStaticPixelBuffer();
        const qint64 frame = render.elapsed();
        std::printf("opened in %.3f s, peak %.0f MiB, longest wait %lld ms, own %lld ms, frame %lld ms\n", seconds,
                    procbench::peakResidentMiB(), static_cast<long long>(longest), static_cast<long long>(own),
                    static_cast<long long>(frame));
        return 0;
    }
    if (mode == QLatin1String("--apply-preset")) {
        GLVideoController *c = openWindow(movie, document);
        if (!c || !procbench::spinUntil([&] { return document && windowLoaded(c, 0); }, 600000, 5))
            return 2;
        timer.start();
        // As a pick in the presets grid applies it.
        const std::optional<QVariantMap> set = ParameterSet::checkedSet(KeyedUnarchiver::unarchiveObjectWithFile(path));
        const qsizetype effects = set ? set->value(ParameterSet::presetFilters).toList().size() : 0;
        if (!set || !c->chainEditor().applyPresetSet(*set, QUrl::fromLocalFile(path), true)) {
            std::printf("refused in %.3f s, peak %.0f MiB: %s\n", double(timer.nsecsElapsed()) * 1e-9, procbench::peakResidentMiB(),
                        qPrintable(alert));
            return 3;
        }
        if (!procbench::spinUntil([&] { return document && windowLoaded(c, effects); }, 600000, 5))
            return 2;
        showLoadedFrame();
        std::printf("applied in %.3f s, peak %.0f MiB\n", double(timer.nsecsElapsed()) * 1e-9, procbench::peakResidentMiB());
        return 0;
    }
    // The presets grid of a window, listed and drawn as the presets window shows it.
    WindowActivity activity;
    activity.setViewControlsEnabled(true);
    PresetsViewController grid(activity);
    ImageBrowser browser;
    grid.setPresetsBrowserView(&browser);
    browser.resize(420, 640);
    browser.show();
    timer.start();
    grid.updateDataSourceWithArray(FileManager::folderListing(path));
    const QImage drawn = browser.grab().toImage();
    const double listed = double(timer.nsecsElapsed()) * 1e-9;
    browser.verticalScrollBar()->setValue(browser.verticalScrollBar()->maximum());
    (void)browser.grab();
    std::printf("listed %lld and drawn in %.3f s (to the end %.3f s), peak %.0f MiB\n",
                static_cast<long long>(grid.presetImages().size()), listed, double(timer.nsecsElapsed()) * 1e-9,
                procbench::peakResidentMiB());
    return drawn.isNull() ? 2 : 0;
}

// Runs one case of part 4 in a process of its own with a home of its own (the per-user
// folders the window makes): its report line, empty when it failed.
QString windowChild(const char *self, const QStringList &arguments, const QString &home, int *status)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(variable));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self), arguments);
    const bool finished = child.waitForFinished(900000);
    *status = finished && child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
}

void runWindow(const char *self, const QString &folder)
{
    std::printf("\n4. The window: projects and presets of many effects, each in a process of its own, load %s\n",
                qPrintable(procbench::loadAverage()));
    const WindowFiles files = writeWindowFiles(folder);
    if (files.movie.isEmpty())
        return;
    QTemporaryDir home;
    static const QRegularExpression figures(QStringLiteral("in ([0-9.]+) s, peak ([0-9.]+) MiB"));
    static const QRegularExpression waited(QStringLiteral("longest wait ([0-9]+) ms, own ([0-9]+) ms, frame ([0-9]+) ms"));
    std::printf("%-32s %9s %9s %12s %28s %10s %10s %10s\n", "project", "s", "peak MB", "ms/effect",
                "past 500: ms, KB per effect", "wait ms", "own ms", "frame ms");
    double firstSeconds = 0, firstPeak = 0;
    for (const auto &[n, path] : files.projects) {
        int status = 0;
        const QString report = windowChild(self, {QStringLiteral("--open-window"), path}, home.path(), &status);
        const QRegularExpressionMatch m = figures.match(report);
        const double seconds = m.captured(1).toDouble(), peak = m.captured(2).toDouble();
        const bool first = n == windowEffectCounts[0];
        if (first) {
            firstSeconds = seconds;
            firstPeak = peak;
        }
        // Past the smallest: what each further effect costs, so that the start-up cost
        // shared by all does not hide the growth.
        const QString more = first ? QString() : QStringLiteral("%1 ms, %2").arg(1e3 * (seconds - firstSeconds) / (n - windowEffectCounts[0]), 0, 'f', 2).arg(1024.0 * (peak - firstPeak) / (n - windowEffectCounts[0]), 0, 'f', 0);
        const QRegularExpressionMatch w = waited.match(report);
        const double waitMs = w.hasMatch() ? w.captured(1).toDouble() : -1;
        const double ownMs = w.hasMatch() ? w.captured(2).toDouble() : -1;
        const double frameMs = w.hasMatch() ? w.captured(3).toDouble() : -1;
        std::printf("%-32s %9.2f %9.0f %12.2f %28s %10.0f %10.0f %10.0f%s%s\n",
                    qPrintable(QStringLiteral("%1 colour effects").arg(n)), seconds, peak, 1e3 * seconds / n,
                    qPrintable(more), waitMs, ownMs, frameMs,
                    status != 0 || !m.hasMatch() ? unless(false, "  (FAILED)")
                                                 : unless(n != 5000 || (seconds <= 10 && peak <= 850)),
                    unless(w.hasMatch() && ownMs <= 100, "  (WAIT PAST 100 ms)"));
        std::fflush(stdout);
    }
    for (const auto &[name, path] : {std::pair<const char *, QString>{"a preset of 5,000 effects", files.preset},
                                     {"a preset of 20,000 effects", files.tooLargePreset}}) {
        int status = 0;
        const QString report =
            windowChild(self, {QStringLiteral("--apply-preset"), path, QStringLiteral("--movie"), files.movie}, home.path(), &status);
        std::printf("%-32s %s%s\n", name, qPrintable(report), unless(status == 0 || status == 3, "  (FAILED)"));
        std::fflush(stdout);
    }
    int status = 0;
    const QString report = windowChild(self, {QStringLiteral("--list-presets"), files.presets}, home.path(), &status);
    std::printf("%-32s %s%s\n", "a presets folder of 2,000", qPrintable(report), unless(status == 0, "  (FAILED)"));
}

// --write: the files of parts 2 and 4 in `folder`, whose projects all open on a real movie,
// with a media library folder whose index names a pipe and a pipe named as a look-up table;
// for trying them by hand.
int writeFiles(const QString &folder)
{
    QDir().mkpath(folder);
    const WindowFiles files = writeWindowFiles(folder);
    if (files.movie.isEmpty())
        return 1;
    QFile::remove(folder + QStringLiteral("/main.mp4"));
    QFile::copy(files.movie, folder + QStringLiteral("/main.mp4"));
    const std::vector<Hostile> hostile = hostileFiles(folder);
    const QString library = folder + QStringLiteral("/Media Library");
    QDir().mkpath(library);
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    picture.save(library + QStringLiteral("/mLibrary_1.png"));
    for (const QString &pipe : {library + QStringLiteral("/mLibrary_0.tiff"), folder + QStringLiteral("/pipe.cube")}) {
        QFile::remove(pipe);
        if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0)
            std::fprintf(stderr, "%s: no pipe could be made\n", qPrintable(pipe));
    }
    projectgenerators::writeLibraryIndex(library, {QStringLiteral("mLibrary_0.tiff"), QStringLiteral("mLibrary_1.png")},
                                         files.movie);
    std::printf("written to %s: %zu projects of many effects, two presets, a presets folder of 2,000, %zu hostile "
                "projects, a media library whose index names a pipe, and a pipe named pipe.cube\n",
                qPrintable(folder), files.projects.size(), hostile.size());
    return 0;
}

} // namespace benchprojectio

int main(int argc, char **argv)
{
    using namespace benchprojectio;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char *mode : {"--open-window", "--apply-preset", "--list-presets"}) {
        const QString path = procbench::rawOption(argc, argv, mode, "");
        if (!path.isEmpty()) {
            QApplication app(argc, argv);
            registerBuiltinFilters();
            return runWindowCase(QString::fromLatin1(mode), path, procbench::rawOption(argc, argv, "--movie", ""));
        }
    }
    const QString write = procbench::rawOption(argc, argv, "--write", "");
    if (!write.isEmpty()) {
        QApplication app(argc, argv);
        registerBuiltinFilters();
        return writeFiles(write);
    }
    const QString open = procbench::rawOption(argc, argv, "--open", "");
    if (!open.isEmpty()) {
        QApplication app(argc, argv);
        registerBuiltinFilters();
        return openInWindow(open) ? 0 : 2;
    }
    if (!procbench::pinProcess(procbench::rawOption(argc, argv, "--cpus", "0,1")))
        return 1;
    QApplication app(argc, argv);
    registerBuiltinFilters();
    QTemporaryDir temporary;
    const QString folder = procbench::rawOption(argc, argv, "--folder", qPrintable(temporary.path()));
    {
        QFile medium(folder + QStringLiteral("/main.mp4"));
        medium.open(QIODevice::WriteOnly);
        medium.write("a stand-in medium: the bookmark needs a file");
    }
    const QString only = procbench::rawOption(argc, argv, "--only", "");
    const std::vector<Scale> kinds = scales();
    const bool scalingKind = std::any_of(kinds.begin(), kinds.end(),
                                         [&](const Scale &kind) { return only == QLatin1String(kind.name); });
    if (only.isEmpty() || only == QLatin1String("scaling") || scalingKind)
        runScaling(folder, only, std::max(1, procbench::rawOption(argc, argv, "--runs", "3").toInt()));
    if (only.isEmpty() || only == QLatin1String("hostile"))
        runHostile(argv[0], folder);
    if (only.isEmpty() || only == QLatin1String("archive"))
        runArchive(folder);
    if (only.isEmpty() || only == QLatin1String("window"))
        runWindow(argv[0], folder);
    if (missedTargets > 0)
        std::printf("\n%d target(s) missed\n", missedTargets);
    return missedTargets > 0 ? 1 : 0;
}
