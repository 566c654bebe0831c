// SPDX-License-Identifier: MIT
// io_floor: the least that any extractor or injector has to do, and nothing
// else. It is the yardstick of the benchmarks, so no tool may beat it.
//
//   io_floor extract        in a folder holding QV7_rs.bin
//   io_floor extract-again  in a folder holding QV7_rs.bin and the image files
//   io_floor inject         in a folder holding QV7_rs.bin and the image files
//   io_floor load           in a folder holding QV7_rs.bin
//   io_floor copy           in a folder holding QV7_rs.bin
//
// Each loads the archive in one read and scans it once with the library's
// scan, as the tools do. Every stream is unbuffered, so each read or write is
// one system call and no stream buffer is set up (which would cost a stat).
// Names repeat every 1,000 records, and each is handled once, for the last
// record of that name: the only one whose file rs_inject takes back.
//
// extract: per name, one open, one write and one close of an image file of
//   the tool's size. The pixels are not converted: the file is written
//   straight from the loaded archive, its header put into the 18 bytes
//   before the pixel data, which the scan has already passed.
// extract-again: the files of an earlier extraction stand there, and an
//   extractor that keeps what a person may have changed must look at each
//   before it writes: per name, one open that neither waits nor follows a
//   link, one fstat to see that it is a regular file of one name, one read
//   of the file's size and one close. The record's own bytes, which stand
//   for the picture as it would be written (the pixels are not converted),
//   are compared with as many of the file's, every byte looked at, as an
//   extractor that writes only what differs must; and nothing is written.
// inject: the archive is opened once, for both the load and the writes, and
//   the folder is listed once, as an injector must to name the pictures
//   saved under other names. Per name, one open that cannot wait (a FIFO of
//   that name must not hold the run), one fstat to see that it is a regular
//   file, one read of the file's size and one close. The record's own bytes
//   stand for what the file converts to, which is not computed: they are
//   compared with the archive as loaded (zeros past its end, as the load
//   leaves them), as an injector that writes only what changed must, and
//   only where they differ would one seek and one write follow: never, so
//   the archive stays as it was. It is flushed to the device before it is
//   closed, as an injector must in every run, since an earlier run stopped
//   before its own flush may have left its writes in the system's memory.
// load: the archive's open, its one read and its close, and the scan.
// copy: load, then the least that keeping the archive as it was costs: the
//   loaded bytes written in one write into a new file, made where no entry
//   stands, flushed to the device and closed, then named without replacing
//   anything (a second name, the first one removed). Less than that no copy
//   can cost; less than copy - load, no copy made after the load.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "archive_format/archive_image.h"
#include "archive_format/tga_image.h"

