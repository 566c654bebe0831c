// SPDX-License-Identifier: MIT
// rs_inject: writes every numbered TGA file that is present back into its
// record of QV7_rs.bin, in place, after checking it against the record.
#include <cstdio>

#include "archive_format/archive_image.h"
#include "rs_inject/archive_update.h"
#include "rs_inject/inject.h"
#include "rs_inject/messages.h"
#include "rs_inject/unread_names.h"
#include "tool_run/huge_pages.h"
#include "tool_run/platform.h"
#include "tool_run/tool_run.h"

int main(int argc, char** argv) {
    const std::optional<rs::RunConsole> console = rs::begin_run();
    if (!console) {
        return 1;
    }
    if (rs::refuse_arguments(argc, argv, "rs_inject")) {
        return rs::end_run(*console, 1);
    }
    // On huge pages where the archive fills them: a 4 MiB archive then
    // costs two page faults instead of a thousand.
    alignas(rs::kHugePageAlignment) static rs::ArchiveImage image;
    static rs::InjectBuffers buffers;
    rs::ArchiveUpdate update = rs::open_archive_for_update(image);
    // Before any other refusal, which would print into the archive too; also
    // where the archive could not be opened for update: Command Prompt lets
    // no other program write the file it redirects into.
    if (update.opened && rs::refuse_output_into_archive(update.identity, "rs_inject")) {
        if (update.stream != nullptr) {
            std::fclose(update.stream);
        }
        return rs::end_run(*console, 1);
    }
    if (update.outcome != rs::UpdateOpenOutcome::opened) {
        rs::print_update_open_failure(update);
        return rs::end_run(*console, 1);
    }
    std::FILE* const archive = update.stream;

    static rs::NamedRecords records;
    rs::find_named_records(image, records);
    // Listed before any file is read: a name that Windows finds several
    // files for is read for none of them.
    const rs::NameSystem names = rs::folder_name_system();
    rs::FolderPictures pictures;
    rs::list_folder_pictures(".", pictures);
    rs::InjectCounts counts;
    for (std::int32_t n = records.first_number(); n < records.count; ++n) {
        if (!rs::name_is_read(pictures, names, n)) {
            continue;
        }
        const rs::ImageFileName name = rs::image_file_name(n);
        const rs::ImageFile file = rs::open_image_file(name.data());
        // No file of that name: the record is not being edited.
        if (!file.present) {
            continue;
        }
        rs::print_loading(name);
        if (console->output_is_console) {
            std::fflush(stdout);
        }
        const rs::ImageRecord& record = records.record(n);
        // A file that is present but could not be opened is refused as its open tells.
        rs::InjectResult result;
        switch (file.file.outcome) {
            case rs::OpenOutcome::opened:
                result = rs::inject_image_file(file.file, update, image, record, buffers);
                rs::close_file(file.file);
                break;
            case rs::OpenOutcome::absent:  // a link that points nowhere
            case rs::OpenOutcome::not_regular:
                result.outcome = rs::InjectOutcome::not_plain;
                break;
            case rs::OpenOutcome::failed:
                result.outcome = rs::InjectOutcome::not_opened;
                break;
        }
        std::fputs(rs::inject_outcome_text(result.outcome), stdout);
        rs::print_refusal_note(name, result, record);
        rs::count_outcome(result.outcome, n, counts);
    }
    // An edit saved under another name never reaches the archive; without a
    // word the summary would pass it over as if it had.
    for (const rs::UnreadName& unread : rs::unread_picture_names(pictures, names, records.count)) {
        rs::print_unread_note(unread, records.count);
    }
    rs::print_limit_notes(update.size, records.count);
    bool archive_write_failed = counts.write_failed;
    if (!rs::finish_archive(archive)) {
        std::fputs(rs::kArchiveNotWritten.data(), stdout);
        archive_write_failed = true;
    }
    // What was written must be where the name leads.
    if (counts.changed != 0 && rs::archive_replaced(update)) {
        std::fputs(rs::kArchiveReplaced.data(), stdout);
        archive_write_failed = true;
    }
    rs::print_original_note(update);
    if (!archive_write_failed) {
        rs::print_closing_note(records.count, counts);
    }

    // "All OK" promises that every file found is in the archive, on the
    // device, and that the person saw every line that says so.
    if (counts.failed == 0 && !archive_write_failed && !rs::output_lost(*console)) {
        std::fputs(rs::kAllOK, stdout);
    } else {
        std::printf(rs::kSummary, counts.successes(), counts.failed);
    }
    return rs::end_run(*console, archive_write_failed ? 1 : 0);
}
