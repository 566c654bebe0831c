// SPDX-License-Identifier: MIT
// Each I/O call that a run makes fails in turn: once doing nothing, with
// EIO, and, for reads and writes, once after moving half its bytes, with
// ENOSPC. Whatever fails, a tool says what was not done, ends with exit code
// 1 when work was lost, never reports as done what was not, and changes no
// byte that it was not meant to. rs_extract is also run over the files of an
// earlier run, and the open of an image file fails with each error that a
// person's own protection or a failure can give. The failures come from
// tests/fail_io.c, loaded into the native programs with LD_PRELOAD.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive_format/archive_image.h"
#include "archive_format/tga_image.h"
#include "rs_inject/archive_update.h"
#include "test_support.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

// What a folder must hold afterwards: nullopt where the bytes do not matter.
using ExpectedFiles = std::map<std::string, std::optional<Bytes>>;

ExpectedFiles exactly(const Entries& files) {
    ExpectedFiles expected;
    for (const auto& [name, bytes] : files) {
        expected[name] = bytes;
    }
    return expected;
}

struct Call {
    std::string kind;
    std::string target;
    std::size_t bytes;
};

std::string describe(const Call& call, const std::string& mode) {
    return call.kind + " " + call.target + " (" + std::to_string(call.bytes) + " bytes), " + mode;
}

struct FaultRun {
    int exit_code;
    std::string output;
    std::string errors;
    Entries files;
};

// Which calls of a run fail, and how.
struct Fault {
    std::string calls = "0";  // numbers from 1, separated by commas; 0: none fails
    std::string mode = "error";
    int error = EIO;
};

// Runs `program` in a fresh folder holding `start`, with `fault`, and, given
// `calls`, the list of calls that the run made.
FaultRun run_failing(const Entries& start, const std::string& program, const Fault& fault,
                     std::vector<Call>* calls = nullptr) {
    const WorkDir dir;
    for (const auto& [name, bytes] : start) {
        write_file(dir / name, bytes);
    }
    const fs::path log = dir.path().parent_path() / "calls.log";
    const std::string command = "env LD_PRELOAD=" + shell_quoted(FAIL_IO_LIBRARY) +
                                " FAIL_IO_CALL=" + fault.calls + " FAIL_IO_MODE=" + fault.mode +
                                " FAIL_IO_ERRNO=" + std::to_string(fault.error) +
                                " FAIL_IO_LOG=" + shell_quoted(log.string()) + " " + program;
    const WorkDir::Run run = dir.run(command);
    if (calls != nullptr) {
        std::ifstream in(log);
        for (Call call; in >> call.kind >> call.target >> call.bytes;) {
            calls->push_back(call);
        }
    }
    return {run.exit_code, run.output, run.errors, entries_in(dir.path())};
}

struct Expected {
    int exit_code;
    std::optional<std::string> output;  // nullopt when standard output itself failed
    ExpectedFiles files;
};

