// SPDX-License-Identifier: MIT
#include "tool_run/files.h"

#include <optional>

namespace rs {

namespace {

std::optional<CreateOutcome> open_one_way(const char* name, const FileIdentity& archive,
                                          WriteWay way, CreatedFile& file) {
    file.way = way;
    switch (way) {
        case WriteWay::create_new:
            return create_new_file(name, file);
        case WriteWay::open_existing:
            return open_existing_entry(name, archive, file);
    }
    return CreateOutcome::failed;
}

}  // namespace

CreatedFile open_file_to_write(const char* name, const FileIdentity& archive, WriteWay first) {
    CreatedFile file;
    std::optional<CreateOutcome> outcome = open_one_way(name, archive, first, file);
    if (!outcome) {
        const WriteWay second =
            first == WriteWay::create_new ? WriteWay::open_existing : WriteWay::create_new;
        // Found taken, then free, or the other way round: it changed in between.
        outcome = open_one_way(name, archive, second, file);
    }
    // Taken when made and not found when opened: wine shows a link that
    // points nowhere so; elsewhere the name changed twice in between.
    if (!outcome) {
        outcome = look_up_entry(name) != EntryLookup::absent ? CreateOutcome::not_plain
                                                             : CreateOutcome::failed;
    }
    file.outcome = *outcome;
    return file;
}

CreatedFile reopen_file_to_write(const char* name, const FileIdentity& archive) {
    CreatedFile file;
    file.way = WriteWay::open_existing;
    file.outcome = open_existing_entry(name, archive, file).value_or(CreateOutcome::failed);
    return file;
}

std::size_t read_created_file(const CreatedFile& file, std::uint8_t* bytes, std::size_t size) {
    return read_file({file.handle, OpenOutcome::opened, file.size}, bytes, size);
}

}  // namespace rs
