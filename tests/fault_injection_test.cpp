// Each I/O call that a run makes fails in turn: once doing nothing, with
// EIO, and, for reads and writes, once after moving half its bytes, with
// ENOSPC. Whatever fails, a tool says what was not done, ends with exit code
// 1 when work was lost, never reports as done what was not, and changes no
// byte that it was not meant to. rs_extract is also run over the files of an
// earlier run, and its creating open fails with each error that a person's
// own protection or a failure can give. The failures come from
// tests/fail_io.c, loaded into the native programs with LD_PRELOAD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
// of them edited unless `edited` is false: every file that a run replaces
// changes.
Entries sample_with_earlier_extraction(bool edited = true) {
    const WorkDir dir;
    EXPECT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    EXPECT_EQ(dir.run(kNativeExtract).exit_code, 0);
    if (edited) {
        EXPECT_EQ(dir.run(kSampleArchive + " mark img003.tga").exit_code, 0);
    }
    return entries_in(dir.path());
}

// The clean run's output with `image` reported as not written, for its first
// listing line from `from` on.
std::string not_written(const std::string& clean_output, const std::string& image,
                        std::size_t from = 0) {
    const std::size_t line_end = clean_output.find('\n', clean_output.find(image + "  [", from));
    std::string output = clean_output;
    output.insert(line_end + 1, "ERROR: " + image + " could not be written\n");
    return replaced(output, "\nOK\n", "\nERROR: 1 image files could not be written\n");
}

// `image` as it stood before the run: absent, or the bytes it held.
void as_before(ExpectedFiles& files, const Entries& start, const std::string& image) {
    if (start.count(image) != 0) {
        files[image] = start.at(image);
    } else {
        files.erase(image);
    }
}

Expected expected_extraction(const Entries& start, const FaultRun& clean, const Call& call) {
    // The request for the image's pages: refused, they stay as they were.
    if (call.kind == "advise") {
        return {0, clean.output, exactly(clean.files)};
    }
    if (call.target == "stdout") {
        return {1, std::nullopt, exactly(clean.files)};
    }
    if (call.target == "QV7_rs.bin") {
        if (call.kind == "read") {
            return {1, "ERROR: QV7_rs.bin could not be read\n", exactly(start)};
        }
        if (call.kind == "close") {
            // Closing what was only read loses nothing.
            return {0, clean.output, exactly(clean.files)};
        }
        // The open, the check of what it opened, or the stream put on it.
        return {1, "ERROR: QV7_rs.bin not found\n", exactly(start)};
    }
    // An image file that was not written in full. Until it was emptied it
    // holds what it held; after that, what it holds does not matter.
    ExpectedFiles files = exactly(clean.files);
    if (call.kind == "open" || call.kind == "status" || call.kind == "fcntl" ||
        call.kind == "truncate") {
        as_before(files, start, call.target);
    } else {
        files[call.target] = std::nullopt;
    }
    return {1, not_written(clean.output, call.target), files};
}

TEST(FaultInjection, ExtractorReportsEveryFailedCall) {
    REQUIRE_NATIVE_PROGRAMS();
    for (const Entries& start : {sample_archive(), sample_with_earlier_extraction()}) {
        fail_each_call(start, kNativeExtract,
                       [&](const FaultRun& clean, const Call& call, const std::string&,
                           const std::string&) { return expected_extraction(start, clean, call); });
    }
}

// The creating open of one image file fails with each error in turn, in a
// fresh folder and over an earlier extraction. Only a file that stands there
// and that this user may not write is left alone in silence.
TEST(FaultInjection, ExtractorLeavesAloneOnlyAFileThePersonProtected) {
    REQUIRE_NATIVE_PROGRAMS();
    const std::string image = "img003.tga";
    struct Case {
        bool earlier_files;
        int error;
        bool entry_check_fails;  // the check for an entry that follows fails too
        bool silent;
    };
    const Case cases[] = {
        {true, EACCES, false, true},   {true, EPERM, false, true},   {true, EACCES, true, false},
        {false, EACCES, false, false}, {true, EROFS, false, false},  {true, ENOSPC, false, false},
        {true, EDQUOT, false, false},  {true, EMFILE, false, false}, {true, EIO, false, false},
        {false, ENOSPC, false, false},
    };
    for (const Case& c : cases) {
        const Entries start = c.earlier_files ? sample_with_earlier_extraction() : sample_archive();
        std::vector<Call> calls;
        const FaultRun clean = run_failing(start, kNativeExtract, {}, &calls);
        const auto open = std::find_if(calls.begin(), calls.end(), [&](const Call& call) {
            return call.kind == "open" && call.target == image;
        });
        ASSERT_NE(open, calls.end());
        const auto n = static_cast<std::size_t>(open - calls.begin()) + 1;
        const std::string fail =
            std::to_string(n) + (c.entry_check_fails ? "," + std::to_string(n + 1) : "");
        const FaultRun run = run_failing(start, kNativeExtract, {fail, "error", c.error});
        Expected expected{0, clean.output, exactly(clean.files)};
        if (!c.silent) {
            expected = {1, not_written(clean.output, image), exactly(clean.files)};
        }
        as_before(expected.files, start, image);
        expect_outcome(run, expected,
                       std::string(c.earlier_files ? "over earlier files" : "fresh") + ", errno " +
                           std::to_string(c.error) +
                           (c.entry_check_fails ? ", entry check fails" : ""),
                       false);
    }
}

