// SPDX-License-Identifier: MIT
// Whole files in and out, for the helper programs (not the two tools, which
// read and write in fixed buffers).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

inline bool write_whole_file(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
