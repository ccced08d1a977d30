// Asking for memory a walk is about to read. Saving and relinking a large world go from object
// to object, and most of their time is spent waiting for each object to arrive; asking for the
// objects a few steps ahead lets those waits overlap. Only a hint: what is read stays the same.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kCacheLine = 64;

// Every cache line of the bytes.
inline void PrefetchRange(const void* p, std::size_t bytes) {
    if (!p || bytes == 0)
        return;
    const auto first = reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t{kCacheLine} - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(p) + bytes;
    for (std::uintptr_t line = first; line < end; line += kCacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// The object's bytes (of its static type).
template <class T>
inline void PrefetchObject(const T* p) {
    PrefetchRange(p, sizeof(T));
}

// Every cache line of the first Bytes bytes at p, a request a line (a loop of a fixed count the
// compiler unrolls). p need not be valid: nothing is read. Inlined always, as are the helpers
// that call it: g++ takes a function that only asks for memory for one without effect and drops
// its calls.
template <std::size_t Bytes>
[[gnu::always_inline]] inline void PrefetchBytes(const void* p) {
    static_assert(Bytes > 0);
    // Addresses as numbers: p may be null or stale (a hole, a destroyed element).
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (std::size_t k = 0; k < (Bytes + kCacheLine - 1) / kCacheLine; ++k)
        __builtin_prefetch(reinterpret_cast<const void*>(at + k * kCacheLine));
    __builtin_prefetch(reinterpret_cast<const void*>(at + Bytes - 1));
}

// The first line of the object.
inline void PrefetchHead(const void* p) {
    if (p)
        __builtin_prefetch(p);
}