// `last_flush`: the failed call is the flush of standard output after the
// final line, which cannot take back a line already printed.
void expect_outcome(const FaultRun& run, const Expected& expected, const std::string& what,
                    bool last_flush) {
    EXPECT_EQ(run.exit_code, expected.exit_code) << what << "\n" << run.output << run.errors;
    EXPECT_EQ(run.errors, "") << what;
    if (run.exit_code != 0 && !last_flush) {
        EXPECT_EQ(run.output.find("\nOK\n"), std::string::npos) << what;
        EXPECT_EQ(run.output.find("All OK"), std::string::npos) << what;
    }
    if (expected.output) {
        EXPECT_EQ(run.output, *expected.output) << what;
    }
    for (const auto& [name, bytes] : run.files) {
        const auto wanted = expected.files.find(name);
        if (wanted == expected.files.end()) {
            ADD_FAILURE() << what << ": " << name << " should not be there";
        } else if (wanted->second && *wanted->second != bytes) {
            ADD_FAILURE() << what << ": " << name << " does not hold the bytes it should";
        }
    }
    for (const auto& [name, bytes] : expected.files) {
        if (bytes && run.files.count(name) == 0) {
            ADD_FAILURE() << what << ": " << name << " is missing";
        }
    }
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

bool is_image_name(const std::string& target) { return target.rfind("img", 0) == 0; }

// Every call of the run without failures, failed in each mode that applies.
template <typename Expect>
void fail_each_call(const Entries& start, const std::string& program, Expect expect) {
    std::vector<Call> calls;
    const FaultRun clean = run_failing(start, program, {}, &calls);
    ASSERT_EQ(clean.exit_code, 0) << clean.output;
    ASSERT_GT(calls.size(), 10u);
    // The console text reaches the interposer too (a build whose printing
    // calls slipped past it, fortified ones say, would fail less than it should).
    ASSERT_TRUE(std::any_of(calls.begin(), calls.end(), [](const Call& call) {
        return call.kind == "write" && call.target == "stdout";
    }));
    std::string current_image;
    for (std::size_t n = 1; n <= calls.size(); ++n) {
        const Call& call = calls[n - 1];
        if (is_image_name(call.target)) {
            current_image = call.target;
        }
        for (const std::string mode : {"error", "half"}) {
            if (mode == "half" && call.kind != "read" && call.kind != "write") {
                continue;
            }
            const FaultRun run = run_failing(start, program, {std::to_string(n), mode});
            const std::string what = "call " + std::to_string(n) + ": " + describe(call, mode);
            expect_outcome(run, expect(clean, call, current_image, mode), what,
                           n == calls.size() && call.kind == "flush");
        }
    }
}

// The failures reach only programs that load the C library of this machine.
bool available() { return kNativePrograms && fs::exists(FAIL_IO_LIBRARY); }

#define REQUIRE_NATIVE_PROGRAMS()                                                          \
    do {                                                                                   \
        if (!available()) {                                                                \
            GTEST_SKIP() << "faults are injected only into the native programs, on Linux"; \
        }                                                                                  \
    } while (false)

Entries sample_archive() {
    const WorkDir dir;
    EXPECT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    return entries_in(dir.path());
}

// The sample archive, and with it the files of an earlier extraction, one
// of them edited unless `edited` is false.
Entries sample_with_earlier_extraction(bool edited = true) {
    const WorkDir dir;
    EXPECT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    EXPECT_EQ(dir.run(kNativeExtract).exit_code, 0);
    if (edited) {
        EXPECT_EQ(dir.run(kSampleArchive + " mark " + image_name(3)).exit_code, 0);
    }
    return entries_in(dir.path());
}

// The sample archive with files that rs_inject would take back unchanged
// but that are not what rs_extract writes, so that the run writes over them:
// the third picture as a 24-bit file, shorter than the new one, and the
// fifth with bytes behind its pixels, longer.
Entries sample_with_other_forms_of_its_pictures() {
    Entries start = sample_with_earlier_extraction(false);
    start[image_name(2)] = as_24_bit(start.at(image_name(2)));
    start[image_name(4)] = start.at(image_name(4)) + Bytes(26, 0x5A);
    return start;
}

// The clean run's output with `line` after the listing line of `image`'s
// file, the last line that names it.
std::string with_line_after(const std::string& clean_output, const std::string& image,
                            const std::string& line) {
    const std::size_t line_end = clean_output.find('\n', clean_output.rfind(image + "  ["));
    std::string output = clean_output;
    output.insert(line_end + 1, line);
    return output;
}

// The clean run's output with `image` reported as not written.
std::string not_written(const std::string& clean_output, const std::string& image) {
    return replaced(
        with_line_after(clean_output, image, "ERROR: " + image + " could not be written\n"),
        "\nOK\n", "\nERROR: 1 image files could not be written\n");
}

// `image` as it stood before the run: absent, or the bytes it held.
void as_before(ExpectedFiles& files, const Entries& start, const std::string& image) {
    if (start.count(image) != 0) {
        files[image] = start.at(image);
    } else {
        files.erase(image);
    }
}

Expected expected_extraction(const Entries& start, const FaultRun& clean, const Call& call,
                             const std::string& mode) {
    // The request for the image's pages: refused, they stay as they were. The
    // look at what standard output is: unknown, it is not the archive.
    if (call.kind == "advise" || (call.target == "stdout" && call.kind == "status")) {
        return {0, clean.output, exactly(clean.files)};
    }
    if (call.target == "stdout") {
        return {1, std::nullopt, exactly(clean.files)};
    }
    if (call.target == kArchive) {
        if (call.kind == "read") {
            return {1, "ERROR: " + kArchive + " could not be read\n", exactly(start)};
        }
        if (call.kind == "close") {
            // Closing what was only read loses nothing.
            return {0, clean.output, exactly(clean.files)};
        }
        // The open, the check of what it opened, or the stream put on it:
        // the archive is there, but could not be opened.
        return {1,
                "ERROR: " + kArchive +
                    " could not be opened: another program may hold it, or this user may not "
                    "read it\n",
                exactly(start)};
    }
    const std::string& image = call.target;
    ExpectedFiles files = exactly(clean.files);
    // What the clean run said of the file (an edit left as it is) gives way
    // to what this run says.
    const std::string note = left_note(image, Left::differs);
    const std::string output = clean.output.find(note) == std::string::npos
                                   ? clean.output
                                   : replaced(clean.output, note, "");
    // A file that stood there and cannot be read whole is judged by what was
    // read, as rs_inject would judge it, and kept.
    if (call.kind == "read") {
        as_before(files, start, image);
        return {0, with_line_after(output, image, note), files};
    }
    // A file that was not written in full keeps no more than the bytes that
    // this run wrote, from its start: none after a failed close, which may
    // have lost any of them. Before its first write it is as it was; the cut
    // of a longer file's tail follows a whole write of bytes that the file
    // already held.
    if (call.kind == "write") {
        const Bytes& whole = clean.files.at(image);
        const std::size_t kept = mode == "half" ? call.bytes / 2 : 0;
        files[image] = Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept));
    } else if (call.kind == "close") {
        files[image] = Bytes{};
    } else {
        as_before(files, start, image);
    }
    return {1, not_written(output, image), files};
}

