// Saving a file so that a failed save loses nothing already saved: the one
// way the playlist and the preferences write their files.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Replaces the whole contents of the file at `path` with what `write` puts on
// the stream it is given (`write` returns false when it could not write
// everything; nothing is replaced then).
// - A symbolic link is followed to the file it leads to, which is replaced;
//   the link stays a link.
// - An existing target that is not a regular file (a directory, a device
//   node, a FIFO) is refused; so is a regular file its owner made read-only.
// - The new contents go to a temporary file beside the target, which then
//   takes the target's place, with an existing file's mode (and owner, where
//   the writer may give it). Where that folder is not writable but the file
//   is, the file is rewritten in place, after its new size has been reserved.
// True on success; otherwise false, with a reason a user can read ("Permission
// denied", "not a regular file") in `reason` when it is not NULL.
bool ReplaceFileContents(const char* path, const std::function<bool(std::FILE*)>& write,
                         std::string* reason);
