// SPDX-License-Identifier: MIT
// Fixtures shared by the tests: byte builders for archives and image files,
// a scratch folder, and a way to run a tool in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive_format/archive_image.h"

namespace rs::test {

using Bytes = std::vector<std::uint8_t>;

// The archive's name, and a picture's file name, as the tools make them.
inline const std::string kArchive = kArchiveFileName;
std::string image_name(std::int32_t image_number);

// A name in capitals, or in small letters; a name with `text` put in at `at`.
std::string upper_case(std::string name);
std::string lower_case(std::string name);
std::string with_inserted(std::string name, std::size_t at, const std::string& text);

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

Bytes operator+(Bytes a, const Bytes& b);

// Bytes with no repeats and no symmetry over short runs, so a swapped channel
// or a flipped row cannot go unnoticed.
Bytes distinct_bytes(std::size_t count, std::uint8_t seed);

Bytes record_header(std::uint8_t format, int width, int height);

// A header followed by its pixel data, filled with distinct_bytes.
Bytes record_bytes(std::uint8_t format, int width, int height, std::uint8_t seed);

// An image file: the 18-byte header with the given fields and the given block.
Bytes tga_file(int width, int height, int depth, const Bytes& block, std::uint8_t descriptor = 0);

// rs_inject's last lines when not every file was taken back.
std::string summary(int successes, int failures);

// rs_inject's last note before its summary when `taken` files were taken
// back, those named `changed` (in record order) changing the archive.
std::string changed_note(const std::vector<std::string>& changed, int taken);

// rs_inject's note that it kept the archive as it was, which the run that
// first changes the archive of a folder prints before changed_note; and its
// note when that copy could not be written.
std::string original_kept_note();
std::string original_not_written_note();

// Both tools' note on an archive longer than kArchiveCapacity, and
// rs_extract's on one of `pictures` records, more than there are names.
std::string long_note();
std::string repeated_names_note(int pictures);

// Why rs_extract left a file as it is, and the note that says so.
enum class Left { differs, read_only, not_plain };
std::string left_note(const std::string& name, Left why);

// A 32-bit image file of rs_extract's as a 24-bit one: the same header with
// depth 24, each pixel without its fourth byte.
Bytes as_24_bit(const Bytes& file);

// A zero-filled image holding `bytes` as if loaded.
std::unique_ptr<ArchiveImage> image_of(const Bytes& bytes);

struct Picture {
    ImageRecord record;
    std::string file;
};

// An archive's records, found as the tools find them, with their files' names.
std::vector<Picture> pictures_of(const Bytes& archive);

// Every entry of a folder by name, with its bytes: a regular file's, the
// path that a symbolic link holds, and none for anything else (a folder, a
// FIFO). Two listings compare equal only when no file, link or name changed.
using Entries = std::map<std::string, Bytes>;
Entries entries_in(const std::filesystem::path& folder);

// The listing lines and the files of an extraction of `archive` in a folder
// of its own, by the native program.
struct Extraction {
    std::vector<std::string> lines;  // listing lines, without their line ends
    Entries files;                   // the image files
};
Extraction extraction_of(const Bytes& archive);

// The listing lines, each with its line end.
std::string listing_of(const Extraction& extraction);

// A fresh folder, removed with everything in it at the end of the test. The
// tools run in `path()`; their output is kept beside it.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::filesystem::path& path() const { return work_; }
    std::filesystem::path operator/(const std::string& name) const { return work_ / name; }
    // Lets an unprivileged user read and write the folder.
    void open_to_everyone() const;
    // The command that runs a copy of `program` (one of the programs under
    // test) kept beside the folder, so that an unprivileged user can run it
    // whatever the modes of the build folder's parents.
    std::string copy_for_everyone(const std::string& program) const;

    struct Run {
        int exit_code;
        std::string output;  // standard output
        std::string errors;  // standard error
    };
    // Runs `command` (shell commands) in the folder with its output captured
    // and no standard input.
    Run run(const std::string& command) const;
    // The same for a command that runs rs_extract or rs_inject: checks that
    // every line ends as the platform's text mode ends it (carriage return
    // and line feed for the Windows programs) and hands back the output with
    // plain "\n" line ends.
    Run run_tool(const std::string& command) const;

private:
    std::filesystem::path base_;
    std::filesystem::path work_;
};

