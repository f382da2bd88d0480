#pragma once
// Why the kernel refused a path, in the words a user can act on.

#include <string>

// The reason for `error` met while opening or looking up `path`: ErrorText's words, except
// that a link the kernel's protected-symlinks rule would not follow (a link in a sticky,
// world-writable folder owned neither by the follower nor by the folder's owner) is named so.
std::string PathErrorText(const std::string& path, int error);
