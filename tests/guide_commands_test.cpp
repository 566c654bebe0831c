// SPDX-License-Identifier: MIT
// Every command that the guide shows, run in the form shown. The commands are
// taken from the fenced code blocks of each platform's rendering, so that a
// command added to the guide is run too:
//
// - Linux: each block under sh (a Python block under Python), with the image
//   programs installed here, in a game folder extracted from the sample
//   archive; then rs_inject takes the folder back, and the archive may differ
//   only in the one pixel that the guide's edits paint. The block that makes
//   the archive a file of its own gets an archive with a second name; the
//   one that undoes every change gets a changed archive and the copy of it
//   as it was.
// - Windows: each line typed into wine's Command Prompt, with every program
//   replaced by a stand-in that logs the words it got; each must get the
//   words that its Linux form gets from sh, so that a quote that Command
//   Prompt does not understand fails. Command Prompt's own commands (copy,
//   del, ren) run as they are: on an archive with a second name, and on a
//   changed archive beside the copy of it as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "editor_support.h"
#include "guide_rendering.h"
#include "guide_text.h"
#include "rs_inject/archive_update.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

struct Rendering {
    std::vector<CodeBlock> blocks;
    std::string text;  // README.txt
};

Rendering render(const std::string& platform) {
    const RenderedGuide guide = render_guide(platform);
    return {code_blocks(guide.markdown), guide.text};
}

const Rendering& linux_guide() {
    static const Rendering rendering = render("linux");
    return rendering;
}

const Rendering& windows_guide() {
    static const Rendering rendering = render("windows");
    return rendering;
}

TEST(GuideCommands, AreCodeLinesOfTheRenderedTextInTheSystemsShell) {
    for (const auto& [platform, guide, shell] :
         {std::tuple{"linux", &linux_guide(), "sh"}, {"windows", &windows_guide(), "bat"}}) {
        // The ImageMagick, GraphicsMagick and netpbm edits, the contact sheet,
        // the Pillow script and each system's own steps.
        EXPECT_GE(guide->blocks.size(), 8U) << platform;
        std::vector<std::string> text_lines;
        for (const std::string& line : lines_of(guide->text)) {
            text_lines.push_back(without_indent(line));
        }
        for (const CodeBlock& block : guide->blocks) {
            EXPECT_TRUE(block.language == shell || block.language == "python")
                << platform << ": a block marked " << block.language;
            for (const std::string& line : block.lines) {
                EXPECT_TRUE(line.empty() || std::count(text_lines.begin(), text_lines.end(),
                                                       without_indent(line)) > 0)
                    << platform << ": README.txt lacks the line " << line;
            }
        }
    }
}

// The program a command line starts: its first word, without "./" or ".\".
std::string first_program(const std::string& line) {
    std::string word = without_indent(line).substr(0, without_indent(line).find(' '));
    if (word.rfind("./", 0) == 0 || word.rfind(".\\", 0) == 0) {
        word.erase(0, 2);
    }
    return word;
}

bool is_command(const std::string& line) {
    const std::string text = without_indent(line);
    return !text.empty() && text[0] != '#';
}

// Command Prompt's own commands, which start no program that a stand-in could
// take the place of.
bool is_command_prompt_builtin(const std::string& program) {
    return program == "copy" || program == "del" || program == "ren";
}

// Whether a block deletes the archive, as the one that makes it a file of
// its own does.
bool deletes_the_archive(const CodeBlock& block) {
    return std::any_of(block.lines.begin(), block.lines.end(), [](const std::string& line) {
        const std::string text = without_indent(line);
        return text == std::string("rm ") + kArchiveFileName ||
               text == std::string("del ") + kArchiveFileName;
    });
}

// Whether a block copies the archive as it was back, as the one that
// undoes every change does.
bool undoes_every_change(const CodeBlock& block) {
    return std::any_of(block.lines.begin(), block.lines.end(), [](const std::string& line) {
        return line.find(kOriginalFileName.data()) != std::string::npos;
    });
}

// An archive changed after its copy as it was: every byte of `archive` flipped.
Bytes changed_archive(Bytes archive) {
    for (std::uint8_t& byte : archive) {
        byte = static_cast<std::uint8_t>(~byte);
    }
    return archive;
}

// After a block that was to make the archive in `folder`, whose bytes were
// `archive`, a file of its own beside the second name `other`: it has one
// name, and both hold what the archive held.
void expect_archive_of_its_own(const fs::path& folder, const fs::path& other,
                               const Bytes& archive) {
    EXPECT_EQ(fs::hard_link_count(folder / kArchiveFileName), 1u);
    EXPECT_TRUE(read_file(folder / kArchiveFileName) == archive);
    EXPECT_TRUE(read_file(other) == archive);
}

