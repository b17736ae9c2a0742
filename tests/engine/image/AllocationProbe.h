#pragma once

#include <cstddef>

namespace engine::fixtures {

// Records the largest single operator-new request made while a probe is alive, by replacing the
// global operator new of the test program. Shows that an oversize header is refused before its
// pixel buffer is asked for. One probe at a time.
class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    std::size_t Largest() const;
};

} // namespace engine::fixtures
