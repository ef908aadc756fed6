/*
 * Forwards the editing switch, the closing flag and the chain's editor to the window's assembly,
 * which holds that state, and keeps the medium's address here behind a mutex. The constructor ties
 * the soundtrack ranges to the chain and the tap feed.
 */
#include "app/GLVideoController.h"

#include <QDebug>
#include <QFileInfo>
#include <QSlider>

#include <cmath>

#include "app/Document.h"
#include "app/WindowAssembly.h"
#include "audio/PlayerTapFeed.h"
#include "audio/SoundtrackRangesFollower.h"
#include "model/WindowActivity.h"
#include "chain/ChainEditor.h"
#include "composition/VideoCompositionController.h"
#include "panels/ControlFactory.h"
#include "panels/MediaViews.h"
#include "panels/PanelBuilder.h"
#include "playback/ChainFrameStep.h"
#include "playback/MediumOpening.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerReload.h"
#include "playback/PlayerSetup.h"
#include "playback/PlayerStateFollower.h"

GLVideoController::GLVideoController(QObject *parent)
    : QObject(parent)
{
    // The callbacks capture this controller; members die in reverse order of declaration, so the
    // follower goes before the feed and the assembly they use.
    m_soundtrackRanges = std::make_unique<SoundtrackRangesFollower>(
        chain(),
        [this] {
            // Read at each call, since the scale can change: 0 gives 600, 30000 stays 30000.
            const int32_t timeScale = playback().videoTimeScale() > 0 ? playback().videoTimeScale() : 600;
            return ChainFrameStep::soundtrackRanges(chain().entries(), playback().compositionStartTime(), timeScale);
        },
        [this]() -> const std::shared_ptr<PlayerTapFeed> & { return playerTapFeed(); });
}

ChainEditor &GLVideoController::chainEditor()
{
    return m_assembly->chainEditor();
}

const ChainEditor &GLVideoController::chainEditor() const
{
    return m_assembly->chainEditor();
}


bool GLVideoController::viewControlsEnabled() const { return m_assembly->activity().viewControlsEnabled(); }

void GLVideoController::setViewControlsEnabled(bool enabled)
{
    // An unchanged value emits nothing, so a bound control writing it back cannot loop.
    if (viewControlsEnabled() == enabled)
        return;
    m_assembly->activity().setViewControlsEnabled(enabled);
    // Emitted after the store, so slots read the new value.
    emit viewControlsEnabledChanged();
}

void GLVideoController::setWindowIsClosing(bool closing)
{
    m_assembly->activity().setWindowIsClosing(closing);
}

QUrl GLVideoController::assetURL() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made before the lock is released.
    return m_assetURL;
}

void GLVideoController::setAssetURL(const QUrl &url)
{
    std::lock_guard lock(m_mutex);
    m_assetURL = url;
}
