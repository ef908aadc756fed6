#pragma once

#include <QString>

#include <functional>

class QWidget;

// The one way the program tells the user something went wrong: a message with an
// explanation and the button "Ok". It never blocks the caller; the box is window-modal
// on `window` when given. Tests replace the presenter to see what would be shown.
class Alert
{
public:
    using Presenter = std::function<void(QWidget *window, const QString &message, const QString &informative)>;

    static void runAlert(QWidget *window, const QString &message, const QString &informative);
    // The same; `dismissed` runs once the box has been closed (under a test's presenter,
    // right after the presenter), for what must wait until the user has read it.
    static void runAlert(QWidget *window, const QString &message, const QString &informative,
                         std::function<void()> dismissed);
    // An empty presenter restores the message box.
    static void setPresenter(Presenter presenter);

    // A question with the buttons "Ok" and "Cancel", window-modal on `window` when given;
    // `answered` runs once with true for "Ok" (closing the box is "Cancel"). Never blocks.
    using QuestionPresenter = std::function<bool(QWidget *window, const QString &message, const QString &informative)>;
    static void runQuestion(QWidget *window, const QString &message, const QString &informative,
                            std::function<void(bool)> answered);
    // Tests answer the questions; an empty presenter restores the message box.
    static void setQuestionPresenter(QuestionPresenter presenter);

    // Whether to save a document's changes before it closes: "Save", "Don't Save" and
    // "Cancel", window-modal on `window` when given; `answered` runs once with the answer
    // (closing the box is "Cancel"). Never blocks.
    enum class SaveAnswer { Save, DontSave, Cancel };
    using SaveQuestionPresenter = std::function<SaveAnswer(QWidget *window, const QString &message, const QString &informative)>;
    static void runSaveQuestion(QWidget *window, const QString &message, const QString &informative,
                                std::function<void(SaveAnswer)> answered);
    // Tests answer the question; an empty presenter restores the message box.
    static void setSaveQuestionPresenter(SaveQuestionPresenter presenter);
};
