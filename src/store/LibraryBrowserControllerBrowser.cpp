// The media library's browser: the grid of the library column, its two context menus with
// their commands, files dropped onto it, the preview request and the zoom.

#include "store/LibraryBrowserController.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>

#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/FileViewer.h"
#include "platform/foundation/NotificationCenter.h"
#ifdef OMBREL_HAVE_SCENE
#include "platform/scene/Scene.h"
#endif

namespace librarybrowser {

// Indexed by the step that updateZoomWithIndex takes and libraryZoomValue reports. Step 2 is 0.7,
// the pair setImageBrowserView starts with, so a change to the order here must be matched there.
const double zoomValues[] = {0.3, 0.5, 0.7, 0.8, 1.0};

// The patterns of the import panel: movies and audio, pictures, look-up tables, 3D objects.
QStringList importPatterns()
{
    QStringList patterns;
    // Captures the text between the first pair of parentheses: a filter such as "Name (*.a *.b)"
    // yields "*.a *.b", which the split at spaces turns into two patterns. A filter without
    // parentheses adds nothing.
    const QRegularExpression inside(QStringLiteral("\\(([^)]*)\\)"));
    const QRegularExpressionMatch match = inside.match(FileTypes::audiovisualNameFilters().constFirst());
    if (match.hasMatch())
        patterns << match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Follows the image plugins Qt finds at run time, so the pictures offered can differ between
    // installations.
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    patterns << QStringLiteral("*.cube");
#ifdef OMBREL_HAVE_SCENE
    for (const QString &extension : Scene::sceneFileExtensions())
        patterns << QStringLiteral("*.") + extension;
#endif
    // The same extension may come from more than one of the sources above; the first occurrence
    // keeps its place.
    patterns.removeDuplicates();
    return patterns;
}

// Blocks in a modal dialog until the user decides. Cancelling gives an empty list, which
// importMenuLibraryMedia takes as nothing to import.
QList<QUrl> chooseWithPanel(QWidget *parent)
{
    QFileDialog panel(parent, QObject::tr("Select File(s)"));
    // Qt's own dialog is required for the message added to its layout below; a native panel would
    // not show that label.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    // Keeps the user from renaming or deleting files and from creating folders inside the panel.
    panel.setOption(QFileDialog::ReadOnly);
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, QObject::tr("Import"));
    panel.setNameFilters({QObject::tr("Media (%1)").arg(importPatterns().join(QLatin1Char(' ')))});
    if (QLayout *layout = panel.layout()) {
        auto *message = new QLabel(QObject::tr("Select the file(s) you want to import."), &panel);
        message->setObjectName(QStringLiteral("panelMessage"));
        layout->addWidget(message);
    }
    if (panel.exec() != QDialog::Accepted)
        return {};
    return panel.selectedUrls();
}

// Keeps the local files in the order they were dropped and leaves out other URLs, so a drop mixing
// a web link and two files goes on with the two files. Null data gives an empty list.
QList<QUrl> droppedFiles(const QMimeData *data)
{
    QList<QUrl> files;
    if (!data)
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files << url;
    return files;
}

} // namespace librarybrowser

// Null only detaches the controller from its grid. Otherwise the data source and the look are set
// first and the reload comes last, so that the grid is filled with all of them in place.
void LibraryBrowserController::setImageBrowserView(ImageBrowser *browser)
{
    m_imageBrowserView = browser;
    if (!browser)
        return;
    browser->setDataSource(this);
    browser->setDelegate(this);
    browser->setDraggingDestinationDelegate(this);
    browser->setBrowserLayout(ImageBrowser::Layout::Grid);
    browser->setAllowsReordering(false);
    browser->setAllowsMultipleSelection(false);
    browser->setAllowsEmptySelection(true);
    browser->setCellsStyleMask(ImageBrowser::Shadowed | ImageBrowser::Outlined | ImageBrowser::Titled
                               | ImageBrowser::Subtitled);
    browser->setBackgroundColor(Qt::transparent);
    browser->setIntercellSpacing(QSizeF(10, 10));
    const QColor blue = QColor::fromRgbF(0.0f, 0.62f, 0.89f, 1.0f);
    browser->setSelectionColor(blue);
    browser->setOutlineColor(blue);
    browser->setTitleColor(Qt::white);
    // The step and the zoom are set as a pair: 2 is the position of 0.7 in zoomValues.
    m_libraryZoomValue = 2;
    browser->setZoomValue(0.7);
    browser->reloadData();
}

// The guarded pointer turns null when the browser is destroyed, so the store can call this with or
// without a grid.
void LibraryBrowserController::reloadBrowser()
{
    if (m_imageBrowserView)
        m_imageBrowserView->reloadData();
}

void LibraryBrowserController::scrollBrowserToStart()
{
    if (m_imageBrowserView) {
        m_imageBrowserView->scrollToContentOffset(0);
        m_imageBrowserView->viewport()->update();
    }
}

ImageBrowserItemRef LibraryBrowserController::imageBrowserItemAtIndex(ImageBrowser *, qsizetype index)
{
    // With three items, indexes 0 to 2 give an item, while -1 and 3 give null.
    return index >= 0 && index < m_mediaObjects.size() ? m_mediaObjects.at(index) : nullptr;
}

// ---- Menus -------------------------------------------------------------------------------------

ContextMenuItems LibraryBrowserController::itemMenu() const
{
    return {ContextMenuItem::make(tr("Preview..."), QuickLook),
            ContextMenuItem::make(tr("Show in File Manager..."), ShowInFileManager), ContextMenuItem::separator(),
            ContextMenuItem::make(tr("Remove"), Remove)};
}