// `tool` (a command that runs rs_extract or rs_inject) run by bash under a
// file size limit of `blocks` KiB (ulimit -f), whose signal keeps its
// default. Windows has no such signal, and wine does not turn it into a
// failed write, so for the Windows programs the shell ignores it, as Windows
// would. The limit is the files' alone: standard output goes through a
// pipe, so that a long listing is not cut; the exit code is the tool's.
std::string with_file_size_limit(const std::string& tool, int blocks);

// `text` as one word of a POSIX shell command: in single quotes, each single
// quote of it written as '\''.
std::string shell_quoted(const std::string& text);

// Whether the shell finds `program`.
bool on_path(const std::string& program);

// The native programs, built beside the tests.
inline const std::string kNativeExtract = shell_quoted(RS_EXTRACT_PATH);
inline const std::string kNativeInject = shell_quoted(RS_INJECT_PATH);

// The programs under test: the native ones; or, when the environment names
// RS_WINDOWS_TOOLS_DIR (a build folder of the Windows programs), those under
// wine; or, when it names RS_CROSS_TOOLS_DIR (a build folder of programs for
// another processor or word size), those, run through the command that
// RS_TOOL_RUNNER names (an emulator such as qemu-s390x), or as they are when
// it names none.
const char* windows_tools_dir();
const char* cross_tools_dir();
inline const bool kWindowsPrograms = windows_tools_dir() != nullptr;
inline const bool kCrossPrograms = !kWindowsPrograms && cross_tools_dir() != nullptr;
// False whenever the programs under test are not the ones built beside the
// tests. A test that reaches into the program's process (LD_PRELOAD, say)
// must check this, not kToolRunner: the 32-bit programs run without a runner,
// but are linked statically and of another word size.
inline const bool kNativePrograms = !kWindowsPrograms && !kCrossPrograms;
// The command that starts wine, to be followed by the program and its words.
// With the address space laid out without randomisation: Debian's wine64 has
// no preloader to keep 0x7ffe0000 free, and a randomised heap there now and
// then stops a program from starting ("failed to map the shared user data").
// Where setarch may not do that (a container that forbids it), plain "wine ".
std::string wine_command();
inline const std::string kWine = wine_command();
// The prefix that runs a program under test: kWine, the cross build's runner
// and a space, or nothing.
std::string tool_runner();
inline const std::string kToolRunner = tool_runner();
inline const std::string kExtractProgram =
    kWindowsPrograms ? std::string(windows_tools_dir()) + "/rs_extract/rs_extract.exe"
    : kCrossPrograms ? std::string(cross_tools_dir()) + "/rs_extract/rs_extract"
                     : std::string(RS_EXTRACT_PATH);
inline const std::string kInjectProgram =
    kWindowsPrograms ? std::string(windows_tools_dir()) + "/rs_inject/rs_inject.exe"
    : kCrossPrograms ? std::string(cross_tools_dir()) + "/rs_inject/rs_inject"
                     : std::string(RS_INJECT_PATH);
inline const std::string kExtract = kToolRunner + shell_quoted(kExtractProgram);
inline const std::string kInject = kToolRunner + shell_quoted(kInjectProgram);
inline const std::string kSampleArchive = shell_quoted(SAMPLE_ARCHIVE_PATH);

// A prefix that runs a command as an unprivileged user, so that file modes
// apply; empty when the tests already run unprivileged. Sets *usable to false
// when the tests run as root and cannot drop privileges.
std::string unprivileged(bool* usable);

// In a test: declares `as_user`, the prefix of unprivileged(), or skips the
// test where there is none.
#define AS_UNPRIVILEGED_USER_OR_SKIP(as_user)                                               \
    bool as_user##_usable = false;                                                          \
    const std::string as_user = ::rs::test::unprivileged(&as_user##_usable);                \
    if (!as_user##_usable) {                                                                \
        GTEST_SKIP() << "cannot run the program as an unprivileged user here, and as root " \
                        "file modes would not apply";                                       \
    }

}  // namespace rs::test
