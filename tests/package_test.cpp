// SPDX-License-Identifier: MIT
// The packages as a person gets them: unpacked into a fresh folder that holds
// an archive, their guide read as it is shipped, and the whole edit cycle run
// from the unpacked programs (the Windows ones under wine), with every text
// and file compared byte for byte with the native build's.
//
// RS_PACKAGE_DIR names the build folder that made the package: build/windows
// for the zip, build/linux for the tar.gz. The version with the commit
// (RS_VERSION_FULL) is this build's, which configured the same sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "guide_text.h"
#include "rs_inject/archive_update.h"
#include "test_support.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

// Each system's own name for the processor: x64 on Windows, x86_64 on Linux.
constexpr const char* kWindowsZip = "rs_tools-" RS_VERSION "-windows-x64.zip";
constexpr const char* kLinuxTarball = "rs_tools-" RS_VERSION "-linux-x86_64.tar.gz";
constexpr const char* kLinuxFolder = "rs_tools-" RS_VERSION "-linux-x86_64/";

// What a program file says of itself: its format, processor, and whether it
// is a console program (Windows) or needs shared libraries (Linux).
std::string program_kind(const Bytes& file) {
    const auto need = [&](std::size_t end) {
        if (end > file.size()) {
            throw std::runtime_error("the program file ends early");
        }
    };
    const auto u16 = [&](std::size_t at) {
        need(at + 2);
        return read_u16le(&file[at]);
    };
    const auto u32 = [&](std::size_t at) {
        need(at + 4);
        return read_u32le(&file[at]);
    };
    need(64);
    if (file[0] == 'M' && file[1] == 'Z') {
        const std::size_t pe = u32(0x3C);
        constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
        constexpr std::uint16_t kAmd64 = 0x8664;
        constexpr std::uint16_t kConsoleSubsystem = 3;
        // The optional header follows the 4-byte signature and the 20-byte
        // file header; its subsystem field is at offset 68 in both forms.
        if (u32(pe) != kPeSignature || u16(pe + 4) != kAmd64) {
            return "a PE file of another kind";
        }
        return u16(pe + 24 + 68) == kConsoleSubsystem ? "PE x86-64 console" : "PE x86-64 windowed";
    }
    if (file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F') {
        constexpr std::uint8_t kClass64 = 2;
        constexpr std::uint8_t kLittleEndian = 1;
        constexpr std::uint16_t kX8664 = 62;
        constexpr std::uint32_t kInterpreter = 3;  // PT_INTERP: the dynamic loader
        if (file[4] != kClass64 || file[5] != kLittleEndian || u16(18) != kX8664) {
            return "an ELF file of another kind";
        }
        const std::size_t table = u32(32) | (static_cast<std::size_t>(u32(36)) << 32);
        const std::size_t entry_size = u16(54);
        for (std::size_t i = 0; i < u16(56); ++i) {
            if (u32(table + i * entry_size) == kInterpreter) {
                return "ELF x86-64 dynamic";
            }
        }
        return "ELF x86-64 static";
    }
    return "not a program";
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The first byte that is neither printable ASCII nor part of a line end
// (CR LF when `crlf`, else LF alone), or npos.
std::size_t first_stray_byte(const std::string& text, bool crlf) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool printable = c >= 0x20 && c <= 0x7E;
        const bool line_feed = c == '\n' && (!crlf || (i > 0 && text[i - 1] == '\r'));
        const bool return_before_feed =
            c == '\r' && crlf && i + 1 < text.size() && text[i + 1] == '\n';
        if (!printable && !line_feed && !return_before_feed) {
            return i;
        }
    }
    return std::string::npos;
}