TEST(FaultInjection, ExtractorReportsEveryFailedCall) {
    REQUIRE_NATIVE_PROGRAMS();
    for (const Entries& start : {sample_archive(), sample_with_earlier_extraction(),
                                 sample_with_other_forms_of_its_pictures()}) {
        fail_each_call(
            start, kNativeExtract,
            [&](const FaultRun& clean, const Call& call, const std::string&,
                const std::string& mode) { return expected_extraction(start, clean, call, mode); });
    }
}

// The open of one image file fails with each error in turn, with the checks
// that follow it failing too where a case says so: in a fresh folder, where
// it makes the file, and over an earlier extraction, where it opens the
// picture that stands there. What the entry is, is named; only a failure is
// an error.
TEST(FaultInjection, ExtractorNamesWhatStandsThereAndReportsOnlyFailures) {
    REQUIRE_NATIVE_PROGRAMS();
    const std::string image = image_name(2);
    struct Case {
        bool earlier_files;
        int error;
        std::vector<int> also_failing;  // the calls after the open that fail too, from 1
        std::optional<Left> left;       // the note; nothing for an error
    };
    // After an open denied, the entry is looked at (1) and opened to write
    // alone (2): a file that can be written is one that may not be read.
    const Case cases[] = {
        {true, EACCES, {}, Left::differs},   {true, EACCES, {2}, Left::read_only},
        {true, EPERM, {2}, Left::read_only}, {true, EACCES, {1}, std::nullopt},
        {true, ELOOP, {}, Left::not_plain},  {true, EISDIR, {}, Left::not_plain},
        {true, ENXIO, {}, Left::not_plain},  {true, EROFS, {}, std::nullopt},
        {true, ENOSPC, {}, std::nullopt},    {true, EMFILE, {}, std::nullopt},
        {true, EIO, {}, std::nullopt},       {false, EACCES, {}, std::nullopt},
        {false, ENOSPC, {}, std::nullopt},   {false, EROFS, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const Entries start = c.earlier_files ? sample_with_earlier_extraction() : sample_archive();
        std::vector<Call> calls;
        const FaultRun clean = run_failing(start, kNativeExtract, {}, &calls);
        const auto open = std::find_if(calls.begin(), calls.end(), [&](const Call& call) {
            return call.kind == "open" && call.target == image;
        });
        ASSERT_NE(open, calls.end());
        const auto n = static_cast<int>(open - calls.begin()) + 1;
        std::string fail = std::to_string(n);
        for (const int after : c.also_failing) {
            fail += "," + std::to_string(n + after);
        }
        const FaultRun run = run_failing(start, kNativeExtract, {fail, "error", c.error});
        Expected expected{
            0, with_line_after(clean.output, image, c.left ? left_note(image, *c.left) : ""),
            exactly(clean.files)};
        if (!c.left) {
            expected = {1, not_written(clean.output, image), exactly(clean.files)};
        }
        as_before(expected.files, start, image);
        expect_outcome(run, expected,
                       std::string(c.earlier_files ? "over earlier files" : "fresh") + ", errno " +
                           std::to_string(c.error) + ", " + std::to_string(c.also_failing.size()) +
                           " more failing",
                       false);
    }
}

// A name repeats after 1,000 records, and is written once, for the last
// record of that name: each call of that write fails in turn, and the
// report follows the last record's listing line.
TEST(FaultInjection, ExtractorWritesARepeatedNameOnceAndReportsItsFailures) {
    REQUIRE_NATIVE_PROGRAMS();
    const std::string image = image_file_name(0).data();
    Bytes archive;
    for (int i = 0; i < kImageNameCycle + 1; ++i) {
        archive =
            archive + record_bytes(kFormatFourBytePixelsLast, 1, 1, static_cast<std::uint8_t>(i));
    }
    const Entries start{{kArchiveFileName, archive}};
    std::vector<Call> calls;
    const FaultRun clean = run_failing(start, kNativeExtract, {}, &calls);
    ASSERT_EQ(clean.exit_code, 0);
    ASSERT_EQ(clean.files.at(image), extraction_of(archive).files.at(image));
    std::vector<std::size_t> of_image;
    for (std::size_t n = 0; n < calls.size(); ++n) {
        if (calls[n].target == image) {
            of_image.push_back(n);
        }
    }
    std::vector<std::string> kinds;
    for (const std::size_t n : of_image) {
        kinds.push_back(calls[n].kind);
        for (const std::string mode : {"error", "half"}) {
            if (mode == "half" && calls[n].kind != "write") {
                continue;
            }
            const FaultRun run = run_failing(start, kNativeExtract, {std::to_string(n + 1), mode});
            expect_outcome(run, expected_extraction(start, clean, calls[n], mode),
                           "call " + std::to_string(n + 1) + ": " + describe(calls[n], mode),
                           false);
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"open", "write", "close"}));
}

