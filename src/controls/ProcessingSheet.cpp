/*
 * Shows a modal sheet with a text, a percentage and a Stop button. The owner calls begin(),
 * updates the labels as work proceeds, then calls end(), which only hides the sheet so it can be
 * used again. Stop just emits a signal; ending the work is up to the owner.
 */
#include "controls/ProcessingSheet.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ProcessingSheet::ProcessingSheet(QWidget *parent) : QDialog(parent)
{
    setWindowFlag(Qt::Sheet, true);
    setWindowTitle(tr("Processing"));
    m_text = new QLabel(this);
    m_percent = new QLabel(this);
    m_percent->setMinimumWidth(48);
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setCheckable(true);
    // Otherwise Return in the dialog could press Stop.
    m_stop->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addWidget(m_text);
    row->addWidget(m_percent);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_stop, 0, Qt::AlignRight);
    // The user's press turns the button off; the owner's stop action turns it on again.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        // The click has already toggled the button, so a checked one reads unchecked here and is
        // set back before the signal.
        if (!m_stop->isChecked())
            m_stop->setChecked(true);
        emit stopRequested();
    });
}

void ProcessingSheet::begin(QWidget *window, const QString &text, const QString &percent)
{
    m_stop->setChecked(true);
    setText(text);
    setPercent(percent);
    // The flags are passed along because setParent() without them would embed the sheet as a child
    // widget.
    if (window && window->isVisible() && parentWidget() != window)
        setParent(window, windowFlags());
    setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    show();
}

void ProcessingSheet::setText(const QString &text)
{
    m_text->setText(text);
}

void ProcessingSheet::setPercent(const QString &percent)
{
    m_percent->setText(percent);
    // Paints at once, without waiting for the event loop.
    m_percent->repaint();
}

void ProcessingSheet::end()
{
    hide();
}

void ProcessingSheet::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
