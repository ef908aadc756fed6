#include "store/PresetsViewController.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include "model/ParameterSet.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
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

QImage PresetsViewController::presetThumbnailOfFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maximumPresetFileBytes)
        return QImage();
    const std::optional<QVariantMap> set = ParameterSet::checkedSet(KeyedUnarchiver::unarchiveObjectWithFile(path));
    if (!set)
        return QImage();
    const QVariant data = set->value(QStringLiteral("presetThumbnailImage"));
    if (data.typeId() != QMetaType::QByteArray)
        return QImage();
    QByteArray bytes = data.toByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > maximumThumbnailSide || size.height() > maximumThumbnailSide)
        return QImage();
    const QImage image = reader.read();
    return image.size() == size ? image : QImage();
}

void PresetsViewController::updateDataSourceWithArray(const QList<QUrl> &urls)
{
    m_presetImages.clear();
    for (const QUrl &url : urls) {
        QImage image = presetThumbnailOfFile(url.toLocalFile());
        if (image.isNull())
            continue;
        auto item = std::make_shared<PresetImage>();
        item->presetURL = url;
        item->presetImage = std::move(image);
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
