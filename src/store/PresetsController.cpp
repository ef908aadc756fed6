// The window's presets: the Presets folder, saving, removing and listing presets, putting a
// picked one onto the chain, and the other windows kept in step.

#include "store/PresetsController.h"
#include "model/WindowActivity.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "controls/Alert.h"
#include "model/ParameterSet.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/image/Image.h"
#include "platform/image/RenderContext.h"
#include "platform/image/TiffEncoder.h"
#include "playback/PreviewFrames.h"
#include "store/PresetChain.h"
#include "store/PresetsViewController.h"

namespace presetscontroller {

// Two notifications carry a change outwards. A save or removal that worked runs
// didChangePresets(), which lists the folder again, clears the name field and posts
// kSynchronizePresets, on which the other controllers list it too. Listing posts kUpdateBrowser,
// which hands the URLs to this window's own grid. The other way round, the grid posts kSelection,
// and loadPreset() reads the picked file and gives it to the chain. The grid takes part only after
// setControls(). Names are checked by isUsablePresetName() again right before a file is written or
// deleted.
const QString kSynchronizePresets = QStringLiteral("synchronizeDocumentPresets");
const QString kUpdateBrowser = QStringLiteral("updatePresetsBrowserView");
// Must stay equal to the literal PresetsViewController posts, or picks in the grid go unheard.
const QString kSelection = QStringLiteral("presetsViewSelectionDidChange");
// The same key is spelled out in PresetsViewController, which leaves a file without it out of the
// grid.
const QString kThumbnail = QStringLiteral("presetThumbnailImage");

// isFile() follows links, so a link to a regular file would pass without the second test.
bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

} // namespace presetscontroller

using namespace presetscontroller;

PresetsController::PresetsController(PresetChain &chain, const WindowActivity &activity,
                                     const PreviewFrames &preview, QObject *parent)
    : QObject(parent), m_chain(chain), m_activity(activity), m_preview(preview)
{
    QPointer<PresetsController> self(this);
    // The null object lets this hear the notification from any controller, itself included;
    // synchronizeDocumentPresets() sorts out its own.
    NotificationCenter::defaultCenter().addObserver(this, kSynchronizePresets, nullptr, [self](const Notification &n) {
        if (self)
            self->synchronizeDocumentPresets(n.object);
    });
}

PresetsController::~PresetsController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void PresetsController::setControls(QLineEdit *nameField, QAbstractButton *addToChainCheck, PresetsViewController *browser)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The old grid's observers go first, while m_browser still points to it; otherwise a replaced
    // grid would go on loading presets and being refilled.
    if (m_browser) {
        center.removeObserver(this, kSelection, m_browser);
        center.removeObserver(m_browser, kUpdateBrowser, this);
    }
    m_nameField = nameField;
    m_addToChainCheck = addToChainCheck;
    m_browser = browser;
    if (!browser)
        return;
    QPointer<PresetsController> self(this);
    // Tied to this grid as the sender, so a pick in another window's grid does not touch this
    // window's chain.
    center.addObserver(this, kSelection, browser, [self](const Notification &) {
        if (self)
            self->loadPreset();
    });
    // The observer is registered under the grid but uses the controller too, and either may be
    // destroyed first, so both are held weakly.
    QPointer<PresetsViewController> grid(browser);
    center.addObserver(browser, kUpdateBrowser, this, [self, grid](const Notification &) {
        if (self && grid)
            grid->updateDataSourceWithArray(self->m_presetsArray);
    });
}

void PresetsController::setWindow(QWidget *window)
{
    m_messageWindow = window;
    // The flags are passed on because setParent() without them would make the tool window a plain
    // child inside the document window. Qt hides a widget it reparents, so the presets window has
    // to be shown again afterwards.
    if (m_presetsWindow && window && m_presetsWindow->parentWidget() != window)
        m_presetsWindow->setParent(window, m_presetsWindow->windowFlags());
}

QWidget *PresetsController::makePresetsWindow(QWidget *parent)
{
    auto *window = new QWidget(parent, Qt::Tool);
    window->setObjectName(QStringLiteral("presetsWindow"));
    window->setWindowTitle(tr("Presets"));
    window->resize(460, 420);
    // Dark like the document window, so that the grid's white titles read.
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.18f, 0.17f, 0.18f));
    palette.setColor(QPalette::WindowText, Qt::white);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(window);
    auto *row = new QHBoxLayout;
    auto *field = new QLineEdit(window);
    field->setObjectName(QStringLiteral("presetsTextField"));
    field->setPlaceholderText(tr("Preset name"));
    auto *save = new QPushButton(tr("Save"), window);
    save->setObjectName(QStringLiteral("savePresetButton"));
    auto *remove = new QPushButton(tr("Remove"), window);
    remove->setObjectName(QStringLiteral("removePresetButton"));
    row->addWidget(field, 1);
    row->addWidget(save);
    row->addWidget(remove);
    layout->addLayout(row);
    auto *grid = new ImageBrowser(window);
    grid->setObjectName(QStringLiteral("presetsBrowserView"));
    layout->addWidget(grid, 1);
    auto *check = new QCheckBox(tr("Add to the filter chain"), window);
    check->setObjectName(QStringLiteral("presetAddToFilterChainCheck"));
    layout->addWidget(check);
    // Owned by the window, like the other controls, so all go together and the QPointers here turn
    // null. The grid stays empty until loadPresets() runs.
    auto *browser = new PresetsViewController(m_activity, window);
    browser->setObjectName(QStringLiteral("presetsViewController"));
    browser->setPresetsBrowserView(grid);
    setControls(field, check, browser);
    m_presetsWindow = window;
    connect(field, &QLineEdit::returnPressed, this, [this, field] { savePresetFrom(field->text()); });
    // The lambda drops the button's checked flag and passes no text, so the name comes from the
    // field.
    connect(save, &QAbstractButton::clicked, this, [this] { savePresetFrom(); });
    connect(remove, &QAbstractButton::clicked, this, [this] { removePresetFrom(); });
    return window;
}

