// References between world objects that do not own each other. A Ref<T> reads as null once
// its object is destroyed, so a stale reference can never reach freed memory or another
// object. The object keeps a small anchor (made when the first reference is taken) that
// outlives it for as long as references to it exist. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "world/core/prefetch.h"

class Referable;

namespace world_detail {
struct Anchor {
    bool alive = true;
    std::uint32_t count = 1; // the object's own hold plus one per reference
};
// Drops one hold; the last one frees the anchor. Inline: every reference that goes calls it.
inline void Release(Anchor* a) {
    if (a && --a->count == 0)
        delete a;
}
} // namespace world_detail

// Base of every object that others may reference.
class Referable {
public:
    Referable() = default;
    // A copy is a new object: references to the original do not reach it.
    Referable(const Referable&) {}
    Referable& operator=(const Referable&) { return *this; }
    ~Referable() { DropReferences(); }

    world_detail::Anchor* AnchorForRef() {
        if (!m_anchor)
            m_anchor = new world_detail::Anchor;
        return m_anchor;
    }

protected:
    // Every reference taken so far reads null from now on. Destructors of derived classes
    // call it first, so that nothing reaches an object that is being torn down.
    void DropReferences() {
        if (m_anchor) {
            m_anchor->alive = false;
            world_detail::Release(std::exchange(m_anchor, nullptr));
        }
    }

private:
    world_detail::Anchor* m_anchor = nullptr;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) { Assign(object); }
    Ref(const Ref& other) : m_anchor(other.m_anchor), m_object(other.m_object) {
        if (m_anchor)
            ++m_anchor->count;
    }
    Ref(Ref&& other) noexcept
        : m_anchor(std::exchange(other.m_anchor, nullptr)),
          m_object(std::exchange(other.m_object, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(m_anchor, other.m_anchor);
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref() { world_detail::Release(m_anchor); }

    // The object, or null when none was set or it has been destroyed.
    T* Get() const { return m_anchor && m_anchor->alive ? m_object : nullptr; }
    T* operator->() const { return Get(); }
    // Asks for the memory Get reads and the object's first line, reading neither: a walk calls
    // it a few steps before it needs the object (world/core/prefetch.h).
    void Prefetch() const {
        __builtin_prefetch(m_anchor);
        __builtin_prefetch(m_object);
    }
    // As Prefetch, for the object's first Bytes bytes.
    template <std::size_t Bytes>
    [[gnu::always_inline]] void PrefetchBytes() const {
        __builtin_prefetch(m_anchor);
        ::PrefetchBytes<Bytes>(m_object);
    }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() { *this = Ref(); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

private:
    void Assign(T* object) {
        if (!object)
            return;
        m_anchor = static_cast<Referable*>(object)->AnchorForRef();
        ++m_anchor->count;
        m_object = object;
    }

    world_detail::Anchor* m_anchor = nullptr;
    T* m_object = nullptr;
};
