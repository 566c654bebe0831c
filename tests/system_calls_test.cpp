// SPDX-License-Identifier: MIT
// The system calls each tool makes per image file, counted with strace, held
// to the figures that bench/README.md states: one more call per file fails
// here, not only in a benchmark.
//
// Each tool runs on an archive of n small records and on one of 2n; the
// difference between the two runs' counts is what n more files cost, so the
// calls that a run makes once (its start, the load, the summary) cancel out.
// That difference is held as calls per file, rounded: the calls that a
// runtime makes now and then, whatever the files (the sanitizers map memory
// and read /proc/self/maps as they grow), differ by a few between the runs
// and round to none, while one more call per file, or every second file,
// counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive_format/tga_image.h"
#include "rs_inject/archive_update.h"
#include "test_support.h"

namespace rs::test {
namespace {

using Counts = std::map<std::string, int>;

// The listing's writes are counted apart from the others: they come through
// the stream's buffer, one every few kilobytes of text.
constexpr const char* kListingWrite = "write to standard output";

// The kind of one line of `strace -f` output (a process number, then the
// call), or "" for a line that is no call. open, seek and stat count under
// their plain names whichever form the C library uses (fstat, for one, is
// newfstatat on some systems).
std::string kind_of(const std::string& line) {
    const std::size_t name = line.find_first_not_of("0123456789 ");
    const std::size_t paren = line.find('(', name);
    if (name == std::string::npos || paren == std::string::npos || line[name] == '<') {
        return "";
    }
    std::string call = line.substr(name, paren - name);
    if (call.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
        return "";
    }
    if (call == "open" || call == "openat" || call == "openat2" || call == "creat") {
        return "open";
    }
    if (call == "_llseek" || call == "llseek") {
        return "lseek";
    }
    if (call == "pwrite64" || call == "pwrite") {
        return "write";
    }
    if (call == "fstat" || call == "fstat64" || call == "newfstatat" || call == "fstatat64" ||
        call == "statx" || call == "stat" || call == "lstat") {
        return "stat";
    }
    if (call == "write" && line.compare(paren + 1, 2, "1,") == 0) {
        return kListingWrite;
    }
    return call;
}

struct TracedRun {
    Counts calls;
    // The madvise calls that ask what pages a range is to have
    // (MADV_HUGEPAGE, MADV_NOHUGEPAGE), but for a sanitizer runtime's own:
    // it asks that of each range it maps for itself and marks the same range
    // MADV_DONTDUMP, which the tools never ask.
    int page_requests = 0;
    std::size_t output_bytes = 0;
};

// The range ("address, length") and the advice of a madvise line.
std::pair<std::string, std::string> advice_of(const std::string& line) {
    const std::size_t open = line.find('(');
    const std::size_t close = line.find(')', open);
    const std::size_t last_comma = line.rfind(", ", close);
    if (open == std::string::npos || close == std::string::npos || last_comma < open) {
        return {"", ""};
    }
    return {line.substr(open + 1, last_comma - open - 1),
            line.substr(last_comma + 2, close - last_comma - 2)};
}

TracedRun traced(const WorkDir& dir, const std::string& program) {
    const std::filesystem::path trace = dir.path().parent_path() / "trace";
    // LeakSanitizer, where the tools are built with it, cannot run under strace.
    const WorkDir::Run run =
        dir.run("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o " +
                shell_quoted(trace.string()) + " -- " + program);
    EXPECT_EQ(run.exit_code, 0) << program << "\n" << run.output << run.errors;
    TracedRun result;
    result.output_bytes = run.output.size();
    std::ifstream lines(trace);
    std::vector<std::pair<std::string, std::string>> advice;
    for (std::string line; std::getline(lines, line);) {
        const std::string kind = kind_of(line);
        if (!kind.empty()) {
            ++result.calls[kind];
        }
        if (kind == "madvise") {
            advice.push_back(advice_of(line));
        }
    }
    std::set<std::string> runtime_ranges;
    for (const auto& [range, what] : advice) {
        if (what == "MADV_DONTDUMP") {
            runtime_ranges.insert(range);
        }
    }
    for (const auto& [range, what] : advice) {
        if ((what == "MADV_HUGEPAGE" || what == "MADV_NOHUGEPAGE") &&
            !runtime_ranges.contains(range)) {
            ++result.page_requests;
        }
    }
    return result;
}

// Records of both layouts and a few sizes, back to back.
Bytes archive_of(int records) {
    Bytes archive;
    for (int i = 0; i < records; ++i) {
        const std::uint8_t format = i % 2 == 0 ? kFormatTwoBytePixels : kFormatFourBytePixelsLast;
        archive =
            archive + record_bytes(format, 1 + i % 3, 1 + i % 2, static_cast<std::uint8_t>(i));
    }
    return archive;
}

// The kinds whose counts differ, by how much `after` has more.
Counts difference(const Counts& before, const Counts& after) {
    Counts result = after;
    for (const auto& [kind, count] : before) {
        result[kind] -= count;
    }
    std::erase_if(result, [](const auto& entry) { return entry.second == 0; });
    return result;
}

// The calls of each kind that one of `files` image files costs, to the
// nearest whole call, when `more` are the calls of the files together; the
// kinds that round to none are left out.
Counts per_file(const Counts& more, int files) {
    Counts result;
    for (const auto& [kind, count] : more) {
        const auto each = static_cast<int>(std::lround(static_cast<double>(count) / files));
        if (each != 0) {
            result[kind] = each;
        }
    }
    return result;
}

TEST(SystemCalls, PerImageFileAsTheBenchmarksState) {
    if (!kNativePrograms) {
        GTEST_SKIP() << "strace counts the calls of the native programs only";
    }
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace cannot trace a program here (ptrace is not permitted)";
    }
    struct Tool {
        const char* name;
        const std::string& program;
        int records_before;  // records in both runs ahead of the counted ones
        Counts per_file;
        int flushes = 0;  // fsync calls in each run, whatever the number of files
    };
    // rs_extract creates each file and writes it; rs_inject then opens each
    // without waiting, checks that it is a regular file and reads it, and,
    // since the file is unchanged, writes nothing into the archive, but
    // flushes it to the device once, in every run. rs_extract run again over
    // those files opens each as it stands, checks it, reads it, finds the
    // bytes it would write, and writes nothing. Past 1,000 records a name is
    // written once, for its last record: more records cost no call but their
    // listing.
    const Tool tools[] = {
        {"rs_extract", kExtract, 0, {{"open", 1}, {"write", 1}, {"close", 1}}},
        {"rs_inject", kInject, 0, {{"open", 1}, {"stat", 1}, {"read", 1}, {"close", 1}}, 1},
        {"rs_extract again", kExtract, 0, {{"open", 1}, {"stat", 1}, {"read", 1}, {"close", 1}}},
        {"rs_extract past a cycle of names", kExtract, kImageNameCycle, {}},
    };
    constexpr int kFiles = 20;
    // Folders by the records ahead of the counted ones; rs_inject takes back
    // the files that rs_extract wrote in them, and rs_extract finds them again.
    std::map<int, std::pair<WorkDir, WorkDir>> folders;
    for (const Tool& tool : tools) {
        auto [at, made] = folders.try_emplace(tool.records_before);
        const WorkDir& fewer = at->second.first;
        const WorkDir& more = at->second.second;
        if (made) {
            write_file(fewer / kArchiveFileName, archive_of(tool.records_before + kFiles));
            write_file(more / kArchiveFileName, archive_of(tool.records_before + 2 * kFiles));
        }
        const TracedRun with_fewer = traced(fewer, tool.program);
        const TracedRun with_more = traced(more, tool.program);
        // Once a run, whatever the number of files.
        for (const TracedRun* run : {&with_fewer, &with_more}) {
            EXPECT_EQ(run->page_requests, 1)
                << tool.name << " asks once a run which pages its image is to have";
            const auto flushes = run->calls.find("fsync");
            EXPECT_EQ(flushes == run->calls.end() ? 0 : flushes->second, tool.flushes)
                << tool.name << " flushes to the device";
        }
        Counts more_calls = difference(with_fewer.calls, with_more.calls);
        const int listing_writes = more_calls[kListingWrite];
        more_calls.erase(kListingWrite);
        const std::size_t listing_bytes = with_more.output_bytes - with_fewer.output_bytes;
        EXPECT_LE(listing_writes, static_cast<int>(1 + listing_bytes / 1024))
            << tool.name << " writes " << listing_bytes << " more bytes of listing in "
            << listing_writes << " more writes";
        EXPECT_EQ(per_file(more_calls, kFiles), tool.per_file)
            << "the calls of " << tool.name << " per image file, from " << kFiles
            << " more files: " << testing::PrintToString(more_calls);
    }
}

// The lines of an strace -f output file.
std::vector<std::string> trace_lines(const std::filesystem::path& trace) {
    std::vector<std::string> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A run that changes nothing makes no call for the copy of the archive as it
// was, not even a look for it. The first change makes one copy: a look-up
// of its name and of its first name, the copy's open, a read of each piece of the archive and one
// at its end, a write of each piece, its flush, its close, its name and the removal of its first
// name; the archive here is longer than its capacity, and every byte is copied.
TEST(SystemCalls, OnlyTheFirstChangeCopiesTheArchiveOnce) {
    if (!kNativePrograms) {
        GTEST_SKIP() << "strace counts the calls of the native programs only";
    }
    if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed or cannot trace a program here";
    }
    Bytes archive = archive_of(20);
    archive.resize(kArchiveCapacity + 1000, 0xEE);
    const WorkDir dir;
    write_file(dir / kArchiveFileName, archive);
    ASSERT_EQ(dir.run(kExtract).exit_code, 0);
    const std::filesystem::path trace = dir.path().parent_path() / "trace";
    const std::string traced =
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o " +
        shell_quoted(trace.string()) + " -- " + kInject;
    ASSERT_EQ(dir.run(traced).exit_code, 0);
    for (const std::string& line : trace_lines(trace)) {
        EXPECT_EQ(line.find(kOriginalFileName.data()), std::string::npos) << line;
    }

    Bytes edited = read_file(dir / image_name(0));
    edited[kTgaHeaderSize] = static_cast<std::uint8_t>(~edited[kTgaHeaderSize]);
    write_file(dir / image_name(0), edited);
    ASSERT_EQ(dir.run(traced).exit_code, 0);
    ASSERT_TRUE(read_file(dir / kOriginalFileName.data()) == archive);
    Counts copy;
    bool inside = false;
    for (const std::string& line : trace_lines(trace)) {
        inside = inside || line.find(kOriginalFileName.data()) != std::string::npos;
        if (inside && !kind_of(line).empty()) {
            ++copy[kind_of(line)];
        }
        if (line.find(std::string("unlink(\"") + kPartialOriginalFileName.data()) !=
            std::string::npos) {
            break;
        }
    }
    const auto pieces =
        static_cast<int>((archive.size() + kOriginalCopyPiece - 1) / kOriginalCopyPiece);
    EXPECT_EQ(copy, (Counts{{"stat", 2},
                            {"open", 1},
                            {"pread64", pieces + 1},
                            {"write", pieces},
                            {"fsync", 1},
                            {"close", 1},
                            {"link", 1},
                            {"unlink", 1}}));
}

// Names repeat every kImageNameCycle records, and each is opened once, in a
// fresh folder to be made, for the last record of its name.
TEST(SystemCalls, EachNameIsOpenedOnce) {
    if (!kNativePrograms) {
        GTEST_SKIP() << "strace follows the native programs only";
    }
    if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed or cannot trace a program here";
    }
    for (const int records : {kImageNameCycle + 5, 2 * kImageNameCycle + 600}) {
        const WorkDir dir;
        write_file(dir / kArchiveFileName, archive_of(records));
        const std::filesystem::path trace = dir.path().parent_path() / "opens";
        const WorkDir::Run run = dir.run(
            "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq "
            "-e trace=open,openat,creat -o " +
            shell_quoted(trace.string()) + " -- " + kExtract);
        ASSERT_EQ(run.exit_code, 0) << run.output << run.errors;
        std::map<std::string, std::vector<std::string>> opens;
        std::ifstream lines(trace);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t quote = line.find('"');
            const std::size_t end = line.find('"', quote + 1);
            const std::string name =
                quote == std::string::npos ? "" : line.substr(quote + 1, end - quote - 1);
            if (is_image_file_name(name, LetterCase::significant)) {
                opens[name].push_back(line);
            }
        }
        EXPECT_EQ(opens.size(), static_cast<std::size_t>(kImageNameCycle)) << records;
        for (const auto& [name, of_name] : opens) {
            EXPECT_EQ(of_name.size(), 1u)
                << records << ": " << name << " opened " << testing::PrintToString(of_name);
            EXPECT_NE(of_name.front().find("O_CREAT|O_EXCL"), std::string::npos) << of_name.front();
        }
    }
}

}  // namespace
}  // namespace rs::test
