#pragma once
// The geometry of a trail: the recorded points of an object's path (newest first, each expiring a
// fixed time after it was recorded) and the camera-facing triangle strip drawn through them, two
// vertices a point, its width running linearly from the start width at the head (the newest
// point) to the end width at the tail, its colour through five colours from head to tail.
//
// Vertices are written in camera space (the caller draws with the camera-to-world matrix): the
// side of each point is the camera-space cross product of the point and the direction to the
// next point, flattened onto the view plane, so the ribbon always faces the camera.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"

class DynamicVBO;
class VertexChannelBindings;

#pragma pack(push, 4)
struct TrailVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
#pragma pack(pop)
static_assert(sizeof(TrailVertex) == 24, "the trail vertex is 24 bytes");

// Position, colour and the first texture coordinate.
inline constexpr uint32_t kTrailVertexChannels = 0x0D;
inline constexpr int kTrailColorCount = 5;

struct TrailStripSettings
{
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    ColorRGBA32 colors[kTrailColorCount];
    Matrix4x4f worldToCamera = Matrix4x4f::identity();
};

// The colour at t in 0..1 of the five colours: each 8-bit channel steps 1/256 of the way between
// neighbours per unit of the fraction, so the tail gets 255/256 of the way to the last colour.
ColorRGBA32 TrailColorAt(const ColorRGBA32 colors[kTrailColorCount], float t);

// Writes 2 n vertices for the n points (P0 newest) into out and grows bounds by every point (the
// width is the caller's). Nothing for n < 2; returns the vertex count written.
size_t BuildTrailStrip(const Vector3f* points, size_t n, const TrailStripSettings& settings, TrailVertex* out, MinMaxAABB& bounds);

// Builds the strip in a chunk of the dynamic buffer and draws it. False, drawing nothing, for fewer
// than two points or when the chunk is refused.
bool DrawTrailStrip(DynamicVBO& vbo, const VertexChannelBindings& channels, const Vector3f* points, size_t n,
                    const TrailStripSettings& settings, MinMaxAABB& bounds);

// The recorded points and their times, newest first.
class TrailPoints
{
public:
    // Removes the points recorded more than lifetime seconds before now (oldest first).
    void Expire(float now, float lifetime);
    // Records p at now when there is no point yet or p is farther than minDistance from the
    // newest; true when it was recorded.
    bool Add(const Vector3f& p, float now, float minDistance);
    void Clear();
    size_t GetCount() const { return m_Points.size(); }
    const Vector3f& GetPoint(size_t i) const { return m_Points[i]; }
    float GetTime(size_t i) const { return m_Times[i]; }

private:
    std::deque<Vector3f> m_Points;
    std::deque<float> m_Times;
};
