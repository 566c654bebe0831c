// Both tools in an unfriendly environment: standard streams closed or full,
// folders that may not be written, links among the image files, and file
// size limits. No console text may reach a file, no file may be written
// through a link, and no failure may end in "OK".
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "test_support.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

// Every entry of a folder: a file's bytes, or where a link points.
std::map<std::string, Bytes> entries_in(const WorkDir& dir) {
    std::map<std::string, Bytes> entries;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            const std::string target = fs::read_symlink(entry.path()).string();
            entries[name] = Bytes(target.begin(), target.end());
        } else if (entry.is_regular_file()) {
            entries[name] = read_file(entry.path());
        } else {
            entries[name] = {};
        }
    }
    return entries;
}

// The sample archive followed by 300 tiny pictures, so that the console text
// outgrows any stream buffer and is written while files are open; for
// rs_inject, also its extracted files with one marked.
void prepare(const WorkDir& dir, bool for_inject) {
    ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    Bytes archive = read_file(dir / "QV7_rs.bin");
    for (int i = 0; i < 300; ++i) {
        const Bytes record = record_bytes(32, 1, 1, static_cast<std::uint8_t>(i));
        archive.insert(archive.end(), record.begin(), record.end());
    }
    write_file(dir / "QV7_rs.bin", archive);
    if (for_inject) {
        ASSERT_EQ(dir.run(kNativeExtract).exit_code, 0);
        ASSERT_EQ(dir.run(kSampleArchive + " mark img002.tga").exit_code, 0);
    }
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
            EXPECT_TRUE(entries_in(dir) == entries_in(reference)) << what;
        }
    }
}

TEST(Extractor, NeverWritesThroughALink) {
    if (kWindowsPrograms) {
        GTEST_SKIP() << "wine shows the Windows programs a link as the file it points to";
    }
    const WorkDir dir;
    prepare(dir, false);
    write_file(dir / "kept.txt", {'k', 'e', 'p', 't'});
    fs::create_symlink("kept.txt", dir / "img000.tga");
    fs::create_symlink("QV7_rs.bin", dir / "img001.tga");
    fs::create_symlink("/dev/full", dir / "img002.tga");
    fs::create_symlink("nowhere.tga", dir / "img003.tga");
    const auto before = entries_in(dir);

    const WorkDir::Run run = dir.run_tool(kExtract);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output.substr(run.output.size() - 4), "\nOK\n");
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    const auto after = entries_in(dir);
    for (const char* name :
         {"kept.txt", "QV7_rs.bin", "img000.tga", "img001.tga", "img002.tga", "img003.tga"}) {
        EXPECT_TRUE(after.at(name) == before.at(name)) << name;
    }
    EXPECT_EQ(after.count("nowhere.tga"), 0u);
    EXPECT_EQ(after.count("img004.tga"), 1u);
}

