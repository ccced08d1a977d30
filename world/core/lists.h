// The world's lists: ordered, appended at the tail, searched by pointer, and walked with an
// iterator (First, then Next until null) that survives any removal during the walk, of the
// element just returned or of any other. While a walk is on, a removed element leaves a hole
// that the walk skips; holes are closed when the last walk of the list ends. Elements added
// during a walk are reached by it.
//
// RefList<T> holds references: it never owns, and an element that is destroyed drops out of
// it by itself. OwnerList<T> owns its elements (std::unique_ptr): an object is in at most one
// owning list, and leaves it only by Take (handing the ownership on) or by deletion.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "world/core/ref.h"

// The entries of a list in one run: the first inside the list itself, more in a block on the
// heap that doubles as it fills (most of the world's lists hold one element or none, and a
// loaded world makes thousands of them). Pointers into it last until the next insertion.
template <class Entry>
class ListSlots {
public:
    ListSlots() {}
    ListSlots(const ListSlots&) = delete;
    ListSlots& operator=(const ListSlots&) = delete;
    ~ListSlots() {
        std::destroy_n(data(), m_size);
        if (m_capacity > 1)
            std::allocator<Entry>().deallocate(m_heap, m_capacity);
    }

    std::size_t size() const { return m_size; }
    Entry* data() { return m_capacity > 1 ? m_heap : &m_inline; }
    const Entry* data() const { return m_capacity > 1 ? m_heap : &m_inline; }
    Entry* begin() { return data(); }
    Entry* end() { return data() + m_size; }
    const Entry* begin() const { return data(); }
    const Entry* end() const { return data() + m_size; }
    Entry& operator[](std::size_t i) { return data()[i]; }
    const Entry& operator[](std::size_t i) const { return data()[i]; }

    void push_back(Entry&& e) {
        if (m_size == m_capacity)
            Grow();
        std::construct_at(data() + m_size, std::move(e));
        ++m_size;
    }
    // Moves the entries after pos one place forward.
    void erase(Entry* pos) {
        std::move(pos + 1, end(), pos);
        std::destroy_at(end() - 1);
        --m_size;
    }
    // Before the entry at pos (end() appends).
    void insert(Entry* pos, Entry&& e) {
        const std::size_t at = static_cast<std::size_t>(pos - data());
        push_back(std::move(e));
        std::rotate(data() + at, end() - 1, end());
    }
    // Removes the entries for which pred holds, keeping the order of the others.
    template <class Pred>
    void EraseIf(Pred pred) {
        Entry* kept = std::remove_if(begin(), end(), pred);
        const std::size_t gone = static_cast<std::size_t>(end() - kept);
        std::destroy(kept, end());
        m_size -= static_cast<std::uint32_t>(gone);
    }

private:
    void Grow() {
        const std::uint32_t capacity = 2 * m_capacity;
        Entry* block = std::allocator<Entry>().allocate(capacity);
        Entry* old = data();
        std::uninitialized_move_n(old, m_size, block);
        std::destroy_n(old, m_size);
        if (m_capacity > 1)
            std::allocator<Entry>().deallocate(m_heap, m_capacity);
        m_heap = block; // the inline entry, if any, is gone
        m_capacity = capacity;
    }

    union {
        Entry m_inline; // the one entry while the capacity is 1
        Entry* m_heap;
    };
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 1;
};

template <class Entry, class T>
class WalkableList {
public:
    WalkableList() = default;
    WalkableList(const WalkableList&) = delete;
    WalkableList& operator=(const WalkableList&) = delete;

    // The first element, or null when the list is empty.
    T* Head() const {
        for (const Entry& e : m_entries) {
            if (T* p = PtrOf(e))
                return p;
        }
        return nullptr;
    }
    int Count() const {
        int n = 0;
        for (const Entry& e : m_entries)
            n += PtrOf(e) != nullptr;
        return n;
    }
    bool IsEmpty() const { return Head() == nullptr; }
    bool Contains(const T* element) const { return element && IndexOf(element) >= 0; }

    // The first element for which pred holds, or null. pred must not change the list.
    template <class Pred>
    T* FindIf(Pred pred) const {
        for (const Entry& e : m_entries) {
            T* p = PtrOf(e);
            if (p && pred(*p))
                return p;
        }
        return nullptr;
    }

