// The front of the chain's paste (chain/ChainEditorPaste.cpp).

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"

void GLVideoController::pasteFilter()
{
    chainEditor().pasteFilter();
}
