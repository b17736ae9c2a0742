/*
 * Sends the replaced forms of operator new through two helpers, one for plain and one for
 * over-aligned requests, which add to a per-thread counter before they ask the C heap for memory.
 * The matching deletes hand the block to std::free and leave the counter alone, so it counts calls
 * to new, not live blocks. A benchmark reads the counter before and after its loop and takes the
 * difference.
 */
#include "bench/core/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace benchcore {
namespace {
// Per thread, so that counting costs a plain increment and nothing else races on it.
thread_local std::uint64_t allocations = 0;

void* Allocate(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    ++allocations;
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    // For 100 bytes at alignment 64 the request is (100 + 63) / 64 * 64 = 128. A size of 0 rounds
    // to 0 and asks for one whole alignment unit instead.
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

std::uint64_t AllocationCount() {
    return allocations;
}

} // namespace benchcore

void* operator new(std::size_t size) {
    return benchcore::Allocate(size);
}
void* operator new[](std::size_t size) {
    return benchcore::Allocate(size);
}
// The function is noexcept, so bad_alloc must be caught here or the program would terminate; the
// failed attempt stays counted.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return benchcore::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return benchcore::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return benchcore::AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return benchcore::AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return benchcore::AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return benchcore::AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

// std::free takes blocks from both malloc and aligned_alloc, so no form of delete needs the size
// or alignment it is given.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// Called when a constructor throws inside a new (std::nothrow) expression.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