// The records of an archive by image file name.
std::map<std::string, ImageRecord> records_of(const Bytes& archive) {
    const auto image = image_of(archive);
    std::map<std::string, ImageRecord> records;
    RecordScanner scanner(*image);
    while (const auto record = next_record(scanner)) {
        records[image_file_name(record->image_number).data()] = *record;
    }
    return records;
}

// `written` with the pixel bytes of `record` from `count` on as in `original`.
Bytes written_up_to(const Bytes& written, const Bytes& original, const ImageRecord& record,
                    std::size_t count) {
    Bytes archive = written;
    const auto first = static_cast<std::size_t>(pixel_data_offset(record)) + count;
    const auto end = static_cast<std::size_t>(pixel_data_offset(record) + pixel_data_size(record));
    std::copy(original.begin() + static_cast<std::ptrdiff_t>(first),
              original.begin() + static_cast<std::ptrdiff_t>(end),
              archive.begin() + static_cast<std::ptrdiff_t>(first));
    return archive;
}

TEST(FaultInjection, InjectorReportsEveryFailedCall) {
    REQUIRE_NATIVE_PROGRAMS();
    // The sample, extracted, with a few pictures edited: two marked, one
    // replaced by a 24-bit file stored top row first, and one saved under a
    // name that is not read.
    Entries start;
    {
        const WorkDir dir;
        ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
        ASSERT_EQ(dir.run(kNativeExtract).exit_code, 0);
        ASSERT_EQ(dir.run(kSampleArchive + " mark " + image_name(2)).exit_code, 0);
        ASSERT_EQ(dir.run(kSampleArchive + " mark " + image_name(4)).exit_code, 0);
        const ImageRecord sixth = pictures_of(read_file(dir / kArchive))[5].record;
        write_file(
            dir / image_name(5),
            tga_file(sixth.width, sixth.height, 24,
                     distinct_bytes(static_cast<std::size_t>(sixth.width * sixth.height * 3), 5),
                     0x20));
        fs::copy_file(dir / image_name(2), dir / "img002.png");
        start = entries_in(dir.path());
    }
    const std::string unread_note = "NOTE: img002.png was not read: only files named " +
                                    image_name(0) + " to " + image_name(kImageNameCycle - 1) +
                                    " are taken back\n";
    const Bytes& original = start.at(kArchive);
    const std::map<std::string, ImageRecord> records = records_of(original);
    const int pictures = static_cast<int>(records.size());
    // The edited pictures change the archive; the others are taken back unchanged.
    const std::vector<std::string> edited{image_name(2), image_name(4), image_name(5)};
    const std::string closing = changed_note(edited, pictures) + "\nAll OK\n";
    // The first write keeps the archive as it was: its note comes before the
    // closing one, and after an error of the archive.
    const std::string kept = original_kept_note();
    const std::string copy = kOriginalFileName.data();
    const std::string partial = kPartialOriginalFileName.data();

    fail_each_call(
        start, kNativeInject,
        [&](const FaultRun& clean, const Call& call, const std::string& image,
            const std::string& mode) -> Expected {
            const Bytes& written = clean.files.at(kArchive);
            // The look at what standard output is: unknown, it is not the archive.
            if (call.kind == "advise" || (call.target == "stdout" && call.kind == "status")) {
                return {0, clean.output, exactly(clean.files)};
            }
            if (call.target == "stdout") {
                return {1, std::nullopt, exactly(clean.files)};
            }
            // The working folder's listing, for the note: a listing that
            // fails gives no note and changes nothing else. Closing a
            // listing that was read in full loses nothing.
            if (call.target == ".") {
                return {
                    0,
                    call.kind == "close" ? clean.output : replaced(clean.output, unread_note, ""),
                    exactly(clean.files)};
            }
            // One picture's line ends in `word`, and its record holds its new
            // pixel bytes up to `count`, the old ones from there on.
            auto one_picture = [&](const std::string& word, std::size_t count, int exit_code) {
                ExpectedFiles files = exactly(clean.files);
                files[kArchive] = written_up_to(written, original, records.at(image), count);
                // After a failed write the archive's state is not counted.
                std::vector<std::string> still_changed = edited;
                std::erase(still_changed, image);
                const std::string note =
                    word == "error 5" ? "" : changed_note(still_changed, pictures - 1);
                const std::string output =
                    replaced(replaced(clean.output, "loading " + image + " ...successful\n",
                                      "loading " + image + " ..." + word + "\n"),
                             closing, note + summary(pictures - 1, 1));
                return Expected{exit_code, output, files};
            };
            if (is_image_name(call.target)) {
                const std::string not_opened =
                    "error 1\nNOTE: " + image +
                    " could not be opened: another program may hold it, or this user may not "
                    "read it";
                // Each file is read in one read of its whole length: one
                // that delivers less than the file holds failed.
                if (call.kind == "read") {
                    const bool header_read = mode == "half" && call.bytes / 2 >= 18;
                    return one_picture(header_read ? "error 4\nNOTE: " + image +
                                                         " ends before its last pixel: save the "
                                                         "picture again"
                                                   : not_opened,
                                       0, 0);
                }
                // The open, or the check of what it opened.
                return one_picture(not_opened, 0, 0);
            }
            // The copy of the archive as it was: its look-up, its file, the
            // reads of the archive for it, its flush, its name. A copy that
            // fails is said, leaves nothing, and stops no change. Once the
            // copy has its name, the first name's removal is all that is
            // left: failed, it stays a second name of the whole copy.
            if (call.target == copy || call.target == partial ||
                (call.kind == "read" && !image.empty())) {
                ExpectedFiles files = exactly(clean.files);
                if (call.kind == "remove") {
                    files[partial] = original;
                    return {0, clean.output, files};
                }
                files.erase(copy);
                return {0, replaced(clean.output, kept, original_not_written_note()), files};
            }
            if (call.kind == "read") {
                return {1, "ERROR: " + kArchive + " could not be read\n", exactly(start)};
            }
            if (call.kind == "fsync" || call.kind == "close") {
                return {1,
                        replaced(clean.output, kept + closing,
                                 "ERROR: " + kArchive + " could not be written\n" + kept +
                                     summary(pictures, 0)),
                        exactly(clean.files)};
            }
            if (image.empty()) {
                // The open for update, the check of what it opened, or the
                // stream put on it: the archive can still be read.
                return {1, "ERROR: " + kArchive + " cannot be opened for writing\n",
                        exactly(start)};
            }
            if (call.kind == "status") {
                // After the writes: what the name leads to cannot be learnt,
                // which does not make the archive replaced.
                return {0, clean.output, exactly(clean.files)};
            }
            // The seek or the write of one record.
            const auto size = static_cast<std::size_t>(pixel_data_size(records.at(image)));
            const std::size_t count = call.kind == "write" && mode == "half" ? size / 2 : 0;
            return one_picture("error 5", count, 1);
        });
}

