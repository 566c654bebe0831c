// SPDX-License-Identifier: MIT
// rs_extract: lists every image record in QV7_rs.bin and writes each one to
// a numbered 32-bit TGA file in the working directory. The archive is only read.
#include <cstdio>

#include "archive_format/archive_image.h"
#include "rs_extract/extract.h"
#include "rs_extract/messages.h"
#include "tool_run/huge_pages.h"
#include "tool_run/messages.h"
#include "tool_run/tool_run.h"

int main(int argc, char** argv) {
    const std::optional<rs::RunConsole> console = rs::begin_run();
    if (!console) {
        return 1;
    }
    if (rs::refuse_arguments(argc, argv, "rs_extract")) {
        return rs::end_run(*console, 1);
    }
    // On huge pages where the archive fills them: a 4 MiB archive then
    // costs two page faults instead of a thousand.
    alignas(rs::kHugePageAlignment) static rs::ArchiveImage image;
    rs::LoadedArchive loaded_archive;
    const rs::LoadOutcome loaded = rs::load_archive_image(image, loaded_archive);
    if (loaded != rs::LoadOutcome::loaded) {
        rs::print_load_failure(loaded);
        return rs::end_run(*console, 1);
    }
    const rs::FileIdentity& archive = loaded_archive.identity;
    if (rs::refuse_output_into_archive(archive, "rs_extract")) {
        return rs::end_run(*console, 1);
    }

    // Names repeat every kImageNameCycle records: each is written once, for
    // the last record of that name, the one rs_inject takes the file back into.
    static rs::NamedRecords named;
    rs::find_named_records(image, named);
    static rs::ExtractBuffers buffers;
    rs::ListedRecords listed(image, named);
    static rs::ListingText listing;
    listing.each_line_at_once = console->output_is_console;
    rs::WriteWay way = rs::WriteWay::create_new;
    int unwritten = 0;
    for (std::int32_t n = 0; n < named.count; ++n) {
        const rs::ImageRecord record = rs::listed_record(listed, n);
        const rs::ImageFileName name = rs::image_file_name(n);
        rs::add_listing_line(listing, record, name.data());
        if (named.owns_name(n)) {
            const rs::ExtractOutcome outcome =
                rs::write_image_file(image, record, name.data(), archive, buffers, way);
            rs::add_outcome_line(listing, outcome, name.data());
            unwritten += rs::extract_failed(outcome) ? 1 : 0;
        }
    }
    rs::write_listing(listing);

    rs::print_limit_notes(loaded_archive.size, named.count);
    if (unwritten != 0) {
        std::printf(rs::kFilesNotWrittenError, unwritten);
        return rs::end_run(*console, 1);
    }
    if (named.count == 0) {
        std::fputs(rs::kNoPictureNote.data(), stdout);
    }
    if (!rs::output_lost(*console)) {
        std::fputs(rs::kExtractedOK, stdout);
    }
    return rs::end_run(*console, 0);
}