class Package : public testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("RS_PACKAGE_DIR");
        if (dir == nullptr || *dir == '\0') {
            GTEST_SKIP() << "RS_PACKAGE_DIR names no build folder that made a package";
        }
        const fs::path zip = fs::path(dir) / kWindowsZip;
        const fs::path tarball = fs::path(dir) / kLinuxTarball;
        ASSERT_NE(fs::exists(zip), fs::exists(tarball))
            << "expected one of " << kWindowsZip << " and " << kLinuxTarball << " in " << dir;
        windows_ = fs::exists(zip);
        file_ = windows_ ? zip : tarball;
        top_ = windows_ ? "" : kLinuxFolder;
    }

    // Unpacks the package into the folder as a person would: the zip as a
    // whole (File Explorer's "Extract All"), the tar.gz with tar.
    void unpack_into(const WorkDir& dir) const {
        const std::string command = windows_ ? shell_quoted(CMAKE_COMMAND_PATH) + " -E tar xf " +
                                                   shell_quoted(file_.string())
                                             : "tar -xzf " + shell_quoted(file_.string());
        const WorkDir::Run run = dir.run(command);
        ASSERT_EQ(run.exit_code, 0) << command << "\n" << run.errors;
    }

    std::vector<std::string> programs() const {
        if (windows_) {
            return {"rs_extract.exe", "rs_inject.exe"};
        }
        return {top_ + "rs_extract", top_ + "rs_inject"};
    }

    std::string guide() const { return text_file("README.txt"); }

    std::string text_file(const std::string& name) const {
        const WorkDir dir;
        unpack_into(dir);
        const Bytes text = read_file(dir / (top_ + name));
        return std::string(text.begin(), text.end());
    }

    bool windows_ = false;
    fs::path file_;
    std::string top_;  // the folder the package unpacks into, with its '/', or empty
};

TEST_F(Package, HoldsTheProgramsTheGuideAndItsTextsOnly) {
    const WorkDir dir;
    unpack_into(dir);
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        entries.push_back(fs::relative(entry.path(), dir.path()).generic_string() +
                          (entry.is_directory() ? "/" : ""));
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> expected = programs();
    for (const char* text :
         {"README.txt", "LICENSE.txt", "NOTICES.txt", "BUILDINFO.txt", "rs_tools.spdx.json"}) {
        expected.push_back(top_ + text);
    }
    if (!windows_) {
        expected.push_back(top_);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);

    for (const std::string& program : programs()) {
        // Programs that need no libraries beside them; on Windows console
        // programs, which is what the guide says of double-clicking them.
        EXPECT_EQ(program_kind(read_file(dir / program)),
                  windows_ ? "PE x86-64 console" : "ELF x86-64 static")
            << program;
        if (!windows_) {
            using fs::perms;
            const perms mode = fs::status(dir / program).permissions();
            EXPECT_EQ(mode & (perms::owner_exec | perms::group_exec | perms::others_exec),
                      perms::owner_exec | perms::group_exec | perms::others_exec)
                << program;
        }
    }
}

// The text of a file of the sources with the system's line ends.
std::string source_text(const std::string& path, const std::string& line_end) {
    const Bytes source = read_file(path);
    std::string text;
    for (const std::string& line : lines_of(std::string(source.begin(), source.end()))) {
        text += line + line_end;
    }
    return text;
}

// What the shell prints for `command` up to its first line end, or "".
std::string first_line_of(const std::string& command) {
    const WorkDir dir;
    const WorkDir::Run run = dir.run(command);
    return run.exit_code == 0 ? run.output.substr(0, run.output.find('\n')) : "";
}

