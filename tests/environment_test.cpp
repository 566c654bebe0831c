// SPDX-License-Identifier: MIT
// Both tools in an unfriendly environment: standard streams closed or full,
// folders that may not be written or reached, read-only and full file
// systems, links, hard links and FIFOs among the files, an archive replaced
// while a run goes on, and file size limits. No console text may reach a
// file, no file may be written through another name, nothing may wait
// forever, and no failure may end in "OK".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "rs_inject/archive_update.h"
#include "test_support.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

// The sample archive followed by 300 tiny pictures, so that the console text
// outgrows any stream buffer and is written while files are open; for
// rs_inject, also its extracted files with one marked.
void prepare(const WorkDir& dir, bool for_inject) {
    ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    Bytes archive = read_file(dir / kArchive);
    for (int i = 0; i < 300; ++i) {
        const Bytes record = record_bytes(32, 1, 1, static_cast<std::uint8_t>(i));
        archive.insert(archive.end(), record.begin(), record.end());
    }
    write_file(dir / kArchive, archive);
    if (for_inject) {
        ASSERT_EQ(dir.run(kNativeExtract).exit_code, 0);
        ASSERT_EQ(dir.run(kSampleArchive + " mark " + image_name(2)).exit_code, 0);
    }
}

// A run that would wait forever fails instead.
std::string within_time_limit(const std::string& tool) { return "timeout 20 " + tool; }

std::string name_in(const std::string& listing_line) {
    return listing_line.substr(listing_line.find(": ") + 2, kImageNameTemplate.size());
}

// Every image file of the run is either written in full or reported, and the
// run ends as its reports say; gives the names reported.
std::vector<std::string> expect_written_or_reported(const WorkDir& dir, const WorkDir::Run& run,
                                                    const Extraction& expected) {
    std::string output;
    std::vector<std::string> reported;
    const auto after = entries_in(dir.path());
    for (const std::string& line : expected.lines) {
        const std::string name = name_in(line);
        const std::string error = "ERROR: " + name + " could not be written\n";
        output += line + "\n";
        if (run.output.compare(output.size(), error.size(), error) == 0) {
            output += error;
            reported.push_back(name);
        } else {
            EXPECT_TRUE(after.count(name) != 0 && after.at(name) == expected.files.at(name))
                << name << " is neither written nor reported";
        }
    }
    if (reported.empty()) {
        EXPECT_EQ(run.output, output + "\nOK\n");
        EXPECT_EQ(run.exit_code, 0);
    } else {
        EXPECT_EQ(run.output, output + "\nERROR: " + std::to_string(reported.size()) +
                                  " image files could not be written\n");
        EXPECT_EQ(run.exit_code, 1);
    }
    return reported;
}

