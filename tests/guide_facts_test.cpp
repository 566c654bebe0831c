// SPDX-License-Identifier: MIT
// The guide's facts come from the code: its tables of messages hold the
// programs' own texts, its limits are the constants', and its example of a
// listing line is the sample archive's. A guide left behind by a change of
// any of them fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive_format/archive_image.h"
#include "editor_support.h"
#include "guide_rendering.h"
#include "guide_text.h"
#include "rs_extract/messages.h"
#include "rs_inject/messages.h"
#include "test_support.h"
#include "tool_run/messages.h"

namespace rs::test {
namespace {

struct Text {
    const char* name;
    std::string text;
};

// Every text the programs print, each as a table row gives it: without the
// blank line before it or the line end after it, its lines joined by ", ".
std::vector<Text> program_texts() {
    // An outcome word completes kLoading's line; a row of its own starts it
    // with the dots that kLoading ends in.
    const std::string loading = kLoading;
    const std::string dots = loading.substr(loading.rfind(' ') + 1);
    std::vector<Text> texts = {
        {"kArchiveNotFound", kArchiveNotFound.data()},
        {"kArchiveNotOpened", kArchiveNotOpened.data()},
        {"kArchiveNotRead", kArchiveNotRead.data()},
        {"kLookedInNote", kLookedInNote},
        {"kNearNameNote", kNearNameNote.data()},
        {"kArgumentsRefused", kArgumentsRefused.data()},
        {"kOutputIntoArchive", kOutputIntoArchive.data()},
        {"kNoPictureNote", kNoPictureNote.data()},
        {"kLongArchiveNote", kLongArchiveNote.data()},
        {"kPressEnter", kPressEnter},
        {"kLeftDiffersNote", kLeftDiffersNote.data()},
        {"kLeftReadOnlyNote", kLeftReadOnlyNote},
        {"kLeftNotPlainNote", kLeftNotPlainNote},
        {"kNotWrittenError", kNotWrittenError},
        {"kRepeatedNamesNote", kRepeatedNamesNote.data()},
        {"kFilesNotWrittenError", kFilesNotWrittenError},
        {"kExtractedOK", kExtractedOK},
        {"kLoading and kSuccessful", loading + kSuccessful},
        {"kError1", dots + kError1},
        {"kError2", dots + kError2},
        {"kError3", dots + kError3},
        {"kError4", dots + kError4},
        {"kError5", dots + kError5},
        {"kNotPlainNote", kNotPlainNote},
        {"kNotOpenedNote", kNotOpenedNote},
        {"kTooFewBytesNote", kTooFewBytesNote},
        {"kOtherFormatNote", kOtherFormatNote},
        {"kPaletteNote", kPaletteNote},
        {"kGreyscaleNote", kGreyscaleNote},
        {"kOtherTgaNote", kOtherTgaNote},
        {"kOtherSizeNote", kOtherSizeNote},
        {"kOtherDepthNote", kOtherDepthNote},
        {"kEndsTooEarlyNote", kEndsTooEarlyNote},
        {"kOtherNameNote", kOtherNameNote},
        {"kNameWithoutPictureNote", kNameWithoutPictureNote.data()},
        {"kCaseVariantsNote", kCaseVariantsNote},
        {"kLastPictureOfNameNote", kLastPictureOfNameNote.data()},
        {"kArchiveReadOnly", kArchiveReadOnly.data()},
        {"kArchiveHardLinked", kArchiveHardLinked.data()},
        {"kArchiveNotWritten", kArchiveNotWritten.data()},
        {"kArchiveReplaced", kArchiveReplaced.data()},
        {"kOriginalKeptNote", kOriginalKeptNote.data()},
        {"kOriginalNotWrittenNote", kOriginalNotWrittenNote.data()},
        // The names that follow it, however many.
        {"kChangedNote", std::string(kChangedNote.data()) + "%s"},
        {"kNothingChangedNote", kNothingChangedNote.data()},
        {"kNoImageFileNote", kNoImageFileNote},
        {"kAllOK", kAllOK},
        {"kSummary", kSummary},
    };
    for (Text& text : texts) {
        std::string& t = text.text;
        t.erase(0, t.find_first_not_of('\n'));
        t.erase(t.find_last_not_of('\n') + 1);
        for (std::size_t at = 0; (at = t.find('\n', at)) != std::string::npos;) {
            t.replace(at, 1, ", ");
        }
    }
    return texts;
}

// The characters of a printf format that every text it prints holds.
std::size_t literal_length(const std::string& format) {
    return std::regex_replace(format, std::regex("%[0-9]*[sdX]"), "").size();
}

// A printf format as a pattern that its printed texts match, each conversion
// captured.
std::regex pattern_of(const std::string& format) {
    std::string pattern;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%') {
            const std::size_t end = format.find_first_of("sdX", i);
            pattern += format[end] == 's' ? "(.+)" : " *([0-9A-F]+)";
            i = end;
        } else if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) {
            pattern += std::string("\\") + c;
        } else {
            pattern += c;
        }
    }
    return std::regex(pattern);
}

// Whether `text` has the template's form, its letters, some digits and its
// ending, without being one of its names: a name from before the number of
// digits changed.
bool stale_image_name(const std::string& text) {
    const std::string before(kImageNameTemplate.substr(0, kImageNameFirstDigit));
    const std::string after(kImageNameTemplate.substr(kImageNameFirstDigit + kImageNameDigits));
    const bool form =
        text.size() > before.size() + after.size() && text.starts_with(before) &&
        text.ends_with(after) &&
        text.find_first_not_of("0123456789", before.size()) == text.size() - after.size();
    return form && !is_image_file_name(text, LetterCase::significant);
}