// LICENSE.txt is the project's LICENSE with the system's line ends;
// NOTICES.txt names what the static programs hold, with the versions they
// were built with, Debian's package versions where dpkg knows them, and
// carries the licence texts of packaging/licenses/ that those libraries ask
// for: none of them comes from the building machine.
TEST_F(Package, CarriesTheLicenceAndTheNotices) {
    const std::string line_end = windows_ ? "\r\n" : "\n";
    const std::string licence = source_text(LICENSE_PATH, line_end);
    EXPECT_EQ(text_file("LICENSE.txt"), licence);
    EXPECT_NE(licence.find("Copyright (c) 2026 the rs_tools contributors" + line_end),
              std::string::npos);

    const std::string notices = text_file("NOTICES.txt");
    const std::string title = std::string("rs_tools " RS_VERSION_FULL " for ") +
                              (windows_ ? "Windows" : "Linux") + ": what the programs contain" +
                              line_end;
    EXPECT_EQ(notices.substr(0, title.size()), title);
    EXPECT_EQ(notices.find(line_end == "\n" ? "\r" : "\n\n"), std::string::npos)
        << "line ends of another system";

    // The versions that the test's own compiler and C library report, which
    // on this machine built the programs too, and those of Debian's packages.
    const std::string gcc = std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__);
    std::vector<std::string> names = {"libstdc++",
                                      "libgcc",
                                      "GCC Runtime Library Exception",
                                      "from GCC " + gcc,
                                      "linked statically",
                                      std::string("This build is of " RS_COMMIT_WORDS " ")};
    std::vector<std::string> texts = {"GPL-3.0.txt", "GCC-exception-3.1.txt"};
    std::string library_package;
    if (windows_) {
        names.insert(names.end(),
                     {"MinGW-w64 runtime 1", "ZPL-2.1", "libssp", "Upstream-Name: mingw-w64"});
        texts.emplace_back("mingw-w64-notices.txt");
        library_package = "mingw-w64-x86-64-dev";
    } else {
        const std::string version = first_line_of("getconf GNU_LIBC_VERSION");
        ASSERT_FALSE(version.empty());
        names.insert(names.end(),
                     {"The GNU C Library (glibc) " + version.substr(version.find(' ') + 1),
                      "LGPL-2.1-or-later", "To relink the programs",
                      std::string("complete source of rs_tools " RS_VERSION_FULL " is offered as"),
                      std::string(RS_SOURCE_PACKAGE ", from the same place as this package")});
        texts.insert(texts.end(), {"LGPL-2.1.txt", "glibc-notices.txt"});
        library_package = "libc6-dev";
    }
    if (on_path("dpkg-query")) {
        const std::string version =
            first_line_of("dpkg-query -W -f='${Version}\\n' " + library_package);
        ASSERT_FALSE(version.empty()) << library_package;
        names.push_back("Debian's package " + library_package);
        names.push_back(" " + version + "):");
    }
    // Words may stand at a line's end and start.
    std::string words = notices;
    for (std::size_t at = 0; (at = words.find(line_end + "  ", at)) != std::string::npos;) {
        words.replace(at, line_end.size() + 2, " ");
    }
    for (std::size_t at = 0; (at = words.find(line_end, at)) != std::string::npos;) {
        words.replace(at, line_end.size(), " ");
    }
    for (const std::string& name : names) {
        EXPECT_NE(words.find(name), std::string::npos) << name;
    }
    for (const std::string& text : texts) {
        EXPECT_NE(notices.find(source_text(LICENSES_DIR "/" + text, line_end)), std::string::npos)
            << "NOTICES.txt lacks packaging/licenses/" << text;
    }
}

// The compile commands of the build folder that made the package, for the
// tools' own sources: what no stripped program shows of its flags.
std::vector<std::string> compile_commands_of_the_tools() {
    const Bytes json = read_file(fs::path(std::getenv("RS_PACKAGE_DIR")) / "compile_commands.json");
    std::vector<std::string> commands;
    std::string command;
    for (const std::string& line : lines_of(std::string(json.begin(), json.end()))) {
        const std::string text = without_indent(line);
        if (text.rfind("\"command\": ", 0) == 0) {
            command = text;
        } else if (text.rfind("\"file\": ", 0) == 0) {
            for (const char* folder :
                 {"/archive_format/", "/tool_run/", "/rs_extract/", "/rs_inject/"}) {
                if (text.find(folder) != std::string::npos) {
                    commands.push_back(command);
                }
            }
        }
    }
    return commands;
}

