#pragma once
// The steps every safe write of the program takes, whichever file it replaces and however it
// got its temporary file: every byte handed to the kernel, the temporary file synced, then
// renamed over the target, with the rename itself made durable.

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

// The system's write, or a stand-in that makes the disk fail.
using FileWriteFunction = ssize_t (*)(int fd, const void *bytes, std::size_t count);

// Hands all of `bytes` to `fd` through `write`. Raises InOutError naming `path`: "Disk full" when
// there is no room or the file may grow no further.
void WriteAll(int fd, std::string_view bytes, const std::string &path, FileWriteFunction write);

// Syncs and closes `fd` (left -1 once it is closed, also when that fails), renames
// `temporaryPath` over `path` and syncs the folder. Raises InOutError naming `path` when the
// bytes may not be on disk under that name; a folder that cannot be synced is no such reason.
void CommitReplacement(int &fd, const std::string &temporaryPath, const std::string &path);

// As CommitReplacement, but the temporary file takes the name only when nothing stands under it:
// a file already there is never replaced, and raises InOutError (its number EEXIST).
void CommitNewFile(int &fd, const std::string &temporaryPath, const std::string &path);