    // The element at the index (0 first), or null outside the list.
    T* At(int index) const {
        if (index < 0)
            return nullptr;
        for (const Entry& e : m_entries) {
            T* p = PtrOf(e);
            if (p && index-- == 0)
                return p;
        }
        return nullptr;
    }

    // The element after the given one, or null when it is the last or absent.
    T* NextAfter(const T* element) const {
        const std::ptrdiff_t i = element ? IndexOf(element) : -1;
        if (i < 0)
            return nullptr;
        for (size_t j = static_cast<size_t>(i) + 1; j < m_entries.size(); ++j) {
            if (T* p = PtrOf(m_entries[j]))
                return p;
        }
        return nullptr;
    }

    // The list's storage, for walks that ask for memory ahead (world/core/prefetch.h): its
    // slots in order, holes included (a hole, or a slot past the end, reads null).
    std::size_t SlotCount() const { return m_entries.size(); }
    T* SlotAt(std::size_t i) const { return i < m_entries.size() ? PtrOf(m_entries[i]) : nullptr; }
    const void* SlotData() const { return m_entries.data(); }
    // Asks for the memory that reading the slot's element reads and the element's first Bytes
    // bytes, reading neither; nothing past the end. Inlined always (world/core/prefetch.h).
    template <std::size_t Bytes>
    [[gnu::always_inline]] void PrefetchSlot(std::size_t i) const {
        if (i >= m_entries.size())
            return;
        const Entry& e = m_entries[i];
        if constexpr (requires { e.template PrefetchBytes<Bytes>(); })
            e.template PrefetchBytes<Bytes>();
        else
            PrefetchBytes<Bytes>(e.get());
    }
    // A count of the shifts of the slots: it moves whenever an entry is erased or inserted
    // before others (holes closing up among them). While it stands still, each slot holds the
    // element it held or reads null (a hole left by a removal during a walk, or a reference
    // whose object has been destroyed), and new elements take new slots at the end: an index
    // of the slots made at one count holds at the same count for the slots it covers.
    std::uint32_t SlotShifts() const { return m_slotShifts; }

    // Walks the list: First binds it and returns the first element (null when empty), Next
    // the following one, null at the end.
    class Iter {
    public:
        Iter() = default;
        Iter(const Iter&) = delete;
        Iter& operator=(const Iter&) = delete;
        ~Iter() { Unbind(); }

        T* First(WalkableList& list) {
            Unbind();
            m_list = &list;
            ++list.m_walks;
            m_pos = 0;
            return Next();
        }
        T* Next() {
            if (!m_list)
                return nullptr;
            while (m_pos < m_list->m_entries.size()) {
                if (T* p = PtrOf(m_list->m_entries[m_pos++]))
                    return p;
            }
            Unbind();
            return nullptr;
        }
        // The slot after the element Next returned last.
        std::size_t NextSlot() const { return m_pos; }

    private:
        void Unbind() {
            if (m_list) {
                WalkableList* list = std::exchange(m_list, nullptr);
                if (--list->m_walks == 0)
                    list->CloseHoles();
            }
        }

        WalkableList* m_list = nullptr;
        size_t m_pos = 0;
    };

protected:
    ~WalkableList() = default;

    static T* PtrOf(const Entry& e) {
        if constexpr (requires { e.Get(); })
            return e.Get();
        else
            return e.get();
    }

    std::ptrdiff_t IndexOf(const T* element) const {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (PtrOf(m_entries[i]) == element)
                return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }

    // Takes the entry at i out of the list: a hole while a walk is on, else erased.
    Entry Detach(size_t i) {
        Entry e = std::move(m_entries[i]);
        m_entries[i] = Entry();
        if (m_walks == 0) {
            m_entries.erase(m_entries.begin() + i);
            ++m_slotShifts;
        }
        return e;
    }

    // Holes left by destroyed references are closed once the entries have doubled since the
    // last closing, so that an append costs the same however long the list is.
    void Append(Entry e) {
        if (m_entries.size() >= m_closeAt)
            CloseHoles();
        m_entries.push_back(std::move(e));
    }