// BUILDINFO.txt names the commit, SOURCE_DATE_EPOCH and each tool as the
// tool itself states its version: the compiler and CMake are asked again
// here, and dpkg for the C library's package.
TEST_F(Package, BuildInfoNamesTheCommitAndTheTools) {
    const std::string line_end = windows_ ? "\r\n" : "\n";
    const std::string info = text_file("BUILDINFO.txt");
    const std::string title = std::string("rs_tools " RS_VERSION_FULL " for ") +
                              (windows_ ? "Windows x86_64" : "Linux x86_64") +
                              ": how it was built" + line_end;
    std::vector<std::string> lines = {
        std::string("Version:                " RS_VERSION),
        std::string("SOURCE_DATE_EPOCH:      " RS_SOURCE_DATE_EPOCH " ("),
        "Build type:             Release",
        "CMake:                  " + first_line_of(shell_quoted(CMAKE_COMMAND_PATH) + " --version"),
        "pandoc (README.txt):    " + first_line_of(shell_quoted(PANDOC_PATH) + " --version"),
        "Python (the packages):  Python 3."};
    // The compiler, as the build that made the package ran it.
    const std::vector<std::string> commands = compile_commands_of_the_tools();
    ASSERT_FALSE(commands.empty());
    const std::string start = "\"command\": \"";
    const std::string compiler =
        commands[0].substr(start.size(), commands[0].find(' ', start.size()) - start.size());
    lines.push_back("Compiler:               " +
                    first_line_of(shell_quoted(compiler) + " --version"));
    lines.emplace_back("Linker:                 GNU ld");
    if (std::string(RS_COMMIT_FULL) != "unknown") {
        lines.push_back("Commit:                 " RS_COMMIT_FULL " of");
    }
    if (on_path("dpkg-query")) {
        const std::string library = windows_ ? "mingw-w64-x86-64-dev" : "libc6-dev";
        lines.push_back("Debian's package " + library + " " +
                        first_line_of("dpkg-query -W -f='${Version}\\n' " + library));
    }
    EXPECT_EQ(info.substr(0, title.size()), title);
    for (const std::string& line : lines) {
        EXPECT_NE(info.find(line), std::string::npos) << line;
    }
}

// The SBOM, checked by tests/check_sbom.py: strict JSON, SPDX 2.3's fields,
// every library of NOTICES.txt with NOTICES.txt's version, inside the
// programs.
TEST_F(Package, SbomListsWhatTheProgramsHold) {
    const WorkDir dir;
    unpack_into(dir);
    const std::string command = shell_quoted(RS_PYTHON) + " " + shell_quoted(CHECK_SBOM_SCRIPT) +
                                " " + shell_quoted(top_ + "rs_tools.spdx.json") + " " +
                                shell_quoted(top_ + "NOTICES.txt");
    const WorkDir::Run run = dir.run(command);
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
    std::vector<std::string> held = lines_of(run.output);
    std::vector<std::string> names;
    for (std::string& line : held) {
        const std::size_t space = line.find(' ');
        names.push_back(line.substr(0, space));
        if (names.back() == "rs_tools") {
            EXPECT_EQ(line, "rs_tools " RS_VERSION_FULL " DESCRIBES");
        } else {
            EXPECT_EQ(line.substr(line.rfind(' ') + 1), "STATIC_LINK") << line;
        }
    }
    const std::vector<std::string> expected =
        windows_ ? std::vector<std::string>{"rs_tools", "mingw-w64-runtime", "libstdc++", "libgcc",
                                            "libssp"}
                 : std::vector<std::string>{"rs_tools", "glibc", "libstdc++", "libgcc"};
    EXPECT_EQ(names, expected);
}

