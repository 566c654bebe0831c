// SPDX-License-Identifier: MIT
// The benchmark workloads: archives made here, each a few MiB at most.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rs::bench {

// noise     4 MiB in which about a third of the bytes are format bytes and
//           no candidate passes the record test: the scan alone
// zeros     the same, but one byte in ten is 0, as in data full of small
//           numbers, where many more candidates come close to passing
// packed16  4 MiB packed with records of the largest size, 2-byte pixels
// packed32  4 MiB packed with records of the largest size, 4-byte pixels
// tiny      10,000 1 x 1 records back to back: file creation
// mix       a few hundred records of varied sizes between other bytes
//
// An empty result for an unknown name.
std::vector<std::uint8_t> make_workload(const std::string& name);

// Every workload's name, in the order the benchmarks run them.
inline constexpr std::array<const char*, 6> kWorkloadNames = {"noise",    "zeros", "packed16",
                                                              "packed32", "tiny",  "mix"};

}  // namespace rs::bench
