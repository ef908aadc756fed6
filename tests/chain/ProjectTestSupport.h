#pragma once

#include <QFile>
#include <QString>
#include <QUrl>

#include "ChainTestSupport.h"
#include "chain/ProjectState.h"
#include "composition/CompositionRebuild.h"
#include "composition/FakeCompositionPlayer.h"
#include "model/ProjectSettings.h"
#include "model/TimeDisplayMode.h"
#include "model/WindowActivity.h"
#include "playback/PlaybackEngine.h"
#include "store/DocumentWindow.h"
#include "support/FakeTransport.h"
#include "timeline/ImageBrowserController.h"

namespace projecttest {

// A window whose main medium is the file `medium` (any bytes: a bookmark only needs a
// regular file) and that has a player, without the window's controller: the chain's editor
// over a chain of its own (its host the chain tests' fake, the path loader the editor's
// own) and the project state over it, whose document window records the volume, the saves
// and the trim. It has no frames strip until a test gives it one.
class ProjectWindow : public chaintest::EditorFake, public DocumentWindow
{
public:
    explicit ProjectWindow(const QString &medium) : mediumURL(QUrl::fromLocalFile(medium)) {}

    // The project's operations, as the window hands them on.
    QByteArray documentStateData() { return project.documentStateData(); }
    QVariantMap projectDictionary() { return project.projectDictionary(); }
    bool saveDocumentStateToURL(const QVariantList &arguments) { return project.saveDocumentStateToURL(arguments); }
    bool loadDocumentStateFromURL(const QUrl &url) { return project.loadDocumentStateFromURL(url); }
    void resetDocumentFilterStateFrom(QObject *sender) { project.resetDocumentFilterStateFrom(sender); }
    void removeFilterFrom(QObject *sender) { editor.removeFilterFrom(sender); }
    void setViewControlsEnabled(bool enabled) { activity.setViewControlsEnabled(enabled); }
    QByteArray playerBookmarkData() const { return project.playerBookmarkData(); }

    // The chain's state, as the window shows it.
    const ObjectValues &objectValues() const { return chain.objectValues(); }
    PanelRecordStore::PanelRecords &panelRecords() { return panels.panelRecords(); }
    QList<PathRecordRef> &pathsArray() { return chain.pathsArray(); }
    QList<MaskRecordRef> &masksArray() { return chain.masksArray(); }
    const QList<std::shared_ptr<KeyFrame>> &filterKeyFrames() const { return chain.filterKeyFrames(); }
    DispatchGroupRef &presetsGroup() { return chain.presetsGroup(); }
    bool ignoreUpdateStaticBuffer() const { return chain.ignoreUpdateStaticBuffer(); }

    // The frames strip, which keeps the selection and the markers a project gives; and none.
    ImageBrowserController &giveStrip()
    {
        if (!strip)
            strip = std::make_unique<ImageBrowserController>(*this, transport, timeDisplay, activity);
        outlets.imagesBrowserController = strip.get();
        handOutViews();
        return *strip;
    }
    void takeStrip()
    {
        outlets.imagesBrowserController = nullptr;
        strip.reset();
        handOutViews();
    }

    // DocumentWindow: a window with a player and no document.
    bool player() const override { return true; }
    QUrl projectDocumentURL() const override { return mediumURL; }
    void documentDidSaveToURL(const QUrl &url) override { savedTo.append(url); }
    void previewThumbnails() override {}
    void addMenuAnimatedCompositingFilter(const QUrl &) override {}
    void addMenuLUTFilter(const QUrl &) override {}
    void addMenuObject3DFilter(const QUrl &) override {}
    void openFirstMediumWithURL(const QUrl &, const QByteArray &) override {}
    void openProjectWithURL(const QUrl &) override {}

    QUrl mediumURL;
    ProjectSettings settings;
    QList<QUrl> savedTo;
    WindowActivity activity;
    FakeTransport transport;
    TimeDisplayMode timeDisplay;
    std::unique_ptr<ImageBrowserController> strip;
    FakeCompositionPlayer compositionPlayer;
    CompositionRebuild rebuild{{[this] { return outlets.videoCompositionController.data(); },
                                [this] { return outlets.imagesView.data(); }},
                               *this, transport, compositionPlayer};
    ProjectState project{editor, panels, *this, activity, undo.get(), *this, engine, rebuild, settings};

    // The editor and the project state take their views of the outlets, as the window hands them.
    void handOutViews()
    {
        EditorFake::handOutViews();
        project.setViews({outlets.videoCompositionController, outlets.imagesBrowserController, outlets.timelineView,
                          outlets.videoRateSlider, outlets.audioSlider, outlets.globalVolumeTimelineSlider,
                          outlets.videoView});
    }
};

// Writes a stand-in medium at `path`; true when it is there.
inline bool writeMedium(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("not really a movie") > 0;
}

} // namespace projecttest