// Each program carries "rs_tools <version>+<commit>" as text, for `strings`
// to find.
TEST_F(Package, ProgramsCarryTheVersionAndCommit) {
    const WorkDir dir;
    unpack_into(dir);
    const std::string text = "rs_tools " RS_VERSION_FULL;
    for (const std::string& program : programs()) {
        const Bytes bytes = read_file(dir / program);
        const std::string contents(bytes.begin(), bytes.end());
        EXPECT_NE(contents.find(text + '\0'), std::string::npos) << program;
        if (!windows_ && on_path("strings")) {
            const WorkDir::Run run = dir.run("strings " + shell_quoted(program));
            EXPECT_NE(run.output.find("\n" + text + "\n"), std::string::npos) << program;
        }
    }
}

// Each claim of README.md's "Packages" on the hardening, read back from the
// packaged programs' own headers (readelf for a Linux program, objdump for a
// Windows one) and, for the compile flags, from the commands that compiled
// them. The Linux programs are marked for IBT and SHSTK exactly when the
// build asked for -fcf-protection, which it does only where it can.
TEST_F(Package, ProgramsAreHardened) {
    const std::vector<std::string> commands = compile_commands_of_the_tools();
    ASSERT_GE(commands.size(), 8U);
    const std::vector<std::string> flags =
        windows_ ? std::vector<std::string>{" -fstack-protector-strong ", " -D_FORTIFY_SOURCE=2 "}
                 : std::vector<std::string>{" -fPIE ", " -fstack-protector-strong ",
                                            " -D_FORTIFY_SOURCE=3 ", " -D_GLIBCXX_ASSERTIONS ",
                                            " -fstack-clash-protection "};
    bool control_flow = false;
    for (const std::string& command : commands) {
        for (const std::string& flag : flags) {
            EXPECT_NE(command.find(flag), std::string::npos) << flag << " in " << command;
        }
        control_flow = control_flow || command.find(" -fcf-protection") != std::string::npos;
    }

    const WorkDir dir;
    unpack_into(dir);
    for (const std::string& program : programs()) {
        const std::string command =
            (windows_ ? "objdump -p " : "readelf -hlWdn ") + shell_quoted(program);
        const WorkDir::Run read = dir.run(command);
        ASSERT_EQ(read.exit_code, 0) << command << "\n" << read.errors;
        std::vector<std::string> facts;
        std::vector<std::string> absent;
        if (windows_) {
            facts = {"\tHIGH_ENTROPY_VA\n", "\tDYNAMIC_BASE\n", "\tNX_COMPAT\n"};
        } else {
            // Loaded at a random address; relocations read-only after the
            // start; a stack that cannot run code; no text relocations; no
            // loader and no shared library asked for.
            facts = {"DYN (Position-Independent Executable file)", "\n  GNU_RELRO ",
                     "(FLAGS)              BIND_NOW", "Flags: NOW PIE"};
            absent = {"(TEXTREL)", "(NEEDED)", "Requesting program interpreter"};
            (control_flow ? facts : absent).emplace_back("x86 feature: IBT, SHSTK");
            const std::size_t stack = read.output.find("\n  GNU_STACK ");
            ASSERT_NE(stack, std::string::npos) << program;
            const std::string line =
                read.output.substr(stack + 1, read.output.find('\n', stack + 1) - stack - 1);
            // Its flags: read and write, not execute ("RWE").
            EXPECT_NE(line.find(" RW  0x"), std::string::npos) << program << ": " << line;
        }
        for (const std::string& fact : facts) {
            EXPECT_NE(read.output.find(fact), std::string::npos) << program << " lacks " << fact;
        }
        for (const std::string& fact : absent) {
            EXPECT_EQ(read.output.find(fact), std::string::npos) << program << " has " << fact;
        }
    }
}

