/*
 * Drives document windows through saving, closing and quitting with real files in a temporary
 * folder, and judges the outcome by what is on disk, by the document's URL and by its edited mark.
 * A save is started by the document, finished in its panel by `choose()`, and written only once
 * the event loop has run, so the tests wait for a file, URL or mark before they go on. Edits are
 * undo steps made by `edit()`, and `SaveAnswers` replies in place of the user when a close or quit
 * asks about them.
 */
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QApplication>
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include "support/NamedPipe.h"
#include "DocumentTestSupport.h"
#include "platform/foundation/FileTags.h"
#include "platform/foundation/FileTypes.h"
#include "app/DocumentController.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/UndoManager.h"

using namespace doctest;

namespace {

// Tries the attribute on a throwaway file in the folder itself, because support depends on the
// file system mounted there. A false result makes the tests leave out their tag comparisons
// instead of failing, so the folder has to be writable for the answer to mean anything.
bool keepsTags(const QString &folder)
{
    const QString probe = folder + "/.probe";
    writeFile(probe, "x");
    const QByteArray name = QFile::encodeName(probe);
    const bool kept = ::setxattr(name.constData(), "user.xdg.tags", "p", 1, 0) == 0;
    QFile::remove(probe);
    return kept;
}

class DocumentSaveTest : public DocumentFixture
{
protected:
    // Fills in the save panel the command shows and chooses Save.
    void choose(Document *document, const QString &path, const QString &tags)
    {
        // The panel must have been opened already by `saveDocument()` or `saveDocumentAs()`. A
        // failed ASSERT leaves only this helper, and the calling test runs on to its own checks.
        QFileDialog *panel = document->currentSavePanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isVisible());
        panel->findChild<QLineEdit *>("fileNameEdit")->setText(path);
        panel->findChild<QLineEdit *>("tagsField")->setText(tags);
        // `QFileDialog::accept()` is protected while the one in `QDialog` is public. The call is
        // virtual, so the file dialog's own checks and its overwrite question still run.
        static_cast<QDialog *>(panel)->accept();
    }
};

// Covers both ways of Save on one document: as long as it stands for a movie the panel is shown,
// and once it stands for a project the file is written directly.
TEST_F(DocumentSaveTest, AMovieIsSavedAsANewProjectThenInPlace)
{
    // Two dots in the name show that the panel's suggestion drops the last suffix alone:
    // "holiday.movie.wav" becomes "holiday.movie".
    const QString movie = folder.filePath("holiday.movie.wav");
    writeWave(movie);
    Document *document = open(QUrl::fromLocalFile(movie));
    ASSERT_TRUE(settled(document));
    FakePlayer *player = fakePlayer(document);
    EXPECT_TRUE(document->windowIcon().isNull());

    struct Case {
        const char *tags;
        QStringList expectedTags;
        const char *file;
    };
    // The second tag text has a space before its last comma and nothing after it, so it must be
    // split at the commas, trimmed, and lose the empty piece: "Family, Summer ," gives two tags.
    const Case cases[] = {{"", {}, "holiday.ombrelfx"}, {"Family, Summer ,", {"Family", "Summer"}, "tagged.ombrelfx"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tags);
        // After the first round the document stands for the project just written, and Save would
        // then write in place. Going back to the movie's URL makes the panel appear again.
        document->setFileURL(QUrl::fromLocalFile(movie));
        document->saveDocument();
        QFileDialog *panel = document->currentSavePanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(panel->nameFilters().join(' '), "Ombrel project (*.ombrelfx)");
        EXPECT_EQ(panel->findChild<QLineEdit *>("fileNameEdit")->text(), "holiday.movie");
        const QString project = folder.filePath(c.file);
        choose(document, project, c.tags);
        EXPECT_FALSE(QFile::exists(project)); // written after a zero delay
        ASSERT_TRUE(testenv::waitUntil([&] { return QFile::exists(project); }));
        EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(project));
        EXPECT_EQ(document->fileType(), FileTypes::projectMimeType());
        EXPECT_FALSE(document->windowIcon().isNull());
        EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(project).toMap().contains("fileURL"));
        // Where the file system keeps tags, they are the panel's.
        if (keepsTags(folder.path())) {
            EXPECT_EQ(FileTags::tags(project), c.expectedTags);
        }
    }

    // Now a project: Save writes in place without a panel, pausing playback first.
    const QString inPlace = document->fileURL().toLocalFile();
    writeFile(inPlace, QByteArray()); // emptied, so that the write shows
    player->rate = 1.0;
    // Remembers the panel of the last round. Finding the same one after the save shows that no new
    // panel was made.
    QPointer<QFileDialog> lastPanel = document->currentSavePanel();
    document->saveDocument();
    EXPECT_EQ(player->pauses, 1);
    EXPECT_EQ(document->currentSavePanel(), lastPanel);
    ASSERT_TRUE(testenv::waitUntil([&] { return QFileInfo(inPlace).size() > 0; }));
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(inPlace).toMap().contains("fileURL"));
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(inPlace));
    document->closeDocument();
}