// A name that repeats (1,001 records) is opened again with every check of
// its first write, and each call of that second write fails in turn: until
// the file was emptied it keeps the first record's picture, and the run says
// that it was not written. The first picture is the larger, so that the file
// must be emptied.
TEST(FaultInjection, ExtractorReportsEveryFailedCallOfARepeatedName) {
    REQUIRE_NATIVE_PROGRAMS();
    const std::string image = "img000.tga";
    Bytes archive;
    Bytes first_thousand;
    for (int i = 0; i < 1001; ++i) {
        const Bytes record = record_bytes(32, i == 0 ? 2 : 1, 1, static_cast<std::uint8_t>(i));
        archive.insert(archive.end(), record.begin(), record.end());
        if (i == 999) {
            first_thousand = archive;
        }
    }
    const Bytes first_picture =
        run_failing({{"QV7_rs.bin", first_thousand}}, kNativeExtract, {}).files.at(image);
    const Entries start{{"QV7_rs.bin", archive}};
    std::vector<Call> calls;
    const FaultRun clean = run_failing(start, kNativeExtract, {}, &calls);
    ASSERT_EQ(clean.exit_code, 0);
    ASSERT_NE(clean.files.at(image), first_picture);
    std::vector<std::size_t> opens;
    for (std::size_t n = 0; n < calls.size(); ++n) {
        if (calls[n].kind == "open" && calls[n].target == image) {
            opens.push_back(n);
        }
    }
    ASSERT_EQ(opens.size(), 2u) << "one open for each of the two records of that name";
    const std::size_t second_line = clean.output.find(image + "  [") + 1;
    std::vector<std::string> kinds;
    for (std::size_t n = opens[1]; n < calls.size() && calls[n].target == image; ++n) {
        const Call& call = calls[n];
        kinds.push_back(call.kind);
        for (const std::string mode : {"error", "half"}) {
            if (mode == "half" && call.kind != "write") {
                continue;
            }
            const FaultRun run = run_failing(start, kNativeExtract, {std::to_string(n + 1), mode});
            ExpectedFiles files = exactly(clean.files);
            const bool emptied = call.kind != "open" && call.kind != "status" &&
                                 call.kind != "fcntl" && call.kind != "truncate";
            files[image] = emptied ? std::nullopt : std::optional<Bytes>(first_picture);
            expect_outcome(run, {1, not_written(clean.output, image, second_line), files},
                           "call " + std::to_string(n + 1) + ": " + describe(call, mode), false);
        }
    }
    // The checks come before anything is emptied.
    const std::vector<std::string> checked_first = {"open", "status", "truncate"};
    ASSERT_GE(kinds.size(), checked_first.size());
    EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 3), checked_first);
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

