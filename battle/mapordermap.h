// CMapOrderMap: the battle view's maps keyed by a 16-bit id (display objects, projectiles, cell
// marks, flash cells). Every walk follows the map order the client has always used: 17 buckets,
// key k in bucket (k >> 4) % 17, buckets 0 to 16 in turn, and in a bucket the most recently
// inserted key first. The walk order decides which object a look-up by cell finds first, which
// selected object leads a selection and the order of the ids an order message carries, so it is
// kept exactly; look-ups by key go through a direct table and cost the same for any size.
//
// Values live in one node array (a freed node is reused), so a pointer from Find lasts until
// the next insertion. A walk may remove the entry it is visiting, nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

template <class T>
class CMapOrderMap {
public:
    static constexpr size_t BucketCount = 17;
    static constexpr size_t KeyCount = 65536;

    static constexpr size_t BucketOf(WORD key) { return (key >> 4) % BucketCount; }

    CMapOrderMap() { m_head.fill(kNone); }
    CMapOrderMap(const CMapOrderMap&) = delete;
    CMapOrderMap& operator=(const CMapOrderMap&) = delete;
    CMapOrderMap(CMapOrderMap&&) noexcept = default;
    CMapOrderMap& operator=(CMapOrderMap&&) noexcept = default;

    size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }

    bool Contains(WORD key) const { return NodeOf(key) != kNone; }
    // The value of the key, or null.
    T* Find(WORD key) {
        const uint32_t n = NodeOf(key);
        return n == kNone ? nullptr : &m_nodes[n].value;
    }
    const T* Find(WORD key) const {
        const uint32_t n = NodeOf(key);
        return n == kNone ? nullptr : &m_nodes[n].value;
    }

    // A new key goes first in its bucket; a key already there gets the value in its place.
    T& Set(WORD key, T value) {
        if (!m_slot)
            m_slot = std::make_unique<uint32_t[]>(KeyCount);
        uint32_t n = NodeOf(key);
        if (n != kNone) {
            T& slot = m_nodes[n].value;
            slot = std::move(value);
            return slot;
        }
        if (m_free != kNone) {
            n = m_free;
            m_free = m_nodes[n].next;
            m_nodes[n].value = std::move(value);
        } else {
            n = static_cast<uint32_t>(m_nodes.size());
            m_nodes.push_back(Node{std::move(value)});
        }
        Node& node = m_nodes[n];
        node.key = key;
        const size_t b = BucketOf(key);
        node.prev = kNone;
        node.next = m_head[b];
        if (m_head[b] != kNone)
            m_nodes[m_head[b]].prev = n;
        m_head[b] = n;
        m_slot[key] = n + 1;
        ++m_size;
        return node.value;
    }

    // Takes the key's value out of the map; nothing when the key is not there.
    std::optional<T> Take(WORD key) {
        const uint32_t n = NodeOf(key);
        if (n == kNone)
            return std::nullopt;
        Node& node = m_nodes[n];
        std::optional<T> value(std::move(node.value));
        node.value = T();
        Unlink(n);
        return value;
    }
    bool Remove(WORD key) { return Take(key).has_value(); }

    void Clear() {
        m_nodes.clear();
        m_head.fill(kNone);
        m_free = kNone;
        m_size = 0;
        m_slot.reset();
    }

    // Calls f(key, value) for every entry in map order; f may remove the entry it was given.
    template <class F>
    void ForEach(F&& f) {
        for (size_t b = 0; b < BucketCount; ++b) {
            for (uint32_t n = m_head[b]; n != kNone;) {
                const uint32_t next = m_nodes[n].next;
                f(m_nodes[n].key, m_nodes[n].value);
                n = next;
            }
        }
    }
    template <class F>
    void ForEach(F&& f) const {
        for (size_t b = 0; b < BucketCount; ++b)
            for (uint32_t n = m_head[b]; n != kNone; n = m_nodes[n].next)
                f(m_nodes[n].key, m_nodes[n].value);
    }
    // The first entry in map order for which pred(key, value) holds, its key in *key; null
    // when none.
    template <class P>
    const T* FindFirst(P&& pred, WORD* key = nullptr) const {
        for (size_t b = 0; b < BucketCount; ++b) {
            for (uint32_t n = m_head[b]; n != kNone; n = m_nodes[n].next) {
                if (pred(m_nodes[n].key, m_nodes[n].value)) {
                    if (key)
                        *key = m_nodes[n].key;
                    return &m_nodes[n].value;
                }
            }
        }
        return nullptr;
    }

    // The keys in map order.
    std::vector<WORD> Keys() const {
        std::vector<WORD> keys;
        keys.reserve(m_size);
        ForEach([&](WORD key, const T&) { keys.push_back(key); });
        return keys;
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    struct Node {
        T value;
        WORD key = 0;
        uint32_t prev = kNone;
        uint32_t next = kNone;
    };

    // The node of a key, or kNone. The direct table holds node + 1, 0 for none.
    uint32_t NodeOf(WORD key) const {
        if (!m_slot)
            return kNone;
        const uint32_t n = m_slot[key];
        return n == 0 ? kNone : n - 1;
    }

    void Unlink(uint32_t n) {
        Node& node = m_nodes[n];
        if (node.prev != kNone)
            m_nodes[node.prev].next = node.next;
        else
            m_head[BucketOf(node.key)] = node.next;
        if (node.next != kNone)
            m_nodes[node.next].prev = node.prev;
        m_slot[node.key] = 0;
        node.prev = kNone;
        node.next = m_free;
        m_free = n;
        --m_size;
    }

    std::vector<Node> m_nodes;
    std::array<uint32_t, BucketCount> m_head;
    uint32_t m_free = kNone;
    size_t m_size = 0;
    std::unique_ptr<uint32_t[]> m_slot;
};