    void CloseHoles() {
        if (m_walks != 0)
            return;
        const std::size_t before = m_entries.size();
        m_entries.EraseIf([](const Entry& e) { return PtrOf(e) == nullptr; });
        if (m_entries.size() != before)
            ++m_slotShifts;
        m_closeAt = std::max<size_t>(kLeastCloseAt, 2 * m_entries.size());
    }

    static constexpr size_t kLeastCloseAt = 16;

    ListSlots<Entry> m_entries;
    size_t m_closeAt = 0;
    int m_walks = 0;
    std::uint32_t m_slotShifts = 0;
};

template <class T>
class RefList : public WalkableList<Ref<T>, T> {
    using Base = WalkableList<Ref<T>, T>;

public:
    using Iter = typename Base::Iter;

    RefList() = default;

    void Add(T& element) { this->Append(Ref<T>(&element)); }
    // Unlinks the first entry of the element; false when it is not in the list.
    bool Remove(const T* element) {
        const std::ptrdiff_t i = element ? this->IndexOf(element) : -1;
        if (i < 0)
            return false;
        this->Detach(static_cast<size_t>(i));
        return true;
    }
    // Unlinks every element; none is deleted.
    void RemoveAll() {
        for (size_t i = this->m_entries.size(); i-- > 0;)
            this->Detach(i);
    }
};

template <class T>
class OwnerList : public WalkableList<std::unique_ptr<T>, T> {
    using Base = WalkableList<std::unique_ptr<T>, T>;

public:
    using Iter = typename Base::Iter;

    OwnerList() = default;
    ~OwnerList() { Clear(); }

    // Appends and takes the ownership; returns the element.
    T* Add(std::unique_ptr<T> element) {
        T* p = element.get();
        if (p)
            this->Append(std::move(element));
        return p;
    }
    // Inserts before the element at the index, or appends when the index is not below the
    // count (or below 0 counts as 0); takes the ownership and returns the element. During a
    // walk it appends, so that no walk meets an element twice.
    T* Insert(int index, std::unique_ptr<T> element) {
        T* p = element.get();
        if (!p)
            return nullptr;
        const T* before = this->m_walks == 0 ? this->At(index < 0 ? 0 : index) : nullptr;
        if (!before) {
            this->Append(std::move(element));
            return p;
        }
        this->m_entries.insert(this->m_entries.begin() + this->IndexOf(before), std::move(element));
        ++this->m_slotShifts;
        return p;
    }
    // Unlinks the element and hands its ownership to the caller; null when it is not here.
    std::unique_ptr<T> Take(const T* element) {
        const std::ptrdiff_t i = element ? this->IndexOf(element) : -1;
        if (i < 0)
            return nullptr;
        return this->Detach(static_cast<size_t>(i));
    }
    // Unlinks and deletes the element when this list owns it; an element of another owner is
    // left alone. True when it was deleted.
    bool RemoveAndDelete(const T* element) {
        std::unique_ptr<T> owned = Take(element);
        return owned != nullptr; // deleted here, after the list is consistent again
    }
    // Unlinks and deletes, in one pass, every element for which pred holds; the number
    // deleted. pred must not change the list.
    template <class Pred>
    int DeleteIf(Pred pred) {
        std::vector<std::unique_ptr<T>> gone;
        for (std::unique_ptr<T>& entry : this->m_entries) {
            if (entry && pred(*entry))
                gone.push_back(std::move(entry)); // a hole, closed below unless a walk is on
        }
        this->CloseHoles();
        return static_cast<int>(gone.size()); // deleted here, after the list is consistent
    }
    // Deletes every element, first to last, in one pass: each leaves the list (a hole, closed
    // at the end) before it is deleted, so that while it goes the list holds the ones after it.
    // Elements added meanwhile are deleted too.
    void Clear() {
        ++this->m_walks; // no slot moves until the end
        for (std::size_t i = 0; i < this->m_entries.size(); ++i) {
            if (!this->m_entries[i])
                continue;
            std::unique_ptr<T> owned = std::move(this->m_entries[i]);
            owned.reset(); // the list may grow here: no reference into it is held
        }
        --this->m_walks;
        this->CloseHoles();
    }
};
