#include "app/GLVideoController.h"

#include <QDebug>
#include <QFileInfo>
#include <QSaveFile>
#include <QSlider>

#include <cmath>

#include "app/Document.h"
#include "playback/PlaybackEngine.h"
#include "platform/foundation/FileTags.h"
#include "platform/foundation/KeyedArchiver.h"

GLVideoController::GLVideoController(QObject *parent)
    : QObject(parent), m_playback(std::make_unique<PlaybackEngine>(*this, *this, *this, &objectValues(), this))
{
}

UndoManager *GLVideoController::undoManager() const
{
    return document ? document->undoManager() : nullptr;
}

void GLVideoController::setNotifyAudioMetering(bool notify)
{
    m_playback->notifyAudioMetering = notify;
}

QString GLVideoController::setupFailureReason() const
{
    std::lock_guard lock(m_mutex);
    return m_setupFailureReason;
}

void GLVideoController::setSetupFailureReason(const QString &reason)
{
    std::lock_guard lock(m_mutex);
    m_setupFailureReason = reason;
}

QByteArray GLVideoController::playerBookmarkData() const
{
    std::lock_guard lock(m_mutex);
    return m_playerBookmarkData;
}

void GLVideoController::setPlayerBookmarkData(const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    m_playerBookmarkData = data;
}

QUrl GLVideoController::assetURL() const
{
    std::lock_guard lock(m_mutex);
    return m_assetURL;
}

void GLVideoController::setAssetURL(const QUrl &url)
{
    std::lock_guard lock(m_mutex);
    m_assetURL = url;
}

QByteArray GLVideoController::documentStateData() const
{
    // The settings and the main medium; the subsystems that keep more state add theirs.
    QVariantMap project;
    project.insert(QStringLiteral("fileURL"), playerBookmarkData());
    if (projectSettings().preferencesWantsCustomSettings) {
        project.insert(QStringLiteral("preferencesWantsCustomSettings"), true);
        if (projectSettings().preferencesFPS)
            project.insert(QStringLiteral("preferencesFPS"), *projectSettings().preferencesFPS);
        if (projectSettings().preferencesWidth)
            project.insert(QStringLiteral("preferencesWidth"), qint64(*projectSettings().preferencesWidth));
        if (projectSettings().preferencesHeight)
            project.insert(QStringLiteral("preferecensHeight"), qint64(*projectSettings().preferencesHeight));
        if (projectSettings().preferencesColorSpace)
            project.insert(QStringLiteral("preferencesColorSpace"), qint64(*projectSettings().preferencesColorSpace));
        if (projectSettings().preferencesColor.isValid()) {
            const QColor rgb = projectSettings().preferencesColor.toRgb();
            project.insert(QStringLiteral("preferencesColor"),
                           QVariantList{rgb.redF(), rgb.greenF(), rgb.blueF()});
        }
    }
    if (projectSettings().previewMaxSizeIndex)
        project.insert(QStringLiteral("preferencesPreviewMaxSize"), qint64(*projectSettings().previewMaxSizeIndex));
    project.insert(QStringLiteral("timelineMouseMoved"), projectSettings().preferencesTimelineMouseMoved);
    return KeyedArchiver::archivedDataWithRootObject(project);
}

bool GLVideoController::saveDocumentStateToURL(const QVariantList &arguments)
{
    if (arguments.isEmpty())
        return false;
    const QUrl url = arguments.first().toUrl();
    const QString path = url.toLocalFile();
    const QByteArray data = documentStateData();
    if (path.isEmpty() || data.isEmpty())
        return false;
    // Atomically: a failed write leaves the previous file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return false;
    if (arguments.size() > 1)
        FileTags::setTags(path, arguments.at(1).toStringList());
    if (document)
        document->didSaveToURL(url);
    return true;
}

double GLVideoController::timelineVerticalZoomValue() const
{
    if (!timelineVerticalZoomSlider)
        return 0.0;
    const QVariant exact = timelineVerticalZoomSlider->property("doubleValue");
    return exact.isValid() ? exact.toDouble() : timelineVerticalZoomSlider->value() / 100.0;
}

void GLVideoController::setTimelineVerticalZoomValue(double value)
{
    if (!timelineVerticalZoomSlider)
        return;
    timelineVerticalZoomSlider->setProperty("doubleValue", value);
    timelineVerticalZoomSlider->setValue(int(std::lround(value * 100.0)));
}