// The first cells of the rows of the tables under "What the messages mean",
// but for their heading rows.
std::vector<std::string> message_cells(const std::string& markdown) {
    std::vector<std::string> cells;
    bool inside = false;
    for (const std::string& line : lines_of(markdown)) {
        if (line.starts_with("## ")) {
            inside = line == "## What the messages mean";
        }
        if (!inside || !line.starts_with("| ") || line.starts_with("| Message |")) {
            continue;
        }
        const std::size_t end = line.find(" |", 2);
        cells.push_back(line.substr(2, end - 2));
    }
    return cells;
}

TEST(GuideMessages, EachRowIsAProgramsTextAndEachTextHasARow) {
    const std::vector<Text> texts = program_texts();
    std::set<std::string> shown;
    for (const char* platform : {"linux", "windows"}) {
        const std::vector<std::string> cells = message_cells(render_guide(platform).markdown);
        EXPECT_GE(cells.size(), texts.size() / 2) << platform;
        for (const std::string& cell : cells) {
            // The text that the row spells out the most of: "ERROR: " and the
            // archive's name before " could not be written" is the archive's
            // error, not a picture file's.
            const Text* found = nullptr;
            std::smatch parts;
            for (const Text& text : texts) {
                std::smatch matched;
                if (std::regex_match(cell, matched, pattern_of(text.text)) &&
                    (found == nullptr || literal_length(text.text) > literal_length(found->text))) {
                    found = &text;
                    parts = matched;
                }
            }
            if (found == nullptr) {
                ADD_FAILURE() << platform << ": no program prints the guide's \"" << cell << "\"";
                continue;
            }
            shown.insert(found->name);
            for (std::size_t i = 1; i < parts.size(); ++i) {
                EXPECT_FALSE(stale_image_name(parts[i].str()))
                    << platform << ": \"" << cell << "\" names " << parts[i].str()
                    << ", which is no name of " << kImageNameTemplate << "'s";
            }
        }
    }
    for (const Text& text : texts) {
        EXPECT_EQ(shown.count(text.name), 1U) << "the guide's tables lack " << text.name;
    }
}

// 1234567 as "1,234,567".
std::string with_separators(std::int64_t number) {
    std::string digits = std::to_string(number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

// The guide's text outside its code blocks and code spans, where a number
// is one of its own.
std::string prose_of(const std::string& markdown) {
    std::string prose;
    bool in_block = false;
    for (const std::string& line : lines_of(markdown)) {
        if (without_indent(line).starts_with("```")) {
            in_block = !in_block;
        } else if (!in_block) {
            prose += std::regex_replace(line, std::regex("`[^`]*`"), "`") + "\n";
        }
    }
    return prose;
}

std::string guide_source() {
    const Bytes guide = read_file(GUIDE_PATH);
    return std::string(guide.begin(), guide.end());
}

// The limits as the guide states them: the capacity in MiB and in bytes, the
// range of names and the number of pictures that have one.
TEST(GuideFacts, LimitsAreTheConstants) {
    const std::string guide = guide_source();
    const std::string mib = std::to_string(kArchiveCapacity >> 20);
    const std::string first = image_file_name(0).data();
    const std::string last = image_file_name(kImageNameCycle - 1).data();
    const std::vector<std::string> facts = {
        mib + " MiB (" + with_separators(kArchiveCapacity) + " bytes)",
        "`" + first + "` to `" + last + "`",
        "More than " + with_separators(kImageNameCycle) + " pictures"};
    for (const std::string& fact : facts) {
        EXPECT_NE(guide.find(fact), std::string::npos) << "the guide lacks \"" << fact << "\"";
    }
    const std::string prose = prose_of(guide);
    const std::regex in_mib("([0-9][0-9.,]*) MiB");
    for (std::sregex_iterator m(prose.begin(), prose.end(), in_mib), end; m != end; ++m) {
        EXPECT_EQ((*m)[1].str(), mib) << "the guide's " << m->str();
    }
    // Each large number that the guide writes out is one of these limits.
    const std::set<std::string> limits = {with_separators(kArchiveCapacity),
                                          std::to_string(kArchiveCapacity),
                                          with_separators(kImageNameCycle)};
    const std::regex large("[0-9]{1,3}(,[0-9]{3})+|[0-9]{7,}");
    for (std::sregex_iterator m(prose.begin(), prose.end(), large), end; m != end; ++m) {
        EXPECT_EQ(limits.count(m->str()), 1U) << "the guide's " << m->str() << " is no limit";
    }
}

// The listing lines that the guide shows are the sample archive's.
TEST(GuideFacts, ListingLinesAreTheSampleArchives) {
    const WorkDir dir;
    ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    std::set<std::string> listing;
    for (const Picture& picture : pictures_of(read_file(dir / kArchiveFileName))) {
        char line[128];
        std::snprintf(line, sizeof line, kListingLine, static_cast<unsigned>(picture.record.offset),
                      picture.file.c_str(), picture.record.width, picture.record.height,
                      picture.record.format);
        listing.insert(std::string(line, std::string_view(line).find('\n')));
    }
    const std::string guide = guide_source();
    const std::regex shown("`(0x[^`]*)`");
    int lines = 0;
    for (std::sregex_iterator m(guide.begin(), guide.end(), shown), end; m != end; ++m, ++lines) {
        EXPECT_EQ(listing.count((*m)[1].str()), 1U) << "the guide's " << m->str();
    }
    EXPECT_GE(lines, 1);
}

}  // namespace
}  // namespace rs::test
