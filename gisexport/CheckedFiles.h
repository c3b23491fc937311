#pragma once
// Local files as GDAL's drivers write them, with every failed write kept. Some drivers (KML,
// GeoJSON) never look at what a write returned, so on a full disk they would finish a
// truncated file as if it were whole; through these paths the failure is seen all the same.

#include <string>

// `path` as the drivers are to be given it: the same file, through GDAL's virtual file system
// under a prefix of our own whose every write, flush and close is checked.
std::string CheckedPath(const std::string &path);

// Forgets the failures seen so far; call before writing.
void ForgetWriteFailures();

// Raises ExportFailure with the reason of the first write that failed under a checked path
// since ForgetWriteFailures ("Disk full"), if any did.
void RaiseWriteFailure();
