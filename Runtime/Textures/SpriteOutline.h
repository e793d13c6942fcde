#pragma once
// Sprite outline and mesh generation: GenerateSpriteOutline turns the pixels of a rectangle of a
// texture into closed polygons that enclose every pixel whose alpha is above a tolerance, and on
// request triangulates them into a sprite mesh.
//
// Steps: the solid pixels (alpha > tolerance) are grown by the extrude distance (city-block); each
// solid pixel sets the four corners of its cell in a corner grid of (w + 1) × (h + 1) cells; the
// boundaries of the set regions and of their holes are traced on that grid; each contour is
// straightened (Douglas-Peucker within runs of similar directions), pushed one pixel outwards
// along its vertex normals, reduced towards the requested fraction of its vertices, clipped to its
// bounds, rounded to whole pixels and converted to the sprite's local units:
// ((px - SX) / pixelsPerUnit, (py - SY) / pixelsPerUnit) with SX = offset.x + w / 2 - (rect.x - x0)
// and SY likewise. Contours enclosing less than 4 cells are dropped.
//
// The rectangle is clipped to the texture: a rectangle that starts left of or below it reads from
// column or row 0 (and its texture-coordinate rule moves with the crop, so that coordinates still
// name the texels under the outline), and an empty one (no pixel inside the texture) returns at
// once with every output untouched. A texture without readable pixels is reported ("Sprite outline generation failed -
// could not read texture pixel data. Did you forget to make the texture readable?") and the outputs
// stay untouched; a null texture returns silently. Every output is written only at the end.
//
// Mesh triangles come from the polygon tessellator (Platform/Tessellation, non-zero winding) and
// are stored in the reverse of the tessellator's order, so that they wind clockwise in local
// units; the triangle order itself is the tessellator's and carries no meaning.
//
// No state survives a call; main thread in this system (nothing shared besides the texture read
// and the error reporter).

#include <cstdint>
#include <vector>

#include "Runtime/Core/Vector2f.h"
#include "Runtime/Textures/SpriteVertex.h"

class Texture2D;

// A rectangle in texels (x, y, width, height), as a sprite stores its m_Rect.
struct SpriteOutlineRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The texture-coordinate rule of a generated mesh (a sprite's uvTransform): u = (x · pos.x + y) / W,
// v = (z · pos.y + w) / H with W × H the texture's size.
struct SpriteUVTransform
{
    float x = 1.0f;
    float y = 0.0f;
    float z = 1.0f;
    float w = 0.0f;
};

using SpriteOutlinePaths = std::vector<std::vector<Vector2f>>;

enum SpriteOutlineSimplification : int
{
    kSpriteOutlineVertexRemoval = 1, // the mode the collider's paths use
    kSpriteOutlineSpanSplitting = 0, // any other value
};

// Inputs: the pixel source, the sprite's pixels per unit, its rectangle and origin offset (pixels
// from the rectangle's centre), detail (the fraction of vertices to keep, 0 to 1; negative chooses
// by area and drops holes under a quarter of the rectangle), the alpha tolerance, whether holes are
// kept, extrude (0 grows by 1, at most 32) and the simplification mode. Each output is optional;
// a mesh is made only when both vertices and indices are given.
void GenerateSpriteOutline(Texture2D* texture, float pixelsPerUnit, const SpriteOutlineRect& rect, const Vector2f& offset, float detail,
                           int alphaTolerance, bool holeDetection, unsigned extrude, int simplifyMode, SpriteOutlinePaths* outlines,
                           std::vector<SpriteVertex>* vertices = nullptr, std::vector<uint16_t>* indices = nullptr,
                           SpriteOutlineRect* tightRect = nullptr, SpriteUVTransform* uvTransform = nullptr);
