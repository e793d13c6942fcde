#pragma once
// Canvas draw records and batching: each UI renderer owns a draw record in the record list of its
// canvas (a mask owns two: opening and closing; a nested canvas a placeholder). A rebuild gives
// every record an overlap depth (one more than the deepest earlier record it overlaps), sorts the
// records by depth, material and texture, merges runs of equal material and texture into batches
// and writes the batched vertices, transformed into canvas space and tinted, into mesh data with
// one sub-mesh per batch.
//
// Meshes index in 16 bits: a canvas whose batches pass kCanvasMeshVertexLimit vertices goes on in
// further meshes (a batch that crosses the limit is split there, at a quad boundary), and indices
// are made only for the whole quads of each record, so none ever leaves its record's vertices.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Meshes/Mesh.h"

namespace UI
{
// One vertex of a UI renderer; four consecutive vertices make one quad.
struct CanvasVertex
{
    Vector3f position;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    Vector2f uv;
};

// The most vertices one batched mesh holds: whole quads below the 16-bit index range.
inline constexpr int kCanvasMeshVertexLimit = 65532;

struct CanvasDrawRecord
{
    int material = 0; // instance id
    int texture = 0;  // instance id, bound as "_MainTex"
    Matrix4x4f matrix = Matrix4x4f::identity(); // owner's local space to the canvas's
    Vector3f localMin;
    Vector3f localMax;
    Rectf canvasRect;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    const CanvasVertex* vertices = nullptr;
    int vertexCount = 0;
    int mode = 0; // 0 plain, 1 mask opening, 2 mask closing
    bool placeholder = false;
};

// The local box of the vertices (inverted when there are none) and its rectangle in canvas space
// through the matrix, written into the record.
void ComputeRecordBounds(CanvasDrawRecord& record);

// The mesh data of one batched mesh.
struct CanvasMeshData
{
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uv0;
    std::vector<Vector2f> uv1;      // with position UVs
    std::vector<Vector3f> normals;  // with normals
    std::vector<MeshTangent> tangents; // with normals
    std::vector<std::vector<uint16_t>> subMeshes;
};

struct CanvasBatch
{
    int material = 0;
    int texture = 0;
    bool placeholder = false;
    int mesh = -1;    // index into meshes; -1 for a placeholder
    int subMesh = -1; // sub-mesh of that mesh
    int vertexCount = 0;
    int placeholderRecord = -1; // for a placeholder: the index of its record in the list
};

struct CanvasBatches
{
    std::vector<CanvasBatch> batches;
    std::vector<CanvasMeshData> meshes;
    std::vector<int> depths; // per record, in list order
};

// The tint's alpha multiplier of a canvas alpha: ((alpha x 255 + 0.5) as an integer) & 255, plus 1.
int CanvasAlphaMultiplier(float alpha);

// Builds the batches of count records (in list order) with the canvas's effective alpha.
void BuildCanvasBatches(const CanvasDrawRecord* records, int count, float alpha, bool normals, bool positionUVs, CanvasBatches& out);
} // namespace UI