TEST_F(DocumentSaveTest, WithoutAPlayerSaveAndSaveAsDoNothing)
{
    // An empty URL opens an untitled window, which has no medium to put into a project.
    Document *document = open(QUrl());
    document->saveDocument();
    document->saveDocumentAs();
    EXPECT_EQ(document->currentSavePanel(), nullptr);
    document->closeDocument();
}

TEST_F(DocumentSaveTest, AFailedWriteIsReportedAndChangesNothing)
{
    const QString movie = folder.filePath("clip.wav");
    writeWave(movie);
    Document *document = open(QUrl::fromLocalFile(movie));
    ASSERT_TRUE(settled(document));
    // The medium goes: no project can refer to it, so nothing is written.
    ASSERT_TRUE(QFile::remove(movie));
    // Marks the document as edited beforehand, so that the check below can tell a failed save from
    // one that cleared the mark.
    document->updateChangeCount(true);
    const QString type = document->fileType();
    document->saveDocumentAs();
    choose(document, folder.filePath("clip.ombrelfx"), "");
    ASSERT_TRUE(testenv::waitUntil([&] { return !alerts.shown.isEmpty(); }));
    EXPECT_EQ(alerts.shown.first().first, "The project could not be saved.");
    EXPECT_EQ(alerts.shown.first().second, folder.filePath("clip.ombrelfx"));
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(movie));
    EXPECT_EQ(document->fileType(), type);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(QFile::exists(folder.filePath("clip.ombrelfx")));

    // A type other than the project's is not written: the save counts as cancelled.
    EXPECT_FALSE(document->saveToURL(QUrl::fromLocalFile(folder.filePath("x.mov")), "video/quicktime"));
    testenv::spin(20);
    EXPECT_FALSE(QFile::exists(folder.filePath("x.mov")));
    document->closeDocument();
}

