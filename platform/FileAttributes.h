#pragma once
// What a replaced file had besides its bytes, given to the file that replaces it.

#include <sys/stat.h>

// Gives `to` the owner, group and permission bits in `from` (those of the file open as
// `fromFd`), then its user.* extended attributes and its access ACL. What the saver may not
// set is left as it is: never a reason to fail the save.
void CopyFileAttributes(int fromFd, const struct stat& from, int to);
