/*
 * Connects a VoiceOverRecorder to a document window. The recorder asks for a name through a
 * callback that opens a window-modal sheet, reports its button state, and at the end announces the
 * file and its start time. That file then goes into the media library and into a new music effect
 * on the chain, timed from the recording's start. Outlets are looked up at each use, so the
 * widgets may come later than this object or be absent.
 */
#include "app/WindowVoiceOver.h"

#include "app/GLVideoController.h"
#include "audio/VoiceOverRecorder.h"
#include "chain/ChainEditor.h"
#include "model/ChainLookup.h"
#include "model/EffectChain.h"
#include "model/FilterEntry.h"
#include "overlay/RecordView.h"
#include "model/capabilities/AnimationTimeFilter.h"
#include "platform/media/Composition.h"
#include "platform/media/MutableComposition.h"
#include "playback/PlaybackEngine.h"
#include "store/LibraryBrowserController.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

WindowVoiceOver::WindowVoiceOver(GLVideoController &window, PlaybackClock &clock)
    : m_window(window), m_recorder(std::make_unique<VoiceOverRecorder>(
          clock, [this](std::function<void(bool ok, const QString &name)> done) { askForRecordName(std::move(done)); }))
{
    // This class is no QObject, so the recorder itself is the context of both connections. They
    // end with it, and the captured this is not used after the recorder is destroyed.
    QObject::connect(m_recorder.get(), &VoiceOverRecorder::recordButtonChanged, m_recorder.get(),
                     [this](bool acceptsClicks, bool running, bool hidden) { setRecordButton(acceptsClicks, running, hidden); });
    QObject::connect(m_recorder.get(), &VoiceOverRecorder::recordingFinished, m_recorder.get(),
                     [this](const QUrl &file, double startSeconds) { importRecording(file, startSeconds); });
}

WindowVoiceOver::~WindowVoiceOver()
{
    // The recorder first: it stops what runs and reaches this window no more.
    m_recorder.reset();
    // The sheet may be closed already; the guarded pointer is then null and the delete does
    // nothing.
    delete m_recordWindow.data();
}

void WindowVoiceOver::setRecordButton(bool acceptsClicks, bool running, bool hidden)
{
    // An absent outlet or a widget of another class gives null, and the news is dropped.
    auto *button = qobject_cast<RecordView *>(m_window.outlets().recordView.data());
    if (!button)
        return;
    button->setRecordViewAcceptsMouseDown(acceptsClicks);
    button->setSessionIsRunning(running);
    button->setHidden(hidden);
    button->update();
}

void WindowVoiceOver::askForRecordName(std::function<void(bool ok, const QString &name)> done)
{
    QWidget *video = m_window.outlets().videoView;
    // The sheet's parent is the top-level window, which window modality then blocks; without a
    // video view the sheet has no parent.
    auto *sheet = new QDialog(video ? video->window() : nullptr);
    sheet->setObjectName(QStringLiteral("recordWindow"));
    sheet->setWindowTitle(QObject::tr("Record Audio"));
    sheet->setWindowModality(Qt::WindowModal);
    // Deletion on close also clears m_recordWindow, which is how recordWindow() returns to null.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *prompt = new QLabel(QObject::tr("Name of the recording:"), sheet);
    auto *field = new QLineEdit(sheet);
    field->setObjectName(QStringLiteral("recordTextField"));
    field->setPlaceholderText(QStringLiteral("myRecord"));
    field->clear();
    auto *cancel = new QPushButton(QObject::tr("Cancel"), sheet);
    cancel->setObjectName(QStringLiteral("recordCancelButton"));
    // Push buttons in a dialog are auto-default and would take Return when focused; this leaves
    // Return to OK.
    cancel->setAutoDefault(false);
    auto *ok = new QPushButton(QObject::tr("OK"), sheet);
    ok->setObjectName(QStringLiteral("recordOkButton"));
    ok->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(sheet);
    layout->addWidget(prompt);
    layout->addWidget(field);
    layout->addLayout(buttons);
    sheet->setMinimumWidth(320);
    QObject::connect(ok, &QPushButton::clicked, sheet, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    // Return in the field is OK.
    QObject::connect(field, &QLineEdit::returnPressed, sheet, &QDialog::accept);
    // finished covers both OK and Cancel, so done gets an answer either way. The text is passed
    // even on Cancel, and the flag tells the two apart. The field is the sheet's child and still
    // exists here.
    QObject::connect(sheet, &QDialog::finished, sheet, [done = std::move(done), field](int result) {
        done(result == QDialog::Accepted, field->text());
    });
    m_recordWindow = sheet;
    // open() returns at once; the answer arrives later through finished.
    sheet->open();
    field->setFocus();
}

void WindowVoiceOver::importRecording(const QUrl &file, double startSeconds)
{
    if (LibraryBrowserController *library = m_window.outlets().libraryController)
        library->setupMediaURLs({file});
    ChainEditor &editor = m_window.chainEditor();
    EffectChain &chain = m_window.chain();
    const PlaybackEngine &playback = m_window.playback();
    // The new effect runs from the recording's start to the end of the composition (where a
    // new entry ends); its well then loads the file from that start.
    const auto placeFromRecordingStart = [&](Filter *effect) {
        const FilterEntryRef entry = ChainLookup::entryOf(chain.objectValues(), effect);
        // Index 1 of filterTime is the end time, so an entry with fewer than two times is left as
        // it is.
        if (!entry || entry->filterTime.size() < 2)
            return;
        const MediaTime start = editor.filterMediaTime(startSeconds);
        const MediaTime end = editor.filterMediaTime(entry->filterTime.at(1).seconds());
        chain.setEntryTimeRange(entry, start, end);
        // Effects with their own animation times get the same range, so that they agree with the
        // chain entry.
        if (auto *timed = dynamic_cast<AnimationTimeFilter *>(effect)) {
            timed->setAnimationStart(start);
            timed->setAnimationEnd(end);
        }
        const double d = playback.played().playerAsset ? playback.played().playerAsset->duration().seconds() : 0.0;
        // The row takes fractions of the asset's length: with 60 s, a start of 15 s gives 0.25 and
        // an end of 60 s gives 1.0. Times past the end are held at 1.0, and an unknown length
        // skips the step, which avoids dividing by zero.
        if (d > 0)
            editor.setFilterTimesRowFractions(effect, std::min(start.seconds() / d, 1.0),
                                              std::min(end.seconds() / d, 1.0));
    };
    editor.addMediaFilter(QStringLiteral("MusicFilter"), file, placeFromRecordingStart);
}
