// SPDX-License-Identifier: MIT
// The archive as rs_inject changes it: opened once for reading and writing,
// loaded through that stream, written record by record in place, then
// flushed to the device and closed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "archive_format/archive_image.h"
#include "tool_run/platform.h"

namespace rs {

enum class UpdateOpenOutcome {
    opened,
    load_failed,  // missing or unreadable: the load's own outcome tells which
    read_only,    // it can be read, but not opened for writing
    hard_linked,  // it opened for writing, but has another name: not loaded
};

// The archive as it was before the run's first change, kept once beside it
// under kOriginalFileName, so that every change since can be undone by
// copying it back. It is written under kPartialOriginalFileName first and
// named only once whole, so that a run stopped part of the way never leaves
// a partial copy under the final name.
inline constexpr auto kOriginalFileName = joined(kArchiveFileName, ".original");
inline constexpr auto kPartialOriginalFileName = joined(kOriginalFileName, ".partial");

// The bytes that the copy moves at a time: a 4 MiB archive in 16 writes and
// 17 reads (the last finds its end), through a buffer of its own that only
// the copy touches. 64 KiB took as long, 1 MiB longer (bench/README.md).
inline constexpr std::size_t kOriginalCopyPiece = std::size_t{256} << 10;

// What became of that copy in this run, a closed set: every use switches over it.
enum class OriginalCopy {
    to_keep,      // nothing written yet: the first write makes the copy
    made,         // made by this run
    left,         // an entry of that name stood there, of any kind: left alone
    not_written,  // it could not be made whole; nothing is left of it
};

struct ArchiveUpdate {
    std::FILE* stream = nullptr;  // open for update while outcome is opened
    UpdateOpenOutcome outcome = UpdateOpenOutcome::load_failed;
    LoadOutcome load = LoadOutcome::not_found;
    bool opened = false;    // the archive's file was opened, and `identity` is its
    FileIdentity identity;  // which its name must still reach at the end of the run
    OriginalCopy original = OriginalCopy::to_keep;
    std::int64_t size = 0;  // the file's whole length when it was opened for update
};

// The archive loaded through a stream opened for reading and writing ("rb+":
// never created or truncated), which stays open for the in-place writes. It
// has no stream buffer: each record goes out in one write, so a write that
// failed leaves nothing behind to fail again at the close. Nothing waits: an
// archive that is a FIFO or a device is refused as one that cannot be read.
// An archive with another name (a hard link, as a backup snapshot makes) is
// closed again unread: a write would change that other copy too.
// An image aligned to kHugePageAlignment is backed by huge pages where the
// archive fills them (ask_for_huge_pages).
ArchiveUpdate open_archive_for_update(ArchiveImage& image, const char* path = kArchiveFileName);

// The console text for an archive that could not be opened for update.
void print_update_open_failure(const ArchiveUpdate& update);

// Writes one record's new pixel data over its old one. Bytes at or past
// kArchiveCapacity are never written: they were never loaded, so the
// extracted picture did not show them. false when the seek or the write
// failed; the stream is then clean for the next record. The run's first
// write keeps the archive as it was first (keep_original).
bool write_record_pixels(ArchiveUpdate& archive, const ImageRecord& record,
                         const std::uint8_t* pixels);

// The copy of the archive as it was, before its first byte changes: made
// only where the folder holds no entry of kOriginalFileName (of any kind,
// a link that points nowhere too; on Windows in any capitals), from every
// byte of the file, past kArchiveCapacity too, read through the update
// stream itself. Nothing that stands at that name is ever replaced, an entry
// that appears while the copy is made included, and what stands at the
// temporary name is replaced only when it holds the archive's first bytes
// and nothing else, as a stopped run leaves it. The archive's writes go on
// whatever this gives: they need no new space.
OriginalCopy keep_original(std::FILE* archive);

// The note on that copy when this run made it or could not make it:
// printed also after an error of the archive, since the copy is what undoes
// a write that went wrong.
void print_original_note(const ArchiveUpdate& update);

// Flushes the archive to the storage device, then closes it; false when
// either failed. Also when nothing was written in this run: an earlier run
// that was stopped before its flush may have left writes in the system's
// memory alone.
bool finish_archive(std::FILE* archive);

// Whether the name is known to reach another file, or none, than the one
// opened for update: another program renamed a file over it, or removed it,
// during the run, and what was written went into a file that nobody will
// read. A name that cannot be looked up (the folder lost its search
// permission, say) is not known to be replaced.
bool archive_replaced(const ArchiveUpdate& update, const char* path = kArchiveFileName);

}  // namespace rs
