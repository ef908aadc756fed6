#pragma once

// Fakes and fixtures shared by the document window tests: a player that accepts or
// refuses media without playing them, an alert catcher and small files made on the spot.

#include <QByteArray>
#include <QComboBox>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "controls/Alert.h"
#include "app/AppDelegate.h"
#include "app/Document.h"
#include "model/PlaybackClock.h"
#include "app/GLVideoController.h"
#include "playback/MediumOpener.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerNeighbours.h"
#include "store/LibraryBrowserController.h"
#include "platform/foundation/Dispatch.h"
#include "support/TestEnvironment.h"

namespace doctest {

// A player that plays nothing, beside the window's real controller: set-up succeeds for
// existing files unless told to refuse, reports the medium to the window as the real
// set-up does, and signals its semaphore once, on the main thread, as the real one does.
// Rate, pauses, time and readiness are its own; the project is written by the window.
class FakePlayer : public MediumOpener, public PlaybackClock
{
public:
    explicit FakePlayer(GLVideoController &window) : m_window(window) {}

    bool refuse = false;
    QString refusalReason = QStringLiteral("It is not a movie or audio file.");
    double rate = 0.0;
    int pauses = 0;
    double now = 0.0;
    PlayerTimeRecord timeRecord;

    bool setupVideoPlayerWithURL(const QUrl &url, const DispatchSemaphoreRef &semaphore) override
    {
        {
            QMutexLocker lock(&m_callsMutex);
            m_setupURLs << url;
        }
        if (refuse || !QFile::exists(url.toLocalFile())) {
            m_window.playback().setSetupFailureReason(refuse ? refusalReason : QStringLiteral("The file was not found."));
            return false;
        }
        PlayerNeighbours &setUp = m_window.assembly().playerNeighbours();
        setUp.playerSetUp(url);
        QPointer<GLVideoController> window(&m_window);
        dispatchAsyncMain([window, semaphore] {
            if (window)
                window->setViewControlsEnabled(true);
            if (semaphore)
                semaphore->signal();
        });
        return true;
    }
    double playerRate() const override { return rate; }
    bool isPlaying() const override { return rate != 0.0; }
    void play() override { rate = 1.0; }
    void pausePlayer() override
    {
        ++pauses;
        rate = 0.0;
    }
    double currentTime() const override { return now; }
    double playerCurrentTime() const override { return now; }
    double compositionStartTime() const override { return 0.0; }
    int32_t videoTimeScale() const override { return 600; }
    double mainAudioTrackSampleRate() const override { return 0.0; }
    double assetDuration() const override { return 0.0; }
    const PlayerTimeRecord &playerCurrentTimeRecord() const override { return timeRecord; }
    void setPlayerCurrentTimeRecord(const PlayerTimeRecord &record) override { timeRecord = record; }
    // A set-up medium counts as a ready item here.
    bool playerItemIsReadyToPlay() const override { return m_window.player(); }
    QList<QUrl> setupURLs() const
    {
        QMutexLocker lock(&m_callsMutex);
        return m_setupURLs;
    }

private:
    GLVideoController &m_window;
    mutable QMutex m_callsMutex;
    QList<QUrl> m_setupURLs;
};

// Catches what the alert function would show, for the life of the object.
class AlertCatcher
{
public:
    AlertCatcher()
    {
        Alert::setPresenter([this](QWidget *, const QString &message, const QString &informative) {
            shown << qMakePair(message, informative);
        });
    }
    ~AlertCatcher() { Alert::setPresenter(nullptr); }
    QList<QPair<QString, QString>> shown;
};

// Answers every file panel that comes up, modal or not, as the test has said: with a file
// or by cancelling. It looks several times a second, also from inside a modal loop.
class PanelAnswerer : public QObject
{
public:
    PanelAnswerer();
    // The next panels are accepted with `path`; an empty path cancels them.
    void choose(const QString &path) { m_path = path; }
    int answered() const { return m_answered; }

private:
    void answer();