TEST_F(DocumentSaveTest, AProjectIsAlwaysWrittenUnderTheProjectExtension)
{
    // The medium is named .mov so that the first case can type exactly its name into the panel.
    // Its bytes are kept to compare with at the end.
    const QString movie = folder.filePath("clip.mov");
    writeWave(movie);
    QFile source(movie);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray movieBytes = source.readAll();
    source.close();
    Document *document = open(QUrl::fromLocalFile(movie));
    ASSERT_TRUE(settled(document));

    // Any question the panel asks (it asks before overwriting) is answered No and noted.
    QStringList questions;
    QTimer answer;
    // A message box runs its own event loop, so the test would stay stuck inside `choose()` if
    // nobody answered. The timer still fires in that inner loop, rejects the box, and leaves the
    // text in `questions`, which must be empty at the end.
    QObject::connect(&answer, &QTimer::timeout, [&questions] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            questions << box->text();
            box->reject();
        }
    });
    answer.start(10);

    struct Case {
        const char *typed;
        const char *written;
    };
    // The extension is added to the typed name and replaces nothing, so "notes.txt" becomes
    // "notes.txt.ombrelfx". A name that already ends in the extension, in whatever letter case, is
    // kept as typed.
    const Case cases[] = {
        {"clip.mov", "clip.mov.ombrelfx"}, // the movie itself is never the target
        {"notes.txt", "notes.txt.ombrelfx"},
        {"holiday.movie", "holiday.movie.ombrelfx"},
        {"plain", "plain.ombrelfx"},
        {"Upper.OMBRELFX", "Upper.OMBRELFX"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // From the second round on the document is a project already, and Save As still has to
        // show a panel where Save would not.
        document->saveDocumentAs();
        choose(document, folder.filePath(c.typed), "");
        ASSERT_TRUE(testenv::waitUntil([&] { return QFile::exists(folder.filePath(c.written)); }));
        EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(folder.filePath(c.written)));
    }
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), movieBytes);
    document->closeDocument();
}

// An edit as the controllers make one: an undo step whose action registers its inverse.
void registerToggle(Document *document)
{
    // When the action runs as part of an undo, the new registration becomes the redo step, and
    // during a redo it becomes an undo step again. One call therefore gives a step that can be
    // undone and redone any number of times.
    document->undoManager()->registerUndoWithTarget(document, [document](const QVariant &) { registerToggle(document); }, {});
}

// Spinning after each registration keeps two edits in a row from falling into a single step. The
// test that undoes twice depends on having two.
void edit(Document *document)
{
    registerToggle(document);
    testenv::spin(); // the step closes once the event has been handled
}

// Answers the save question as told, for the life of the object, and counts the questions.
class SaveAnswers
{
public:
    // The presenter is set for the whole program and not for one window, so two of these objects
    // must not overlap: the first to be destroyed would also take away the other's presenter.
    explicit SaveAnswers(QList<Alert::SaveAnswer> answers) : m_answers(std::move(answers))
    {
        Alert::setSaveQuestionPresenter([this](QWidget *window, const QString &message, const QString &) {
            asked << qMakePair(window, message);
            // Answers are used up from the front. Once they run out the reply is Cancel, so an
            // unexpected question keeps the window open and shows up in the size of `asked`.
            return m_answers.isEmpty() ? Alert::SaveAnswer::Cancel : m_answers.takeFirst();
        });
    }
    // The presenter holds `this`, so it has to be taken out before the object goes.
    ~SaveAnswers() { Alert::setSaveQuestionPresenter(nullptr); }
    QList<QPair<QWidget *, QString>> asked;

private:
    QList<Alert::SaveAnswer> m_answers;
};

TEST_F(DocumentSaveTest, EditsUndoAndSavesTellWhetherTheWorkDiffersFromTheFile)
{
    const QString movie = folder.filePath("clip.wav");
    writeWave(movie);
    Document *document = open(QUrl::fromLocalFile(movie));
    ASSERT_TRUE(settled(document));
    EXPECT_FALSE(document->isDocumentEdited()); // opening is no edit
    edit(document);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->isWindowModified());
    // Now there are two steps. One undo leaves one and the document still differs, the second
    // leaves none and it is clean, and the redo brings one back.
    edit(document);
    document->undoManager()->undo();
    EXPECT_TRUE(document->isDocumentEdited());
    document->undoManager()->undo();
    EXPECT_FALSE(document->isDocumentEdited()); // back to what was opened
    EXPECT_FALSE(document->isWindowModified());
    document->undoManager()->redo();
    EXPECT_TRUE(document->isDocumentEdited());

    document->saveDocumentAs();
    choose(document, folder.filePath("clip.ombrelfx"), "");
    ASSERT_TRUE(testenv::waitUntil([&] { return !document->isDocumentEdited(); }));
    // The save was made with one step done, so zero steps is now the state that differs, although
    // it was the clean one before.
    document->undoManager()->undo(); // the saved work undone differs from the file again
    EXPECT_TRUE(document->isDocumentEdited());
    document->closeDocument();
}

