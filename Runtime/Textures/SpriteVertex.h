#pragma once
// SpriteVertex: one vertex of a sprite's mesh: its position in local units (z is 0 for generated
// meshes) and its texture coordinates (made at run time, never stored). Arrays of them are
// contiguous records of five floats that the sprite renderer copies as they are.

#include "Runtime/Core/Vector3f.h"

struct SpriteVertex
{
    Vector3f pos;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(SpriteVertex) == 20, "five floats, copied as they are");
