#include "app/GLVideoController.h"

#include <QDebug>
#include <QFileInfo>
#include <QSlider>

#include <cmath>

#include "app/Document.h"
#include "app/WindowAssembly.h"
#include "model/WindowActivity.h"
#include "chain/ChainEditor.h"
#include "composition/VideoCompositionController.h"
#include "panels/ControlFactory.h"
#include "panels/MediaViews.h"
#include "panels/PanelBuilder.h"
#include "playback/MediumOpening.h"
#include "playback/PlayerReload.h"
#include "playback/PlayerSetup.h"
#include "playback/PlayerStateFollower.h"

GLVideoController::GLVideoController(QObject *parent)
    : QObject(parent)
{
    // The ranges are gathered once a turn, whatever number of changes it brought: a project's
    // load adds its thousands of effects one change at a time, and a walk of the whole chain
    // for each made the load's turns grow with the square of their number.
    m_soundtrackRangesFollower = chain().observe([this](const ChainChange &change) {
        if (change.kind != ChainChange::Kind::Entries && change.kind != ChainChange::Kind::TimeRange)
            return;
        if (m_soundtrackRangesQueued)
            return;
        m_soundtrackRangesQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_soundtrackRangesQueued = false;
                updatePlayerTapSoundtrackRanges();
            },
            Qt::QueuedConnection);
    });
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
    if (viewControlsEnabled() == enabled)
        return;
    m_assembly->activity().setViewControlsEnabled(enabled);
    emit viewControlsEnabledChanged();
}

void GLVideoController::setWindowIsClosing(bool closing)
{
    m_assembly->activity().setWindowIsClosing(closing);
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
