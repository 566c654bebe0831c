// SPDX-License-Identifier: MIT
// The archive's image on huge pages: which pages are asked for, and the
// tools' loads into images that the system backs with them, whose bytes past
// the loaded size still read as 0.
//
// What was asked for is read from /proc/self/smaps, where a mapping that
// was asked for huge pages carries the flag "hg", and one asked for plain
// pages "nh", whatever the system's setting: whether it then gives huge pages depends on that
// setting and on free memory, so it is not tested. The flags are read on x86 alone, where the tests
// run on the machine's own kernel; an emulator keeps the request to itself.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "archive_format/archive_image.h"
#include "rs_extract/extract.h"
#include "rs_inject/archive_update.h"
#include "test_support.h"
#include "tool_run/huge_pages.h"
#include "tool_run/platform.h"

namespace rs::test {
namespace {

constexpr bool kFlagsReadable =
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
    true;
#else
    false;
#endif

constexpr std::int64_t kMiB = 1 << 20;

// How many of the `size` bytes from `start` on lie in mappings that carry
// `flag` ("hg": asked for huge pages; "nh": asked for plain pages), up to
// the first byte that does not.
std::size_t flagged_within(const void* start, std::size_t size, const std::string& flag) {
    const std::uint64_t first = reinterpret_cast<std::uintptr_t>(start);
    std::uint64_t flagged_to = first;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::ifstream smaps("/proc/self/smaps");
    for (std::string line; std::getline(smaps, line);) {
        std::istringstream fields(line);
        std::string field;
        fields >> field;
        const std::size_t dash = field.find('-');
        if (dash != std::string::npos &&
            field.find_first_not_of("0123456789abcdef-") == std::string::npos) {
            low = std::stoull(field.substr(0, dash), nullptr, 16);
            high = std::stoull(field.substr(dash + 1), nullptr, 16);
            continue;
        }
        if (field != "VmFlags:" || low > flagged_to || high <= flagged_to) {
            continue;
        }
        for (std::string each; fields >> each;) {
            if (each == flag) {
                flagged_to = high;
            }
        }
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(flagged_to - first, size));
}

TEST(HugePages, AskedForEachHugePageTheReadFillsAtLeastHalf) {
    if (!kFlagsReadable) {
        GTEST_SKIP() << "what was asked for is read from the kernel's own view, on x86";
    }
    ASSERT_EQ(kHugePageSize, std::size_t{2} << 20);
    struct Case {
        std::int64_t coming;
        std::int64_t asked;  // for huge pages; none: the whole buffer for plain pages
    };
    const Case cases[] = {
        {0, 0},
        {-1, 0},  // a length the system did not know
        {100'000, 0},
        {kMiB - 1, 0},
        {kMiB, 2 * kMiB},
        {3 * kMiB - 1, 2 * kMiB},
        {3 * kMiB, 4 * kMiB},
        {4 * kMiB, 4 * kMiB},
        {1'000 * kMiB, 4 * kMiB},  // more than the buffer holds
    };
    // A buffer that nothing has asked anything for, for each case.
    alignas(kHugePageAlignment) static std::uint8_t buffers[std::size(cases)][4 * kMiB];
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        std::uint8_t* const buffer = buffers[n];
        ask_for_huge_pages(buffer, sizeof buffers[n], c.coming);
        const auto asked = static_cast<std::size_t>(c.asked);
        EXPECT_EQ(flagged_within(buffer, sizeof buffers[n], "hg"), asked) << c.coming;
        EXPECT_EQ(flagged_within(buffer, sizeof buffers[n], "nh"),
                  asked == 0 ? sizeof buffers[n] : 0)
            << c.coming;
    }
}

// Loads `archive` with one of the tools' loads into `image`.
using ToolLoad = bool (*)(ArchiveImage& image, const std::filesystem::path& path);

bool extractor_load(ArchiveImage& image, const std::filesystem::path& path) {
    LoadedArchive archive;
    return load_archive_image(image, archive, path.c_str()) == LoadOutcome::loaded;
}

bool injector_load(ArchiveImage& image, const std::filesystem::path& path) {
    const ArchiveUpdate update = open_archive_for_update(image, path.c_str());
    if (update.outcome != UpdateOpenOutcome::opened) {
        return false;
    }
    std::fclose(update.stream);
    return true;
}

// Untouched until loaded, as the tools' own images are: one for each load
// of the test.
struct alignas(kHugePageAlignment) AlignedImage {
    ArchiveImage image;
};
AlignedImage images[4];

TEST(HugePages, BytesPastTheLoadedSizeReadAsZeroAfterALargerLoad) {
    struct Case {
        const char* tool;
        ToolLoad load;
        std::int64_t size;
    };
    // A 3 MiB archive after a 4 MiB one in the same process: the second
    // huge page is filled only in half, and the rest must read as 0.
    const Case cases[] = {
        {"rs_extract", extractor_load, 4 * kMiB},
        {"rs_extract", extractor_load, 3 * kMiB},
        {"rs_inject", injector_load, 4 * kMiB},
        {"rs_inject", injector_load, 3 * kMiB},
    };
    static_assert(std::size(cases) == std::size(images));
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        const std::string what = std::string(c.tool) + ", " + std::to_string(c.size) + " bytes";
        const WorkDir dir;
        const Bytes archive =
            distinct_bytes(static_cast<std::size_t>(c.size), static_cast<std::uint8_t>(n));
        write_file(dir / kArchiveFileName, archive);
        ArchiveImage& image = images[n].image;
        ASSERT_TRUE(c.load(image, dir / kArchiveFileName)) << what;
        ASSERT_EQ(image.loaded_size, c.size) << what;
        EXPECT_TRUE(std::equal(archive.begin(), archive.end(), image.data.begin())) << what;
        EXPECT_TRUE(std::all_of(image.data.begin() + c.size, image.data.end(),
                                [](std::uint8_t byte) { return byte == 0; }))
            << what;
        if (kFlagsReadable) {
            EXPECT_EQ(flagged_within(image.data.data(), image.data.size(), "hg"),
                      static_cast<std::size_t>(4 * kMiB))
                << what;
        }
    }
}

}  // namespace
}  // namespace rs::test
