#pragma once
// Opening the program's own files in its work folder (the point journal and the files kept
// beside it). They are ours by name only: a link, a pipe or a device found under that name is
// refused, never followed, waited on, emptied or created through.

#include <string>

// Opens `path` with `flags` (the access mode, and O_CREAT where the file may be made) plus
// O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, and returns the descriptor. Anything but a regular file, a
// link to one included, is refused as "File access denied"; other failures raise InOutError
// with the system's reason.
int OpenWorkFile(const std::string &path, int flags);
