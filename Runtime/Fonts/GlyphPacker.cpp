/*
 * Finds free places for glyph rectangles, one block of the texture at a time. Place searches the
 * candidate corners, records the rectangle and turns its block position into a texture position.
 * Only the current block's rectangles are remembered, so a block that was left is not filled
 * again.
 */
#include "Runtime/Fonts/GlyphPacker.h"

void GlyphPacker::Reset(unsigned width, unsigned height, unsigned blockSize)
{
    m_Width = width;
    m_Height = height;
    m_BlockSize = blockSize;
    m_BlockIndex = 0;
    ResetPositions();
}

void GlyphPacker::ResetPositions()
{
    m_Candidates.clear();
    m_Placed.clear();
    // Clearing the set invalidates the cursor, so it must be set again here.
    m_Cursor = m_Candidates.insert(Point{0, 0}).first;
}

bool GlyphPacker::IsRectFree(int x, int y, int width, int height) const
{
    const int block = static_cast<int>(m_BlockSize);
    if (x < 0 || y < 0 || x + width > block || y + height > block)
        return false;
    for (const Rect& r : m_Placed)
    {
        // Touching edges do not overlap: a rectangle at x 0 of width 10 leaves x 10 free.
        if (r.x + r.width > x && r.y + r.height > y && r.x < x + width && r.y < y + height)
            return false;
    }
    return true;
}

GlyphPacker::Candidates::iterator GlyphPacker::FindFrom(Candidates::iterator first, int width, int height) const
{
    for (auto it = first; it != m_Candidates.end(); ++it)
    {
        if (IsRectFree(it->x, it->y, width, height))
            return it;
    }
    return m_Candidates.end();
}

bool GlyphPacker::Place(int width, int height, int& outX, int& outY)
{
    if (m_BlockSize == 0 || m_BlockSize > m_Width || m_BlockSize > m_Height)
        return false;
    Candidates::iterator found;
    for (;;)
    {
        found = FindFrom(m_Cursor, width, height);
        if (found != m_Candidates.end())
            break;
        // Corners before the cursor have not been tried yet, so the search restarts once from the
        // first.
        if (m_Cursor != m_Candidates.begin())
        {
            m_Cursor = m_Candidates.begin();
            continue;
        }
        // The block is full: the next one, or no room at all.
        if (m_BlockIndex + 1 >= GetBlockCount())
            return false;
        ++m_BlockIndex;
        ResetPositions();
    }

    int x = found->x;
    int y = found->y;
    while (x - 1 > 0 && IsRectFree(x - 1, y, width, height))
        --x;
    while (y - 1 > 0 && IsRectFree(x, y - 1, width, height))
        --y;

    m_Placed.push_back(Rect{x, y, width, height});
    m_Cursor = m_Candidates.erase(found);
    m_Candidates.insert(Point{x + width, y});
    m_Candidates.insert(Point{x, y + height});

    // With a 256-wide texture and blocks of 64, block 5 starts at 320, which gives x 64 and y 64.
    const unsigned blockStart = m_BlockSize * m_BlockIndex;
    outX = x + static_cast<int>(blockStart % m_Width);
    outY = y + static_cast<int>(m_BlockSize * (blockStart / m_Width));
    return true;
}
