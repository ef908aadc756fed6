// The window's document and the time display's mode on its check box.

#include "app/GLVideoController.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QSignalBlocker>

#include "app/Document.h"
#include "timeline/TimelineView.h"

Document *GLVideoController::document() const
{
    return m_document;
}

void GLVideoController::setDocument(Document *document)
{
    m_document = document;
}

void GLVideoController::setGlobalTimeIsInMinutes(bool inMinutes)
{
    m_globalTimeIsInMinutes = inMinutes;
    // Only shown: whoever set the mode updates the labels, and the box's own action would
    // set it again.
    if (QAbstractButton *box = outlets().timeMinutesCheck) {
        const QSignalBlocker quiet(box);
        box->setChecked(inMinutes);
    }
}

