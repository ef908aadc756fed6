#include "app/DocumentController.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "app/Document.h"
#include "platform/foundation/FileTypes.h"

namespace {

QPointer<DocumentController> sharedController;

} // namespace

DocumentController::DocumentController(QObject *parent)
    : QObject(parent)
{
    if (!sharedController)
        sharedController = this;
}

DocumentController::~DocumentController()
{
    // A controller owned by the application object dies after the application itself;
    // a widget can no longer be deleted then, and the process is ending anyway.
    if (QCoreApplication::instance())
        delete m_openPanel.data();
}

DocumentController *DocumentController::sharedDocumentController()
{
    if (!sharedController)
        new DocumentController(QCoreApplication::instance());
    return sharedController;
}

Document *DocumentController::currentDocument() const
{
    const QWidget *active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    for (Document *document : m_documents) {
        if (document->window() == active)
            return document;
    }
    return nullptr;
}

void DocumentController::addDocument(Document *document)
{
    if (document && !m_documents.contains(document))
        m_documents.append(document);
}

void DocumentController::removeDocument(Document *document)
{
    if (m_documents.removeAll(document) > 0)
        emit documentRemoved();
}

void DocumentController::closeAllDocuments(std::function<void()> allClosed)
{
    closeDocumentsFrom(m_documents, std::move(allClosed));
}

void DocumentController::closeDocumentsFrom(QList<Document *> remaining, std::function<void()> allClosed)
{
    // A document may have gone (closed by other means) while an earlier one was reviewed.
    while (!remaining.isEmpty() && !m_documents.contains(remaining.first()))
        remaining.removeFirst();
    if (remaining.isEmpty()) {
        if (allClosed)
            allClosed();
        return;
    }
    Document *document = remaining.takeFirst();
    QPointer<DocumentController> self(this);
    document->reviewChangesThenClose([self, remaining, allClosed](bool closed) {
        if (!closed || !self)
            return;
        // On a later turn: the closed document finishes leaving first.
        QTimer::singleShot(0, self, [self, remaining, allClosed] {
            if (self)
                self->closeDocumentsFrom(remaining, allClosed);
        });
    });
}

void DocumentController::openDocument()
{
    if (m_openPanel && m_openPanel->isVisible()) {
        m_openPanel->raise();
        m_openPanel->activateWindow();
        return;
    }
    beginOpenPanel();
}

void DocumentController::beginOpenPanel()
{
    // One panel, made on first use and shown again for later requests, so that it opens
    // where the user last looked.
    if (!m_openPanel)
        m_openPanel = makeOpenPanel();
    m_openPanel->open();
}

QFileDialog *DocumentController::makeOpenPanel()
{
    // Qt's own dialog everywhere: it carries the panel's message and behaves the same on
    // every desktop. An application-level panel, not a sheet of some window.
    auto *panel = new QFileDialog(nullptr, tr("Select a Video"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::ReadOnly);  // no folders made from here
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setNameFilters(FileTypes::openPanelNameFilters());
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout())) {
        auto *message = new QLabel(tr("Navigate to the folder where you have the first video you want to import, "
                                      "select it and choose Open."),
                                   panel);
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    connect(panel, &QFileDialog::rejected, this, &DocumentController::openPanelCancelled);
    connect(panel, &QFileDialog::accepted, this, [this, panel] {
        const QStringList chosen = panel->selectedFiles();
        if (chosen.isEmpty())
            return;
        const QUrl url = QUrl::fromLocalFile(chosen.first());
        // The panel goes first; the document opens on the next pass of the event loop.
        QTimer::singleShot(0, this, [this, url] { openDocumentWithContentsOfURL(url); });
    });
    return panel;
}

void DocumentController::openDocumentWithContentsOfURL(const QUrl &url)
{
    if (!url.isValid())
        return;
    if (m_opener)
        m_opener(url);
    else
        m_requestedURLs.append(url);
}

void DocumentController::setDocumentOpener(DocumentOpener opener)
{
    m_opener = std::move(opener);
}
