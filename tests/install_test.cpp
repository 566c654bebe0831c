// SPDX-License-Identifier: MIT
// The installation as a system's packaging makes it: `cmake --install` into
// a DESTDIR, the programs in bin/ and the guide and the texts in
// share/doc/rs_tools/ (GNUInstallDirs), with notices that say how this build
// links its programs, as their own headers tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "guide_text.h"
#include "test_support.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPrograms = {"rs_extract", "rs_inject"};

TEST(Install, PutsTheProgramsInBinAndTheTextsInTheDocFolder) {
    const WorkDir dir;
    const std::string command = "DESTDIR=" + shell_quoted((dir / "root").string()) + " " +
                                shell_quoted(CMAKE_COMMAND_PATH) + " --install " +
                                shell_quoted(BUILD_DIR) + " --prefix /usr";
    const WorkDir::Run run = dir.run(command);
    ASSERT_EQ(run.exit_code, 0) << command << "\n" << run.output << run.errors;

    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "root")) {
        entries.push_back(fs::relative(entry.path(), dir / "root").generic_string() +
                          (entry.is_directory() ? "/" : ""));
    }
    std::sort(entries.begin(), entries.end());
    const std::string docs = "usr/share/doc/rs_tools/";
    EXPECT_EQ(entries,
              (std::vector<std::string>{
                  "usr/", "usr/bin/", "usr/bin/rs_extract", "usr/bin/rs_inject", "usr/share/",
                  "usr/share/doc/", docs, docs + "BUILDINFO.txt", docs + "LICENSE.txt",
                  docs + "NOTICES.txt", docs + "README.txt", docs + "rs_tools.spdx.json"}));
    // The build's own files, none of them changed on the way.
    EXPECT_TRUE(read_file(dir / "root/usr/bin/rs_extract") == read_file(RS_EXTRACT_PATH));
    EXPECT_TRUE(read_file(dir / "root/usr/bin/rs_inject") == read_file(RS_INJECT_PATH));
    for (const char* text :
         {"README.txt", "LICENSE.txt", "NOTICES.txt", "BUILDINFO.txt", "rs_tools.spdx.json"}) {
        EXPECT_TRUE(read_file(dir / "root" / docs / text) == read_file(fs::path(BUILD_DIR) / text))
            << text;
    }
}

// The shared libraries that a program asks for (readelf's NEEDED entries).
std::set<std::string> needed_by(const std::string& program) {
    const WorkDir dir;
    const WorkDir::Run run = dir.run("readelf -d " + shell_quoted(program));
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    std::set<std::string> needed;
    const std::string key = "(NEEDED)             Shared library: [";
    for (std::size_t at = run.output.find(key); at != std::string::npos;
         at = run.output.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        needed.insert(run.output.substr(start, run.output.find(']', start) - start));
    }
    return needed;
}

std::string joined(const std::vector<std::string>& programs) {
    std::string words;
    for (const std::string& program : programs) {
        words += (words.empty() ? "" : " and ") + program;
    }
    return words;
}

// What a build that is not linked statically installs: notices that say,
// for each library, which programs hold it and which load it from the
// system, as the programs' headers have it; and no offer of the source,
// which only the GNU C Library inside a program calls for.
TEST(Install, NoticesSayWhichProgramsHoldOrLoadEachLibrary) {
    const std::string programs[] = {RS_EXTRACT_PATH, RS_INJECT_PATH};
    if (needed_by(programs[0]).count("libc.so.6") == 0) {
        GTEST_SKIP() << "a static build: the package tests check its notices";
    }
    const Bytes text = read_file(fs::path(BUILD_DIR) / "NOTICES.txt");
    std::string notices;
    for (const std::string& line : lines_of(std::string(text.begin(), text.end()))) {
        notices += " " + without_indent(line);
    }
    EXPECT_NE(notices.find(" The programs are linked dynamically: "), std::string::npos);
    EXPECT_EQ(notices.find("To relink"), std::string::npos);
    EXPECT_EQ(notices.find("is offered"), std::string::npos);

    struct Library {
        const char* paragraph;  // how the notices' paragraph on it begins
        const char* shared;     // the shared library loaded in its place
    };
    for (const Library& library : {Library{"- The GNU C Library (glibc) ", "libc.so.6"},
                                   Library{"- libstdc++, the GNU C++ library, ", "libstdc++.so.6"},
                                   Library{"- libgcc, the GCC runtime, ", "libgcc_s.so.1"}}) {
        std::vector<std::string> inside;
        std::vector<std::string> loading;
        for (std::size_t i = 0; i < kPrograms.size(); ++i) {
            (needed_by(programs[i]).count(library.shared) == 0 ? inside : loading)
                .push_back(kPrograms[i]);
        }
        const std::string load = " load" + std::string(loading.size() == 1 ? "s" : "") +
                                 " it from the system (" + library.shared + ").";
        const std::string said = loading.empty() ? " Inside " + joined(inside) + "."
                                 : inside.empty()
                                     ? " Not inside the programs: " + joined(loading) + load
                                     : " Inside " + joined(inside) + "; " + joined(loading) + load;
        const std::size_t start = notices.find(library.paragraph);
        ASSERT_NE(start, std::string::npos) << library.paragraph;
        const std::string paragraph = notices.substr(start, notices.find(" - ", start) - start);
        EXPECT_NE(paragraph.find(said), std::string::npos) << said << "\nin: " << paragraph;
    }
}

}  // namespace
}  // namespace rs::test