TEST_F(DocumentSaveTest, ClosingAnEditedWindowAsksWhetherToSaveFirst)
{
    const QString movie = folder.filePath("clip.wav");
    writeWave(movie);
    const QString project = folder.filePath("saved.ombrelfx");
    struct Case {
        const char *name;
        QList<Alert::SaveAnswer> answers;
        bool fromProject; // the window's document is a project file already
        // Has an effect only where a panel appears, which takes the answer Save on a document that
        // is still a movie.
        bool panelCancelled;
        bool closes;
        // Whether the save asked for at closing wrote the project, as opposed to the file being
        // there from the earlier save.
        bool written;
    };
    using A = Alert::SaveAnswer;
    const Case cases[] = {
        {"cancel", {A::Cancel}, true, false, false, false},
        {"don't save", {A::DontSave}, true, false, true, false},
        {"save in place", {A::Save}, true, false, true, true},
        {"save through the panel", {A::Save}, false, false, true, true},
        {"save, panel cancelled", {A::Save}, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The path is shared by all cases, so a project left by the round before would pass for
        // one written in this round.
        QFile::remove(project);
        Document *document = open(QUrl::fromLocalFile(movie));
        ASSERT_TRUE(settled(document));
        if (c.fromProject) {
            // Saved once, then the file stands for that earlier save.
            document->saveDocumentAs();
            choose(document, project, "");
            ASSERT_TRUE(testenv::waitUntil([&] { return document->fileURL() == QUrl::fromLocalFile(project); }));
            // This text is no archive, so "fileURL" can be found in the file afterwards only if
            // the closing save wrote it anew. The wait above makes sure that the first save is
            // over and cannot overwrite the text.
            writeFile(project, "earlier");
        }
        edit(document);
        SaveAnswers answers(c.answers);
        document->close();
        ASSERT_EQ(answers.asked.size(), 1);
        EXPECT_EQ(answers.asked.first().first, document);
        EXPECT_EQ(answers.asked.first().second, c.fromProject
                                                   ? "Do you want to save the changes made to the document “saved.ombrelfx”?"
                                                   : "Do you want to save the changes made to the document “clip.wav”?");
        // Save on a movie cannot finish by itself: the close stays pending until the panel is
        // answered. Accepting it saves and then closes, while rejecting it gives up the close as
        // well.
        if (!c.fromProject && c.answers.first() == A::Save) {
            if (c.panelCancelled)
                static_cast<QDialog *>(document->currentSavePanel())->reject();
            else
                choose(document, project, "");
        }
        if (c.closes) {
            ASSERT_TRUE(deleted(document));
        } else {
            // There is no event to wait for when a window is meant to stay, so the loop runs for a
            // while to let a wrong deletion happen.
            testenv::spin(50);
            ASSERT_FALSE(gone.contains(document));
            EXPECT_TRUE(document->isVisible());
            EXPECT_TRUE(document->isDocumentEdited());
        }
        // Where there is no file, as after a cancelled panel, the result converts to an empty map
        // and counts as not written.
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(project).toMap().contains("fileURL"), c.written);
        EXPECT_EQ(QFile::exists(project), c.written || c.fromProject);
        if (!c.closes) {
            // Asked again at the next close, and an unedited window closes without a word.
            while (document->undoManager()->canUndo())
                document->undoManager()->undo();
            document->close();
            EXPECT_EQ(answers.asked.size(), 1);
            ASSERT_TRUE(deleted(document));
        }
    }
}