// The game folder, its archive extracted, in a home folder that also holds the
// downloaded Linux package and its checksum file, as the guide's Linux
// commands expect them.
class ExtractedGame : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::create_directories(game_));
        ASSERT_EQ(home_.run("cd Games/MyGame && " + kSampleArchive + " make").exit_code, 0);
        ASSERT_EQ(home_.run("cd Games/MyGame && " + kNativeExtract).exit_code, 0);
        // The programs beside the archive, as the guide's step 2 puts them.
        fs::copy_file(RS_EXTRACT_PATH, game_ / "rs_extract");
        fs::copy_file(RS_INJECT_PATH, game_ / "rs_inject");
        archive_ = read_file(game_ / kArchive);
        extracted_ = read_file(game_ / image_name(2));
        const std::string package = "rs_tools-" RS_VERSION "-linux-x86_64";
        const fs::path unpacked = home_ / "Downloads" / package;
        fs::create_directories(unpacked);
        fs::copy_file(RS_EXTRACT_PATH, unpacked / "rs_extract");
        fs::copy_file(RS_INJECT_PATH, unpacked / "rs_inject");
        ASSERT_EQ(home_
                      .run("cd Downloads && tar -czf " + package + ".tar.gz " + package +
                           " && rm -r " + package + " && sha256sum " + package + ".tar.gz >" +
                           package + ".tar.gz.sha256")
                      .exit_code,
                  0);
    }

    const WorkDir home_;
    const fs::path game_ = home_ / "Games/MyGame";
    Bytes archive_;
    Bytes extracted_;
};

TEST_F(ExtractedGame, LinuxBlocksRunAndTheirEditsGoInAsTheGuideSays) {
    // Debian's programs, not wrappers of the same names earlier on the path.
    const std::string environment =
        "HOME=" + shell_quoted(home_.path().string()) + " PATH=/usr/bin:/bin ";
    std::size_t index = 0;
    int blocks_deleting_the_archive = 0;
    int blocks_undoing = 0;
    for (const CodeBlock& block : linux_guide().blocks) {
        std::string script;
        for (const std::string& line : block.lines) {
            script += line + "\n";
            const std::string program = first_program(line);
            if (is_command(line) && block.language == "sh" && line.rfind("./", 0) != 0) {
                REQUIRE_PROGRAM(program == "convert" ? "imagemagick" : program);
            }
        }
        if (block.language == "python") {
            REQUIRE_PROGRAM("pillow");
        }
        SCOPED_TRACE(script);
        // Each block starts from the freshly extracted folder.
        for (const std::string& name : {kArchive, image_name(2)}) {
            fs::permissions(game_ / name, fs::perms::owner_write, fs::perm_options::add);
        }
        write_file(game_ / kArchive, archive_);
        write_file(game_ / image_name(2), extracted_);
        // The block that deletes the archive is to give it a name of its
        // own, which a backup's snapshot took away.
        const fs::path snapshot = home_ / "snapshot.bin";
        fs::remove(snapshot);
        if (deletes_the_archive(block)) {
            fs::create_hard_link(game_ / kArchive, snapshot);
            ++blocks_deleting_the_archive;
        }
        // No copy of the archive as it was, but for the block that puts it back.
        const fs::path original = game_ / kOriginalFileName.data();
        fs::remove(original);
        if (undoes_every_change(block)) {
            write_file(original, archive_);
            write_file(game_ / kArchive, changed_archive(archive_));
            ++blocks_undoing;
        }
        const fs::path file = home_.path().parent_path() / ("block" + std::to_string(index++));
        write_file(file, Bytes(script.begin(), script.end()));
        std::string command = "cd Games/MyGame && " + environment;
        command += block.language == "python" ? kPython + " " : "sh -e ";
        command += shell_quoted(file.string());
        const WorkDir::Run run = home_.run(command);
        EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
        if (run.exit_code != 0) {
            continue;
        }
        if (deletes_the_archive(block)) {
            expect_archive_of_its_own(game_, snapshot, archive_);
        }
        if (undoes_every_change(block)) {
            EXPECT_TRUE(read_file(game_ / kArchive) == archive_);
            EXPECT_TRUE(read_file(original) == archive_);
        }

        const WorkDir::Run injected = home_.run("cd Games/MyGame && " + kNativeInject);
        EXPECT_EQ(injected.exit_code, 0);
        // The guide's edits paint column 5 of row 2 from the top of picture 2
        // (200, 100, 32), and keep or set its fourth byte.
        Bytes expected = archive_;
        const bool edited = read_file(game_ / image_name(2)) != extracted_;
        int taken = 0;
        for (std::size_t at = 0;
             (at = injected.output.find("...successful\n", at)) != std::string::npos; ++at) {
            ++taken;
        }
        // No error, and no note but the last one, on what changed, and,
        // before it, that the archive as it was is kept, when it changed.
        EXPECT_EQ(injected.output.find("error"), std::string::npos) << injected.output;
        const std::string last_notes =
            injected.output.substr(std::min(injected.output.find("NOTE"), injected.output.size()));
        const std::vector<std::string> changed =
            edited ? std::vector<std::string>{image_name(2)} : std::vector<std::string>{};
        EXPECT_EQ(last_notes, (edited ? original_kept_note() : "") + changed_note(changed, taken) +
                                  "\nAll OK\n");
        if (edited) {
            ImageRecord record;
            ASSERT_TRUE(find_picture(pictures_of(archive_), image_name(2), record));
            const std::size_t at = pixel_at(record, 5, 2);
            expected[at] = 32;
            expected[at + 1] = 100;
            expected[at + 2] = 200;
            const Bytes now = read_file(game_ / kArchive);
            if (now.size() == expected.size() && now[at + 3] == 0xFF) {
                expected[at + 3] = 0xFF;
            }
        }
        EXPECT_TRUE(read_file(game_ / kArchive) == expected);
    }
    EXPECT_EQ(blocks_deleting_the_archive, 1);
    EXPECT_EQ(blocks_undoing, 1);
}