std::string summary(int successes, int failures) {
    char text[80];
    std::snprintf(text, sizeof text, "\n%3d images: successful\n%3d images: failed\n", successes,
                  failures);
    return text;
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
        ASSERT_EQ(dir.run(kSampleArchive + " mark img002.tga").exit_code, 0);
        ASSERT_EQ(dir.run(kSampleArchive + " mark img004.tga").exit_code, 0);
        write_file(dir / "img005.tga",
                   tga_file(100, 60, 24, distinct_bytes(100 * 60 * 3, 5), 0x20));
        fs::copy_file(dir / "img002.tga", dir / "img002.png");
        start = entries_in(dir.path());
    }
    const std::string unread_note =
        "NOTE: img002.png was not read: only files named img000.tga to img999.tga are taken back\n";
    const Bytes& original = start.at("QV7_rs.bin");
    const std::map<std::string, ImageRecord> records = records_of(original);
    const int pictures = static_cast<int>(records.size());
    // The edited pictures change the archive; the others are taken back unchanged.
    const std::vector<std::string> edited{"img002.tga", "img004.tga", "img005.tga"};
    const std::string closing = changed_note(edited, pictures) + "\nAll OK\n";

    fail_each_call(
        start, kNativeInject,
        [&](const FaultRun& clean, const Call& call, const std::string& image,
            const std::string& mode) -> Expected {
            const Bytes& written = clean.files.at("QV7_rs.bin");
            if (call.kind == "advise") {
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
                files["QV7_rs.bin"] = written_up_to(written, original, records.at(image), count);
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
                // Each file is read in one read of its whole length.
                if (call.kind == "read") {
                    const bool header_read = mode == "half" && call.bytes / 2 >= 18;
                    return one_picture(header_read ? "error 4" : "error 1", 0, 0);
                }
                // The open, or the check of what it opened.
                return one_picture("error 1", 0, 0);
            }
            if (call.kind == "read") {
                return {1, "ERROR: QV7_rs.bin could not be read\n", exactly(start)};
            }
            if (call.kind == "fsync" || call.kind == "close") {
                return {1,
                        replaced(clean.output, closing,
                                 "ERROR: QV7_rs.bin could not be written\n" + summary(pictures, 0)),
                        exactly(clean.files)};
            }
            if (image.empty()) {
                // The open for update, the check of what it opened, or the
                // stream put on it: the archive can still be read.
                return {1, "ERROR: QV7_rs.bin cannot be opened for writing\n", exactly(start)};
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
    const std::string closing = changed_note({}, 8) + "\nAll OK\n";
    EXPECT_TRUE(run.output.ends_with(closing)) << run.output;
    EXPECT_EQ(
        calls_on(calls, kArchiveFileName),
        (std::vector<std::string>{"open", "status", "fcntl", "setup", "read", "fsync", "close"}));

    const auto fsync = std::find_if(calls.begin(), calls.end(),
                                    [](const Call& call) { return call.kind == "fsync"; });
    ASSERT_NE(fsync, calls.end());
    const FaultRun failed =
        run_failing(start, kNativeInject, {std::to_string(fsync - calls.begin() + 1)});
    expect_outcome(
        failed,
        {1,
         replaced(run.output, closing, "ERROR: QV7_rs.bin could not be written\n" + summary(8, 0)),
         exactly(start)},
        "the flush of unchanged files fails", false);
}

// An archive with another name is closed again as soon as its open shows
// it: no byte of it is read, and no image file or folder is opened.
TEST(FaultInjection, InjectorTouchesNothingElseOfAHardLinkedArchive) {
    REQUIRE_NATIVE_PROGRAMS();
    const WorkDir dir;
    ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    ASSERT_EQ(dir.run(kNativeExtract).exit_code, 0);
    ASSERT_EQ(dir.run(kSampleArchive + " mark img002.tga").exit_code, 0);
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
    const Entries start{{"QV7_rs.bin", record_bytes(32, 1, 1, 1)},
                        {"img000.tga", tga_file(1, 1, 32, {1, 2, 3, 4})}};
    std::vector<Call> calls;
    const FaultRun clean = run_failing(start, kNativeInject, {}, &calls);
    ASSERT_EQ(clean.exit_code, 0);
    const auto status = std::find_if(calls.rbegin(), calls.rend(), [](const Call& call) {
        return call.kind == "status" && call.target == "QV7_rs.bin";
    });
    ASSERT_NE(status, calls.rend());
    const std::string n = std::to_string(calls.rend() - status);
    const std::string replaced_line =
        "ERROR: QV7_rs.bin was replaced during the run: run rs_inject again\n";
    const struct {
        int error;
        bool replaced;
    } cases[] = {{ENOENT, true}, {ENOTDIR, true}, {EACCES, false}, {EIO, false}};
    for (const auto& c : cases) {
        const FaultRun run = run_failing(start, kNativeInject, {n, "error", c.error});
        const Expected expected =
            c.replaced
                ? Expected{1,
                           replaced(clean.output, changed_note({"img000.tga"}, 1) + "\nAll OK\n",
                                    replaced_line + summary(1, 0)),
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
        Bytes archive = read_file(dir / "QV7_rs.bin");
        archive.resize(kArchiveCapacity);
        write_file(dir / "QV7_rs.bin", archive);
        ASSERT_EQ(dir.run(kNativeExtract).exit_code, 0);
        ASSERT_EQ(dir.run(kSampleArchive + " mark img003.tga").exit_code, 0);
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
