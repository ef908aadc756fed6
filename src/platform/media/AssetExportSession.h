#pragma once

#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class AssetExportSession;
using AssetExportSessionRef = std::shared_ptr<AssetExportSession>;

inline const QString ExportPreset640x480 = QStringLiteral("AVAssetExportPreset640x480");

// Exports an asset or a composition to a movie through the composition renderer and the
// writer: H.264 fitted inside 640x480 (never enlarged, sides even) and AAC stereo at
// 44.1 kHz. Empty ranges come out black and silent. The file appears at the destination
// only when the export completes; a failed or cancelled export leaves nothing there.
class AssetExportSession
{
public:
    enum class Status { Unknown, Waiting, Exporting, Completed, Failed, Cancelled };

    // Null for a null asset or a preset other than ExportPreset640x480.
    static AssetExportSessionRef exportSessionWithAsset(AssetRef asset, const QString &presetName);
    // Cancels an export in progress and waits for it.
    ~AssetExportSession();

    QUrl outputURL() const;
    void setOutputURL(const QUrl &url);
    FileType outputFileType() const;
    void setOutputFileType(const FileType &fileType);

    // Runs the export on a worker thread and then `handler` there, once. Without an output
    // URL or file type, or when called twice, the handler runs with the status Failed.
    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    void cancelExport();

    Status status() const;
    QString error() const;

    AssetExportSession(const AssetExportSession &) = delete;
    AssetExportSession &operator=(const AssetExportSession &) = delete;

private:
    explicit AssetExportSession(AssetRef asset) : m_asset(std::move(asset)) {}
    void run();
    void finish(Status status, const QString &error);

    AssetRef m_asset;
    mutable std::mutex m_lock;
    QUrl m_outputURL;
    FileType m_outputFileType;
    Status m_status = Status::Unknown;
    QString m_error;
    std::atomic<bool> m_cancelled{false};
    std::function<void()> m_cancelHook; // stops the running pipelines and the writer
    std::thread m_worker;
};
