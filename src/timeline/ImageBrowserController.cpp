#include "timeline/ImageBrowserController.h"

#include <QAction>
#include <QMenu>

void ImageBrowserController::updateAppMenuForMarkers(QAction *item)
{
    if (!item)
        return;
    auto *menu = new QMenu(tr("No markers"), qobject_cast<QWidget *>(item->parent()));
    QAction *none = menu->addAction(tr("No markers"));
    none->setEnabled(false);
    item->setMenu(menu);
}