namespace {

rs::ArchiveImage image;
std::array<std::uint8_t, rs::kTgaHeaderSize + rs::kMaxPixelDataSize> file_bytes;
std::array<rs::ImageRecord, rs::kImageNameCycle> last_of_name;
std::int32_t record_count = 0;
// Where extract-again puts what each comparison found, so that it is made:
// the files stand for ones that hold their pictures, and nothing is written.
volatile std::uint8_t compared = 0;

std::FILE* open_unbuffered(const char* name, const char* mode) {
    std::FILE* file = std::fopen(name, mode);
    if (file != nullptr) {
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
    return file;
}

void load(std::FILE* archive) {
    image.loaded_size =
        static_cast<std::int32_t>(std::fread(image.data.data(), 1, rs::kArchiveCapacity, archive));
}

// The one scan: the last record of each name.
void scan() {
    rs::RecordScanner scanner(image);
    while (const std::optional<rs::ImageRecord> record = rs::next_record(scanner)) {
        last_of_name[static_cast<std::size_t>(record->image_number % rs::kImageNameCycle)] =
            *record;
        record_count = record->image_number + 1;
    }
}

std::int32_t first_named() { return std::max(0, record_count - rs::kImageNameCycle); }

const rs::ImageRecord& record_of(std::int32_t n) {
    return last_of_name[static_cast<std::size_t>(n % rs::kImageNameCycle)];
}

// The size of the image file that rs_extract writes for the record: its
// header, and pixels of the depth that header states.
std::size_t image_file_size(const rs::ImageRecord& record) {
    const int bytes_per_pixel = rs::tga_geometry_bytes_per_pixel(
        rs::make_tga_header(record.width, record.height), rs::TgaEncoding::uncompressed, record);
    return static_cast<std::size_t>(rs::kTgaHeaderSize +
                                    bytes_per_pixel * record.width * record.height);
}

bool load_only() {
    std::FILE* archive = open_unbuffered(rs::kArchiveFileName, "rb");
    if (archive == nullptr) {
        return false;
    }
    load(archive);
    std::fclose(archive);
    scan();
    return true;
}

int extract() {
    if (!load_only()) {
        return 1;
    }
    for (std::int32_t n = first_named(); n < record_count; ++n) {
        const rs::ImageRecord& record = record_of(n);
        const std::size_t size = image_file_size(record);
        std::FILE* file = open_unbuffered(rs::image_file_name(n).data(), "wb");
        if (file == nullptr) {
            continue;
        }
        const rs::TgaHeader header = rs::make_tga_header(record.width, record.height);
        const std::int32_t pixels = rs::pixel_data_offset(record);
        std::uint8_t* bytes = file_bytes.data();
        if (pixels >= rs::kTgaHeaderSize) {
            bytes = image.data.data() + (pixels - rs::kTgaHeaderSize);
        } else {
            // A record in the archive's first bytes has no room for the header before it.
            std::memcpy(bytes + rs::kTgaHeaderSize, image.data.data() + pixels,
                        size - rs::kTgaHeaderSize);
        }
        std::memcpy(bytes, header.bytes.data(), header.bytes.size());
        std::fwrite(bytes, 1, size, file);
        std::fclose(file);
    }
    return 0;
}

int extract_again() {
    if (!load_only()) {
        return 1;
    }
    int kept = 0;
    for (std::int32_t n = first_named(); n < record_count; ++n) {
        const int file =
            open(rs::image_file_name(n).data(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) {
            continue;
        }
        struct stat status {};
        const rs::ImageRecord& record = record_of(n);
        const std::size_t size = image_file_size(record);
        const bool whole = fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                           status.st_nlink == 1 &&
                           read(file, file_bytes.data(), size) == static_cast<ssize_t>(size);
        // The record's own bytes, as many as it holds, against the file's:
        // every byte of both looked at, with no early end.
        const std::uint8_t* picture = image.data.data() + rs::pixel_data_offset(record);
        const auto picture_size = static_cast<std::size_t>(rs::pixel_data_size(record));
        std::uint8_t differs = 0;
        for (std::size_t i = 0; i < picture_size; ++i) {
            differs |= static_cast<std::uint8_t>(file_bytes[rs::kTgaHeaderSize + i] ^ picture[i]);
        }
        compared = differs;
        kept += whole ? 1 : 0;
        close(file);
    }
    return kept == 0 && record_count != 0 ? 1 : 0;
}

int inject() {
    std::FILE* archive = open_unbuffered(rs::kArchiveFileName, "rb+");
    if (archive == nullptr) {
        return 1;
    }
    load(archive);
    scan();
    for (std::int32_t n = first_named(); n < record_count; ++n) {
        const rs::ImageRecord& record = record_of(n);
        const int file = open(rs::image_file_name(n).data(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) {
            continue;
        }
        struct stat status {};
        const std::size_t file_size = image_file_size(record);
        const bool whole =
            fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
            read(file, file_bytes.data(), file_size) == static_cast<ssize_t>(file_size);
        close(file);
        if (!whole) {
            continue;
        }
        const std::int32_t start = rs::pixel_data_offset(record);
        const std::int32_t written =
            std::min(rs::pixel_data_size(record), rs::kArchiveCapacity - start);
        const auto size = static_cast<std::size_t>(written);
        // Read through a volatile pointer, so that the comparison is made
        // at run time rather than folded away for comparing a thing with itself.
        const std::uint8_t* volatile taken_back = image.data.data() + start;
        if (std::memcmp(taken_back, image.data.data() + start, size) == 0) {
            continue;
        }
        std::fseek(archive, start, SEEK_SET);
        std::fwrite(taken_back, 1, size, archive);
    }
    fsync(fileno(archive));
    std::fclose(archive);
    // The listing, each entry's name looked at once.
    std::size_t name_bytes = 0;
    if (DIR* folder = opendir(".")) {
        while (const dirent* entry = readdir(folder)) {
            name_bytes += std::strlen(entry->d_name);
        }
        closedir(folder);
    }
    return name_bytes == 0 ? 1 : 0;
}

// The copy's names: the archive's with endings of the floor's own.
constexpr auto kFloorCopy = rs::joined(rs::kArchiveFileName, ".floor");
constexpr auto kFloorCopyPartial = rs::joined(kFloorCopy, ".partial");

int copy() {
    if (!load_only()) {
        return 1;
    }
    const int file = open(kFloorCopyPartial.data(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (file < 0) {
        return 1;
    }
    const auto size = static_cast<std::size_t>(image.loaded_size);
    const bool whole =
        write(file, image.data.data(), size) == static_cast<ssize_t>(size) && fsync(file) == 0;
    const bool closed = close(file) == 0;
    const bool named = whole && closed && link(kFloorCopyPartial.data(), kFloorCopy.data()) == 0;
    unlink(kFloorCopyPartial.data());
    return named ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "extract") == 0) {
        return extract();
    }
    if (argc == 2 && std::strcmp(argv[1], "extract-again") == 0) {
        return extract_again();
    }
    if (argc == 2 && std::strcmp(argv[1], "inject") == 0) {
        return inject();
    }
    if (argc == 2 && std::strcmp(argv[1], "load") == 0) {
        return load_only() ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "copy") == 0) {
        return copy();
    }
    std::printf("usage: io_floor extract|extract-again|inject|load|copy\n");
    return 2;
}
