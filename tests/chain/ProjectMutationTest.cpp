#include <gtest/gtest.h>

#include <QDebug>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "ProjectTestSupport.h"
#include "support/TestEnvironment.h"
#include "controls/Alert.h"
#include "model/ParameterSet.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "composition/VideoCompositionController.h"
#include "store/ProjectFile.h"

// Saved projects damaged on purpose (cut short, bits and bytes changed, each key given a value
// of the wrong kind, values made huge, shared many times over or nested deep) are read or
// refused, never a crash nor a hang: the sanitizers watch every load and a watchdog its time.
// Every damaged file that is read is saved, and the saved file opens and saves to the same
// values: what the program opens it can always save. The random mutations run a few hundred
// times in the suite; OMBREL_PROJECT_FUZZ_CASES asks for any other number (and
// OMBREL_PROJECT_FUZZ_SEED for another seed).
namespace projectmutationtest {

using namespace chaintest;
namespace ps = ParameterSet;

using Window = projecttest::ProjectWindow;

// Every key path of a tree ("a/3/b"), so that each value can be replaced in turn.
void collectPaths(const QVariant &value, const QStringList &prefix, QList<QStringList> &paths)
{
    if (!prefix.isEmpty())
        paths.append(prefix);
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            collectPaths(it.value(), prefix + QStringList{it.key()}, paths);
    } else if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i)
            collectPaths(list.at(i), prefix + QStringList{QString::number(i)}, paths);
    }
}

// Where two trees first differ ("a/3/b: x against y"); empty when they are equal.
std::string firstDifference(const QVariant &a, const QVariant &b, const QString &at = {})
{
    if (a.typeId() == QMetaType::QVariantMap && b.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        QStringList keys = x.keys() + y.keys();
        keys.removeDuplicates();
        for (const QString &key : keys) {
            const std::string below = firstDifference(x.value(key), y.value(key), at + '/' + key);
            if (!below.empty())
                return below;
        }
        return {};
    }
    if (a.typeId() == QMetaType::QVariantList && b.typeId() == QMetaType::QVariantList
        && a.toList().size() == b.toList().size()) {
        for (qsizetype i = 0; i < a.toList().size(); ++i) {
            const std::string below = firstDifference(a.toList().at(i), b.toList().at(i), at + '/' + QString::number(i));
            if (!below.empty())
                return below;
        }
        return {};
    }
    const bool bothNaN = a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double
        && std::isnan(a.toDouble()) && std::isnan(b.toDouble());
    if (a == b || bothNaN)
        return {};
    QString text;
    QDebug(&text) << a << "against" << b;
    return (at + ": " + text).toStdString();
}

QVariant valueAt(const QVariant &tree, const QStringList &path)
{
    if (path.isEmpty())
        return tree;
    const QVariant below = tree.typeId() == QMetaType::QVariantMap ? tree.toMap().value(path.first())
                                                                   : tree.toList().value(path.first().toLongLong());
    return valueAt(below, path.mid(1));
}

QVariant replaced(const QVariant &tree, const QStringList &path, const QVariant &value)
{
    if (path.isEmpty())
        return value;
    if (tree.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = tree.toMap();
        map.insert(path.first(), replaced(map.value(path.first()), path.mid(1), value));
        return map;
    }
    QVariantList list = tree.toList();
    const qsizetype i = path.first().toLongLong();
    list[i] = replaced(list.at(i), path.mid(1), value);
    return list;
}

// Ends the process with the case's name when a load takes longer than any load may: a hang
// fails the test at once rather than holding the suite until its time-out.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit) : m_limit(limit), m_thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void start(const std::string &name)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_name = name;
        m_deadline = std::chrono::steady_clock::now() + m_limit;
        m_armed = true;
        m_wake.notify_all();
    }
    void stop()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed
                && std::chrono::steady_clock::now() >= m_deadline) {
                std::fprintf(stderr, "ProjectMutation: %s took more than %lld s\n", m_name.c_str(),
                             static_cast<long long>(m_limit.count()));
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    const std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_name;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false, m_stop = false;
    std::thread m_thread;
};

// A number from the environment, or `fallback`.
int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n >= 0 ? n : fallback;
}

