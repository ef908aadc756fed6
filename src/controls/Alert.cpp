/*
 * Shows alerts and questions and reports the answer through a callback. Each kind has one
 * replaceable presenter, shared by the whole process. When it is set, it is called directly and
 * the callback runs before the call returns; when it is empty, a message box is shown, the call
 * returns at once and the callback runs when the box finishes. Code after a call therefore can't
 * rely on the answer being there or not.
 */
#include "controls/Alert.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <QPointer>

namespace {

Alert::Presenter &presenter()
{
    // Returned by reference, so the setter replaces the very object that the run methods test and
    // call.
    static Alert::Presenter current;
    return current;
}

Alert::QuestionPresenter &questionPresenter()
{
    static Alert::QuestionPresenter current;
    return current;
}

Alert::SaveQuestionPresenter &saveQuestionPresenter()
{
    static Alert::SaveQuestionPresenter current;
    return current;
}

// A box that closes itself away once answered. A window that is closing may be on its way
// out: the box stands on its own then.
QMessageBox *messageBox(QMessageBox::Icon icon, QWidget *window, const QString &message,
                        const QString &informative)
{
    // The message serves as both window title and text.
    auto *box = new QMessageBox(icon, message, message, QMessageBox::NoButton,
                                window && window->isVisible() ? window : nullptr);
    box->setInformativeText(informative);
    // The box is deleted on close, so callers neither keep nor delete it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Follows the parent actually used: without one there is no window to be modal on, so the box
    // blocks input to the whole application.
    box->setWindowModality(box->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

} // namespace

void Alert::runAlert(QWidget *window, const QString &message, const QString &informative)
{
    // The null pointer becomes an empty function, which the other overload tests for before
    // calling.
    runAlert(window, message, informative, nullptr);
}

void Alert::runAlert(QWidget *window, const QString &message, const QString &informative,
                     std::function<void()> dismissed)
{
    if (presenter()) {
        presenter()(window, message, informative);
        if (dismissed)
            dismissed();
        return;
    }
    QMessageBox *box = messageBox(QMessageBox::Warning, window, message, informative);
    box->addButton(QObject::tr("Ok"), QMessageBox::AcceptRole);
    // Connected before show(), with the box as context, so the connection ends with the box.
    if (dismissed)
        QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)](int) { dismissed(); });
    box->show();
}

void Alert::setPresenter(Presenter newPresenter)
{
    // A parameter named presenter would hide the accessor called here.
    presenter() = std::move(newPresenter);
}

void Alert::runQuestion(QWidget *window, const QString &message, const QString &informative,
                        std::function<void(bool)> answered)
{
    if (questionPresenter()) {
        const bool ok = questionPresenter()(window, message, informative);
        if (answered)
            answered(ok);
        return;
    }
    QMessageBox *box = messageBox(QMessageBox::Question, window, message, informative);
    QAbstractButton *ok = box->addButton(QObject::tr("Ok"), QMessageBox::AcceptRole);
    box->addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    // The guarded pointer turns null if the button is destroyed. Testing it first also matters
    // when no button was clicked: clickedButton() is then null, and two nulls would compare equal
    // and count as "Ok".
    QPointer<QAbstractButton> okButton(ok);
    // The number that finished() carries is ignored, because for buttons added by text and role it
    // is no standard button code; the clicked button decides.
    QObject::connect(box, &QMessageBox::finished, box, [box, okButton, answered = std::move(answered)](int) {
        if (answered)
            answered(okButton && box->clickedButton() == okButton);
    });
    box->show();
}

void Alert::setQuestionPresenter(QuestionPresenter presenter)
{
    questionPresenter() = std::move(presenter);
}

void Alert::runSaveQuestion(QWidget *window, const QString &message, const QString &informative,
                            std::function<void(SaveAnswer)> answered)
{
    if (saveQuestionPresenter()) {
        const SaveAnswer answer = saveQuestionPresenter()(window, message, informative);
        if (answered)
            answered(answer);
        return;
    }
    QMessageBox *box = messageBox(QMessageBox::Warning, window, message, informative);
    QPointer<QAbstractButton> save(box->addButton(QObject::tr("Save"), QMessageBox::AcceptRole));
    QPointer<QAbstractButton> discard(box->addButton(QObject::tr("Don't Save"), QMessageBox::DestructiveRole));
    QAbstractButton *cancel = box->addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    // The cast holds because addButton() with a text and a role creates a QPushButton. Return
    // therefore saves.
    box->setDefaultButton(static_cast<QPushButton *>(save.data()));
    // Escape and the window's close button count as Cancel, so dismissing the box never discards
    // changes.
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, save, discard, answered = std::move(answered)](int) {
        if (!answered)
            return;
        const QAbstractButton *clicked = box->clickedButton();
        // Anything but a definite click on Save or Don't Save ends as Cancel, including no clicked
        // button at all.
        answered(save && clicked == save ? SaveAnswer::Save
                 : discard && clicked == discard ? SaveAnswer::DontSave
                                                  : SaveAnswer::Cancel);
    });
    box->show();
}

void Alert::setSaveQuestionPresenter(SaveQuestionPresenter presenter)
{
    saveQuestionPresenter() = std::move(presenter);
}