// Each Windows program's version resource and manifest, as windres reads
// them back: the project's version (with the commit, as the product's), its
// own description, the copyright line of LICENSE, and the manifest's
// settings.
TEST_F(Package, WindowsProgramsCarryTheirVersionAndManifest) {
    if (!windows_) {
        GTEST_SKIP() << "Linux programs carry no resources";
    }
    std::string version_numbers = RS_VERSION ".0";
    for (std::size_t at = 0; (at = version_numbers.find('.', at)) != std::string::npos; at += 2) {
        version_numbers.replace(at, 1, ", ");
    }
    const WorkDir dir;
    unpack_into(dir);
    std::vector<std::string> descriptions;
    for (const std::string& program : programs()) {
        const std::string command = "x86_64-w64-mingw32-windres -O rc -i " + shell_quoted(program);
        const WorkDir::Run read = dir.run(command);
        ASSERT_EQ(read.exit_code, 0) << command << "\n" << read.errors;
        const std::string name = program.substr(0, program.find('.'));
        for (const std::string& fact :
             {" FILEVERSION " + version_numbers + "\n", " PRODUCTVERSION " + version_numbers + "\n",
              std::string("VALUE \"FileVersion\", \"" RS_VERSION "\"\n"),
              std::string("VALUE \"ProductVersion\", \"" RS_VERSION_FULL "\"\n"),
              std::string("VALUE \"Comments\", \"Built from " RS_COMMIT_WORDS "\"\n"),
              std::string("VALUE \"ProductName\", \"rs_tools\"\n"),
              "VALUE \"OriginalFilename\", \"" + program + "\"\n",
              std::string(
                  "VALUE \"LegalCopyright\", \"Copyright (c) 2026 the rs_tools contributors\"\n"),
              std::string("1 24 /* RT_MANIFEST */"),
              std::string("<assemblyIdentity type=\"\"win32\"\" name=\"\"rs_tools\"\" "
                          "version=\"\"" RS_VERSION ".0\"\"/>"),
              std::string("<requestedExecutionLevel level=\"\"asInvoker\"\""),
              std::string("<supportedOS Id=\"\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"\"/>"),
              std::string("<ws2:longPathAware>true</ws2:longPathAware>")}) {
            EXPECT_NE(read.output.find(fact), std::string::npos) << program << " lacks " << fact;
        }
        const std::string key = "VALUE \"FileDescription\", \"";
        const std::size_t at = read.output.find(key);
        ASSERT_NE(at, std::string::npos) << program;
        descriptions.push_back(read.output.substr(
            at + key.size(), read.output.find('"', at + key.size()) - at - key.size()));
        EXPECT_NE(descriptions.back().find(kArchiveFileName), std::string::npos) << program;
    }
    EXPECT_NE(descriptions[0], descriptions[1]) << "each program describes itself";
}

// The checksum file beside the package, as the guide tells to check it on
// Linux: `sha256sum -c` in the folder that holds both accepts the package,
// and refuses it with one byte changed.
TEST_F(Package, ChecksumFileIsAcceptedBySha256sum) {
    const std::string name = file_.filename().string();
    const Bytes checksums = read_file(file_.string() + ".sha256");
    EXPECT_EQ(std::string(checksums.begin(), checksums.end()).substr(64), "  " + name + "\n");
    const WorkDir dir;
    write_file(dir / name, read_file(file_));
    write_file(dir / (name + ".sha256"), checksums);
    const std::string check = "sha256sum -c " + shell_quoted(name + ".sha256");
    const WorkDir::Run accepted = dir.run(check);
    EXPECT_EQ(accepted.exit_code, 0) << accepted.output << accepted.errors;
    EXPECT_EQ(accepted.output, name + ": OK\n");

    Bytes changed = read_file(file_);
    changed[changed.size() / 2] ^= 1;
    write_file(dir / name, changed);
    EXPECT_NE(dir.run(check).exit_code, 0) << "a changed package passed the check";
}

