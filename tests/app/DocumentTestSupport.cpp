/*
 * Drives the document window from tests without a user. A timer answers file panels with synthetic
 * clicks and keys, and free functions pick from a combo box, send drag events and write small
 * files. The fake player is put in place either for one document, through withFakePlayer, or for
 * new ones, through the controllers maker that FakeControllers installs and clears. The export
 * helper works on a real window and moves forward by polling conditions with a time limit, so each
 * stage needs the one before it to have finished.
 */
#include "DocumentTestSupport.h"

#include "app/WindowExport.h"
#include "export/VideoExporter.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QtEndian>

namespace doctest {

PanelAnswerer::PanelAnswerer()
{
    // The ticks come from the event loop, including the nested one of a modal panel, so a test
    // blocked in such a panel still gets its answer.
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
    m_timer.start();
}

void PanelAnswerer::answer()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *panel = qobject_cast<QFileDialog *>(widget);
        if (!panel || !panel->isVisible())
            continue;
        // Counted before the panel is examined, so a panel rejected below for lacking its parts
        // counts too.
        ++m_answered;
        auto *buttons = panel->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!buttons || !name) {
            ADD_FAILURE() << "a file panel without its name field and buttons";
            // Rejecting closes the panel, so a modal loop around it ends and the test fails
            // instead of hanging.
            panel->reject();
            continue;
        }
        // The panel in front, as the window system puts a new panel (its name field types
        // with the focus, which keeps only the typed file chosen), the path typed over
        // whatever the field holds, then the panel's button.
        panel->activateWindow();
        QApplication::setActiveWindow(panel);
        if (!m_path.isEmpty()) {
            QTest::mouseClick(name, Qt::LeftButton);
            QTest::keySequence(name, QKeySequence::SelectAll);
            QTest::keyClicks(name, m_path);
        }
        for (QAbstractButton *button : buttons->buttons()) {
            const QDialogButtonBox::ButtonRole role = buttons->buttonRole(button);
            // The stored path picks the button: empty looks for the reject role, anything else for
            // the accept role. Only the first match is clicked.
            if (role == (m_path.isEmpty() ? QDialogButtonBox::RejectRole : QDialogButtonBox::AcceptRole)) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        }
    }
}

bool chooseInPopUp(QComboBox *popUp, const QString &title)
{
    // A null combo box and an unknown title both give -1, and nothing is changed or emitted.
    const int index = popUp ? popUp->findText(title) : -1;
    if (index < 0)
        return false;
    popUp->setCurrentIndex(index);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so slots
    // connected to it need this explicit signal.
    emit popUp->activated(index);
    return true;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

bool dropOnVideoView(Document *document, const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QWidget *view = document->videoController()->outlets().videoView;
    // The drop goes where the drag entered.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
    // The result is the drop's own accept flag; whether the enter event was accepted is not looked
    // at.
    return event.isAccepted();
}

void writeWave(const QString &path, int milliseconds)
{
    const quint32 rate = 8000;
    // For 100 ms: 8000 * 100 / 1000 = 800 samples, at two bytes each 1600 data bytes.
    const quint32 samples = rate * quint32(milliseconds) / 1000;
    const quint32 dataBytes = samples * 2;
    QByteArray wave;
    auto u32 = [&wave](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        wave.append(reinterpret_cast<const char *>(&le), 4);
    };
    auto u16 = [&wave](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        wave.append(reinterpret_cast<const char *>(&le), 2);
    };
    wave.append("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36. With 1600 data bytes the field holds 1636 and the file
    // is 1644 bytes long.
    u32(36 + dataBytes);
    wave.append("WAVEfmt ");
    u32(16);
    u16(1);        // PCM
    u16(1);        // mono
    u32(rate);
    u32(rate * 2); // bytes per second
    u16(2);        // block align
    u16(16);       // bits
    wave.append("data");
    u32(dataBytes);
    wave.append(QByteArray(int(dataBytes), '\0'));
    writeFile(path, wave);
}

Document::Controllers withFakePlayer(Document::Controllers controllers)
{
    if (!controllers.videoController)
        controllers.videoController = new GLVideoController;
    // The player keeps a reference to this controller, so the controller must be chosen first. One
    // object then serves as both opener and clock, replacing whatever the caller passed for those
    // two.
    auto *player = new FakePlayer(*controllers.videoController);
    controllers.opener = player;
    controllers.clock = player;
    return controllers;
}

FakeControllers::FakeControllers()
{
    Document::setControllersMaker([] { return withFakePlayer(); });
}

FakeControllers::~FakeControllers()
{
    Document::setControllersMaker(nullptr);
}

FakePlayer *fakePlayer(Document *document)
{
    // Null for a null document, and also when the document's opener is some other kind of player.
    return document ? dynamic_cast<FakePlayer *>(document->mediumOpener()) : nullptr;
}

// Call it after open() has returned a controller, since it works on the fixture's document.
bool RealWindowFixture::exportTo(const QString &movie)
{
    // An export runs its whole piece: longer than a window takes to open.
    constexpr int kExportWait = 120000;
    QAction *item = document->menuItem(QStringLiteral("exportDocumentAs"));
    if (!item || !testenv::waitUntil([&] { return document->validateMenuItem(item); }, kExportWait))
        return false;
    item->trigger();
    testenv::spin(20);
    QFileDialog *panel = document->currentSavePanel();
    if (!panel)
        return false;
    panel->setDirectory(QFileInfo(movie).absolutePath());
    if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(movie).fileName());
    // Invoked by name because accept is protected in QFileDialog.
    QMetaObject::invokeMethod(panel, "accept");
    VideoExporter &exporter = document->windowExport()->exporter();
    if (!testenv::waitUntil([&] { return exporter.completionSheetIsOpen(); }, kExportWait))
        return false;
    exporter.videoSavedOkFrom(nullptr);
    // A missing file has size 0, so this one test covers both an absent and an empty movie.
    return QFileInfo(movie).size() > 0;
}

} // namespace doctest
