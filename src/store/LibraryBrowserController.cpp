#include "store/LibraryBrowserController.h"

#include "platform/foundation/AppFolders.h"

QString LibraryBrowserController::getAppSupportMediaLibraryPath() const
{
    return AppFolders::mediaLibraryPath();
}