    QTimer m_timer;
    QString m_path;
    int m_answered = 0;
};

// Chooses `title` in an add-effect pop-up, as the user does; false when it offers none.
bool chooseInPopUp(QComboBox *popUp, const QString &title);

// A short silent WAV file: the smallest thing libavformat opens as audio.
void writeWave(const QString &path, int milliseconds = 100);
void writeFile(const QString &path, const QByteArray &bytes);

// A file dropped onto the window's video view, as the desktop delivers it; whether the view
// took it.
bool dropOnVideoView(Document *document, const QString &path);

// The given neighbours (a real controller when none is given) with a fake player beside
// the controller.
Document::Controllers withFakePlayer(Document::Controllers controllers = {});

// Makes new documents with a fake player for as long as the object lives.
class FakeControllers
{
public:
    FakeControllers();
    ~FakeControllers();
};

FakePlayer *fakePlayer(Document *document);

// Windows made as the opening path makes them, with a fake player, a delegate for
// the preferences and the alerts caught.
class DocumentFixture : public ::testing::Test
{
protected:
    DocumentFixture() { delegate.applicationWillFinishLaunching(); }
    ~DocumentFixture() override
    {
        testenv::spin(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A window for `url` with a fake player, loaded as the opening path loads it.
    Document *open(const QUrl &url, LibraryBrowserController *library = nullptr)
    {
        Document::Controllers controllers;
        controllers.libraryController = library;
        Document *document = track(new Document(url, withFakePlayer(controllers)));
        document->show();
        document->windowControllerDidLoadNib();
        return document;
    }
    // Counts `document` among the gone once it is destroyed. `gone` holds addresses, and the
    // allocator hands a destroyed document's address to a later one: that one is alive,
    // whatever stood there before it.
    Document *track(Document *document)
    {
        gone.removeAll(document);
        QObject::connect(document, &QObject::destroyed, &context, [this, document] { gone << document; });
        return document;
    }

    // As long as a loaded machine needs: a project's medium opens on a queue of its own.
    static constexpr int kSettleMs = 60000;

    // Waits until the window has finished opening its medium (or has gone).
    bool settled(Document *document)
    {
        return testenv::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return gone.contains(document) || document->videoController()->viewControlsEnabled();
        }, kSettleMs);
    }

    // Closed windows go with the next deferred deletion.
    bool deleted(Document *document)
    {
        return testenv::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return gone.contains(document);
        }, kSettleMs);
    }

    QObject context;
    AppDelegate delegate;
    AlertCatcher alerts;
    QList<Document *> gone;
    QTemporaryDir folder;
};

// One real window (the real controller and player) for a medium opened as the Open command
// opens it; closed, and gone, when the test ends.
class RealWindowFixture : public ::testing::Test
{
protected:
    // Generous: the suite runs under the sanitizers on a shared machine.
    static constexpr int kRealWindowWait = 60000;

    RealWindowFixture()
    {
        delegate.applicationWillFinishLaunching();
        delegate.setPreferencesWantsCustomSettings(false);
    }
    ~RealWindowFixture() override { close(); }

    void close()
    {
        if (document)
            document->closeDocument();
        testenv::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return document.isNull();
        }, kRealWindowWait);
    }
    // The window's controller once its player item is ready; null when it never was.
    GLVideoController *open(const QString &path)
    {
        document = Document::completeOpeningOfDocumentURL(QUrl::fromLocalFile(path));
        if (!document)
            return nullptr;
        GLVideoController *c = document->videoController();
        const bool ready = testenv::waitUntil(
            [&] { return c->viewControlsEnabled() && c->playback().playerItemIsReadyToPlay(); }, kRealWindowWait);
        EXPECT_TRUE(ready) << c->playback().setupFailureReason().toStdString();
        return ready ? c : nullptr;
    }
    // File › Export… of the whole piece to `movie`, named in the save panel as the user names
    // it, and the finished sheet closed; whether the movie was written.
    bool exportTo(const QString &movie);

    AppDelegate delegate;
    AlertCatcher alerts;
    QPointer<Document> document;
};

} // namespace doctest
