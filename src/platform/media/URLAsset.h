#pragma once

#include "platform/media/Asset.h"

#include <QHash>

#include <atomic>
#include <condition_variable>
#include <mutex>

// An asset backed by a local file, opened with libavformat when its values are first
// needed. All keys are loaded by one open of the file; the result is kept for the life of
// the asset. Damaged or unreadable files fail every key with the same one-line error.
class URLAsset : public Asset
{
public:
    // Use Asset::assetWithURL, which checks the path first.
    static std::shared_ptr<URLAsset> create(const QUrl &url);
    ~URLAsset() override;

    void loadValuesAsynchronouslyForKeys(const QStringList &keys, std::function<void()> handler) override;
    KeyValueStatus statusOfValueForKey(const QString &key, QString *error = nullptr) const override;
    void cancelLoading() override;

    QUrl URL() const override { return m_url; }
    bool playable() const override;
    bool hasProtectedContent() const override;
    MediaTime duration() const override;
    std::vector<AssetTrackRef> tracks() const override;
    QList<MetadataItem> commonMetadata() const override;

private:
    explicit URLAsset(const QUrl &url) : m_url(url) {}

    struct Values
    {
        bool ok = false;
        QString error;
        bool playable = false;
        bool hasProtectedContent = false;
        MediaTime duration = MediaTime::invalid();
        std::vector<AssetTrackRef> tracks;
        QList<MetadataItem> commonMetadata;
    };

    // Opens the file and gathers every value unless that was done already; false when the
    // load was cancelled (by a cancel issued after `generation`).
    bool load(uint64_t generation) const;
    const Values &values() const;
    Values readFile(uint64_t generation) const;

    QUrl m_url;
    mutable std::mutex m_loadLock;   // held for a whole load: synchronous readers wait on it
    mutable std::mutex m_stateLock;  // guards the fields below
    mutable bool m_loaded = false;
    mutable Values m_values;
    mutable QHash<QString, KeyValueStatus> m_status;
    std::atomic<uint64_t> m_cancelGeneration{0};
};
