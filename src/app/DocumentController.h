#pragma once

#include <QFileDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class Document;


// The application's document controller: the list of open documents, the Open panel,
// and the one way a file becomes a document. The first instance made becomes the shared
// one (the application delegate makes it at start-up).
//
// How a URL becomes a document window is installed by the document window code through
// setDocumentOpener(); until then a requested URL is only recorded.
class DocumentController : public QObject
{
    Q_OBJECT

public:
    using DocumentOpener = std::function<void(const QUrl &url)>;

    explicit DocumentController(QObject *parent = nullptr);
    ~DocumentController() override;

    // The shared controller; one is made (owned by the application object) when none exists.
    static DocumentController *sharedDocumentController();

    // The open documents, in the order they were opened.
    QList<Document *> documents() const { return m_documents; }
    // The document whose window is active, or null.
    Document *currentDocument() const;
    // A document joins the list when it opens and leaves it when it closes; the list
    // does not own it.
    void addDocument(Document *document);
    void removeDocument(Document *document);
    // Closes the open documents one after the other, each reviewing its unsaved changes;
    // `allClosed` runs once every one has closed. A document that stays open (its close
    // cancelled, or its save not done) ends the round there: the rest stay open.
    void closeAllDocuments(std::function<void()> allClosed);

    // Shows the Open panel ("Select a Video"): one file, audiovisual or project. A choice
    // is opened after a zero delay; cancelling opens nothing. While the panel is up a
    // second request brings it to the front instead of stacking another.
    void openDocument();

    // Opens `url` as a document through the installed opener.
    void openDocumentWithContentsOfURL(const QUrl &url);
    // Installs how a URL becomes a document; an empty function restores the default,
    // which records the URL and makes no window.
    void setDocumentOpener(DocumentOpener opener);
    // What the default opener has recorded, oldest first.
    QList<QUrl> requestedURLs() const { return m_requestedURLs; }

signals:
    // The Open panel was closed without a choice.
    void openPanelCancelled();
    // A document left the list.
    void documentRemoved();

private:
    void closeDocumentsFrom(QList<Document *> remaining, std::function<void()> allClosed);
    void beginOpenPanel();
    QFileDialog *makeOpenPanel();

    QList<Document *> m_documents;
    QPointer<QFileDialog> m_openPanel;
    DocumentOpener m_opener;
    QList<QUrl> m_requestedURLs;
};