// The calls of a run on `target`, by kind, in their order.
std::vector<std::string> calls_on(const std::vector<Call>& calls, const std::string& target) {
    std::vector<std::string> kinds;
    for (const Call& call : calls) {
        if (call.target == target) {
            kinds.push_back(call.kind);
        }
    }
    return kinds;
}

// Entries taken back as they were extracted cost the archive no call but its
// open, its check, its load and its flush to the device: no seek, no write.
// The flush comes in every run, for the writes of an earlier run that was
// stopped before its own; when it fails, the run says so.
TEST(FaultInjection, InjectorFlushesButWritesNothingForUnchangedFiles) {
    REQUIRE_NATIVE_PROGRAMS();
    const Entries start = sample_with_earlier_extraction(false);
    std::vector<Call> calls;
    const FaultRun run = run_failing(start, kNativeInject, {}, &calls);
    expect_outcome(run, {0, std::nullopt, exactly(start)}, "unchanged files", false);
    const auto pictures = static_cast<int>(pictures_of(start.at(kArchive)).size());
    const std::string closing = changed_note({}, pictures) + "\nAll OK\n";
    EXPECT_TRUE(run.output.ends_with(closing)) << run.output;
    EXPECT_EQ(
        calls_on(calls, kArchiveFileName),
        (std::vector<std::string>{"open", "status", "fcntl", "setup", "read", "fsync", "close"}));
    // A run that changes nothing keeps no copy, and does not look for one.
    EXPECT_TRUE(calls_on(calls, kOriginalFileName.data()).empty());
    EXPECT_TRUE(calls_on(calls, kPartialOriginalFileName.data()).empty());

    const auto fsync = std::find_if(calls.begin(), calls.end(),
                                    [](const Call& call) { return call.kind == "fsync"; });
    ASSERT_NE(fsync, calls.end());
    const FaultRun failed =
        run_failing(start, kNativeInject, {std::to_string(fsync - calls.begin() + 1)});
    expect_outcome(
        failed,
        {1,
         replaced(run.output, closing,
                  "ERROR: " + kArchive + " could not be written\n" + summary(pictures, 0)),
         exactly(start)},
        "the flush of unchanged files fails", false);
}

