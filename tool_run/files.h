// SPDX-License-Identifier: MIT
// What the tools make of the platform's file calls (platform.h), the same on
// every system: the two ways of opening an image file's name, tried in turn,
// and the read of such a file from its start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tool_run/platform.h"

namespace rs {

// Opens `name` to write, in binary mode, tried first in the way `first` and,
// only when that finds the name taken (create_new) or free (open_existing),
// in the other: a new file costs one call, and so does a file that stands
// there, given the way that worked for the name before. Nothing is ever
// written through another name, and nothing that may be the person's is
// changed here: an entry that stands there is opened as open_existing_entry
// opens it. What is not a regular file of one name that this user may read
// and write, other than `archive`, is left closed, with its kind. Every other
// failure is `failed`.
CreatedFile open_file_to_write(const char* name, const FileIdentity& archive, WriteWay first);

// The file that stands at `name` now, opened as open_file_to_write opens an
// existing one, never made: to reach a file again once its handle is gone.
CreatedFile reopen_file_to_write(const char* name, const FileIdentity& archive);

// Reads into `bytes`, from the file's start, until `size` bytes are in, the
// file ends or a read fails, and gives how many are in.
std::size_t read_created_file(const CreatedFile& file, std::uint8_t* bytes, std::size_t size);

}  // namespace rs
