// The window's document.

#include "app/GLVideoController.h"

#include "app/Document.h"

Document *GLVideoController::document() const
{
    return m_document;
}

// Replaces the pointer that document() returns; nothing else is updated here.
void GLVideoController::setDocument(Document *document)
{
    m_document = document;
}


