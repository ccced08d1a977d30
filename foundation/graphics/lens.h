// A magnifying-glass bubble: for each destination offset from the centre, the nearer offset
// whose pixel it shows. The table holds one quadrant and is mirrored to the other three.
#pragma once

#include <vector>

#include "platform/file.h"
#include "platform/wintypes.h"

class CLensTable {
public:
    struct Entry {
        short sx;
        short sy;
    };

    CLensTable(int radius, int depth);
    void Build();
    void Free();

    int Radius() const { return m_radius; }
    int Depth() const { return m_depth; }
    int Size() const { return m_size; }
    Entry At(int i, int j) const { return m_rows[i][j]; }

    // Applies the bubble around (cx, cy) to a 16-bit target of the given pitch in pixels;
    // a pixel changes only when both it and its source lie inside clip.
    void Apply(WORD* pixels, int pitch, const RECT& clip, int cx, int cy) const;
    // The same on the current drawing target within ClipRect (the back buffer must be locked).
    void Apply(int cx, int cy) const;

    // The lens file: radius, size, depth (32-bit each), then size x size pairs of 16-bit
    // offsets, row by row.
    void Save(CFile& file) const;
    // Raises CFileException (generic) on a file that does not hold a whole table.
    void Load(CFile& file);
    void Save(const char* fileName) const;
    void Load(const char* fileName);

private:
    std::vector<std::vector<Entry>> m_rows;
    int m_radius = 0;
    int m_depth = 0;
    int m_size = 0;
};
