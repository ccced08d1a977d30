// A unit's path: packed cells in walking order; the head is the next cell to step into.
//
// The cells lie side by side in one block with room kept before the head, so that taking the
// head and putting a stretch in front of it (what movement and the path finder do) move
// nothing; an empty path that never held a cell owns no memory. A unit has two of them, and a
// saved world's units are made and walked by the thousand, so the path stays small: a pointer
// and three counts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/wintypes.h"

class CellPath {
public:
    using value_type = WORD;
    using size_type = std::size_t;
    using iterator = const WORD*;
    using const_iterator = const WORD*;

    CellPath() = default;
    CellPath(std::initializer_list<WORD> cells) { append(cells.begin(), cells.end()); }
    CellPath(const CellPath& other) { append(other.begin(), other.end()); }
    CellPath(CellPath&& other) noexcept { swap(other); }
    CellPath& operator=(const CellPath& other) {
        if (this != &other) {
            clear();
            append(other.begin(), other.end());
        }
        return *this;
    }
    CellPath& operator=(CellPath&& other) noexcept {
        CellPath taken(std::move(other));
        swap(taken);
        return *this;
    }
    CellPath& operator=(std::initializer_list<WORD> cells) {
        clear();
        append(cells.begin(), cells.end());
        return *this;
    }
    ~CellPath() { delete[] m_cells; }

    void swap(CellPath& other) noexcept {
        std::swap(m_cells, other.m_cells);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_head, other.m_head);
        std::swap(m_tail, other.m_tail);
    }

    bool empty() const { return m_head == m_tail; }
    size_type size() const { return m_tail - m_head; }
    // Cells the block holds, free room included.
    size_type capacity() const { return m_capacity; }

    // The head, the last cell and cell i (the path must hold them).
    WORD front() const { return m_cells[m_head]; }
    WORD back() const { return m_cells[m_tail - 1]; }
    WORD operator[](size_type i) const { return m_cells[m_head + i]; }
    const WORD* data() const { return m_cells + m_head; }
    WORD* data() { return m_cells + m_head; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return m_cells + m_tail; }

    // Empty, keeping the block with all its room before the head (the next stretch is put
    // in front).
    void clear() { m_head = m_tail = m_capacity; }
    void pop_front() { ++m_head; }
    void push_front(WORD cell) {
        RoomInFront(1);
        m_cells[--m_head] = cell;
    }
    void push_back(WORD cell) {
        RoomBehind(1);
        m_cells[m_tail++] = cell;
    }
    // The cells [first, last) in front of the head, in their order.
    void insert_front(const WORD* first, const WORD* last) {
        const auto n = static_cast<std::uint32_t>(last - first);
        if (n == 0)
            return;
        RoomInFront(n);
        m_head -= n;
        std::memcpy(m_cells + m_head, first, n * sizeof(WORD));
    }
    // The cells [first, last) behind the last cell.
    void append(const WORD* first, const WORD* last) {
        const auto n = static_cast<std::uint32_t>(last - first);
        if (n == 0)
            return;
        RoomBehind(n);
        std::memcpy(m_cells + m_tail, first, n * sizeof(WORD));
        m_tail += n;
    }
    // n copies of the cell and nothing else.
    void assign(size_type n, WORD cell) {
        clear();
        RoomInFront(static_cast<std::uint32_t>(n));
        m_head -= static_cast<std::uint32_t>(n);
        std::fill(m_cells + m_head, m_cells + m_tail, cell);
    }
    // n cells: the first ones kept, new ones 0.
    void resize(size_type n) {
        const size_type had = size();
        if (n <= had) {
            m_tail = m_head + static_cast<std::uint32_t>(n);
            return;
        }
        RoomBehind(static_cast<std::uint32_t>(n - had));
        std::fill(m_cells + m_tail, m_cells + m_head + n, WORD{0});
        m_tail = m_head + static_cast<std::uint32_t>(n);
    }

    friend bool operator==(const CellPath& a, const CellPath& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // At least n free cells before the head, or behind the last cell: the cells move within
    // the block when it has the room, all of it put on the side that asked; else a block of
    // twice the size (at least 16 cells) takes them.
    void RoomInFront(std::uint32_t n) {
        if (m_head < n)
            Rearrange(n, true);
    }
    void RoomBehind(std::uint32_t n) {
        if (m_capacity - m_tail < n)
            Rearrange(n, false);
    }
    void Rearrange(std::uint32_t n, bool inFront) {
        const std::uint32_t count = m_tail - m_head;
        const std::uint32_t needed = count + n;
        WORD* block = m_cells;
        std::uint32_t capacity = m_capacity;
        if (needed > m_capacity) {
            capacity = std::max<std::uint32_t>({needed, 2 * m_capacity, kFirstCapacity});
            block = new WORD[capacity];
        }
        const std::uint32_t head = inFront ? capacity - count : 0;
        if (count != 0)
            std::memmove(block + head, m_cells + m_head, count * sizeof(WORD));
        if (block != m_cells) {
            delete[] m_cells;
            m_cells = block;
            m_capacity = capacity;
        }
        m_head = head;
        m_tail = head + count;
    }

    static constexpr std::uint32_t kFirstCapacity = 16;

    WORD* m_cells = nullptr;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_head = 0;
    std::uint32_t m_tail = 0;
};
