/*
 * Builds, applies and stores a table that makes the middle of a picture look magnified. The
 * constructor sizes the table and has Build fill it, while Load replaces the table together with
 * its radius, depth and size. Apply moves 16-bit pixels inside one buffer, so the order of its
 * loops is part of the method. The overloads that take a file name open the file and pass it to
 * the CFile versions.
 */
#include "foundation/graphics/lens.h"

#include <cmath>

#include "foundation/graphics/display.h"
#include "platform/endian.h"

namespace {

// Half the width of the cut a plane makes through a sphere, by Pythagoras. Radius 100 and depth 20
// give 10000 - 6400 = 3600, so a side of 60; depth 0 gives an empty table.
int TableSize(int radius, int depth) {
    const double area = double(radius) * radius - double(radius - depth) * (radius - depth);
    return area > 0 ? static_cast<int>(std::sqrt(area)) : 0;
}

constexpr int kMaxFileSize = 1024;

} // namespace

CLensTable::CLensTable(int radius, int depth)
    : m_radius(radius), m_depth(depth), m_size(TableSize(radius, depth)) {
    m_rows.assign(m_size, std::vector<Entry>(m_size));
    Build();
}

void CLensTable::Build() {
    std::vector<double> scale(m_size);
    // The factor that shrinks an offset k to its source. With radius 100 and depth 20 it is about
    // 0.8 near the centre and 60 / (100 * 0.6) = 1 at k = 60, so the bubble joins the picture at
    // its rim. k = 0 is set apart because the formula would divide zero by zero.
    for (int k = 0; k < m_size; ++k)
        scale[k] =
            k == 0 ? 1.0 : k / (m_radius * std::sin(std::atan(double(k) / (m_radius - m_depth))));
    for (int i = 0; i < m_size; ++i) {
        for (int j = 0; j < m_size; ++j) {
            // The rounded distance from the centre picks the factor; corners of the square beyond
            // the rim map to themselves.
            const int k = static_cast<int>(std::sqrt(double(i) * i + double(j) * j) + 0.5);
            if (k < m_size)
                m_rows[i][j] = {static_cast<short>(i * scale[k] + 0.5),
                                static_cast<short>(j * scale[k] + 0.5)};
            else
                m_rows[i][j] = {static_cast<short>(i), static_cast<short>(j)};
        }
    }
}

// Radius and depth stay as they were. With size 0, Apply has nothing to loop over.
void CLensTable::Free() {
    m_rows.clear();
    m_size = 0;
}

void CLensTable::Apply(WORD* pixels, int pitch, const RECT& clip, int cx, int cy) const {
    auto inside = [&clip](int x, int y) {
        return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
    };
    auto copy = [&](int dx, int dy, int sx, int sy) {
        if (inside(dx, dy) && inside(sx, sy))
            pixels[std::ptrdiff_t(dy) * pitch + dx] = pixels[std::ptrdiff_t(sy) * pitch + sx];
    };
    // From the rim inward: every source is read before it is overwritten.
    for (int i = m_size - 1; i >= 0; --i) {
        for (int j = m_size - 1; j >= 0; --j) {
            const Entry e = m_rows[i][j];
            copy(cx + i, cy + j, cx + e.sx, cy + e.sy);
            copy(cx + i, cy - j, cx + e.sx, cy - e.sy);
            copy(cx - i, cy + j, cx - e.sx, cy + e.sy);
            copy(cx - i, cy - j, cx - e.sx, cy - e.sy);
        }
    }
}

void CLensTable::Apply(int cx, int cy) const {
    if (!SurfaceDesc.lpSurface)
        return;
    Apply(static_cast<WORD*>(SurfaceDesc.lpSurface), SurfaceDesc.lPitch / 2, ClipRect, cx, cy);
}

void CLensTable::Save(CFile& file) const {
    std::vector<BYTE> out(12 + size_t(m_size) * m_size * 4);
    PutLE32(out.data(), static_cast<DWORD>(m_radius));
    PutLE32(out.data() + 4, static_cast<DWORD>(m_size));
    PutLE32(out.data() + 8, static_cast<DWORD>(m_depth));
    BYTE* p = out.data() + 12;
    for (const auto& row : m_rows)
        for (const Entry& e : row) {
            PutLE16(p, static_cast<WORD>(e.sx));
            PutLE16(p + 2, static_cast<WORD>(e.sy));
            p += 4;
        }
    file.Write(out.data(), static_cast<UINT>(out.size()));
}

void CLensTable::Load(CFile& file) {
    auto bad = [&file]() {
        return CFileException(CFileException::generic, -1, file.GetFilePath());
    };
    BYTE header[12];
    if (file.Read(header, 12) != 12)
        throw bad();
    const int radius = static_cast<int>(GetLE32(header));
    const int size = static_cast<int>(GetLE32(header + 4));
    const int depth = static_cast<int>(GetLE32(header + 8));
    // Checked before the allocation below, which therefore can't exceed 1024 * 1024 * 4 bytes.
    if (size < 0 || size > kMaxFileSize)
        throw bad();
    std::vector<BYTE> data(size_t(size) * size * 4);
    if (!data.empty() && file.Read(data.data(), static_cast<UINT>(data.size())) != data.size())
        throw bad();
    std::vector<std::vector<Entry>> rows(size, std::vector<Entry>(size));
    const BYTE* p = data.data();
    for (auto& row : rows)
        for (Entry& e : row) {
            e = {static_cast<short>(GetLE16(p)), static_cast<short>(GetLE16(p + 2))};
            p += 4;
        }
    // The members change after the last read has succeeded, so a bad file leaves the current table
    // in place.
    m_rows = std::move(rows);
    m_radius = radius;
    m_depth = depth;
    m_size = size;
}

void CLensTable::Save(const char* fileName) const {
    CFile file(fileName, CFile::modeCreate | CFile::modeWrite);
    Save(file);
}

void CLensTable::Load(const char* fileName) {
    CFile file(fileName, CFile::modeRead);
    Load(file);
}
