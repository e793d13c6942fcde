#pragma once
// Vertex welding: merges vertices whose positions are equal and rewrites a triangle index list to
// the merged vertices. The physics collision-mesh extraction runs it on a copy of a mesh's
// positions and triangles so the physics kit never sees duplicated positions.

#include <cstddef>
#include <cstdint>

struct Vector3f;
template <class T>
class dynamic_array;

// The largest vertex count a weld accepts: every remap entry and index is 16-bit.
inline constexpr size_t kMaxWeldVertexCount = 65536;

// Welds vertices (changed in place) and indices (three per triangle, changed in place), and fills
// remap with one entry per input vertex: the index of the vertex it was merged into.
//
// Positions match when x, y and z compare equal as floats, so 0 and -0 weld and a NaN position
// never welds. Unique vertices keep their first-seen order.
//
// Returns true when at least one vertex was merged away (all three arrays updated). Returns false
// when every position was unique: vertices and indices unchanged, remap the identity.
//
// Refused with an error report, returning false and leaving all three arrays untouched: more than
// kMaxWeldVertexCount vertices, an index at or past the vertex count, or the same array passed as
// indices and remap.
bool WeldVertices(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                  dynamic_array<uint16_t>& remap);
