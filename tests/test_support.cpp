// SPDX-License-Identifier: MIT
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "rs_inject/archive_update.h"
#include "rs_inject/inject.h"

namespace rs::test {

std::string image_name(std::int32_t image_number) { return image_file_name(image_number).data(); }

std::string upper_case(std::string name) {
    for (char& c : name) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return name;
}

std::string lower_case(std::string name) {
    for (char& c : name) {
        c = ascii_lower(c);
    }
    return name;
}

std::string with_inserted(std::string name, std::size_t at, const std::string& text) {
    return name.insert(at, text);
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes distinct_bytes(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
    std::uint32_t state = 0x9E3779B9u * (seed + 1u);
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

Bytes record_header(std::uint8_t format, int width, int height) {
    Bytes header(kRecordHeaderSize);
    header[0] = format;
    write_u16le(&header[1], static_cast<std::uint16_t>(width));
    write_u16le(&header[3], static_cast<std::uint16_t>(height));
    return header;
}

Bytes record_bytes(std::uint8_t format, int width, int height, std::uint8_t seed) {
    const auto size = static_cast<std::size_t>(width * height * record_bytes_per_pixel(format));
    return record_header(format, width, height) + distinct_bytes(size, seed);
}

std::string original_kept_note() {
    return std::string("NOTE: ") + kArchiveFileName + " as it was before this change is kept as " +
           kOriginalFileName.data() + ": copy it over " + kArchiveFileName +
           " to undo every change since\n";
}

std::string original_not_written_note() {
    return std::string("NOTE: ") + kOriginalFileName.data() + " could not be written: no copy of " +
           kArchiveFileName + " as it was is kept; copy it yourself before the next change\n";
}

std::string summary(int successes, int failures) {
    char text[80];
    std::snprintf(text, sizeof text, "\n%3d images: successful\n%3d images: failed\n", successes,
                  failures);
    return text;
}

std::string changed_note(const std::vector<std::string>& changed, int taken) {
    std::string note = "NOTE: pictures that changed " + kArchive + ": " +
                       std::to_string(changed.size()) + " of " + std::to_string(taken) +
                       " taken back: ";
    if (changed.empty()) {
        return note +
               "every file matches the archive already (an edit saved elsewhere or under "
               "another name is not read)\n";
    }
    constexpr auto kNamed = static_cast<std::size_t>(kNamedChanges);
    for (std::size_t i = 0; i < changed.size() && i < kNamed; ++i) {
        note += (i == 0 ? "" : ", ") + changed[i];
    }
    if (changed.size() > kNamed) {
        note += " and " + std::to_string(changed.size() - kNamed) + " more";
    }
    return note + "\n";
}

std::string long_note() {
    return "NOTE: " + std::string(kArchiveFileName) + " is longer than " +
           std::to_string(kArchiveCapacity >> 20) + " MiB: only its first " +
           std::to_string(kArchiveCapacity) +
           " bytes are read, and nothing past them is listed or changed\n";
}

std::string repeated_names_note(int pictures) {
    return "NOTE: " + kArchive + " holds " + std::to_string(pictures) +
           " pictures: the names repeat after " + image_name(kImageNameCycle - 1) +
           ", and each file holds the last picture of its name\n";
}

std::string left_note(const std::string& name, Left why) {
    const std::string left = "NOTE: " + name + " was left as it is: ";
    switch (why) {
        case Left::differs:
            return left + "it differs from its picture in " + kArchiveFileName +
                   " (run rs_inject to take an edit back, or move the file away to extract the "
                   "picture again)\n";
        case Left::read_only:
            return left + "it is read-only\n";
        case Left::not_plain:
            return left + "it is a link or not a plain file\n";
    }
    return "";
}

Bytes as_24_bit(const Bytes& file) {
    constexpr std::size_t kHeader = kTgaHeaderSize;
    Bytes narrow(file.begin(), file.begin() + kHeader);
    narrow[16] = 24;
    for (std::size_t i = kHeader; i + 4 <= file.size(); i += 4) {
        narrow.insert(narrow.end(), file.begin() + static_cast<std::ptrdiff_t>(i),
                      file.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    return narrow;
}

Bytes tga_file(int width, int height, int depth, const Bytes& block, std::uint8_t descriptor) {
    Bytes header(18, 0);
    header[2] = 2;
    write_u16le(&header[12], static_cast<std::uint16_t>(width));
    write_u16le(&header[14], static_cast<std::uint16_t>(height));
    header[16] = static_cast<std::uint8_t>(depth);
    header[17] = descriptor;
    return header + block;
}

std::unique_ptr<ArchiveImage> image_of(const Bytes& bytes) {
    auto image = std::make_unique<ArchiveImage>();
    const std::size_t size = std::min(bytes.size(), static_cast<std::size_t>(kArchiveCapacity));
    if (size != 0) {
        std::memcpy(image->data.data(), bytes.data(), size);
    }
    image->loaded_size = static_cast<std::int32_t>(size);
    return image;
}

std::vector<Picture> pictures_of(const Bytes& archive) {
    const auto image = image_of(archive);
    std::vector<Picture> found;
    RecordScanner scanner(*image);
    while (const auto record = next_record(scanner)) {
        found.push_back({*record, image_name(record->image_number)});
    }
    return found;
}

Entries entries_in(const std::filesystem::path& folder) {
    Entries entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            const std::string target = std::filesystem::read_symlink(entry.path()).string();
            entries[name] = Bytes(target.begin(), target.end());
        } else if (entry.is_regular_file()) {
            entries[name] = read_file(entry.path());
        } else {
            entries[name] = {};
        }
    }
    return entries;
}

Extraction extraction_of(const Bytes& archive) {
    const WorkDir dir;
    write_file(dir / kArchiveFileName, archive);
    const WorkDir::Run run = dir.run(kNativeExtract);
    EXPECT_EQ(run.exit_code, 0);
    Extraction extraction;
    for (std::size_t at = 0, end = 0; (end = run.output.find('\n', at)) != std::string::npos;
         at = end + 1) {
        if (run.output.compare(at, 2, "0x") == 0) {
            extraction.lines.push_back(run.output.substr(at, end - at));
        }
    }
    extraction.files = entries_in(dir.path());
    extraction.files.erase(kArchiveFileName);
    return extraction;
}

std::string listing_of(const Extraction& extraction) {
    std::string listing;
    for (const std::string& line : extraction.lines) {
        listing += line + "\n";
    }
    return listing;
}

WorkDir::WorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rs_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    base_ = pattern;
    work_ = base_ / "work";
    std::filesystem::create_directory(work_);
}

WorkDir::~WorkDir() {
    std::error_code ignored;
    std::filesystem::permissions(work_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(base_, ignored);
}

void WorkDir::open_to_everyone() const {
    using std::filesystem::perms;
    std::filesystem::permissions(base_, perms::all);
    std::filesystem::permissions(work_, perms::all);
}

std::string WorkDir::copy_for_everyone(const std::string& program) const {
    const std::filesystem::path copy = base_ / std::filesystem::path(program).filename();
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    using std::filesystem::perms;
    std::filesystem::permissions(copy, perms::owner_all | perms::group_read | perms::group_exec |
                                           perms::others_read | perms::others_exec);
    return kToolRunner + shell_quoted(copy.string());
}

WorkDir::Run WorkDir::run(const std::string& command) const {
    const std::filesystem::path output = base_ / "stdout";
    const std::filesystem::path errors = base_ / "stderr";
    const std::string line = "cd " + shell_quoted(work_.string()) + " && { " + command +
                             "\n} </dev/null >" + shell_quoted(output.string()) + " 2>" +
                             shell_quoted(errors.string());
    const int status = std::system(line.c_str());
    Run result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", ""};
    const Bytes printed = read_file(output);
    result.output.assign(printed.begin(), printed.end());
    const Bytes complained = read_file(errors);
    result.errors.assign(complained.begin(), complained.end());
    return result;
}

WorkDir::Run WorkDir::run_tool(const std::string& command) const {
    Run result = run(command);
    // The tools print nothing to standard error. (wine itself may.)
    if (!kWindowsPrograms) {
        EXPECT_EQ(result.errors, "") << command;
    }
    std::string plain;
    for (std::size_t i = 0; i < result.output.size(); ++i) {
        const char c = result.output[i];
        if (kWindowsPrograms && c == '\r' && i + 1 < result.output.size() &&
            result.output[i + 1] == '\n') {
            continue;
        }
        if (c == '\n' && kWindowsPrograms && (i == 0 || result.output[i - 1] != '\r')) {
            ADD_FAILURE() << "a line feed without a carriage return at byte " << i << " of "
                          << testing::PrintToString(result.output);
        }
        if (c == '\r') {
            ADD_FAILURE() << "a stray carriage return at byte " << i << " of "
                          << testing::PrintToString(result.output);
        }
        plain += c;
    }
    result.output = plain;
    return result;
}

namespace {

const char* environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

const char* windows_tools_dir() { return environment_value("RS_WINDOWS_TOOLS_DIR"); }

const char* cross_tools_dir() { return environment_value("RS_CROSS_TOOLS_DIR"); }

std::string wine_command() {
    return std::system("setarch -R true >/dev/null 2>&1") == 0 ? "setarch -R wine " : "wine ";
}

std::string tool_runner() {
    if (windows_tools_dir() != nullptr) {
        return kWine;
    }
    const char* runner = environment_value("RS_TOOL_RUNNER");
    return cross_tools_dir() != nullptr && runner != nullptr ? std::string(runner) + " " : "";
}

std::string with_file_size_limit(const std::string& tool, int blocks) {
    return "bash -c " + shell_quoted("set -o pipefail; (ulimit -f " + std::to_string(blocks) +
                                     (kWindowsPrograms ? " && trap '' XFSZ" : "") + " && exec " +
                                     tool + ") | cat");
}

std::string shell_quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

bool on_path(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string unprivileged(bool* usable) {
    *usable = true;
    if (geteuid() != 0) {
        return "";
    }
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
        *usable = false;
        return "";
    }
    std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (!kWindowsPrograms) {
        return as_nobody;
    }
    // wine runs only in a prefix that belongs to its user. The first test to
    // make this one sets it up; others that run meanwhile wait for it.
    const std::filesystem::path prefix = std::filesystem::temp_directory_path() / "rs_wine_nobody";
    const std::filesystem::path ready = prefix / "ready";
    const std::filesystem::path failed = prefix / "failed";
    std::string with_prefix = as_nobody + "env HOME=" + shell_quoted(prefix.string()) +
                              " WINEPREFIX=" + shell_quoted(prefix.string()) + " ";
    std::error_code ignored;
    if (std::filesystem::create_directory(prefix, ignored)) {
        const bool made =
            chown(prefix.c_str(), 65534, 65534) == 0 &&
            std::system((with_prefix + kWine + "wineboot --init >/dev/null 2>&1").c_str()) == 0;
        std::ofstream(made ? ready : failed).put('\n');
    }
    for (int waited = 0;
         !std::filesystem::exists(ready) && !std::filesystem::exists(failed) && waited < 120;
         ++waited) {
        sleep(1);
    }
    *usable = std::filesystem::exists(ready);
    return with_prefix;
}

}  // namespace rs::test
