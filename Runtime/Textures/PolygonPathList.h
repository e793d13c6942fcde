#pragma once
// PolygonPathList: the shape of a 2D polygon collider, an ordered list of closed polygons (the last
// point of each joined to its first). A new list holds one square path (-1, -1), (-1, 1), (1, 1),
// (1, -1). Each path owns its points.

#include <cstddef>
#include <vector>

#include "Runtime/Core/Vector2f.h"

class Sprite;

class PolygonPathList
{
public:
    using Path = std::vector<Vector2f>;

    PolygonPathList();

    int GetPathCount() const { return static_cast<int>(m_Paths.size()); }
    const Path& GetPath(int index) const { return m_Paths[static_cast<size_t>(index)]; }
    // Resizes to count paths: new paths are empty, removed ones release their points.
    void SetPathCount(int count);
    // Replaces path index with a copy of points; index 0 on an empty list makes it one path long.
    // "Failed setting path. Index is out of bounds." (nothing changed) for any other index outside
    // the list.
    void SetPath(int index, const Path& points);

    // Empties the list, then fills it with the sprite's outline (Sprite::GenerateOutline with
    // extrude 0, which grows by one pixel), every point moved by offset. A sprite whose texture is
    // missing or unreadable leaves the list empty.
    void GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, float detail, int alphaTolerance, bool holeDetection);

    const std::vector<Path>& GetPaths() const { return m_Paths; }

private:
    std::vector<Path> m_Paths;
};