QString PresetsController::getAppSupportPath() const
{
    return AppFolders::presetsPath();
}

// Looks at the name and the folder only; the file itself need not exist, so the test serves saving
// as well as removing.
bool PresetsController::isUsablePresetName(const QString &name, const QString &folder)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c.unicode() == 0 || c.category() == QChar::Other_Control)
            return false;
    }
    // Bytes count, not characters: 127 letters "é" make 254 bytes and pass, 128 make 256 and are
    // refused.
    if (name.toUtf8().size() > 255)
        return false;
    // The file lies right in the folder, whatever links the folder's path goes through.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // Both sides are compared with links resolved. A folder that does not exist has an empty
    // canonical path, and every name is then refused.
    const QFileInfo target(QDir(folder).filePath(name));
    return !canonicalFolder.isEmpty() && QFileInfo(target.absolutePath()).canonicalFilePath() == canonicalFolder;
}

// Null and empty differ here: a null text means "ask the field", while an empty one is returned as
// it is.
QString PresetsController::nameFromField(const QString &text) const
{
    if (!text.isNull())
        return text;
    return m_nameField ? m_nameField->text() : QString();
}

void PresetsController::clearField()
{
    if (m_nameField)
        m_nameField->clear();
}

void PresetsController::refuseName()
{
    Alert::runAlert(m_messageWindow, tr("This name cannot be used for a preset."),
                    tr("A preset name cannot be empty or start with a dot, cannot hold \"/\" or control characters, "
                       "and is at most 255 bytes long."));
}

// The own list is reloaded directly, so the notification can name this controller as its sender
// and be ignored by it.
void PresetsController::didChangePresets()
{
    loadPresets();
    clearField();
    NotificationCenter::defaultCenter().postNotificationName(kSynchronizePresets, this);
}

void PresetsController::savePresetFrom(const QString &text)
{
    if (!m_activity.isIdle())
        return;
    const QString entered = nameFromField(text);
    if (entered.isEmpty())
        return;
    const QString folder = getAppSupportPath();
    QString name = entered;
    // Finds a free name: with "Warm" and "Warm 2" taken it stops at "Warm 3". A link whose target
    // is gone does not count as existing, hence the second test, which keeps such a name from
    // being taken.
    for (qint64 n = 2; QFileInfo::exists(QDir(folder).filePath(name)) || QFileInfo(QDir(folder).filePath(name)).isSymLink(); ++n)
        name = QStringLiteral("%1 %2").arg(entered).arg(n);
    // Both names are tested because the number can lengthen a good one too far: 254 bytes plus "
    // 2" makes 256.
    if (!isUsablePresetName(entered, folder) || !isUsablePresetName(name, folder)) {
        refuseName();
        return;
    }
    if (savePreset(name))
        didChangePresets();
}

QByteArray PresetsController::presetThumbnailData(const QImage &frame)
{
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0) {
        QImage black(400, 300, QImage::Format_ARGB32_Premultiplied);
        black.fill(Qt::black);
        return TiffEncoder::encode(black);
    }
    // Width and height share one factor, so the shape is kept and the area comes to about 120000.
    // For 1920 × 1080 the factor is about 0.2406, giving 462 × 260, or 120120 pixels. A smaller
    // frame is enlarged: 200 × 150 has factor 2 and becomes 400 × 300.
    const float scale = std::sqrt(120000.0f / (float(frame.width()) * float(frame.height())));
    // At least 1, since a very narrow frame could round to 0 and give a null image.
    const int width = std::max(1, int(std::lround(float(frame.width()) * scale)));
    const int height = std::max(1, int(std::lround(float(frame.height()) * scale)));
    QImage thumbnail(width, height, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::transparent);
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width, height), frame);
    // Painting has to be finished before the image is read by the encoder.
    painter.end();
    return TiffEncoder::encode(thumbnail);
}

QImage PresetsController::currentPreviewFrame() const
{
    const PixelBufferRef buffer = m_preview.drawingPixelBuffer() ? m_preview.drawingPixelBuffer()
                                                                 : m_preview.originalPixelBuffer();
    if (!buffer)
        return QImage();
    const Image image = Image::imageWithPixelBuffer(buffer);
    const Rect extent = image.extent();
    // An infinite extent has no pixel size to render to, so it counts as no frame.
    if (extent.isEmpty() || extent.isInfinite())
        return QImage();
    static const RenderContext context;
    return context.createQImage(image, extent);
}

