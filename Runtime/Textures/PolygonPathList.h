#pragma once
// PolygonPathList: the shape of a 2D polygon collider, an ordered list of closed polygons (the last
// point of each joined to its first). A new list holds one square path (-1, -1), (-1, 1), (1, 1),
// (1, -1). Each path owns its points.

#include <vector>

#include "Runtime/Core/Vector2f.h"
#include "Runtime/Textures/SpriteOutline.h"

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

    // Empties the list, then fills it with the outline of a sprite's picture (vertex removal,
    // extrude 0, which grows by one pixel), every point moved by offset. The sprite is given by what
    // it would pass: its texture, pixels per unit, rectangle and origin offset.
    void GenerateFromSprite(Texture2D* texture, float pixelsPerUnit, const SpriteOutlineRect& rect, const Vector2f& spriteOffset,
                            const Vector2f& offset, float detail, int alphaTolerance, bool holeDetection);

    const std::vector<Path>& GetPaths() const { return m_Paths; }

private:
    std::vector<Path> m_Paths;
};
