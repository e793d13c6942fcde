#pragma once
// GlyphPacker: where the glyphs of a dynamic font go in its texture. The texture (W x H texels) is
// cut into B x B blocks numbered row by row (block n starts at x = (B n) mod W, y = B floor(B n / W));
// rectangles fill the current block, and when it is full the next one. Inside a block a rectangle
// is tried at candidate corners ordered by x + y, then x, so a block fills diagonally from its
// top-left corner; a cursor keeps a run of glyphs going from the previous place instead of
// rescanning the block. A placed rectangle is slid left, then up, while it stays free.
//
// Main thread only (a font's own state).

#include <cstdint>
#include <set>
#include <vector>

class GlyphPacker
{
public:
    struct Rect
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // A new layout of a width x height texture with blocks of blockSize; block 0, empty.
    void Reset(unsigned width, unsigned height, unsigned blockSize);
    // Empties the current block: the single candidate (0, 0) under the cursor.
    void ResetPositions();
    // Reserves width x height texels; false when no block has room left. The texture position of
    // the rectangle's first texel is written to (outX, outY).
    bool Place(int width, int height, int& outX, int& outY);
    // Whether the rectangle (block coordinates) lies inside the block and meets no placed one.
    bool IsRectFree(int x, int y, int width, int height) const;

    unsigned GetBlockSize() const { return m_BlockSize; }
    void SetBlockSize(unsigned blockSize) { m_BlockSize = blockSize; }
    unsigned GetBlockIndex() const { return m_BlockIndex; }
    unsigned GetBlockCount() const { return m_BlockSize == 0 ? 0 : (m_Width / m_BlockSize) * (m_Height / m_BlockSize); }
    const std::vector<Rect>& GetPlacedRects() const { return m_Placed; }

private:
    struct Point
    {
        int x = 0;
        int y = 0;
    };
    struct PointOrder
    {
        bool operator()(const Point& a, const Point& b) const
        {
            return a.x + a.y != b.x + b.y ? a.x + a.y < b.x + b.y : a.x < b.x;
        }
    };
    using Candidates = std::set<Point, PointOrder>;
    // The first free candidate from first to the end, or end.
    Candidates::iterator FindFrom(Candidates::iterator first, int width, int height) const;

    unsigned m_Width = 256;
    unsigned m_Height = 256;
    unsigned m_BlockSize = 1;
    unsigned m_BlockIndex = 0;
    std::vector<Rect> m_Placed;
    Candidates m_Candidates;
    Candidates::iterator m_Cursor = m_Candidates.end();
};
