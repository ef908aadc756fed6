#include "composition/ImageBrowserForegroundLayer.h"

#include <QPainter>

void ImageBrowserForegroundLayer::drawInContext(QPainter &context)
{
    if (!owner)
        return;
    context.setRenderHint(QPainter::Antialiasing);
    paintSelection(context, selectionDrawing());
}
