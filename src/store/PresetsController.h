#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "controls/RefusedFiles.h"

class WindowActivity;
class PresetChain;
class PresetsViewController;
class PreviewFrames;
class QAbstractButton;
class QLineEdit;
class QWidget;

// The presets of one window: saved effect chains, one keyed-archive file each in the
// "Presets" folder, named by the preset (the parameter set and a "presetThumbnailImage" TIFF
// of the frame the preview shows, about 120000 pixels). Saving and removing run while the window is
// idle and tell the other windows ("synchronizeDocumentPresets", object: this controller),
// which reload their lists; a preset picked in the grid is put onto the chain.
//
// A preset's name is its file's name, so a name is taken only when it names a file right in
// the Presets folder: not empty, not "." or "..", not starting with ".", without "/", NUL
// or control characters, at most 255 bytes in UTF-8. Any other is refused with a message and
// nothing is written or deleted.
//
// Main thread.
class PresetsController : public QObject
{
    Q_OBJECT

public:
    // `chain`: the window's chain (its editor); `activity`: whether the window is idle;
    // `preview`: the frame its preview shows.
    PresetsController(PresetChain &chain, const WindowActivity &activity, const PreviewFrames &preview,
                      QObject *parent = nullptr);
    ~PresetsController() override;

    // The presets window's controls: the name field, the check box that makes a pick add to
    // the chain, and the grid's controller. Any may be missing.
    void setControls(QLineEdit *nameField, QAbstractButton *addToChainCheck, PresetsViewController *browser);
    // The document window: messages are shown on it, a pick brings it to the front, and the
    // presets window belongs to it (a tool window of its own stays above it then).
    void setWindow(QWidget *window);
    // The presets window: a tool window holding the name field, "Save" and "Remove", the grid
    // and the check box, made on `parent` with this controller's controls.
    QWidget *makePresetsWindow(QWidget *parent);

    // "Presets" in the user's application data folder (made when missing).
    virtual QString getAppSupportPath() const;
    // Whether `name` may name a preset file of `folder`.
    static bool isUsablePresetName(const QString &name, const QString &folder);

    // The interface actions: the name is `text` when not null (the name field's own
    // action), else the name field's text.
    void savePresetFrom(const QString &text = QString());
    void removePresetFrom(const QString &text = QString());
    // Writes the chain as the preset `name`; false for an empty chain, a refused name or a
    // failed write.
    bool savePreset(const QString &name);
    // Deletes the preset file `name`; true when it was deleted.
    bool removePreset(const QString &name);
    // Lists the Presets folder into presetsArray() and rebuilds the grid.
    void loadPresets();
    // The grid's pick, put onto the chain; true when applied.
    bool loadPreset();
    // Brings the presets window to the front when it is not on screen.
    void showPresetsWindowFrom();
    // Another window saved or removed a preset.
    void synchronizeDocumentPresets(const QObject *sender);

    const QList<QUrl> &presetsArray() const { return m_presetsArray; }

    // The thumbnail a frame gives: scaled to about 120000 pixels, as an LZW TIFF; a black
    // 400 × 300 picture without a frame.
    static QByteArray presetThumbnailData(const QImage &frame);

private:
    QString nameFromField(const QString &text) const;
    void clearField();
    void refuseName();
    // Asks, then removes `name`; the list follows when the removal worked.
    void confirmRemoval(const QString &name);
    void didChangePresets();

    // The frame the preview shows through the chain, else the frame as decoded; null when
    // the window has none.
    QImage currentPreviewFrame() const;

    PresetChain &m_chain;
    const WindowActivity &m_activity;
    const PreviewFrames &m_preview;
    QList<QUrl> m_presetsArray;
    QPointer<QLineEdit> m_nameField;
    QPointer<QAbstractButton> m_addToChainCheck;
    QPointer<PresetsViewController> m_browser;
    QPointer<QWidget> m_messageWindow;
    QPointer<QWidget> m_presetsWindow;
    RefusedFiles m_refusedFiles;
};
