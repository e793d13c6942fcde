/*
 * Edits the path list in place and reports bad indices without changing it; generating from a
 * sprite replaces all paths at once.
 */
#include "Runtime/Textures/PolygonPathList.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Textures/Sprite.h"

PolygonPathList::PolygonPathList() : m_Paths{{{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}}} {}

void PolygonPathList::SetPathCount(int count)
{
    if (count < 0)
        count = 0;
    m_Paths.resize(static_cast<size_t>(count));
    // Shrinking the count alone keeps the list's capacity, so this asks for it back.
    m_Paths.shrink_to_fit();
}

void PolygonPathList::SetPath(int index, const Path& points)
{
    if (index < 0)
    {
        ORVEL_ERROR("Failed setting path. Index is out of bounds.");
        return;
    }
    if (index == 0 && m_Paths.empty())
        m_Paths.resize(1);
    // Tested after the growth above, so index 0 passes on a list that was empty.
    if (index >= static_cast<int>(m_Paths.size()))
    {
        ORVEL_ERROR("Failed setting path. Index is out of bounds.");
        return;
    }
    m_Paths[static_cast<size_t>(index)] = points;
}

void PolygonPathList::GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, float detail, int alphaTolerance, bool holeDetection)
{
    m_Paths.clear();
    m_Paths.shrink_to_fit();
    sprite.GenerateOutline(detail, alphaTolerance, holeDetection, m_Paths, 0);
    // A zero offset would change no point, so the walk is skipped.
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (Path& path : m_Paths)
        for (Vector2f& point : path)
        {
            point.x += offset.x;
            point.y += offset.y;
        }
}