// What one command line did to the stand-ins: the log of the programs it
// started and the files it left; and, to tell why when it went wrong, what
// the shell printed and its exit code.
struct Outcome {
    std::string log;
    std::vector<std::string> files;
    WorkDir::Run run;
};

std::string transcript(const WorkDir::Run& run) {
    return "exit code " + std::to_string(run.exit_code) + "; standard output:\n" + run.output +
           "\nstandard error:\n" + run.errors;
}

bool operator==(const Outcome& a, const Outcome& b) { return a.log == b.log && a.files == b.files; }

std::string text_of(const fs::path& path) {
    if (!fs::exists(path)) {
        return "";
    }
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs each command line of each block of `language` in turn, a fresh folder
// for each block, by `run_line`, and collects what each line did. `standins`
// are the file names under which the stand-in is put into the folder.
template <typename RunLine>
std::vector<std::pair<std::string, Outcome>> outcomes(const std::vector<CodeBlock>& blocks,
                                                      const std::string& language,
                                                      const std::string& standin,
                                                      const std::string& suffix, RunLine run_line) {
    std::vector<std::pair<std::string, Outcome>> found;
    for (const CodeBlock& block : blocks) {
        if (block.language != language) {
            continue;
        }
        const WorkDir dir;
        std::vector<std::string> own;
        for (const std::string& line : block.lines) {
            if (is_command(line) && !fs::exists(dir / (first_program(line) + suffix))) {
                fs::copy_file(standin, dir / (first_program(line) + suffix));
                own.push_back(first_program(line) + suffix);
            }
        }
        own.push_back("standin.log");
        for (const std::string& line : block.lines) {
            if (!is_command(line)) {
                continue;
            }
            const std::string before = text_of(dir / "standin.log");
            WorkDir::Run run = run_line(dir, line);
            Outcome outcome{text_of(dir / "standin.log").substr(before.size()), {}, std::move(run)};
            for (const auto& entry : fs::directory_iterator(dir.path())) {
                const std::string name = entry.path().filename().string();
                if (std::count(own.begin(), own.end(), name) == 0) {
                    outcome.files.push_back(name);
                }
            }
            std::sort(outcome.files.begin(), outcome.files.end());
            found.emplace_back(line, outcome);
        }
    }
    return found;
}

// The words that a Windows command's Linux form gets: ImageMagick 7's
// `magick` is ImageMagick 6's `convert`, and `magick montage` its `montage`.
std::string as_linux_log(const std::string& log) {
    struct Form {
        const char* windows;
        const char* linux;
    };
    const Form forms[] = {
        {"program magick\nargument montage\n", "program montage\n"},
        {"program magick\n", "program convert\n"},
    };
    for (const Form& form : forms) {
        const std::string windows = form.windows;
        if (log.rfind(windows, 0) == 0) {
            return form.linux + log.substr(windows.size());
        }
    }
    return log;
}

bool wine_available() { return std::system("command -v wine >/dev/null 2>&1") == 0; }

TEST(GuideCommands, WindowsLinesHandTheirProgramsTheWordsOfTheLinuxForms) {
    const std::string standin_exe = GUIDE_STANDIN_EXE;
    if (standin_exe.empty() || !wine_available()) {
        if (std::getenv("RS_REQUIRE_EDITORS") != nullptr) {
            FAIL() << "wine or MinGW-w64 is missing, and RS_REQUIRE_EDITORS is set";
        }
        GTEST_SKIP() << "needs wine and the Windows stand-in, built with MinGW-w64";
    }
    // Linux: each line under sh, with the stand-ins first on the path and in
    // the folder (for "./rs_extract").
    const auto linux_outcomes =
        outcomes(linux_guide().blocks, "sh", GUIDE_STANDIN, "",
                 [](const WorkDir& dir, const std::string& line) {
                     return dir.run("PATH=" + shell_quoted(dir.path().string()) +
                                    ":/usr/bin:/bin sh -c " + shell_quoted(line));
                 });
    // Windows: each line typed into Command Prompt, which finds the
    // stand-ins in the folder it runs in.
    const auto windows_outcomes =
        outcomes(windows_guide().blocks, "bat", standin_exe, ".exe",
                 [](const WorkDir& dir, const std::string& line) {
                     return dir.run("printf '%s\\r\\n' " + shell_quoted(line) +
                                    " | WINEDEBUG=-all,err+all " + kWine + "cmd");
                 });

    ASSERT_GE(windows_outcomes.size(), 8U);
    for (const auto& [line, outcome] : windows_outcomes) {
        // Run as they are by the next test.
        if (is_command_prompt_builtin(first_program(line))) {
            continue;
        }
        EXPECT_FALSE(outcome.log.empty()) << line << " started no program\n"
                                          << transcript(outcome.run);
        Outcome as_linux = outcome;
        as_linux.log = as_linux_log(outcome.log);
        const bool twin = std::any_of(
            linux_outcomes.begin(), linux_outcomes.end(),
            [&](const std::pair<std::string, Outcome>& linux) { return linux.second == as_linux; });
        EXPECT_TRUE(twin) << line << "\ngave\n"
                          << outcome.log << "which no Linux command gives\n"
                          << transcript(outcome.run);
    }
}

// Types each line of `block`, all of them Command Prompt's own commands, into
// wine's Command Prompt in `dir`: each into one of its own, as the other
// Windows lines, since wine's reads no further line from a pipe after a copy.
void type_builtin_lines(const WorkDir& dir, const CodeBlock& block) {
    for (const std::string& line : block.lines) {
        EXPECT_TRUE(is_command_prompt_builtin(first_program(line))) << line;
        const WorkDir::Run run = dir.run("printf '%s\\r\\n' " + shell_quoted(line) +
                                         " | WINEDEBUG=-all,err+all " + kWine + "cmd");
        EXPECT_EQ(run.exit_code, 0) << line << "\n" << run.output << run.errors;
    }
}

// The Windows block that makes the archive a file of its own, typed into
// wine's Command Prompt, whose own commands it uses, in a folder whose
// archive has a second name: afterwards it has one.
TEST(GuideCommands, WindowsLinesMakeTheArchiveAFileOfItsOwn) {
    REQUIRE_PROGRAM("wine");
    int blocks = 0;
    for (const CodeBlock& block : windows_guide().blocks) {
        if (block.language != "bat" || !deletes_the_archive(block)) {
            continue;
        }
        ++blocks;
        const WorkDir dir;
        const Bytes archive = distinct_bytes(5000, 27);
        write_file(dir / kArchiveFileName, archive);
        const fs::path snapshot = dir.path().parent_path() / "snapshot.bin";
        fs::create_hard_link(dir / kArchiveFileName, snapshot);
        type_builtin_lines(dir, block);
        expect_archive_of_its_own(dir.path(), snapshot, archive);
        EXPECT_EQ(entries_in(dir.path()).size(), 1u) << "the copy is left under another name";
    }
    EXPECT_EQ(blocks, 1);
}

// The Windows block that undoes every change, typed into wine's Command
// Prompt in a folder whose archive changed after its copy as it was: the
// archive is that copy again, and the copy stays.
TEST(GuideCommands, WindowsLinesUndoEveryChange) {
    REQUIRE_PROGRAM("wine");
    int blocks = 0;
    for (const CodeBlock& block : windows_guide().blocks) {
        if (block.language != "bat" || !undoes_every_change(block)) {
            continue;
        }
        ++blocks;
        const WorkDir dir;
        const Bytes archive = distinct_bytes(5000, 28);
        write_file(dir / kOriginalFileName.data(), archive);
        write_file(dir / kArchiveFileName, changed_archive(archive));
        type_builtin_lines(dir, block);
        EXPECT_TRUE(entries_in(dir.path()) ==
                    (Entries{{kArchiveFileName, archive}, {kOriginalFileName.data(), archive}}));
    }
    EXPECT_EQ(blocks, 1);
}

}  // namespace
}  // namespace rs::test