ContextMenuItems LibraryBrowserController::backgroundMenu() const
{
    ContextMenuItems items{ContextMenuItem::make(tr("Import files..."), Import)};
    if (!m_mediaObjects.isEmpty())
        items << ContextMenuItem::make(tr("Remove all files..."), RemoveAll);
    return items;
}

void LibraryBrowserController::runMenuCommand(int command)
{
    switch (command) {
    case QuickLook:
        updateQuickLookURL();
        break;
    case ShowInFileManager:
        showInFinderLibraryMedia();
        break;
    case Remove:
        removeLibraryMedia();
        break;
    case Import:
        importMenuLibraryMedia();
        break;
    case RemoveAll:
        removeAllLibraryMedia();
        break;
    default:
        break;
    }
}

void LibraryBrowserController::popUpMenu(const ContextMenuItems &items, QMouseEvent *event)
{
    if (!m_imageBrowserView)
        return;
    // popup() returns at once, so the command runs later from the event loop. The guarded pointer
    // drops it if the controller has been destroyed in the meantime.
    QPointer<LibraryBrowserController> self(this);
    QMenu *menu = buildContextMenu(tr("Library"), items,
                                   [self](const ContextMenuItem &item) {
                                       if (self)
                                           self->runMenuCommand(item.command);
                                   },
                                   m_imageBrowserView);
    // Each right click builds a new menu; without this, closed ones would pile up as children of
    // the browser.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Without an event the menu opens at the browser's top left corner.
    menu->popup(event ? event->globalPosition().toPoint() : m_imageBrowserView->mapToGlobal(QPoint()));
}

void LibraryBrowserController::imageBrowserCellWasRightClickedAtIndex(ImageBrowser *browser, qsizetype index,
                                                                      QMouseEvent *event)
{
    // With no idle test set, the menus open at any time.
    if (m_isIdle && !m_isIdle())
        return;
    // "Remove" and "Show in File Manager..." read this index, whereas the preview reads the
    // selection; setting both here keeps the commands on one item.
    m_indexOfRemovedItem = index;
    // The clicked item is the one every command of its menu acts on.
    if (browser)
        browser->setSelectionIndexes({index}, false);
    popUpMenu(itemMenu(), event);
}

void LibraryBrowserController::imageBrowserBackgroundWasRightClicked(ImageBrowser *, QMouseEvent *event)
{
    if (m_isIdle && !m_isIdle())
        return;
    popUpMenu(backgroundMenu(), event);
}

void LibraryBrowserController::updateQuickLookURL()
{
    // Cleared first, so that a request which fails below leaves no earlier item's URL behind.
    quickLookURL.clear();
    if (!m_imageBrowserView || m_imageBrowserView->selectionIndexes().isEmpty())
        return;
    const qsizetype index = m_imageBrowserView->selectionIndexes().first();
    if (index < 0 || index >= m_mediaObjects.size())
        return;
    const QString source = BookmarkData::resolve(m_mediaObjects.at(index)->mediaBookmark);
    if (source.isEmpty())
        return;
    // Must be set before the post, because whoever receives the notification reads the URL from
    // this controller.
    quickLookURL = QUrl::fromLocalFile(source);
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("quickLookRequestFromLibrary"), this);
}

void LibraryBrowserController::showInFinderLibraryMedia()
{
    // The index was stored when the menu opened, and the items may have been rebuilt since, so it
    // is checked again before use.
    if (m_indexOfRemovedItem < 0 || m_indexOfRemovedItem >= m_mediaObjects.size())
        return;
    const QString source = BookmarkData::resolve(m_mediaObjects.at(m_indexOfRemovedItem)->mediaBookmark);
    if (source.isEmpty())
        return;
    if (m_reveal)
        m_reveal(source);
    else
        revealInFileManager(source);
}

void LibraryBrowserController::importMenuLibraryMedia()
{
    const QList<QUrl> urls = m_choose ? m_choose(m_window) : librarybrowser::chooseWithPanel(m_window);
    if (!urls.isEmpty())
        importChosenMediaURLs(urls);
}

// ---- Drops and zoom ----------------------------------------------------------------------------

Qt::DropAction LibraryBrowserController::draggingEntered(const QMimeData *data)
{
    // Remembered because draggingUpdated repeats this answer without looking at the data again.
    // Contents are compared only at the drop, in performDragOperation.
    m_dragOperation = data && data->hasUrls() ? Qt::CopyAction : Qt::IgnoreAction;
    return m_dragOperation;
}

bool LibraryBrowserController::performDragOperation(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> dropped = librarybrowser::droppedFiles(data);
    if (dropped.isEmpty())
        return false;
    // A library file dragged back, or a file whose copy is already in the library, turns
    // the whole drop back.
    const QList<QUrl> listing = FileManager::folderListing(getAppSupportMediaLibraryPath());
    // Compares library files with dropped files pair by pair, up to 30 comparisons for ten library
    // files and three dropped ones. It finishes before the import starts, so a match leaves the
    // library unchanged.
    for (const QUrl &file : listing)
        for (const QUrl &url : dropped)
            if (FileManager::contentsEqualAtPath(file.toLocalFile(), url.toLocalFile()))
                return false;
    return importChosenMediaURLs(dropped);
}

// Leaves m_libraryZoomValue as it is, since an arbitrary zoom need not correspond to a step.
void LibraryBrowserController::updateZoomWithValue(double zoom)
{
    if (m_imageBrowserView)
        m_imageBrowserView->setZoomValue(float(zoom));
}

void LibraryBrowserController::updateZoomWithIndex(quint64 step)
{
    // Steps 0 to 4 are accepted; 5 or more changes neither the zoom nor the stored step. The type
    // is unsigned, so no lower bound is needed.
    if (step >= std::size(librarybrowser::zoomValues))
        return;
    updateZoomWithValue(librarybrowser::zoomValues[step]);
    m_libraryZoomValue = step;
}
