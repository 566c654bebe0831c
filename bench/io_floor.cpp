// io_floor: what no extractor or injector can avoid, and nothing else. It
// reads the archive in one read and then, for each record of a task list
// (see bench_workload), makes the same opens, reads, seeks, writes and closes
// with the same byte counts as the tool, converting nothing. It is the
// yardstick of the benchmarks, so it is as fast as it can be.
//
//   io_floor extract TASK_LIST    in a folder holding QV7_rs.bin
//   io_floor inject TASK_LIST     in a folder holding QV7_rs.bin and the image files
#include <cstdio>
#include <cstring>

namespace {

constexpr long kArchiveCapacity = 4'194'304;
constexpr long kLargestFile = 18 + 320 * 240 * 4;
constexpr long kTaskListCapacity = 600'000 * 20;

// Zero padding behind the archive, as the tools have, so that a record that
// runs past the end reads in bounds.
unsigned char archive[kArchiveCapacity + kLargestFile];
unsigned char tasks[kTaskListCapacity];
unsigned char block[kLargestFile];
const unsigned char header[18] = {0, 0, 2};

long read_u32le(const unsigned char* p) {
    unsigned long value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return static_cast<long>(value);
}

long read_whole(const char* path, unsigned char* buffer, long capacity) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return -1;
    }
    const auto size =
        static_cast<long>(std::fread(buffer, 1, static_cast<std::size_t>(capacity), file));
    std::fclose(file);
    return size;
}

void name_of(long number, char* name) {
    const long n = number % 1000;
    std::memcpy(name, "img000.tga", 11);
    name[3] = static_cast<char>('0' + n / 100);
    name[4] = static_cast<char>('0' + n / 10 % 10);
    name[5] = static_cast<char>('0' + n % 10);
}

void extract(long task_bytes) {
    char name[11];
    for (long t = 0; t + 20 <= task_bytes; t += 20) {
        const long offset = read_u32le(tasks + t);
        const long pixels = read_u32le(tasks + t + 4) * read_u32le(tasks + t + 8);
        name_of(read_u32le(tasks + t + 16), name);
        std::FILE* file = std::fopen(name, "wb");
        if (file == nullptr) {
            continue;
        }
        std::setvbuf(file, nullptr, _IONBF, 0);
        std::fwrite(header, 1, sizeof header, file);
        std::fwrite(archive + offset + 5, 1, static_cast<std::size_t>(4 * pixels), file);
        std::fclose(file);
    }
}

void inject(long task_bytes) {
    std::FILE* update = std::fopen("QV7_rs.bin", "rb+");
    if (update == nullptr) {
        return;
    }
    std::setvbuf(update, nullptr, _IONBF, 0);
    char name[11];
    for (long t = 0; t + 20 <= task_bytes; t += 20) {
        const long offset = read_u32le(tasks + t);
        const long pixels = read_u32le(tasks + t + 4) * read_u32le(tasks + t + 8);
        const long bytes_per_pixel = read_u32le(tasks + t + 12);
        name_of(read_u32le(tasks + t + 16), name);
        std::FILE* file = std::fopen(name, "rb");
        if (file == nullptr) {
            continue;
        }
        std::fread(block, 1, sizeof header, file);
        std::fread(block, 1, static_cast<std::size_t>(4 * pixels), file);
        std::fclose(file);
        std::fseek(update, offset + 5, SEEK_SET);
        std::fwrite(block, 1, static_cast<std::size_t>(bytes_per_pixel * pixels), update);
        std::fflush(update);
    }
    std::fclose(update);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "extract") != 0 && std::strcmp(argv[1], "inject") != 0)) {
        std::printf("usage: io_floor extract|inject TASK_LIST\n");
        return 2;
    }
    if (read_whole("QV7_rs.bin", archive, kArchiveCapacity) < 0) {
        return 1;
    }
    const long task_bytes = read_whole(argv[2], tasks, kTaskListCapacity);
    if (task_bytes < 0) {
        return 1;
    }
    if (std::strcmp(argv[1], "extract") == 0) {
        extract(task_bytes);
    } else {
        inject(task_bytes);
    }
    return 0;
}
