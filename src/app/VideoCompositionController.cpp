/*
 * Looks the folder path up through AppFolders on every call.
 */
#include "app/VideoCompositionController.h"

#include "platform/foundation/AppFolders.h"

QString VideoCompositionController::getAppSupportOthersPath() const
{
    return AppFolders::otherFilesPath();
}
