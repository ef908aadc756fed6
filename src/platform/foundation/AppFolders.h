#pragma once

#include <QString>

// The program's per-user folders: "Presets" in Application Support, and in the Movies
// folder a folder named by the bundle identifier holding "Temp Files", "Media Library",
// "Record Files", "Reversed Files", "Converted Files", "Snapshots" and "Other Files".
//
// Each path function returns the folder's full path and first creates it, with the
// folders above it, unless a folder already stands there. Creation errors are ignored and
// the path is returned all the same: a caller that then cannot write there fails on its
// own write, as it would for any unwritable place.
namespace AppFolders {

QString presetsPath();
QString moviesFolderPath();
QString tempFilesPath();
QString mediaLibraryPath();
QString recordFilesPath();
QString reversedFilesPath();
QString convertedFilesPath();
QString snapshotsPath();
QString otherFilesPath();

// The start-up creation: "Presets", the Movies folder, then the seven folders in the order
// above. True when "Other Files" is a folder afterwards (the resource movies go there).
bool createAll();

// "Temp Files" is shared by every window and every running copy of the program, so each
// process works in a folder of its own, "Temp Files/<pid>-<process start time>", and each
// document in a folder of its own inside that. Emptying one document's folder can then
// never delete another window's or another process's files.
QString processTempFilesPath();

// The document's temporary folder (created). Empty for an id that is not a plain file
// name (empty, ".", "..", or holding "/" or NUL).
QString documentTempFilesPath(const QString &documentId);

// Deletes every entry of the document's temporary folder that is not a folder (a link is
// removed, not followed). Subfolders and everything outside the folder are left alone.
void emptyDocumentTempFiles(const QString &documentId);

// At launch: removes the process folders in "Temp Files" of processes no longer running.
// Folders whose names are not of the process-folder form, links, and the folders of
// running processes are left alone.
void removeStaleProcessTempFolders();

} // namespace AppFolders