TEST_F(Package, GuideIsPlainTextForItsSystem) {
    const std::string text = guide();
    const std::string line_end = windows_ ? "\r\n" : "\n";
    const std::string heading = "Editing the pictures in " + kArchive;
    const std::string title = RS_RELEASE_LINE + line_end + line_end + heading + line_end +
                              std::string(heading.size(), '=') + line_end;
    EXPECT_EQ(text.substr(0, title.size()), title);
    const std::size_t stray = first_stray_byte(text, windows_);
    EXPECT_EQ(stray, std::string::npos)
        << "after " << testing::PrintToString(text.substr(stray < 40 ? 0 : stray - 40, 40));
    EXPECT_EQ(text.find("<!--"), std::string::npos) << "a platform marker was left in";

    struct Mention {
        std::string text;
        bool on_windows;  // found in the Windows guide
        bool on_linux;    // found in the Linux guide
    };
    const Mention mentions[] = {
        {"rs_extract.exe", true, false},
        {".\\rs_extract", true, false},
        {".\\rs_inject", true, false},
        {"type cmd", true, false},
        {"magick " + image_name(2), true, false},
        {"(Properties, untick", true, false},
        {"Press Enter to close this window.", true, false},
        {"PowerShell", true, false},
        {"Double-clicking", true, false},
        {"Run anyway", true, false},
        {"./rs_extract", false, true},
        {"./rs_inject", false, true},
        {"tar -xzf", false, true},
        {"chmod +x", false, true},
        {"    convert " + image_name(2), false, true},  // ImageMagick 6, as a code line
        {"(chmod u+w " + image_name(3) + ")", false, true},
        {"What the messages mean", true, true},
        {"Editing the pictures", true, true},
    };
    for (const Mention& mention : mentions) {
        EXPECT_EQ(text.find(mention.text) != std::string::npos,
                  windows_ ? mention.on_windows : mention.on_linux)
            << mention.text;
    }
}

// A line of dashes (and the spaces between a table's columns): the rule
// above, below and inside a table of the plain text.
bool is_table_rule(const std::string& line) {
    const std::string text = without_indent(line);
    return text.size() >= 10 && text[0] == '-' && text.find_first_not_of("- ") == std::string::npos;
}

// Notepad shows long lines whole, without wrapping them (its default):
// every line of README.txt fits in 80 characters, but for a command of the
// guide, which must stay on one line; and every table fits, so that it reads
// as plain text.
TEST_F(Package, GuideFitsIntoEightyColumns) {
    constexpr std::size_t kColumns = 80;
    const Bytes source = read_file(GUIDE_PATH);
    std::vector<std::string> commands;
    for (const CodeBlock& block : code_blocks(std::string(source.begin(), source.end()))) {
        for (const std::string& line : block.lines) {
            commands.push_back(without_indent(line));
        }
    }
    const std::vector<std::string> lines = lines_of(guide());
    int tables = 0;
    bool in_table = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool rule = is_table_rule(line);
        const bool blank_before = i == 0 || lines[i - 1].empty();
        const bool blank_after = i + 1 == lines.size() || lines[i + 1].empty();
        if (rule && !in_table && blank_before) {
            in_table = true;
            ++tables;
        }
        const bool command = std::count(commands.begin(), commands.end(), without_indent(line)) > 0;
        EXPECT_TRUE(line.size() <= kColumns || (command && !in_table))
            << line.size() << " characters" << (in_table ? ", in a table" : "") << ": " << line;
        if (rule && in_table && blank_after && !blank_before) {
            in_table = false;
        }
    }
    EXPECT_FALSE(in_table) << "a table without its closing rule";
    // The two message tables at least.
    EXPECT_GE(tables, 2);
}

