// Counts heap allocations of the calling thread: this executable replaces the global operator new
// and delete, so that a benchmark can report allocations per item.
#pragma once

#include <cstdint>

namespace benchcore {

// Allocations (every form of operator new) made by this thread so far.
std::uint64_t AllocationCount();

} // namespace benchcore