// Three windows are opened, and the first and third are edited. The callback given to
// `closeAllDocuments()` must run only when all of them have gone.
TEST_F(DocumentSaveTest, QuittingReviewsTheEditedWindowsOneByOneAndStopsAtACancel)
{
    const QString movie = folder.filePath("clip.wav");
    writeWave(movie);
    QList<Document *> documents;
    for (int i = 0; i < 3; ++i) {
        Document *document = open(QUrl::fromLocalFile(movie));
        ASSERT_TRUE(settled(document));
        document->registerWithDocumentController();
        if (i != 1)
            edit(document);
        documents << document;
    }
    bool quit = false;
    {
        // The first is discarded, the unedited second closes unasked, the third is kept.
        SaveAnswers answers({Alert::SaveAnswer::DontSave, Alert::SaveAnswer::Cancel});
        DocumentController::sharedDocumentController()->closeAllDocuments([&] { quit = true; });
        ASSERT_TRUE(deleted(documents[1]));
        EXPECT_TRUE(deleted(documents[0]));
        testenv::spin(50);
        EXPECT_EQ(answers.asked.size(), 2);
        EXPECT_FALSE(gone.contains(documents[2]));
        EXPECT_FALSE(quit);
    }
    // The block above has ended by now, so its `SaveAnswers` has removed its presenter before this
    // one sets its own. A single answer is enough because one edited window is left.
    SaveAnswers answers({Alert::SaveAnswer::DontSave});
    DocumentController::sharedDocumentController()->closeAllDocuments([&] { quit = true; });
    EXPECT_TRUE(deleted(documents[2]));
    EXPECT_TRUE(testenv::waitUntil([&] { return quit; }));
    EXPECT_TRUE(DocumentController::sharedDocumentController()->documents().isEmpty());
}

// One byte without any extension is accepted, so neither content nor type is judged here. An empty
// file, a folder and a missing path are refused.
TEST_F(DocumentSaveTest, ReadingOnlyChecksTheFileCanBeRead)
{
    const QString one = folder.filePath("one");
    writeFile(one, "x");
    writeFile(folder.filePath("empty"), "");
    QDir(folder.path()).mkdir("dir");
    Document document;
    EXPECT_TRUE(document.readFromURL(QUrl::fromLocalFile(one)));
    EXPECT_FALSE(document.readFromURL(QUrl::fromLocalFile(folder.filePath("empty"))));
    EXPECT_FALSE(document.readFromURL(QUrl::fromLocalFile(folder.filePath("dir"))));
    EXPECT_FALSE(document.readFromURL(QUrl::fromLocalFile(folder.filePath("missing"))));
    // A pipe named like a movie is refused at once, saying what it is.
    const NamedPipe pipe(folder.filePath("pipe.mov"));
    QString reason;
    // Opening a pipe for reading normally blocks until someone opens it for writing, and here
    // nobody does. The check has to recognise the pipe without waiting on it.
    EXPECT_TRUE(pipe.returnsWithoutWaiting(
        [&] { EXPECT_FALSE(document.readFromURL(QUrl::fromLocalFile(pipe.path()), &reason)); }));
    EXPECT_EQ(reason.toStdString(), "It is a pipe (FIFO), not a file.");
}

TEST(FileTags, AreWrittenCommaSeparatedAndSkippedWithoutAttributes)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("f");
    writeFile(file, "x");
    // Commas separate the stored tags, so one inside a tag is dropped and "a,b" becomes "ab". "
    // Red " is trimmed, which makes the last "Red" a duplicate, and the empty tag goes. The call
    // must succeed even where the file system keeps no attributes.
    ASSERT_TRUE(FileTags::setTags(file, {" Red ", "a,b", "", "Red"}));
    if (keepsTags(folder.path())) {
        EXPECT_EQ(FileTags::tags(file), (QStringList{"Red", "ab"}));
    }
    EXPECT_TRUE(FileTags::setTags(file, {}));
    EXPECT_TRUE(FileTags::tags(file).isEmpty());
    // A file system without attributes is tolerated, but a file that does not exist is a failure.
    EXPECT_FALSE(FileTags::setTags(folder.filePath("missing"), {"x"}));
}

} // namespace
