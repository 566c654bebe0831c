// The benchmark workloads: archives made here, each a few MiB at most.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rs::bench {

// noise     4 MiB in which about a third of the bytes are format bytes and
//           no candidate passes the record test: the scan alone
// packed16  4 MiB packed with 320 x 240 records of 2-byte pixels
// packed32  4 MiB packed with 320 x 240 records of 4-byte pixels
// tiny      10,000 1 x 1 records back to back: file creation
// mix       a few hundred records of varied sizes between other bytes
//
// An empty result for an unknown name.
std::vector<std::uint8_t> make_workload(const std::string& name);

}  // namespace rs::bench