TEST(Extractor, FolderThatMayNotBeWrittenKeepsWhatItHoldsAndReportsWhatIsMissing) {
    AS_UNPRIVILEGED_USER_OR_SKIP(as_user);
    const WorkDir dir;
    dir.open_to_everyone();
    write_file(dir / "QV7_rs.bin", record_bytes(16, 1, 1, 1) + record_bytes(16, 2, 1, 2) +
                                       record_bytes(16, 1, 2, 3) + record_bytes(16, 1, 1, 4));
    write_file(dir / "img000.tga", Bytes(100, 'w'));
    fs::permissions(dir / "img000.tga", fs::perms::all);
    write_file(dir / "img001.tga", {'k', 'e', 'p', 't'});
    fs::permissions(dir / "img001.tga",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir / "img002.tga");
    const std::string program = dir.copy_for_everyone(kExtractProgram);
    // 0555: entries may be read and written, but none created.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);

    const WorkDir::Run run = dir.run_tool(as_user + program);
    EXPECT_EQ(run.output,
              "0x     0: img000.tga  [1x1] (16 bit)\n"
              "0x     7: img001.tga  [2x1] (16 bit)\n"
              "0x    10: img002.tga  [1x2] (16 bit)\n"
              "0x    19: img003.tga  [1x1] (16 bit)\n"
              "ERROR: img003.tga could not be written\n"
              "\nERROR: 1 image files could not be written\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read_file(dir / "img000.tga").size(), 18u + 4u) << "a writable file is replaced";
    EXPECT_EQ(read_file(dir / "img001.tga"), (Bytes{'k', 'e', 'p', 't'}));
    EXPECT_TRUE(fs::is_directory(dir / "img002.tga"));
    EXPECT_FALSE(fs::exists(dir / "img003.tga"));
}

TEST(Injector, ImageFileThatCannotBeReadIsAnError) {
    AS_UNPRIVILEGED_USER_OR_SKIP(as_user);
    const WorkDir dir;
    dir.open_to_everyone();
    const Bytes archive =
        record_bytes(32, 1, 1, 1) + record_bytes(32, 1, 1, 2) + record_bytes(32, 1, 1, 3);
    write_file(dir / "QV7_rs.bin", archive);
    fs::permissions(dir / "QV7_rs.bin", fs::perms::all);
    write_file(dir / "img000.tga", tga_file(1, 1, 32, {1, 2, 3, 4}));
    fs::permissions(dir / "img000.tga", fs::perms::none);
    fs::create_symlink("nowhere.tga", dir / "img001.tga");
    write_file(dir / "img002.tga", tga_file(1, 1, 32, {5, 6, 7, 8}));
    fs::permissions(dir / "img002.tga", fs::perms::all);

    const WorkDir::Run run = dir.run_tool(as_user + dir.copy_for_everyone(kInjectProgram));
    // wine shows the Windows programs a link that points nowhere as no file.
    EXPECT_EQ(run.output, kWindowsPrograms ? "loading img000.tga ...error 1\n"
                                             "loading img002.tga ...successful\n"
                                             "\n  1 images: successful\n  1 images: failed\n"
                                           : "loading img000.tga ...error 1\n"
                                             "loading img001.tga ...error 1\n"
                                             "loading img002.tga ...successful\n"
                                             "\n  1 images: successful\n  2 images: failed\n");
    EXPECT_EQ(run.exit_code, 0);
    Bytes expected = archive;
    const Bytes pixel{5, 6, 7, 8};
    std::copy(pixel.begin(), pixel.end(), expected.begin() + 2 * 9 + 5);
    EXPECT_EQ(read_file(dir / "QV7_rs.bin"), expected);
}

TEST(FileSizeLimit, FailedWritesAreReportedWithoutASignal) {
    // bash's ulimit -f counts blocks of 1,024 bytes; SIGXFSZ keeps its
    // default. Windows has no such signal, and wine does not turn it into a
    // failed write, so there the shell ignores it, as Windows would.
    auto limited = [](const std::string& tool, int blocks) {
        return "bash -c " +
               quoted("ulimit -f " + std::to_string(blocks) +
                      (kWindowsPrograms ? " && trap '' XFSZ" : "") + " && exec " + tool);
    };
    {
        const WorkDir dir;
        write_file(dir / "QV7_rs.bin", record_bytes(32, 320, 240, 1) + record_bytes(16, 2, 2, 2));
        const WorkDir::Run run = dir.run_tool(limited(kExtract, 100));
        EXPECT_EQ(run.output,
                  "0x     0: img000.tga  [320x240] (32 bit)\n"
                  "ERROR: img000.tga could not be written\n"
                  "0x 4B005: img001.tga  [2x2] (16 bit)\n"
                  "\nERROR: 1 image files could not be written\n");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(read_file(dir / "img001.tga").size(), 18u + 16u);
    }
    {
        const WorkDir dir;
        // 4,096 bytes with a last record that would grow the file past 4 KiB.
        Bytes archive = record_bytes(16, 2, 2, 1);
        archive.resize(4096 - 105, 0xEE);
        archive = archive + record_header(32, 25, 2) + Bytes(100, 0x42);
        write_file(dir / "QV7_rs.bin", archive);
        ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
        const WorkDir::Run run = dir.run_tool(limited(kInject, 4));
        EXPECT_EQ(run.output,
                  "loading img000.tga ...successful\n"
                  "loading img001.tga ...error 5\n"
                  "\n  1 images: successful\n  1 images: failed\n");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(read_file(dir / "QV7_rs.bin"), archive);
    }
}

}  // namespace
}  // namespace rs::test
