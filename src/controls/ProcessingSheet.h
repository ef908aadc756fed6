#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The sheet a long task shows over its window (the clip reversal, the export): a line of
// text, a percentage and a two-state stop button. It is window-modal and never blocks the
// caller; the task keeps running while it shows. Pressing the button asks the task to stop
// (stopRequested); the button stays in its on state, as the task's owner sets it. Only its
// owner takes it down: Escape and the window's close button leave it up, so that the window
// stays blocked for as long as the task runs.
class ProcessingSheet : public QDialog
{
    Q_OBJECT

public:
    explicit ProcessingSheet(QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }
    QLabel *percentLabel() const { return m_percent; }
    QPushButton *stopButton() const { return m_stop; }

    // Shows the sheet over `window` (on its own when none) with the text and percentage,
    // the button in its on state.
    void begin(QWidget *window, const QString &text, const QString &percent);
    void setText(const QString &text);
    // Redrawn at once, so that a busy event loop still shows the figure.
    void setPercent(const QString &percent);
    // Closes the sheet.
    void end();

    void reject() override {}

signals:
    void stopRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_text = nullptr;
    QLabel *m_percent = nullptr;
    QPushButton *m_stop = nullptr;
};