bool PresetsController::savePreset(const QString &name)
{
    const QString folder = getAppSupportPath();
    if (!isUsablePresetName(name, folder))
        return false;
    // The thumbnail is added to this copy of the set; the chain is not changed by a save.
    QVariantMap set = m_chain.chainParameterSet();
    if (set.value(ParameterSet::presetFilters).toList().isEmpty())
        return false;
    set.insert(kThumbnail, presetThumbnailData(currentPreviewFrame()));
    return KeyedArchiver::archiveRootObjectToFile(set, QDir(folder).filePath(name));
}

void PresetsController::removePresetFrom(const QString &text)
{
    if (!m_activity.isIdle())
        return;
    const QString folder = getAppSupportPath();
    const QString name = nameFromField(text);
    if (!name.isEmpty()) {
        if (!isUsablePresetName(name, folder)) {
            refuseName();
            return;
        }
        // A usable name without a regular file behind it falls through to the selection. With
        // "Warm" typed, no such file and "Cold" selected, the question is about "Cold" and names
        // it.
        if (isRegularFile(QDir(folder).filePath(name))) {
            confirmRemoval(name);
            return;
        }
    }
    // No preset of that name: the grid's selection.
    if (!m_browser || !m_browser->presetsBrowserView())
        return;
    const ImageBrowserIndexes selection = m_browser->presetsBrowserView()->selectionIndexes();
    if (selection.isEmpty() || selection.first() >= m_browser->presetImages().size())
        return;
    // The index counts in presetImages(), not in m_presetsArray, which also holds the files the
    // grid left out.
    confirmRemoval(QFileInfo(m_browser->presetImages().at(selection.first())->presetURL.toLocalFile()).fileName());
}

void PresetsController::confirmRemoval(const QString &name)
{
    // The controller may be gone when the answer comes, so the callback holds it weakly and keeps
    // its own copy of the name.
    QPointer<PresetsController> self(this);
    Alert::runQuestion(m_messageWindow, tr("Are you sure you want to delete this preset?"),
                       tr("Preset name: \"%1\"").arg(name), [self, name](bool ok) {
                           if (self && ok && self->removePreset(name))
                               self->didChangePresets();
                       });
}

bool PresetsController::removePreset(const QString &name)
{
    const QString folder = getAppSupportPath();
    if (!isUsablePresetName(name, folder))
        return false;
    const QString path = QDir(folder).filePath(name);
    // Checked again here, as the file may have changed while the question was open.
    return isRegularFile(path) && QFile::remove(path);
}

void PresetsController::loadPresets()
{
    m_presetsArray = FileManager::folderListing(getAppSupportPath());
    // The grid leaves out what holds no preset; what is no file at all (a pipe, a device) is
    // named to the user as well, since nothing in the grid would show it is there.
    for (const QUrl &url : std::as_const(m_presetsArray))
        m_refusedFiles.refuses(url.toLocalFile());
    m_refusedFiles.tell(m_messageWindow, tr("These files in the Presets folder cannot be read:"));
    // Sent with this controller as the object, so only its own grid is rebuilt. It is not the
    // notification other windows listen to, so a reload does not set off further reloads.
    NotificationCenter::defaultCenter().postNotificationName(kUpdateBrowser, this);
}

bool PresetsController::loadPreset()
{
    if (!m_browser)
        return false;
    // The index is remembered from the last pick and may lie past the end of a list rebuilt since,
    // hence the range check.
    const qsizetype index = m_browser->currentSelectedPreset();
    if (index < 0 || index >= m_browser->presetImages().size())
        return false;
    const QUrl url = m_browser->presetImages().at(index)->presetURL;
    // The file is read afresh at each pick, so a preset changed or deleted since the listing is
    // checked as it is now.
    const std::optional<QVariantMap> set =
        ParameterSet::checkedSet(KeyedUnarchiver::unarchiveObjectWithFile(url.toLocalFile()));
    // The document window comes to the front.
    if (QWidget *window = m_messageWindow) {
        window->raise();
        window->activateWindow();
    }
    // Tested after the window was raised, so an unreadable or empty preset still brings the
    // document window to the front but leaves the chain alone.
    if (!set || set->value(ParameterSet::presetFilters).toList().isEmpty())
        return false;
    // Without a check box the preset replaces the chain.
    return m_chain.applyPresetSet(*set, url, m_addToChainCheck && m_addToChainCheck->isChecked());
}

void PresetsController::showPresetsWindowFrom()
{
    // Shown, or brought back when another window has come over it.
    if (!m_presetsWindow)
        return;
    m_presetsWindow->show();
    m_presetsWindow->raise();
    m_presetsWindow->activateWindow();
}

void PresetsController::synchronizeDocumentPresets(const QObject *sender)
{
    // The sender has already reloaded in didChangePresets().
    if (sender != this)
        loadPresets();
}
