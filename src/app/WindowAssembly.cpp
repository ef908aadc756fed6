#include "app/WindowAssembly.h"

#include "app/GLVideoController.h"
#include "app/PreviewDisplay.h"
#include "model/EffectChain.h"
#include "model/ProjectSettings.h"
#include "panels/ControlFactory.h"
#include "panels/MediaViews.h"
#include "panels/PanelBuilder.h"
#include "panels/TimeControls.h"
#include "playback/MediumOpening.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerReload.h"
#include "playback/PlayerSetup.h"
#include "playback/PlayerStateFollower.h"

// Made while the controller is being made: only its bases and its outlets are used here,
// which are whole by then.
WindowAssembly::WindowAssembly(GLVideoController &window)
    : m_chain(std::make_unique<EffectChain>()), m_projectSettings(std::make_unique<ProjectSettings>()),
      m_display(std::make_unique<PreviewDisplay>(window.outlets())),
      m_playback(std::make_unique<PlaybackEngine>(*m_display, window, window, m_chain.get(), &window)),
      m_reload(std::make_unique<PlayerReload>(*m_playback, *m_chain, *m_projectSettings, window, window)),
      m_playerState(std::make_unique<PlayerStateFollower>(*m_playback, *m_chain, window, window)),
      m_opening(std::make_unique<MediumOpening>(window, window)),
      m_playerSetup(std::make_unique<PlayerSetup>(*m_playback, *m_projectSettings, window, window)),
      m_timeControls(std::make_unique<TimeControls>(window, *m_playback)),
      m_mediaViews(std::make_unique<MediaViews>(window)), m_controlFactory(std::make_unique<ControlFactory>(window)),
      m_panelBuilder(std::make_unique<PanelBuilder>(window, *m_controlFactory))
{
    // The bound controls follow the window's viewControlsEnabled.
    QObject::connect(&window, &GLVideoController::viewControlsEnabledChanged, m_controlFactory.get(),
                     &ControlFactory::viewControlsEnabledChanged);
}

WindowAssembly::~WindowAssembly() = default;