// The tree with the value at `path` changed by one of the mutations a damaged or crafted file
// may hold.
QVariant mutated(const QVariant &tree, const QStringList &path, const QVariant &value, std::mt19937 &random)
{
    switch (random() % 8) {
    case 0:
        return replaced(tree, path, QString("text"));
    case 1: {
        const double huge[] = {1e300, -1e300, 9.3e18, -9.3e18, qQNaN(), qInf(), 4294967296.0, 0.5};
        return replaced(tree, path, huge[random() % 8]);
    }
    case 2:
        return replaced(tree, path, QVariant(qint64(random() % 2 ? std::numeric_limits<qint64>::max() : -1)));
    case 3: // the value shared many times over in its own place
        return replaced(tree, path, QVariantList(1 + qsizetype(random() % 2000), value));
    case 4: { // nested deep
        QVariant deep = value;
        for (int i = 0; i < 1 + int(random() % 300); ++i)
            deep = QVariantList{deep};
        return replaced(tree, path, deep);
    }
    case 5:
        return replaced(tree, path, QVariantMap{});
    case 6:
        return replaced(tree, path, QVariantList{});
    default:
        return replaced(tree, path, QVariant(random() % 2 == 0));
    }
}

TEST(ProjectMutation, DamagedProjectsAreReadOrRefusedNeverCrash)
{
    QTemporaryDir dir;
    const QString medium = dir.filePath("holiday.mov");
    ASSERT_TRUE(projecttest::writeMedium(medium));
    Alert::setPresenter([](QWidget *, const QString &, const QString &) {});

    // A project with a bit of everything.
    Window source(medium);
    source.addPresetEffect("VignetteEffectFilter");
    source.addPresetEffect("ToneCurveFilter");
    source.addPresetEffect("MaskFilter");
    const FilterEntryRef vignette = source.objectValues().allFilters->at(0);
    source.addControl(source.panelRecords().at(0).second, new FakeSlider(0, 1), "inputIntensity", vignette, 0.5);
    auto drawn = std::make_shared<PathRecord>();
    drawn->pathName = "P";
    drawn->pathPercentPoints = {QPointF(0.1, 0.2), QPointF(0.3, 0.4)};
    drawn->pathTimes = {MediaTime::make(0, 600), MediaTime::make(20, 600)};
    drawn->pathProposedTime = MediaTime::make(600, 600);
    auto submask = std::make_shared<MaskRecord>();
    submask->pathPercentPoints = {QPointF(0.5, 0.5)};
    submask->pathTimes = {MediaTime::make(1, 30)};
    auto mask = std::make_shared<MaskRecord>();
    mask->pathName = "M";
    mask->maskType = MaskRecord::Type::ClipShape;
    mask->addSubmask(submask);
    source.pathsArray() = {drawn};
    source.masksArray() = {mask};
    auto keyFrame = std::make_shared<KeyFrame>();
    keyFrame->filterKeyFrameFilter = vignette->filterObject.get();
    keyFrame->filterKeyFrameTime = MediaTime::make(1, 1);
    keyFrame->filterKeyFrameData = {{ps::presetFilters, QVariantList{"VignetteEffectFilter"}}};
    source.chain.setKeyFrames({keyFrame}, nullptr);
    QVariantMap project = source.projectDictionary();
    project.insert("globalMarkers", QVariantList{QVariantMap{{"markerName", "A"}, {"markerValue", 1.0}}});
    project.insert("globalVideoArray",
                   QVariantList{QVariantMap{{"parameterVideoBookmark", QByteArray("nowhere")},
                                            {"parameterVideoStart", 0.0},
                                            {"parameterVideoScaleFactor", 2.0}}});
    project.remove("globalVideoThumbnail"); // keeps the file small: the bit flips land in the rest
    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(project);
    ASSERT_FALSE(bytes.isEmpty());

    const QString path = dir.filePath("damaged.ombrelfx");
    const QString savedPath = dir.filePath("saved.ombrelfx");
    int loaded = 0, refused = 0;
    // Generous: a load of these small files takes milliseconds, under the sanitizers too.
    Watchdog watchdog(std::chrono::seconds(60));
    // The window that loaded `file` (with a clip list), or nothing when it refused it.
    const auto load = [&](const QString &file, VideoCompositionController &clips, const std::string &name) {
        auto w = std::make_unique<Window>(medium);
        w->outlets.videoCompositionController = &clips;
        w->handOutViews();
        watchdog.start(name);
        const bool read = w->loadDocumentStateFromURL(QUrl::fromLocalFile(file));
        if (read) {
            Window *window = w.get();
            // Until its opening completes, a save writes the project as it was read: the test
            // compares saves of open projects, however long a busy machine takes to open one
            // (the watchdog ends a hang).
            testenv::waitFor([window] { return window->presetsGroup()->count() == 0 && !window->activity.projectIsOpening(); });
            testenv::spin();
        }
        watchdog.stop();
        return read ? std::move(w) : nullptr;
    };
    const auto write = [](const QString &file, const QByteArray &data) {
        QFile out(file);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(data) == data.size();
    };
    auto tryLoad = [&](const QByteArray &data, const std::string &name = "a damaged file") {
        ASSERT_TRUE(write(path, data));
        VideoCompositionController clips;
        const std::unique_ptr<Window> w = load(path, clips, name);
        if (!w) {
            ++refused;
            return;
        }
        ++loaded;
        // What was read is saved, and what was saved opens and saves to the same values.
        watchdog.start(name + ", saved");
        const QVariantMap saved = w->projectDictionary();
        const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(saved);
        watchdog.stop();
        ASSERT_FALSE(bytes.isEmpty()) << name << ": read but not saved";
        ASSERT_TRUE(write(savedPath, bytes));
        VideoCompositionController again;
        const std::unique_ptr<Window> reopened = load(savedPath, again, name + ", reopened");
        ASSERT_TRUE(reopened) << name << ": saved but not reopened";
        const std::string difference = firstDifference(saved, reopened->projectDictionary());
        ASSERT_TRUE(difference.empty()) << name << ": reopened to other values, " << difference;
    };

    std::mt19937 random(29);
    // Cut short at several places.
    for (int k = 1; k <= 8; ++k)
        tryLoad(bytes.left(bytes.size() * k / 9));
    // Single bits flipped.
    for (int k = 0; k < 60; ++k) {
        QByteArray flipped = bytes;
        const qsizetype at = qsizetype(random() % quint32(flipped.size()));
        flipped[at] = char(flipped.at(at) ^ char(1 << (random() % 8)));
        tryLoad(flipped);
    }
    // Each value in turn of a wrong kind.
    QList<QStringList> paths;
    collectPaths(project, {}, paths);
    const QVariant wrong[] = {QVariant(QString("text")), QVariant(qQNaN()), QVariant(-1),
                              QVariant(QVariantList{}), QVariant(QVariantMap{})};
    for (qsizetype k = 0; k < paths.size(); ++k) {
        const QVariant tree = replaced(project, paths.at(k), wrong[k % 5]);
        tryLoad(KeyedArchiver::archivedDataWithRootObject(tree), "key " + paths.at(k).join('/').toStdString());
    }
    // Random mutations, of the bytes and of the tree, one to three at a time.
    const int cases = environmentNumber("OMBREL_PROJECT_FUZZ_CASES", 150);
    random.seed(quint32(environmentNumber("OMBREL_PROJECT_FUZZ_SEED", 43)));
    for (int k = 0; k < cases; ++k) {
        const std::string name = "mutation " + std::to_string(k);
        QByteArray data;
        if (k % 2 == 0) {
            data = bytes;
            for (int n = 0; n < 1 + int(random() % 3); ++n) {
                const qsizetype at = qsizetype(random() % quint32(data.size()));
                switch (random() % 3) {
                case 0:
                    data[at] = char(random());
                    break;
                case 1: // a run of bytes repeated: lengths, counts and references shift
                    data.insert(at, data.mid(at, 1 + qsizetype(random() % 16)));
                    break;
                default:
                    data.remove(at, 1 + qsizetype(random() % 16));
                    break;
                }
            }
        } else {
            QVariant tree = project;
            for (int n = 0; n < 1 + int(random() % 3); ++n) {
                QList<QStringList> here;
                collectPaths(tree, {}, here);
                const QStringList &at = here.at(qsizetype(random() % quint32(here.size())));
                tree = mutated(tree, at, valueAt(tree, at), random);
            }
            data = KeyedArchiver::archivedDataWithRootObject(tree);
            if (data.isEmpty())
                continue; // not a tree the archive can hold at all
        }
        tryLoad(data, name);
        if (HasFatalFailure())
            return;
    }
    Alert::setPresenter(nullptr);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace projectmutationtest
