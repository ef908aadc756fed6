#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

#include "platform/imagebrowser/ImageBrowser.h"
#include "platform/imagebrowser/ImageBrowserDataSource.h"
#include "store/PresetImage.h"

class WindowActivity;

// The presets grid of a window: one cell per preset file that reads as a preset with a
// usable thumbnail, titled by its name. A pick while the window is idle posts
// "presetsViewSelectionDidChange" (object: this controller), which the window's presets
// apply; a pick while it is busy is undone.
class PresetsViewController : public QObject, public ImageBrowserDataSource, public ImageBrowserDelegate
{
    Q_OBJECT

public:
    static constexpr qsizetype NotFound = -1;

    explicit PresetsViewController(const WindowActivity &activity, QObject *parent = nullptr);
    ~PresetsViewController() override;

    // The grid, set up as the presets browser (made by the caller, owned by its parent).
    void setPresetsBrowserView(ImageBrowser *browser);
    ImageBrowser *presetsBrowserView() const { return m_browser; }

    // Rebuilds the cells from preset file URLs, in order: one for each file that holds a
    // preset with a thumbnail. The thumbnails are decoded when their cells are drawn.
    void updateDataSourceWithArray(const QList<QUrl> &urls);

    const QList<std::shared_ptr<PresetImage>> &presetImages() const { return m_presetImages; }
    quint64 presetVersion() const { return m_presetVersion; }
    qsizetype currentSelectedPreset() const { return m_currentSelectedPreset; }

    // The thumbnail of a preset file, read strictly: a regular file holding a keyed archive
    // whose root is a parameter set of effect names with a "presetThumbnailImage" TIFF of at
    // most 2048 × 2048; null otherwise. The data alone, its header read (and its size given),
    // or the picture decoded.
    static QByteArray presetThumbnailDataOfFile(const QString &path, QSize *size = nullptr);
    static QImage presetThumbnailOfFile(const QString &path);

    qsizetype numberOfItemsInImageBrowser(ImageBrowser *) override { return m_presetImages.size(); }
    ImageBrowserItemRef imageBrowserItemAtIndex(ImageBrowser *, qsizetype index) override;
    void imageBrowserSelectionDidChange(ImageBrowser *browser) override;

private:
    const WindowActivity &m_activity;
    QPointer<ImageBrowser> m_browser;
    QList<std::shared_ptr<PresetImage>> m_presetImages;
    quint64 m_presetVersion = 0;
    qsizetype m_currentSelectedPreset = NotFound;
};
