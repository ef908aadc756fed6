/*
 * Moves a reader one way through its statuses. Outputs and a time range are accepted while the
 * status is Unknown, startReading() starts the outputs over one shared range, and outputEnded()
 * then settles Completed or Failed from what the outputs report. m_lock guards the status, range,
 * error and output list, and outputs are cancelled without it held.
 */
#include "platform/media/AssetReader.h"

#include "platform/media/CompositionRenderer.h"

AssetReaderRef AssetReader::assetReaderWithAsset(AssetRef asset, QString *error)
{
    if (!asset) {
        if (error)
            *error = QStringLiteral("There is no media to read.");
        return {};
    }
    return AssetReaderRef(new AssetReader(std::move(asset)));
}

AssetReader::~AssetReader()
{
    // Outputs still rendering (taps prepared, compositor requests open) are released now.
    for (const AssetReaderOutputRef &output : m_outputs)
        output->cancelOutput();
}

TimeRange AssetReader::timeRange() const
{
    std::lock_guard lock(m_lock);
    return m_timeRange;
}

void AssetReader::setTimeRange(const TimeRange &range)
{
    std::lock_guard lock(m_lock);
    if (m_status == Status::Unknown && range.isValid())
        m_timeRange = range;
}

std::vector<AssetReaderOutputRef> AssetReader::outputs() const
{
    std::lock_guard lock(m_lock);
    return m_outputs;
}

bool AssetReader::canAddOutput(const AssetReaderOutputRef &output) const
{
    std::lock_guard lock(m_lock);
    return output && m_status == Status::Unknown && !output->m_attached && output->canReadAsset(*m_asset);
}

void AssetReader::addOutput(const AssetReaderOutputRef &output)
{
    // Checked before locking, because canAddOutput() takes the same non-recursive mutex.
    if (!canAddOutput(output))
        return;
    std::lock_guard lock(m_lock);
    output->m_attached = true;
    // Weak, since the reader owns its outputs through shared pointers and a strong link back would
    // keep both alive.
    output->m_reader = weak_from_this();
    m_outputs.push_back(output);
}

bool AssetReader::startReading()
{
    std::unique_lock lock(m_lock);
    if (m_status != Status::Unknown)
        return false;
    // Cancels the outputs that had already started as well as the one that refused. Failed is
    // final: a second startReading() returns false.
    auto fail = [&](const QString &message) {
        m_status = Status::Failed;
        m_error = message;
        lock.unlock();
        for (const AssetReaderOutputRef &output : m_outputs)
            output->cancelOutput();
        return false;
    };
    if (m_outputs.empty())
        return fail(QStringLiteral("The reader has no outputs."));
    const TimeRange range = CompositionRenderer::renderRange(*m_asset, m_timeRange);
    // m_lock is held through this loop, so a startOutput() that called back into status() or
    // outputEnded() would deadlock.
    for (const AssetReaderOutputRef &output : m_outputs) {
        QString error;
        if (!output->startOutput(m_asset, range, &error))
            return fail(error.isEmpty() ? QStringLiteral("An output could not start.") : error);
    }
    m_status = Status::Reading;
    return true;
}

void AssetReader::cancelReading()
{
    {
        std::lock_guard lock(m_lock);
        if (m_status != Status::Reading && m_status != Status::Unknown)
            return;
        // Set before the outputs are cancelled, so that an end or error they report meanwhile
        // finds the status no longer Reading and cannot replace Cancelled.
        m_status = Status::Cancelled;
    }
    for (const AssetReaderOutputRef &output : outputs())
        output->cancelOutput();
}

AssetReader::Status AssetReader::status() const
{
    std::lock_guard lock(m_lock);
    return m_status;
}

QString AssetReader::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

void AssetReader::outputEnded(AssetReaderOutput *output, const QString &error)
{
    std::vector<AssetReaderOutputRef> toRelease;
    {
        std::lock_guard lock(m_lock);
        if (m_status != Status::Reading)
            return;
        if (!error.isEmpty()) {
            m_status = Status::Failed;
            m_error = error;
            toRelease = m_outputs;
        } else {
            bool all = true;
            // The reporting output counts as ended whatever its flag says. With two outputs, the
            // first to end leaves the status at Reading, and the second completes it.
            for (const AssetReaderOutputRef &o : m_outputs)
                if (o.get() != output && !o->m_ended)
                    all = false;
            if (all)
                m_status = Status::Completed;
        }
    }
    for (const AssetReaderOutputRef &o : toRelease)
        if (o.get() != output)
            o->cancelOutput();
}