TEST_F(Package, GuideShowsNoBuildStepAndNoPictureThePackageLacks) {
    const std::string text = guide();
    const std::string folded = lower(text);
    for (const char* word :
         {"cmake", "ninja", "g++", "clang", "mingw", "msys", "visual studio", "apt-get", "pacman",
          "--preset", "--workflow", "run_tests", "build/", "build\\"}) {
        EXPECT_EQ(folded.find(word), std::string::npos) << word;
    }

    // Pictures the guide shows: Markdown's and HTML's. A picture file that a
    // command in the guide makes (the contact sheet) is not one of them.
    std::vector<std::string> pictures;
    for (std::size_t at = text.find("!["); at != std::string::npos; at = text.find("![", at + 1)) {
        const std::size_t open = text.find("](", at);
        const std::size_t close = text.find(')', open);
        pictures.push_back(open == std::string::npos || close == std::string::npos
                               ? text.substr(at, 40)
                               : text.substr(open + 2, close - open - 2));
    }
    EXPECT_EQ(folded.find("<img"), std::string::npos) << "an HTML picture";
    const WorkDir dir;
    unpack_into(dir);
    for (const std::string& picture : pictures) {
        EXPECT_TRUE(fs::is_regular_file(dir / top_ / picture))
            << "the guide shows " << picture << ", which the package lacks";
    }
}

TEST_F(Package, EditCycleFromTheUnpackedProgramsMatchesTheNativeBuild) {
    const WorkDir native;
    const WorkDir packaged;
    for (const WorkDir* dir : {&native, &packaged}) {
        ASSERT_EQ(dir->run(kSampleArchive + " make").exit_code, 0);
    }
    const Bytes original = read_file(native / kArchive);
    unpack_into(packaged);
    std::vector<std::string> package_files;
    for (const auto& entry : fs::directory_iterator(packaged.path())) {
        package_files.push_back(entry.path().filename().string());
    }

    // As the guide tells it: on Windows the programs are unpacked beside the
    // archive and their names typed in Command Prompt (here wine's); on
    // Linux they are copied there from the unpacked folder.
    std::string extract = kWine + "cmd /c rs_extract";
    std::string inject = kWine + "cmd /c rs_inject";
    if (!windows_) {
        const std::string copy = "cp " + top_ + "rs_extract " + top_ + "rs_inject .";
        ASSERT_EQ(packaged.run(copy).exit_code, 0);
        package_files.push_back("rs_extract");
        package_files.push_back("rs_inject");
        extract = "./rs_extract";
        inject = "./rs_inject";
    }

    const auto step = [&](const std::string& command, const std::string& native_command) {
        const WorkDir::Run expected = native.run(native_command);
        ASSERT_EQ(expected.exit_code, 0) << native_command;
        const WorkDir::Run run = packaged.run(command);
        std::string printed = expected.output;
        for (std::size_t at = 0; windows_ && (at = printed.find('\n', at)) != std::string::npos;
             at += 2) {
            printed.insert(at, "\r");
        }
        EXPECT_EQ(run.output, printed) << command;
        EXPECT_EQ(run.exit_code, 0) << command;

        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(native.path())) {
            const std::string name = entry.path().filename().string();
            names.push_back(name);
            EXPECT_TRUE(read_file(native / name) == read_file(packaged / name))
                << name << " after " << command;
        }
        for (const auto& entry : fs::directory_iterator(packaged.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(std::count(names.begin(), names.end(), name) == 1 ||
                        std::count(package_files.begin(), package_files.end(), name) == 1)
                << command << " left " << name;
        }
    };

    step(extract, kNativeExtract);
    for (const WorkDir* dir : {&native, &packaged}) {
        ASSERT_EQ(dir->run(kSampleArchive + " mark " + image_name(2)).exit_code, 0);
    }
    step(inject, kNativeInject);
    const Bytes injected = read_file(native / kArchive);
    EXPECT_FALSE(injected == original) << "the marked picture did not reach the archive";
    // Both kept the archive as it was, which step compared.
    EXPECT_TRUE(read_file(native / kOriginalFileName.data()) == original);
    // The guide: running rs_inject again, to read what it said, leaves the
    // archive as the first run left it.
    step(inject, kNativeInject);
    EXPECT_TRUE(read_file(native / kArchive) == injected);
    step(extract, kNativeExtract);
}

}  // namespace
}  // namespace rs::test