// A copy of the archive that stands there already is never read, written or
// named by either tool: rs_inject looks up its name before its first write,
// and that is all.
TEST(FaultInjection, NeitherToolTouchesACopyOfTheArchiveThatStandsThere) {
    REQUIRE_NATIVE_PROGRAMS();
    Entries start = sample_with_earlier_extraction();
    const Bytes theirs = distinct_bytes(1000, 8);
    start[kOriginalFileName.data()] = theirs;
    for (const auto& [program, calls_on_it] :
         {std::pair{kNativeExtract, std::vector<std::string>{}},
          std::pair{kNativeInject, std::vector<std::string>{"status"}}}) {
        std::vector<Call> calls;
        const FaultRun run = run_failing(start, program, {}, &calls);
        EXPECT_EQ(run.exit_code, 0) << program << "\n" << run.output;
        EXPECT_EQ(calls_on(calls, kOriginalFileName.data()), calls_on_it) << program;
        EXPECT_TRUE(calls_on(calls, kPartialOriginalFileName.data()).empty()) << program;
        EXPECT_EQ(run.output.find(kOriginalFileName.data()), std::string::npos) << run.output;
        EXPECT_TRUE(run.files.at(kOriginalFileName.data()) == theirs) << program;
    }
}

// Runs `program` in `dir`, its output to the null device, stops it before
// its call number `call` (from 1) and kills it there, as a closed window or
// a power cut would.
void kill_before_call(const WorkDir& dir, const char* program, std::size_t call) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || chdir(dir.path().c_str()) != 0) {
            _exit(127);
        }
        setenv("LD_PRELOAD", FAIL_IO_LIBRARY, 1);
        setenv("FAIL_IO_MODE", "stop", 1);
        setenv("FAIL_IO_CALL", std::to_string(call).c_str(), 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// A file that rs_extract writes over, its picture in another form, is
// emptied first: killed at the write, the run leaves no new header over the
// old file's rows, which rs_inject would take back as an edit, and the next
// run writes the file whole, as a run that was not stopped does.
TEST(FaultInjection, ExtractorKilledWhileItWritesOverAFileLeavesNoMixedFile) {
    REQUIRE_NATIVE_PROGRAMS();
    const Entries start = sample_with_other_forms_of_its_pictures();
    const std::string image = image_name(2);
    std::vector<Call> calls;
    const FaultRun clean = run_failing(start, kNativeExtract, {}, &calls);
    ASSERT_EQ(clean.exit_code, 0) << clean.output;
    const auto write = std::find_if(calls.begin(), calls.end(), [&](const Call& call) {
        return call.kind == "write" && call.target == image;
    });
    ASSERT_NE(write, calls.end());

    const WorkDir dir;
    for (const auto& [name, bytes] : start) {
        write_file(dir / name, bytes);
    }
    ASSERT_NO_FATAL_FAILURE(kill_before_call(dir, RS_EXTRACT_PATH,
                                             static_cast<std::size_t>(write - calls.begin()) + 1));
    EXPECT_TRUE(read_file(dir / image).empty());

    const WorkDir::Run next = dir.run_tool(kNativeExtract);
    EXPECT_EQ(next.output, clean.output);
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_TRUE(entries_in(dir.path()) == clean.files);
}

// rs_inject stopped at the second write of its copy of a long archive, then
// killed: no copy stands under the copy's name, and the archive is as it was.
// The next run writes over what the stopped one left, and keeps a whole copy.
TEST(FaultInjection, InjectorKilledDuringTheCopyLeavesNoCopyUnderItsName) {
    REQUIRE_NATIVE_PROGRAMS();
    const Bytes archive = record_bytes(32, 1, 1, 1) + distinct_bytes(kArchiveCapacity + 1000, 9);
    const Entries start{{kArchiveFileName, archive},
                        {image_file_name(0).data(), tga_file(1, 1, 32, {1, 2, 3, 4})}};
    const std::string partial = kPartialOriginalFileName.data();
    std::vector<Call> calls;
    const FaultRun clean = run_failing(start, kNativeInject, {}, &calls);
    ASSERT_EQ(clean.exit_code, 0) << clean.output;
    std::vector<std::size_t> writes;  // the copy's, by call number from 1
    for (std::size_t n = 0; n < calls.size(); ++n) {
        if (calls[n].kind == "write" && calls[n].target == partial) {
            writes.push_back(n + 1);
        }
    }
    ASSERT_GE(writes.size(), 2u);

    const WorkDir dir;
    for (const auto& [name, bytes] : start) {
        write_file(dir / name, bytes);
    }
    ASSERT_NO_FATAL_FAILURE(kill_before_call(dir, RS_INJECT_PATH, writes[1]));

    Entries stopped = start;
    const auto first_piece = static_cast<std::ptrdiff_t>(calls[writes[0] - 1].bytes);
    stopped[partial] = Bytes(archive.begin(), archive.begin() + first_piece);
    EXPECT_TRUE(entries_in(dir.path()) == stopped);

    const WorkDir::Run next = dir.run_tool(kNativeInject);
    EXPECT_EQ(next.output, clean.output);
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_TRUE(entries_in(dir.path()) == clean.files);
    EXPECT_TRUE(clean.files.at(kOriginalFileName.data()) == archive);
}

// An archive with another name is closed again as soon as its open shows
// it: no byte of it is read, and no image file or folder is opened.
TEST(FaultInjection, InjectorTouchesNothingElseOfAHardLinkedArchive) {
    REQUIRE_NATIVE_PROGRAMS();
    const WorkDir dir;
    ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    ASSERT_EQ(dir.run(kNativeExtract).exit_code, 0);
    ASSERT_EQ(dir.run(kSampleArchive + " mark " + image_name(2)).exit_code, 0);
    fs::create_hard_link(dir / kArchiveFileName, dir / "snapshot.bin");
    const Entries before = entries_in(dir.path());
    const fs::path log = dir.path().parent_path() / "calls.log";
    const WorkDir::Run run =
        dir.run("env LD_PRELOAD=" + shell_quoted(FAIL_IO_LIBRARY) +
                " FAIL_IO_LOG=" + shell_quoted(log.string()) + " " + kNativeInject);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(entries_in(dir.path()) == before);
    std::vector<Call> calls;
    std::ifstream in(log);
    for (Call call; in >> call.kind >> call.target >> call.bytes;) {
        calls.push_back(call);
    }
    EXPECT_EQ(calls_on(calls, kArchiveFileName),
              (std::vector<std::string>{"open", "status", "fcntl", "setup", "close"}));
    for (const Call& call : calls) {
        EXPECT_TRUE(call.target == kArchiveFileName || call.target == "stdout")
            << call.kind << " " << call.target;
    }
}

// The look at what the archive's name reaches after the writes fails with
// each error in turn: only the system's word that the name reaches no file
// means that the archive was replaced.
TEST(FaultInjection, InjectorCallsTheArchiveReplacedOnlyWhenItsNameReachesNoFile) {
    REQUIRE_NATIVE_PROGRAMS();
    const Entries start{{kArchive, record_bytes(32, 1, 1, 1)},
                        {image_name(0), tga_file(1, 1, 32, {1, 2, 3, 4})}};
    std::vector<Call> calls;
    const FaultRun clean = run_failing(start, kNativeInject, {}, &calls);
    ASSERT_EQ(clean.exit_code, 0);
    const auto status = std::find_if(calls.rbegin(), calls.rend(), [](const Call& call) {
        return call.kind == "status" && call.target == kArchive;
    });
    ASSERT_NE(status, calls.rend());
    const std::string n = std::to_string(calls.rend() - status);
    const std::string replaced_line =
        "ERROR: " + kArchive + " was replaced during the run: run rs_inject again\n";
    const struct {
        int error;
        bool replaced;
    } cases[] = {{ENOENT, true}, {ENOTDIR, true}, {EACCES, false}, {EIO, false}};
    for (const auto& c : cases) {
        const FaultRun run = run_failing(start, kNativeInject, {n, "error", c.error});
        const Expected expected =
            c.replaced ? Expected{1,
                                  replaced(clean.output,
                                           original_kept_note() + changed_note({image_name(0)}, 1) +
                                               "\nAll OK\n",
                                           replaced_line + original_kept_note() + summary(1, 0)),
                                  exactly(clean.files)}
                       : Expected{0, clean.output, exactly(clean.files)};
        expect_outcome(run, expected, "errno " + std::to_string(c.error), false);
    }
}

// The sweeps above fail the request for the image's pages on an archive too
// small to ask for huge pages; here the archive fills them, beside the files
// of an earlier extraction, one of them edited. However the system refuses
// (no huge pages built in, no memory for the request), the run is the same
// as when it grants them.
TEST(FaultInjection, ARefusedRequestForHugePagesChangesNothing) {
    REQUIRE_NATIVE_PROGRAMS();
    Entries start;
    {
        const WorkDir dir;
        ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
        Bytes archive = read_file(dir / kArchive);
        archive.resize(kArchiveCapacity);
        write_file(dir / kArchive, archive);
        ASSERT_EQ(dir.run(kNativeExtract).exit_code, 0);
        ASSERT_EQ(dir.run(kSampleArchive + " mark " + image_name(3)).exit_code, 0);
        start = entries_in(dir.path());
    }
    for (const std::string& program : {kNativeExtract, kNativeInject}) {
        std::vector<Call> calls;
        const FaultRun clean = run_failing(start, program, {}, &calls);
        ASSERT_EQ(clean.exit_code, 0) << program << "\n" << clean.output;
        std::vector<std::size_t> requests;
        for (std::size_t n = 0; n < calls.size(); ++n) {
            if (calls[n].kind == "advise") {
                requests.push_back(n + 1);
            }
        }
        ASSERT_EQ(requests.size(), 1u) << program;
        for (const int error : {EINVAL, ENOMEM, EAGAIN}) {
            const FaultRun run =
                run_failing(start, program, {std::to_string(requests[0]), "error", error});
            expect_outcome(run, {0, clean.output, exactly(clean.files)},
                           program + ": the request fails with errno " + std::to_string(error),
                           false);
        }
    }
}

}  // namespace
}  // namespace rs::test
