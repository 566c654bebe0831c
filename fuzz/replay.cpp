// SPDX-License-Identifier: MIT
// Replays the inputs kept for a fuzz target without libFuzzer: every file in
// the folders named on the command line (and every file named there), in
// name order, goes to the target's LLVMFuzzerTestOneInput as libFuzzer would
// hand it over. Before that, an input whose name claims a property must still
// have it (the target's kept_inputs()); only the names that libFuzzer gives
// its findings claim nothing.
//
//   <target>_replay FOLDER_OR_FILE...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// libFuzzer names a finding by its kind and the SHA-1 of its bytes, behind
// whatever -artifact_prefix it was given ("...crash-" and 40 hex digits).
bool is_finding_name(const std::string& name) {
    const std::size_t dash = name.rfind('-');
    if (dash == std::string::npos || name.size() - dash - 1 != 40 ||
        name.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos) {
        return false;
    }
    const std::string kind = name.substr(0, dash);
    for (const char* known : {"crash", "leak", "timeout", "oom", "slow-unit", "minimized-from"}) {
        if (kind.ends_with(known)) {
            return true;
        }
    }
    return false;
}

// False, with the reason printed, when the input's name claims what the
// input no longer shows, or what no check states.
bool name_holds(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    const std::string name = path.filename().string();
    const std::span<const KeptInput> claims = kept_inputs();
    const auto claim = std::find_if(claims.begin(), claims.end(),
                                    [&](const KeptInput& kept) { return name == kept.name; });
    if (claim != claims.end()) {
        if (claim->holds(bytes.data(), bytes.size())) {
            return true;
        }
        std::printf("%s: the input no longer has what its name says\n", path.string().c_str());
        return false;
    }
    if (is_finding_name(name)) {
        return true;
    }
    std::printf("%s: no check in the target's kept_inputs() states what its name says\n",
                path.string().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
                inputs.push_back(entry.path());
            }
        } else {
            inputs.emplace_back(argv[i]);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    bool all_hold = true;
    for (const std::filesystem::path& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::printf("%s: could not be opened\n", path.string().c_str());
            return 1;
        }
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                              std::istreambuf_iterator<char>()};
        all_hold = name_holds(path, bytes) && all_hold;
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        std::printf("%s: %zu bytes replayed\n", path.string().c_str(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return all_hold && !inputs.empty() ? 0 : 1;
}