// A file system mounted over a folder for one test, taken away at its end.
class Mount {
public:
    explicit Mount(const std::filesystem::path& folder) : folder_(folder) {}
    ~Mount() {
        if (mounted_) {
            std::system(("umount " + shell_quoted(folder_.string())).c_str());
        }
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    // Runs the mount commands that lead up to `folder`; false when they fail.
    bool make(const std::string& commands) {
        mounted_ = std::system(commands.c_str()) == 0;
        return mounted_;
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

#define MOUNTING_OR_SKIP()                                                       \
    do {                                                                         \
        if (geteuid() != 0) {                                                    \
            GTEST_SKIP() << "mounting a file system over the folder needs root"; \
        }                                                                        \
    } while (false)

// Runs `command` in `dir` with its standard output a pipe that holds one page
// at most, so that the command has to wait for its output to be read, and
// calls `meanwhile` once the first page has come, while the command waits.
// Gives the output with plain line ends.
WorkDir::Run run_held_at_first_page(const WorkDir& dir, const std::string& command,
                                    const std::function<void()>& meanwhile) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(fcntl(ends[1], F_SETPIPE_SZ, 4096), 4096);
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        const int none = open("/dev/null", O_RDONLY);
        dup2(none, STDIN_FILENO);
        if (chdir(dir.path().c_str()) == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    close(ends[1]);
    pollfd first{ends[0], POLLIN, 0};
    EXPECT_EQ(poll(&first, 1, 60'000), 1) << "no output came";
    meanwhile();
    // Read until the command has ended (wine's server may hold the pipe open
    // for longer), then whatever is left.
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    std::string output;
    int status = 0;
    for (bool ended = false;;) {
        char buffer[4096];
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (ended) {
            break;
        }
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) {
            pollfd more{ends[0], POLLIN, 0};
            poll(&more, 1, 10);
        }
    }
    close(ends[0]);
    std::string plain;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (!(output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n')) {
            plain += output[i];
        }
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, plain, ""};
}

TEST(StandardStreams, ClosedOrFullOutputFailsTheRunAndReachesNoFile) {
    struct Case {
        const char* redirection;
        int exit_code;
        bool output_shown;
    };
    const Case cases[] = {
        {">&-", 1, false},
        {">/dev/full", 1, false},
        {"<&- 2>&-", 0, true},
    };
    for (const bool inject : {false, true}) {
        const std::string& tool = inject ? kInject : kExtract;
        const WorkDir reference;
        prepare(reference, inject);
        const WorkDir::Run plain = reference.run_tool(tool);
        ASSERT_EQ(plain.exit_code, 0);
        for (const Case& c : cases) {
            const std::string what = tool + " " + c.redirection;
            const WorkDir dir;
            prepare(dir, inject);
            const WorkDir::Run run = dir.run_tool(tool + " " + c.redirection);
            EXPECT_EQ(run.exit_code, c.exit_code) << what;
            EXPECT_EQ(run.output, c.output_shown ? plain.output : "") << what;
            EXPECT_TRUE(entries_in(dir.path()) == entries_in(reference.path())) << what;
        }
    }
}

// A path as the Windows programs see it under wine, where the Linux
// folders lie on drive Z:.
std::string windows_path(const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// A path in the form the programs under test take it.
std::string as_argument(const fs::path& path) {
    return kWindowsPrograms ? windows_path(path) : path.string();
}

std::string refusal_of(const std::string& tool_name) {
    return "ERROR: " + tool_name +
           " takes no arguments: nothing typed after it or dropped on it is used, except " +
           kArchive + " itself; run it in the folder that holds " + kArchive +
           " (README.txt explains each step); nothing was changed\n";
}

// The archive dropped onto a program, which File Explorer starts in another
// folder with the archive's full path as its one argument, is taken as the
// folder to work in: the run is the one that the folder itself gives. Any
// other argument list (a request for help, an empty argument, another file,
// two arguments, a folder) would start a run that is not meant, one that
// writes every picture again over the edits, or takes the edits in unasked:
// refused before any file is opened.
TEST(BothTools, TakeTheArchiveDroppedOnThemAndRefuseAnyOtherArgument) {
    // Spaces and a letter outside ASCII in the game's folder.
    const std::string game = "My Game \xc3\xa9";
    const WorkDir source;
    prepare(source, true);
    // The archive under its name in capitals as well, which only Windows
    // takes for it.
    fs::copy_file(source / kArchiveFileName, source / upper_case(kArchive));
    const std::string separator = kWindowsPrograms ? "\\" : "/";
    enum class Taken { run, refused };
    struct Case {
        std::string what;
        std::string arguments;  // shell words, the game folder in the folder the tool starts in
        Taken on_linux;
        Taken on_windows;
    };
    const std::string in_game = game + separator;
    const Case cases[] = {
        {"a relative path", shell_quoted(in_game + kArchiveFileName), Taken::run, Taken::run},
        {"the archive's name in other capitals", shell_quoted(in_game + upper_case(kArchive)),
         Taken::refused, Taken::run},
        {"a request for help", "--help", Taken::refused, Taken::refused},
        {"a request for help, Windows' way", "/?", Taken::refused, Taken::refused},
        {"an empty argument", "''", Taken::refused, Taken::refused},
        {"a picture file", shell_quoted(in_game + image_name(2)), Taken::refused, Taken::refused},
        {"the archive twice",
         shell_quoted(in_game + kArchiveFileName) + " " + shell_quoted(in_game + kArchiveFileName),
         Taken::refused, Taken::refused},
        {"a folder named as the archive",
         shell_quoted(std::string("folder") + separator + kArchiveFileName), Taken::refused,
         Taken::refused},
        {"an archive that is not there",
         shell_quoted(std::string("nowhere") + separator + kArchiveFileName), Taken::refused,
         Taken::refused},
    };
    for (const bool inject : {false, true}) {
        const std::string& tool = inject ? kInject : kExtract;
        // The run in the game's folder, from the folder alone.
        const WorkDir reference;
        fs::copy(source.path(), reference.path(), fs::copy_options::recursive);
        const WorkDir::Run in_folder = reference.run_tool(within_time_limit(tool));
        ASSERT_EQ(in_folder.exit_code, 0) << in_folder.output;
        const Entries after_run = entries_in(reference.path());
        std::vector<Case> all(std::begin(cases), std::end(cases));
        // The absolute path is known once the folder is.
        const WorkDir start;
        all.push_back({"an absolute path",
                       shell_quoted(as_argument(start / game / kArchiveFileName)), Taken::run,
                       Taken::run});
        for (const Case& c : all) {
            const std::string what = tool + ", " + c.what;
            for (const auto& entry : fs::directory_iterator(start.path())) {
                fs::remove_all(entry.path());
            }
            fs::copy(source.path(), start / game, fs::copy_options::recursive);
            fs::create_directories(start / "folder" / kArchiveFileName);
            const Entries before = entries_in(start / game);
            const WorkDir::Run run = start.run_tool(within_time_limit(tool + " " + c.arguments));
            switch (kWindowsPrograms ? c.on_windows : c.on_linux) {
                case Taken::run:
                    EXPECT_EQ(run.output, in_folder.output) << what;
                    EXPECT_EQ(run.exit_code, 0) << what;
                    EXPECT_TRUE(entries_in(start / game) == after_run) << what;
                    break;
                case Taken::refused:
                    EXPECT_EQ(run.output, refusal_of(inject ? "rs_inject" : "rs_extract")) << what;
                    EXPECT_EQ(run.exit_code, 1) << what;
                    EXPECT_TRUE(entries_in(start / game) == before) << what;
                    break;
            }
            // Nothing is made where the tool was started.
            EXPECT_EQ(entries_in(start.path()).size(), 2u) << what;
        }
    }
}

// A wine prefix for the runs that need a display: wine shows windows on the
// display that its server started with, so such a run starts a server of
// its own, in a prefix that no other test uses, one run at a time (its
// lock). Made once, by the first test to ask; others wait for it. Empty when
// it could not be made.
std::filesystem::path display_wine_prefix() {
    const fs::path prefix = fs::temp_directory_path() / "rs_wine_display";
    const fs::path ready = prefix / "ready";
    const fs::path failed = prefix / "failed";
    std::error_code ignored;
    if (fs::create_directory(prefix, ignored)) {
        const bool made = std::system(("WINEPREFIX=" + shell_quoted(prefix.string()) +
                                       " sh -c 'wineboot --init && wineserver -w' >/dev/null 2>&1")
                                          .c_str()) == 0;
        std::ofstream(made ? ready : failed).put('\n');
    }
    for (int waited = 0; !fs::exists(ready) && !fs::exists(failed) && waited < 120; ++waited) {
        sleep(1);
    }
    return fs::exists(ready) ? prefix : fs::path();
}

// As File Explorer starts a program that a file is dropped onto: in a
// console window of its own, in another folder (often System32), with the
// file's full path. The tool works in the archive's folder and, in its own
// window, waits for Enter before it ends, which the helper presses there; a
// wrong file is refused in the same way. The window's text stays in the
// window: the exit code and the folder tell what was done.
TEST(WineStart, DroppedArchiveIsWorkedOnInItsFolderAndTheWindowWaitsForEnter) {
    const std::string helper = WINE_HELPER_EXE;
    if (!kWindowsPrograms) {
        GTEST_SKIP() << "File Explorer's start of a program, under wine";
    }
    const fs::path prefix =
        on_path("Xvfb") && on_path("flock") ? display_wine_prefix() : fs::path();
    if (helper.empty() || prefix.empty()) {
        if (std::getenv("RS_REQUIRE_EDITORS") != nullptr) {
            FAIL() << "Xvfb, flock, a wine prefix of its own or MinGW-w64 is missing, and "
                      "RS_REQUIRE_EDITORS is set";
        }
        GTEST_SKIP() << "needs Xvfb, for the console's window, flock, a wine prefix of its own "
                        "and the helper, built with MinGW-w64";
    }
    const WorkDir source;
    prepare(source, false);
    const Entries extracted = extraction_of(read_file(source / kArchiveFileName)).files;
    for (const bool right_file : {true, false}) {
        const WorkDir dir;
        const fs::path game = dir / "My Game \xc3\xa9";
        fs::copy(source.path(), game, fs::copy_options::recursive);
        write_file(game / "notes.txt", {'n'});
        const fs::path dropped = right_file ? game / kArchiveFileName : game / "notes.txt";
        const Entries before = entries_in(game);
        // A server of this run's own, which ends with its last program.
        std::string script = "export WINEPREFIX=" + shell_quoted(prefix.string());
        script += "; wineserver -k 2>/dev/null; wineserver -p0 && { ";
        script += kWine + "start /wait /d 'C:\\windows\\system32' ";
        script += shell_quoted(windows_path(kExtractProgram)) + " ";
        script += shell_quoted(windows_path(dropped)) + " & starter=$!; ";
        script += kWine + shell_quoted(helper);
        script +=
            " press-enter rs_extract.exe; pressed=$?; wait $starter; status=$?; wineserver -w; ";
        script += "echo \"pressed=$pressed exit=$status\"; }";
        const WorkDir::Run run =
            dir.run("flock " + shell_quoted((prefix / "run.lock").string()) + " timeout 60 " +
                    shell_quoted(VIRTUAL_DISPLAY_SCRIPT) + " bash -c " + shell_quoted(script));
        EXPECT_EQ(run.output, right_file ? "pressed=0 exit=0\n" : "pressed=0 exit=1\n")
            << run.errors;
        Entries expected = before;
        if (right_file) {
            for (const auto& [name, bytes] : extracted) {
                expected[name] = bytes;
            }
        }
        EXPECT_TRUE(entries_in(game) == expected) << right_file;
    }
}

TEST(Extractor, NeverWritesThroughALink) {
    const WorkDir dir;
    prepare(dir, false);
    write_file(dir / "kept.txt", {'k', 'e', 'p', 't'});
    fs::create_symlink("kept.txt", dir / image_name(0));
    fs::create_symlink(kArchive, dir / image_name(1));
    fs::create_symlink("/dev/full", dir / image_name(2));
    fs::create_symlink("nowhere.tga", dir / image_name(3));
    const auto before = entries_in(dir.path());
    const Extraction expected = extraction_of(before.at(kArchiveFileName));

    const WorkDir::Run run = dir.run_tool(kExtract);
    // Each link is named. wine shows the Windows programs a link as the file
    // it points to: the archive and a device are known as such, and kept.txt
    // is a file that rs_inject would refuse, left as it is all the same.
    std::string output;
    for (const std::string& line : expected.lines) {
        const std::string name = name_in(line);
        output += line + "\n";
        if (before.count(name) != 0) {
            const bool seen_as_kept = kWindowsPrograms && name == image_name(0);
            output += left_note(name, seen_as_kept ? Left::differs : Left::not_plain);
        }
    }
    EXPECT_EQ(run.output, output + "\nOK\n");
    EXPECT_EQ(run.exit_code, 0);
    const auto after = entries_in(dir.path());
    for (const std::string& name : {kArchive, std::string("kept.txt"), image_name(0), image_name(1),
                                    image_name(2), image_name(3)}) {
        EXPECT_TRUE(after.at(name) == before.at(name)) << name;
    }
    EXPECT_EQ(after.count("nowhere.tga"), 0u);
    EXPECT_TRUE(after.at(image_name(4)) == expected.files.at(image_name(4)));
}

TEST(Extractor, FolderThatMayNotBeWrittenKeepsWhatItHoldsAndReportsWhatIsMissing) {
    AS_UNPRIVILEGED_USER_OR_SKIP(as_user);
    const WorkDir dir;
    dir.open_to_everyone();
    const Bytes archive = record_bytes(16, 1, 1, 1) + record_bytes(16, 2, 1, 2) +
                          record_bytes(16, 1, 2, 3) + record_bytes(16, 1, 1, 4) +
                          record_bytes(16, 2, 2, 5);
    write_file(dir / kArchive, archive);
    const Extraction expected = extraction_of(archive);
    // Its picture as a 24-bit file, which rs_inject takes back unchanged:
    // written over.
    write_file(dir / image_name(0), as_24_bit(expected.files.at(image_name(0))));
    fs::permissions(dir / image_name(0), fs::perms::all);
    write_file(dir / image_name(1), {'k', 'e', 'p', 't'});
    fs::permissions(dir / image_name(1),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir / image_name(2));
    // No fourth picture's file, which cannot be made; and a file that may be written but
    // not read, which rs_inject could not read either. wine cannot open such
    // a file even to write it alone, and the Windows programs cannot tell it
    // from one on a medium that cannot be written.
    write_file(dir / image_name(4), expected.files.at(image_name(4)));
    fs::permissions(dir / image_name(4),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
    const std::string program = dir.copy_for_everyone(kExtractProgram);
    // 0555: entries may be read and written, but none created.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);

    const WorkDir::Run run = dir.run_tool(as_user + program);
    auto line = [&](std::size_t n) { return expected.lines[n] + "\n"; };
    auto not_written = [](int n) { return "ERROR: " + image_name(n) + " could not be written\n"; };
    EXPECT_EQ(
        run.output,
        line(0) + line(1) + left_note(image_name(1), Left::read_only) + line(2) +
            left_note(image_name(2), Left::not_plain) + line(3) + not_written(3) + line(4) +
            (kWindowsPrograms ? not_written(4) + "\nERROR: 2 image files could not be written\n"
                              : left_note(image_name(4), Left::differs) +
                                    "\nERROR: 1 image files could not be written\n"));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read_file(dir / image_name(0)), expected.files.at(image_name(0)));
    EXPECT_EQ(read_file(dir / image_name(1)), (Bytes{'k', 'e', 'p', 't'}));
    EXPECT_TRUE(fs::is_directory(dir / image_name(2)));
    EXPECT_FALSE(fs::exists(dir / image_name(3)));
    EXPECT_EQ(read_file(dir / image_name(4)), expected.files.at(image_name(4)));
}

TEST(Injector, ImageFileThatCannotBeReadIsAnError) {
    AS_UNPRIVILEGED_USER_OR_SKIP(as_user);
    const WorkDir dir;
    dir.open_to_everyone();
    const Bytes archive = record_bytes(32, 1, 1, 1) + record_bytes(32, 1, 1, 2) +
                          record_bytes(32, 1, 1, 3) + record_bytes(32, 1, 1, 4);
    write_file(dir / kArchive, archive);
    fs::permissions(dir / kArchive, fs::perms::all);
    // A file that may not be read, a link that points nowhere (which wine
    // shows the Windows programs only in the folder's listing), a FIFO that
    // nobody writes.
    write_file(dir / image_name(0), tga_file(1, 1, 32, {1, 2, 3, 4}));
    fs::permissions(dir / image_name(0), fs::perms::none);
    fs::create_symlink("nowhere.tga", dir / image_name(1));
    ASSERT_EQ(mkfifo((dir / image_name(2)).c_str(), 0666), 0);
    write_file(dir / image_name(3), tga_file(1, 1, 32, {5, 6, 7, 8}));
    fs::permissions(dir / image_name(3), fs::perms::all);

    const WorkDir::Run run =
        dir.run_tool(within_time_limit(as_user + dir.copy_for_everyone(kInjectProgram)));
    const std::string not_plain = " is not a plain file: save the picture as a file of that name\n";
    auto loading = [](int n, const std::string& outcome) {
        return "loading " + image_name(n) + " ..." + outcome + "\n";
    };
    EXPECT_EQ(run.output, loading(0, "error 1") + "NOTE: " + image_name(0) +
                              " could not be opened: another program may hold it, or this user "
                              "may not read it\n" +
                              loading(1, "error 1") + "NOTE: " + image_name(1) + not_plain +
                              loading(2, "error 1") + "NOTE: " + image_name(2) + not_plain +
                              loading(3, "successful") + original_kept_note() +
                              changed_note({image_name(3)}, 1) + summary(1, 3));
    EXPECT_EQ(run.exit_code, 0);
    Bytes expected = archive;
    const Bytes pixel{5, 6, 7, 8};
    std::copy(pixel.begin(), pixel.end(), expected.begin() + 3 * 9 + 5);
    EXPECT_EQ(read_file(dir / kArchive), expected);
    EXPECT_TRUE(fs::is_fifo(dir / image_name(2)));
}

TEST(FileSizeLimit, FailedWritesAreReportedWithoutASignal) {
    constexpr int kBlocks = 100;
    {
        // A new file, and the same picture as a 24-bit file, which rs_inject
        // takes back unchanged and which is written over: each ends up with
        // the bytes written before the limit, no old tail, and rs_inject then
        // finds it cut short.
        const Bytes archive = record_bytes(32, 320, 240, 1) + record_bytes(16, 2, 2, 2);
        const Extraction expected = extraction_of(archive);
        const Bytes& whole = expected.files.at(image_name(0));
        for (const bool over_24_bit_file : {false, true}) {
            const std::string what = over_24_bit_file ? "over a 24-bit file" : "a new file";
            const WorkDir dir;
            write_file(dir / kArchiveFileName, archive);
            if (over_24_bit_file) {
                write_file(dir / image_name(0), as_24_bit(whole));
            }
            const WorkDir::Run run = dir.run_tool(with_file_size_limit(kExtract, kBlocks));
            EXPECT_EQ(run.output, expected.lines[0] + "\nERROR: " + image_name(0) +
                                      " could not be written\n" + expected.lines[1] +
                                      "\n\nERROR: 1 image files could not be written\n")
                << what;
            EXPECT_EQ(run.exit_code, 1) << what;
            EXPECT_TRUE(read_file(dir / image_name(0)) ==
                        Bytes(whole.begin(), whole.begin() + kBlocks * 1024))
                << what;
            EXPECT_EQ(read_file(dir / image_name(1)), expected.files.at(image_name(1))) << what;
            const WorkDir::Run injected = dir.run_tool(kInject);
            EXPECT_NE(injected.output.find("loading " + image_name(0) + " ...error 4\n"),
                      std::string::npos)
                << what << "\n"
                << injected.output;
            EXPECT_EQ(read_file(dir / kArchiveFileName), archive) << what;
        }
    }
    {
        const WorkDir dir;
        // 4,096 bytes with a last record whose bottom row lies past the end.
        // Its file, edited there, would grow the archive past 4 KiB.
        Bytes archive = record_bytes(16, 2, 2, 1);
        archive.resize(4096 - 105, 0xEE);
        archive = archive + record_header(32, 25, 2) + Bytes(100, 0x42);
        write_file(dir / kArchive, archive);
        ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
        write_file(dir / image_name(1), tga_file(25, 2, 32, Bytes(100, 0x99) + Bytes(100, 0x42)));
        const WorkDir::Run run = dir.run_tool(with_file_size_limit(kInject, 4));
        // The copy of the archive as it was fits the limit, and is kept.
        EXPECT_EQ(run.output, "loading " + image_name(0) + " ...successful\nloading " +
                                  image_name(1) + " ...error 5\n" + original_kept_note() +
                                  summary(1, 1));
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(read_file(dir / kArchive), archive);
        EXPECT_EQ(read_file(dir / kOriginalFileName.data()), archive);
    }
}

TEST(Extractor, LeavesAloneWhatHasAnotherNameOrIsNoRegularFile) {
    const WorkDir dir;
    prepare(dir, false);
    write_file(dir / "kept.txt", {'k', 'e', 'p', 't'});
    // A hard link to the archive and to another file, a symbolic link to the
    // archive (wine shows the Windows programs the file it points to), a
    // FIFO; and a file that rs_inject would refuse.
    fs::create_hard_link(dir / kArchive, dir / image_name(0));
    fs::create_hard_link(dir / "kept.txt", dir / image_name(1));
    fs::create_symlink(kArchive, dir / image_name(2));
    ASSERT_EQ(mkfifo((dir / image_name(3)).c_str(), 0644), 0);
    write_file(dir / image_name(4), Bytes(100, 'w'));
    const auto before = entries_in(dir.path());
    const Extraction expected = extraction_of(before.at(kArchive));

    const WorkDir::Run run = dir.run_tool(within_time_limit(kExtract));
    std::string output;
    for (const std::string& line : expected.lines) {
        const std::string name = name_in(line);
        output += line + "\n";
        if (name == image_name(4)) {
            output += left_note(name, Left::differs);
        } else if (before.count(name) != 0) {
            output += left_note(name, Left::not_plain);
        }
    }
    EXPECT_EQ(run.output, output + "\nOK\n");
    EXPECT_EQ(run.exit_code, 0);
    const auto after = entries_in(dir.path());
    for (const std::string& name : {kArchive, std::string("kept.txt"), image_name(0), image_name(1),
                                    image_name(2), image_name(4)}) {
        EXPECT_TRUE(after.at(name) == before.at(name)) << name;
    }
    EXPECT_EQ(fs::hard_link_count(dir / kArchive), 2u);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / image_name(3))));
    EXPECT_TRUE(after.at(image_name(5)) == expected.files.at(image_name(5)));
}

TEST(Extractor, FolderLosingItsSearchPermissionReportsEveryFileNotWritten) {
    AS_UNPRIVILEGED_USER_OR_SKIP(as_user);
    const WorkDir dir;
    dir.open_to_everyone();
    Bytes archive;
    for (int i = 0; i < 999; ++i) {
        const Bytes record = record_bytes(32, 16, 16, static_cast<std::uint8_t>(i));
        archive.insert(archive.end(), record.begin(), record.end());
    }
    write_file(dir / kArchive, archive);
    fs::permissions(dir / kArchive, fs::perms::all);
    const Extraction expected = extraction_of(archive);
    const std::string program = dir.copy_for_everyone(kExtractProgram);

    // The folder loses its search permission once the first page of output
    // has come, two hundred pictures in (the stream's buffer held the first
    // hundred lines back).
    const WorkDir::Run run = run_held_at_first_page(dir, within_time_limit(as_user + program), [&] {
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_write);
    });
    fs::permissions(dir.path(), fs::perms::all);
    const std::vector<std::string> reported = expect_written_or_reported(dir, run, expected);
    // Meanwhile the run goes on until the pipe stops it, at the latest when its
    // third page of listing is written (one page in the pipe, one in the
    // stream's buffer, one gathered by the program): each later picture is
    // reported. The lines are all of one length.
    const std::size_t line_length = expected.lines.front().size() + 1;
    EXPECT_GE(reported.size(), expected.lines.size() - 3 * 4096 / line_length - 1);
}

// Names repeat after kImageNameCycle records, and each is written once, for the last
// record of its name. While the run is held at its first page of output, a
// hundred pictures in, the folder is copied as hard links, as a backup's
// snapshot is made, or the archive is put under a name still to be written.
// No name is written twice, so nothing in the copy changes, nor the archive,
// and the name that became the archive is left with its note; rs_inject then
// finds every file as the archive holds it.
TEST(Extractor, HardLinksMadeDuringTheRunChangeNothing) {
    Bytes archive;
    for (int i = 0; i < kImageNameCycle + 5; ++i) {
        archive = archive + record_bytes(32, 1, 1, static_cast<std::uint8_t>(i));
    }
    const Extraction expected = extraction_of(archive);
    // The second file written, and the name of the first record past the
    // cycle, written late.
    const std::string second_written = image_file_name(6).data();
    const std::string written_late = image_file_name(kImageNameCycle).data();
    const std::string repeating_names = repeated_names_note(kImageNameCycle + 5);
    enum class Change { folder_copied_as_links, archive_linked_at_name };
    for (const Change change : {Change::folder_copied_as_links, Change::archive_linked_at_name}) {
        const std::string what =
            change == Change::archive_linked_at_name ? "archive linked" : "folder copied";
        const WorkDir dir;
        const WorkDir copy;
        write_file(dir / kArchiveFileName, archive);
        Entries copied;
        const WorkDir::Run run = run_held_at_first_page(dir, within_time_limit(kExtract), [&] {
            // The first output may come before the first file (wine writes
            // each line at once); the run is held by its full pipe a hundred
            // pictures in, so the second file comes, and the late one does not.
            for (int waited = 0; !fs::exists(dir / second_written) && waited < 20'000; ++waited) {
                usleep(1000);
            }
            ASSERT_TRUE(fs::exists(dir / second_written));
            ASSERT_FALSE(fs::exists(dir / written_late)) << "the run is held before it";
            switch (change) {
                case Change::folder_copied_as_links:
                    ASSERT_EQ(std::system(("cp -al " + shell_quoted((dir / ".").string()) + " " +
                                           shell_quoted(copy.path().string()))
                                              .c_str()),
                              0);
                    copied = entries_in(copy.path());
                    break;
                case Change::archive_linked_at_name:
                    fs::create_hard_link(dir / kArchiveFileName, dir / written_late);
                    break;
            }
        });
        Entries files = entries_in(dir.path());
        EXPECT_EQ(files.at(kArchiveFileName), archive) << what;
        files.erase(kArchiveFileName);
        switch (change) {
            case Change::folder_copied_as_links: {
                EXPECT_EQ(run.output, listing_of(expected) + repeating_names + "\nOK\n") << what;
                EXPECT_TRUE(files == expected.files) << what;
                // The copy holds the names written by then, the one being
                // written among them, which its one write completes.
                const auto copy_holds_its_pictures = [&] {
                    const Entries now = entries_in(copy.path());
                    return now.size() == copied.size() &&
                           std::all_of(now.begin(), now.end(), [&](const auto& entry) {
                               return copied.count(entry.first) == 1 &&
                                      entry.second == (entry.first == kArchiveFileName
                                                           ? archive
                                                           : expected.files.at(entry.first));
                           });
                };
                EXPECT_TRUE(copy_holds_its_pictures()) << what;
                // The copy made the archive's name a second one: rs_inject
                // takes files back into an archive of its own, made so as the
                // guide says.
                fs::copy_file(dir / kArchiveFileName, dir / "own.bin");
                fs::remove(dir / kArchiveFileName);
                fs::rename(dir / "own.bin", dir / kArchiveFileName);
                const WorkDir::Run injected = dir.run_tool(kInject);
                EXPECT_EQ(injected.exit_code, 0) << injected.output;
                EXPECT_TRUE(injected.output.ends_with("\nAll OK\n")) << injected.output;
                EXPECT_EQ(injected.output.find("error"), std::string::npos) << injected.output;
                EXPECT_EQ(read_file(dir / kArchiveFileName), archive);
                EXPECT_TRUE(copy_holds_its_pictures());
                break;
            }
            case Change::archive_linked_at_name: {
                const std::size_t late_line = static_cast<std::size_t>(kImageNameCycle);
                std::string output;
                for (std::size_t n = 0; n < expected.lines.size(); ++n) {
                    output += expected.lines[n] + "\n" +
                              (n == late_line ? left_note(written_late, Left::not_plain) : "");
                }
                EXPECT_EQ(run.output, output + repeating_names + "\nOK\n") << what;
                EXPECT_EQ(fs::hard_link_count(dir / written_late), 2u);
                files.erase(written_late);
                Entries others = expected.files;
                others.erase(written_late);
                EXPECT_TRUE(files == others) << what;
                break;
            }
        }
        EXPECT_EQ(run.exit_code, 0) << what;
    }
}

// A reader that goes after the first line (`| head -1`, or quitting less
// early) takes the report away, not the work: every file is written or taken
// back, and the tool's own exit code is 1. Each tool prints more than a pipe
// holds, so that it writes again after the reader has gone.
TEST(BothTools, ClosedPipeLosesTheReportButNotTheWork) {
    auto first_line_only = [](const std::string& tool) {
        return "bash -c " + shell_quoted(tool + " | head -1; exit ${PIPESTATUS[0]}");
    };
    {
        Bytes archive;
        for (int i = 0; i < 5 * kImageNameCycle; ++i) {
            archive = archive + record_bytes(32, 1, 1, static_cast<std::uint8_t>(i));
        }
        const Extraction expected = extraction_of(archive);
        const WorkDir dir;
        write_file(dir / kArchiveFileName, archive);
        const WorkDir::Run run = dir.run_tool(within_time_limit(first_line_only(kExtract)));
        EXPECT_EQ(run.output, expected.lines.front() + "\n");
        EXPECT_EQ(run.exit_code, 1);
        Entries files = entries_in(dir.path());
        files.erase(kArchiveFileName);
        EXPECT_TRUE(files == expected.files);
    }
    {
        // Every picture edited, and 2,000 pictures under names that are not
        // read, each named in a note.
        const WorkDir dir;
        Bytes archive;
        Bytes edited;
        for (int i = 0; i < kImageNameCycle; ++i) {
            archive = archive + record_bytes(32, 1, 1, static_cast<std::uint8_t>(i));
            const Bytes pixel{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0x5A,
                              0xA5};
            edited = edited + record_header(32, 1, 1) + pixel;
            write_file(dir / image_file_name(i).data(), tga_file(1, 1, 32, pixel));
        }
        for (int i = 0; i < 2 * kImageNameCycle; ++i) {
            write_file(dir / ("img" + std::to_string(10'000 + i) + ".tga"), {});
        }
        write_file(dir / kArchiveFileName, archive);
        const WorkDir::Run run = dir.run_tool(within_time_limit(first_line_only(kInject)));
        EXPECT_EQ(run.output, "loading " + image_name(0) + " ...successful\n");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(read_file(dir / kArchiveFileName), edited);
    }
}

// Standard output redirected into the archive (`rs_inject >> QV7_rs.bin`)
// would put the report into it: refused on standard error, before any file
// is touched, with nothing written to standard output. For the Windows
// programs also from wine's Command Prompt, which lets no other program
// write the file that it redirects into.
std::string output_refusal(const std::string& tool_name) {
    return "ERROR: the output of " + tool_name + " goes into " + kArchive +
           ": send it elsewhere; nothing was changed" + (kWindowsPrograms ? "\r\n" : "\n");
}

// Where standard error goes into the archive too (`2>&1`), the refusal is
// shown nowhere. An archive with another name, which rs_inject would refuse
// on standard output, is refused as output into the archive first.
TEST(BothTools, OutputIntoTheArchiveIsRefused) {
    struct Case {
        std::string redirection;
        bool refusal_shown;
    };
    const Case cases[] = {{" >> " + kArchive, true}, {" >> " + kArchive + " 2>&1", false}};
    for (const bool inject : {false, true}) {
        const std::string refusal = output_refusal(inject ? "rs_inject" : "rs_extract");
        for (const Case& c : cases) {
            std::vector<std::string> commands{(inject ? kInject : kExtract) + c.redirection};
            if (kWindowsPrograms) {
                const std::string& program = inject ? kInjectProgram : kExtractProgram;
                commands.push_back(kWine + "cmd /c " +
                                   shell_quoted("z:" + program + c.redirection));
            }
            for (const std::string& command : commands) {
                const WorkDir dir;
                prepare(dir, true);
                const auto before = entries_in(dir.path());
                const WorkDir::Run run = dir.run(within_time_limit(command));
                EXPECT_EQ(run.errors, c.refusal_shown ? refusal : "") << command;
                EXPECT_EQ(run.exit_code, 1) << command;
                EXPECT_TRUE(entries_in(dir.path()) == before) << command;
            }
        }
    }
    const WorkDir dir;
    const WorkDir backup;
    prepare(dir, true);
    fs::create_hard_link(dir / kArchive, backup / kArchive);
    const auto before = entries_in(dir.path());
    const WorkDir::Run run = dir.run(within_time_limit(kInject + cases[0].redirection));
    EXPECT_EQ(run.errors, output_refusal("rs_inject"));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(entries_in(dir.path()) == before);
}

TEST(Extractor, ReadOnlyOrFullFileSystemIsReported) {
    MOUNTING_OR_SKIP();
    // The files of an earlier extraction, one of them edited.
    const WorkDir source;
    ASSERT_EQ(source.run(kSampleArchive + " make").exit_code, 0);
    ASSERT_EQ(source.run(kNativeExtract).exit_code, 0);
    ASSERT_EQ(source.run(kSampleArchive + " mark " + image_name(3)).exit_code, 0);
    const auto before = entries_in(source.path());
    const Extraction expected = extraction_of(before.at(kArchive));
    {
        const WorkDir dir;
        Mount mount(dir.path());
        if (!mount.make("mount --bind " + shell_quoted(source.path().string()) + " " +
                        shell_quoted(dir.path().string()) + " && mount -o remount,bind,ro " +
                        shell_quoted(dir.path().string()))) {
            GTEST_SKIP() << "mounting is not allowed here";
        }
        const WorkDir::Run run = dir.run_tool(within_time_limit(kExtract));
        // A read-only file system is not a picture that the person protected.
        EXPECT_EQ(expect_written_or_reported(dir, run, expected).size(), expected.lines.size());
        EXPECT_TRUE(entries_in(dir.path()) == before);
    }
    {
        // A small tmpfs with the archive and less room left than the pictures need.
        const WorkDir dir;
        Mount mount(dir.path());
        ASSERT_TRUE(
            mount.make("mount -t tmpfs -o size=640k tmpfs " + shell_quoted(dir.path().string())));
        write_file(dir / kArchive, before.at(kArchive));
        const WorkDir::Run run = dir.run_tool(within_time_limit(kExtract));
        EXPECT_FALSE(expect_written_or_reported(dir, run, expected).empty());
        EXPECT_TRUE(read_file(dir / kArchive) == before.at(kArchive));
    }
}

TEST(BothTools, ArchiveThatIsAFifoIsNotReadAndNothingWaits) {
    for (const std::string& tool : {kExtract, kInject}) {
        const WorkDir dir;
        ASSERT_EQ(mkfifo((dir / kArchive).c_str(), 0644), 0);
        write_file(dir / image_name(0), tga_file(1, 1, 32, {1, 2, 3, 4}));
        const WorkDir::Run run = dir.run_tool(within_time_limit(tool));
        EXPECT_EQ(run.output, "ERROR: " + kArchive + " could not be read\n") << tool;
        EXPECT_EQ(run.exit_code, 1) << tool;
        EXPECT_TRUE(fs::is_fifo(dir / kArchive));
        EXPECT_EQ(read_file(dir / image_name(0)), tga_file(1, 1, 32, {1, 2, 3, 4}));
    }
}

const std::string kArchiveNotFound = "ERROR: " + kArchive + " not found\n";
const std::string kArchiveNotOpened =
    "ERROR: " + kArchive +
    " could not be opened: another program may hold it, or this user may not read it\n";

std::string near_name_note(const std::string& name) {
    return "NOTE: " + name + " is there: the archive must be named " + kArchive + " exactly\n";
}

// The archive's name up to its extension, and its extension.
const std::string kArchiveStem = kArchive.substr(0, kArchive.rfind('.'));
const std::string kArchiveExtension = kArchive.substr(kArchive.rfind('.'));

// Names that a person gives a copy of the archive, which a run that does
// not find it names, in byte order, and names that it does not.
const std::string kArchiveCopy = kArchiveStem + " - Copy" + kArchiveExtension;
const std::string kArchiveBackup = lower_case(kArchive) + ".bak";
const std::vector<std::string> kNotNearNames = {
    kArchiveStem + ".txt", "my " + kArchive,
    kArchiveStem.substr(0, kArchiveStem.size() - 1) + kArchiveExtension};

std::string in_sub_folder(const std::string& folder, const std::string& command) {
    return "cd " + shell_quoted(folder) + " && " + command;
}

// `command` while the wine helper holds the archive, which it does until
// its input ends, once it has said so; `fifos` is a folder for its pipes.
std::string while_held(const std::string& helper, const fs::path& fifos,
                       const std::string& command) {
    const std::string in = shell_quoted((fifos / "hold.in").string());
    const std::string out = shell_quoted((fifos / "hold.out").string());
    std::string script = "mkfifo " + in + " " + out;
    script += " && { " + kWine + shell_quoted(helper) + " hold " + kArchive + " <" + in + " >" +
              out + " & }";
    script += " && exec 3>" + in + " && read -r held <" + out;
    script += " && [ \"$held\" = held ] || exit 99; ";
    script += command;
    script += "; status=$?; exec 3>&-; wait; exit $status";
    return "bash -c " + shell_quoted(script);
}

// An archive that cannot be loaded is told as it is, the same by both
// tools: "not found" only when its name reaches nothing, then where it was
// looked for and the names nearly its own that are there, in byte order;
// "could not be opened" when it is there but this user may not read it or
// another program holds it; "could not be read" when it is no file. Nothing
// else is printed, no file is changed, exit code 1.
TEST(BothTools, ArchiveThatCannotBeLoadedIsToldAsItIs) {
    bool unprivileged_usable = false;
    const std::string as_user = unprivileged(&unprivileged_usable);
    const std::string helper = WINE_HELPER_EXE;
    enum class Runs { anywhere, unprivileged, held_under_wine };
    struct Case {
        const char* what;
        void (*make)(const WorkDir& dir);
        // The output, after the folder's note when the archive is not found.
        std::string (*output)();
        bool not_found;
        Runs runs;
        const char* sub_folder;  // where the tool runs, when not in the folder itself
    };
    const Case cases[] = {
        {"none in an empty folder", [](const WorkDir&) {}, [] { return std::string(); }, true,
         Runs::anywhere, nullptr},
        {"none in a folder whose name is not ASCII",
         [](const WorkDir& dir) { fs::create_directory(dir / "sub \xc3\xa9"); },
         [] { return std::string(); }, true, Runs::anywhere, "sub \xc3\xa9"},
        // Windows finds the first of these as the archive.
        {"names nearly the archive's beside it",
         [](const WorkDir& dir) {
             for (const std::string& name : kNotNearNames) {
                 write_file(dir / name, {1});
             }
             write_file(dir / kArchiveBackup, {1});
             write_file(dir / kArchiveCopy, {1});
             if (!kWindowsPrograms) {
                 write_file(dir / upper_case(kArchive), {1});
             }
         },
         [] {
             // In byte order.
             std::vector<std::string> near = {kArchiveCopy, kArchiveBackup};
             if (!kWindowsPrograms) {
                 near.push_back(upper_case(kArchive));
             }
             std::sort(near.begin(), near.end());
             std::string notes;
             for (const std::string& name : near) {
                 notes += near_name_note(name);
             }
             return notes;
         },
         true, Runs::anywhere, nullptr},
        {"a link that points nowhere",
         [](const WorkDir& dir) { fs::create_symlink("nowhere.bin", dir / kArchiveFileName); },
         [] { return std::string(); }, true, Runs::anywhere, nullptr},
        {"a folder", [](const WorkDir& dir) { fs::create_directory(dir / kArchiveFileName); },
         [] { return "ERROR: " + kArchive + " could not be read\n"; }, false, Runs::anywhere,
         nullptr},
        {"one this user may not read",
         [](const WorkDir& dir) {
             write_file(dir / kArchiveFileName, record_bytes(32, 1, 1, 1));
             fs::permissions(dir / kArchiveFileName, fs::perms::owner_write |
                                                         fs::perms::group_write |
                                                         fs::perms::others_write);
         },
         [] { return kArchiveNotOpened; }, false, Runs::unprivileged, nullptr},
        {"one that another program holds",
         [](const WorkDir& dir) { write_file(dir / kArchiveFileName, record_bytes(32, 1, 1, 1)); },
         [] { return kArchiveNotOpened; }, false, Runs::held_under_wine, nullptr},
    };
    for (const bool inject : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(inject ? "rs_inject, " : "rs_extract, ") + c.what;
            const WorkDir dir;
            std::string tool = inject ? kInject : kExtract;
            switch (c.runs) {
                case Runs::anywhere:
                    break;
                case Runs::unprivileged:
                    if (!unprivileged_usable) {
                        continue;
                    }
                    dir.open_to_everyone();
                    tool =
                        as_user + dir.copy_for_everyone(inject ? kInjectProgram : kExtractProgram);
                    break;
                case Runs::held_under_wine:
                    if (!kWindowsPrograms || helper.empty()) {
                        continue;
                    }
                    break;
            }
            c.make(dir);
            write_file(dir / image_name(0), tga_file(1, 1, 32, {1, 2, 3, 4}));
            const Entries before = entries_in(dir.path());
            const std::string in_folder = c.sub_folder != nullptr
                                              ? in_sub_folder(c.sub_folder, within_time_limit(tool))
                                              : within_time_limit(tool);
            const std::string command =
                c.runs == Runs::held_under_wine
                    ? while_held(helper, dir.path().parent_path(), in_folder)
                    : in_folder;
            const fs::path folder = c.sub_folder != nullptr ? dir / c.sub_folder : dir.path();
            const std::string folder_note =
                "NOTE: looked for it in " +
                (kWindowsPrograms ? windows_path(folder) : folder.string()) + "\n";
            // The folder as the system prints it: one '?' for the letter
            // outside ASCII.
            std::string printed_note = folder_note;
            const std::string letter = "\xc3\xa9";
            if (const std::size_t at = printed_note.find(letter); at != std::string::npos) {
                printed_note.replace(at, letter.size(), "?");
            }
            const WorkDir::Run run = dir.run_tool(command);
            EXPECT_EQ(run.output,
                      c.not_found ? kArchiveNotFound + printed_note + c.output() : c.output())
                << what << "\n"
                << run.errors;
            EXPECT_EQ(run.exit_code, 1) << what;
            EXPECT_TRUE(entries_in(dir.path()) == before) << what;
        }
    }
}

TEST(Injector, ArchiveReplacedDuringTheRunIsReported) {
    // What a sync client or a restore does: a file renamed over the archive.
    const WorkDir reference;
    prepare(reference, true);
    const WorkDir::Run plain = reference.run_tool(kInject);
    ASSERT_EQ(plain.exit_code, 0);
    ASSERT_GT(plain.output.size(), 2u * 4096u) << "the output must outgrow the pipe";
    int written = 0;
    for (std::size_t at = 0; (at = plain.output.find("...successful\n", at)) != std::string::npos;
         ++at) {
        ++written;
    }

    const WorkDir dir;
    prepare(dir, true);
    const Bytes replacement = read_file(dir / kArchive);
    write_file(dir / "replacement.bin", replacement);
    const WorkDir::Run run = run_held_at_first_page(
        dir, kInject, [&] { fs::rename(dir / "replacement.bin", dir / kArchive); });
    // The edited picture's write went into the file that was renamed away,
    // and the copy of the archive as it was is that file's.
    const std::string closing =
        original_kept_note() + changed_note({image_name(2)}, written) + "\nAll OK\n";
    ASSERT_TRUE(plain.output.ends_with(closing)) << plain.output;
    EXPECT_EQ(run.output, plain.output.substr(0, plain.output.size() - closing.size()) + "ERROR: " +
                              kArchive + " was replaced during the run: run rs_inject again\n" +
                              original_kept_note() + summary(written, 0));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read_file(dir / kArchive), replacement);
}

TEST(Injector, FolderLosingItsSearchPermissionIsNoReplacedArchive) {
    AS_UNPRIVILEGED_USER_OR_SKIP(as_user);
    const WorkDir reference;
    prepare(reference, true);
    ASSERT_EQ(reference.run_tool(kInject).exit_code, 0);
    std::vector<std::string> names;
    for (int n = 0; fs::exists(reference / image_name(n)); ++n) {
        names.push_back(image_name(n));
    }

    const WorkDir dir;
    dir.open_to_everyone();
    prepare(dir, true);
    fs::permissions(dir / kArchive, fs::perms::all);
    const std::string program = dir.copy_for_everyone(kInjectProgram);
    // Held at its first page of output, a hundred pictures in, the run
    // loses the folder: no file of the rest can be opened, and neither can
    // the archive's name be looked up.
    const WorkDir::Run run = run_held_at_first_page(dir, within_time_limit(as_user + program), [&] {
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_write);
    });
    fs::permissions(dir.path(), fs::perms::all);
    const auto taken = static_cast<std::size_t>(
        std::count_if(names.begin(), names.end(), [&](const std::string& name) {
            return run.output.find("loading " + name + " ...successful\n") != std::string::npos;
        }));
    ASSERT_GT(taken, 2u) << "the edited picture is among the first";
    ASSERT_LT(taken, names.size()) << "the folder was lost before the end";
    std::string expected;
    for (std::size_t n = 0; n < names.size(); ++n) {
        expected += "loading " + names[n] + " ..." +
                    (n < taken ? "successful\n"
                               : "error 1\nNOTE: " + names[n] +
                                     " could not be opened: another program may hold it, or this "
                                     "user may not read it\n");
    }
    EXPECT_EQ(run.output,
              expected + original_kept_note() +
                  changed_note({image_name(2)}, static_cast<int>(taken)) +
                  summary(static_cast<int>(taken), static_cast<int>(names.size() - taken)));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_file(dir / kArchive), read_file(reference / kArchive));
}

}  // namespace
}  // namespace rs::test
