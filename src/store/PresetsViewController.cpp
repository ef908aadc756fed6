#include "store/PresetsViewController.h"

#include <QBuffer>
#include <QImageReader>

#include "model/ParameterSet.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RegularFile.h"
#include "model/WindowActivity.h"

namespace presetsview {

// A preset file is small: a parameter set and a thumbnail. Anything far larger is not one.
constexpr qint64 maximumPresetFileBytes = 64 * 1024 * 1024;
constexpr int maximumThumbnailSide = 2048;

} // namespace presetsview

using namespace presetsview;

PresetsViewController::PresetsViewController(const WindowActivity &activity, QObject *parent)
    : QObject(parent), m_activity(activity)
{
}

PresetsViewController::~PresetsViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void PresetsViewController::setPresetsBrowserView(ImageBrowser *browser)
{
    m_browser = browser;
    if (!browser)
        return;
    browser->setDataSource(this);
    browser->setDelegate(this);
    browser->setBrowserLayout(ImageBrowser::Layout::Grid);
    browser->setAllowsReordering(false);
    browser->setAllowsMultipleSelection(false);
    browser->setAllowsEmptySelection(true);
    browser->setCellsStyleMask(ImageBrowser::Shadowed | ImageBrowser::Outlined | ImageBrowser::Titled);
    browser->setBackgroundColor(Qt::transparent);
    browser->setIntercellSpacing(QSizeF(10, 5));
    const QColor blue = QColor::fromRgbF(0.0f, 0.62f, 0.89f, 1.0f);
    browser->setSelectionColor(blue);
    browser->setOutlineColor(blue);
    browser->setTitleColor(Qt::white);
    browser->setZoomValue(0.8);
}

QByteArray PresetsViewController::presetThumbnailDataOfFile(const QString &path, QSize *size)
{
    const std::optional<QVariantMap> set = ParameterSet::checkedSet(
        KeyedUnarchiver::unarchiveObjectWithData(RegularFile::readFile(path, maximumPresetFileBytes)));
    if (!set)
        return {};
    const QVariant data = set->value(QStringLiteral("presetThumbnailImage"));
    if (data.typeId() != QMetaType::QByteArray)
        return {};
    QByteArray bytes = data.toByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The header alone: the picture is decoded only when its cell is drawn.
    const QSize declared = QImageReader(&buffer, "tiff").size();
    if (!declared.isValid() || declared.isEmpty() || declared.width() > maximumThumbnailSide
        || declared.height() > maximumThumbnailSide)
        return {};
    if (size)
        *size = declared;
    return bytes;
}

QImage PresetsViewController::presetThumbnailOfFile(const QString &path)
{
    QSize size;
    QByteArray bytes = presetThumbnailDataOfFile(path, &size);
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    const QImage image = reader.read();
    return image.size() == size ? image : QImage();
}

void PresetsViewController::updateDataSourceWithArray(const QList<QUrl> &urls)
{
    // Each file is read to see that it holds a preset and a thumbnail, which is then let go:
    // a folder of thousands of presets keeps no picture but those its cells show, and the
    // grid keeps those at their cells' size, a bounded number of them.
    m_presetImages.clear();
    for (const QUrl &url : urls) {
        if (presetThumbnailDataOfFile(url.toLocalFile()).isEmpty())
            continue;
        auto item = std::make_shared<PresetImage>();
        item->presetURL = url;
        item->version = m_presetVersion;
        m_presetImages.append(item);
    }
    ++m_presetVersion;
    if (m_browser)
        m_browser->reloadData();
}

ImageBrowserItemRef PresetsViewController::imageBrowserItemAtIndex(ImageBrowser *, qsizetype index)
{
    return index >= 0 && index < m_presetImages.size() ? m_presetImages.at(index) : nullptr;
}

void PresetsViewController::imageBrowserSelectionDidChange(ImageBrowser *browser)
{
    if (!browser)
        return;
    if (!m_activity.isIdle()) {
        if (!browser->selectionIndexes().isEmpty())
            browser->setSelectionIndexes({}, false);
        return;
    }
    const ImageBrowserIndexes selection = browser->selectionIndexes();
    if (selection.isEmpty())
        return;
    m_currentSelectedPreset = selection.first();
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("presetsViewSelectionDidChange"), this);
}
