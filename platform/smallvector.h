// A list of a few trivially copyable items kept without an allocation; more than N spill to the
// heap. For the rectangles of one present, which are made and dropped at every present.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace platform {

template <class T, size_t N>
class SmallVector {
public:
    void reserve(size_t n) {
        if (n > N)
            m_many.reserve(n);
    }
    void push_back(const T& item) {
        if (m_many.empty() && m_count < N) {
            m_few[m_count] = item;
        } else {
            if (m_many.empty())
                m_many.assign(m_few.begin(), m_few.begin() + ptrdiff_t(m_count));
            m_many.push_back(item);
        }
        ++m_count;
    }
    T* data() { return m_many.empty() ? m_few.data() : m_many.data(); }
    const T* data() const { return m_many.empty() ? m_few.data() : m_many.data(); }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    T* begin() { return data(); }
    T* end() { return data() + m_count; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_count; }

private:
    std::array<T, N> m_few{};
    std::vector<T> m_many;
    size_t m_count = 0;
};

} // namespace platform
