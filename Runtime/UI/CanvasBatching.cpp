/*
 * Turns a canvas's draw records into batches and the mesh data they draw from. Each record gets a
 * depth from the earlier records its canvas rectangle overlaps, and the records are then sorted by
 * depth, material and texture, so that neighbours with equal state can share a sub-mesh.
 * ComputeRecordBounds must have filled a record's rectangle before BuildCanvasBatches reads it,
 * because the depths rest on nothing else. A placeholder becomes a batch of its own without
 * geometry, which keeps its place in the drawing order.
 */
#include "Runtime/UI/CanvasBatching.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace UI
{
// Boxes the vertices in local space, then takes the rectangle around the box's eight transformed
// corners. Under rotation this can be larger than the drawn shape, which can only add overlaps:
// the drawing order stays right, but fewer records may merge.
void ComputeRecordBounds(CanvasDrawRecord& record)
{
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    for (int i = 0; i < record.vertexCount; ++i)
    {
        const Vector3f& p = record.vertices[i].position;
        // A NaN coordinate compares false and leaves the bounds as they were.
        lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    record.localMin = lo;
    record.localMax = hi;
    if (record.vertexCount == 0 && !record.placeholder)
    {
        // No vertices: an inverted box that overlaps nothing.
        record.canvasRect = Rectf(inf, inf, -inf, -inf);
        return;
    }
    float x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f p((corner & 1) ? record.localMax.x : record.localMin.x, (corner & 2) ? record.localMax.y : record.localMin.y,
                         (corner & 4) ? record.localMax.z : record.localMin.z);
        const Vector3f q = record.matrix.MultiplyPoint3(p);
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    record.canvasRect = Rectf(x0, y0, x1 - x0, y1 - y0);
}

int CanvasAlphaMultiplier(float alpha) { return (static_cast<int>(alpha * 255.0f + 0.5f) & 255) + 1; }

namespace
{
// Touching edges count as overlap: spans 0..10 and 10..20 overlap at 10.
bool Overlap(const Rectf& a, const Rectf& b)
{
    return !(a.x + a.width < b.x || b.x + b.width < a.x || a.y + a.height < b.y || b.y + b.height < a.y);
}

// A rectangle the grid below can bin: finite corners and no negative size.
bool IsBinnable(const Rectf& r)
{
    // The far corner is tested as well, because two finite values can add up to infinity.
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.x + r.width) && std::isfinite(r.y + r.height) && r.width >= 0.0f &&
           r.height >= 0.0f;
}

// Each record's depth: one more than the deepest earlier record it overlaps (0 for none). The
// records are binned in a uniform grid over their rectangles, so that each one tests only the
// earlier ones that share a cell with it, and those that were not binned (not finite, negative in
// size, or covering many cells), which every later record tests. Two overlapping binnable
// rectangles share the cell of a common point, so the depths are those of testing every earlier
// record; small lists are tested so directly.
void ComputeOverlapDepths(const CanvasDrawRecord* records, int count, std::vector<int>& depths)
{
    depths.assign(static_cast<size_t>(std::max(count, 0)), 0);
    constexpr int kDirectBelow = 64;
    constexpr int kMaxCellsPerRecord = 64;
    if (count < kDirectBelow)
    {
        // Depths of earlier records are final here. If B overlaps A and C overlaps only B, the
        // depths are 0, 1 and 2.
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < i; ++j)
                if (Overlap(records[i].canvasRect, records[j].canvasRect))
                    depths[static_cast<size_t>(i)] = std::max(depths[static_cast<size_t>(i)], depths[static_cast<size_t>(j)] + 1);
        return;
    }
    // The extent comes from binnable rectangles alone, so one infinite rectangle can't stretch the
    // grid.
    float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (int i = 0; i < count; ++i)
    {
        const Rectf& r = records[i].canvasRect;
        if (!IsBinnable(r))
            continue;
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        maxX = std::max(maxX, r.x + r.width);
        maxY = std::max(maxY, r.y + r.height);
    }
    // About one cell per record: 100 records give a 10 by 10 grid.
    const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(count))), 1, 256);
    float invX = maxX > minX ? static_cast<float>(side) / (maxX - minX) : 0.0f;
    float invY = maxY > minY ? static_cast<float>(side) / (maxY - minY) : 0.0f;
    // A tiny extent can make the quotient overflow. Zero puts every record in the first column,
    // which costs more tests but gives the same depths.
    if (!std::isfinite(invX))
        invX = 0.0f;
    if (!std::isfinite(invY))
        invY = 0.0f;
    // The cell never decreases as v grows, so a point common to two rectangles lies in the cell
    // range of both. The far edge of the extent would give side and is clamped to side - 1.
    // Clamping before the cast keeps large values out of the int conversion.
    auto cellOf = [side](float v, float low, float inverse) {
        const float c = std::floor((v - low) * inverse);
        return c <= 0.0f ? 0 : (c >= static_cast<float>(side - 1) ? side - 1 : static_cast<int>(c));
    };
    // Scratch kept from build to build (the main thread's only).
    static std::vector<std::vector<int>> s_Cells;
    // For each record, the last later record that tested it; -1 means none yet.
    static std::vector<int> s_Seen;
    static std::vector<int> s_Unbinned;
    s_Cells.resize(static_cast<size_t>(side) * static_cast<size_t>(side));
    for (std::vector<int>& cell : s_Cells)
        cell.clear();
    s_Seen.assign(static_cast<size_t>(count), -1);
    s_Unbinned.clear();
    for (int i = 0; i < count; ++i)
    {
        const Rectf& r = records[i].canvasRect;
        int& depth = depths[static_cast<size_t>(i)];
        bool binned = IsBinnable(r);
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        if (binned)
        {
            x0 = cellOf(r.x, minX, invX);
            x1 = cellOf(r.x + r.width, minX, invX);
            y0 = cellOf(r.y, minY, invY);
            y1 = cellOf(r.y + r.height, minY, invY);
            // A span of 8 by 8 cells is still binned, 9 by 8 is not.
            binned = (x1 - x0 + 1) * (y1 - y0 + 1) <= kMaxCellsPerRecord;
        }
        if (!binned)
        {
            for (int j = 0; j < i; ++j)
                if (Overlap(r, records[j].canvasRect))
                    depth = std::max(depth, depths[static_cast<size_t>(j)] + 1);
            // This record is in no cell, so later records can find it only through this list.
            s_Unbinned.push_back(i);
            continue;
        }
        for (int j : s_Unbinned)
            if (Overlap(r, records[j].canvasRect))
                depth = std::max(depth, depths[static_cast<size_t>(j)] + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                std::vector<int>& cell = s_Cells[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)];
                for (int j : cell)
                {
                    // Two records may share several cells; one test is enough.
                    if (s_Seen[static_cast<size_t>(j)] == i)
                        continue;
                    s_Seen[static_cast<size_t>(j)] = i;
                    if (Overlap(r, records[j].canvasRect))
                        depth = std::max(depth, depths[static_cast<size_t>(j)] + 1);
                }
                // Added after the scan, so the record doesn't meet itself in this cell.
                cell.push_back(i);
            }
    }
}

// A tint of 255 keeps c and 0 gives 0; c = 200 with t = 128 gives 100.
uint8_t Tint(uint8_t c, int t) { return static_cast<uint8_t>((c * (t + 1)) >> 8); }

// Writes one record's vertices [first, first + count) into mesh and its whole quads' indices into
// indices.
void WriteRecord(const CanvasDrawRecord& r, int first, int count, int alphaMul, bool normals, bool positionUVs, CanvasMeshData& mesh,
                 std::vector<uint16_t>& indices)
{
    // Indices count from the start of the mesh, not of the sub-mesh.
    const int base = static_cast<int>(mesh.positions.size());
    const int tintAlpha = (r.color.a * alphaMul) >> 8;
    const Vector3f normal = r.matrix.MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
    const Vector3f tangent = r.matrix.MultiplyVector3(Vector3f(1.0f, 0.0f, 0.0f));
    for (int i = first; i < first + count; ++i)
    {
        const CanvasVertex& v = r.vertices[i];
        mesh.positions.push_back(r.matrix.MultiplyPoint3(v.position));
        mesh.uv0.push_back(v.uv);
        mesh.colors.push_back(ColorRGBA32(Tint(v.color.r, r.color.r), Tint(v.color.g, r.color.g), Tint(v.color.b, r.color.b), Tint(v.color.a, tintAlpha)));
        // The second UV set carries the position before the record's matrix is applied.
        if (positionUVs)
            mesh.uv1.push_back(Vector2f(v.position.x, v.position.y));
        if (normals)
        {
            mesh.normals.push_back(normal);
            mesh.tangents.push_back(MeshTangent{tangent.x, tangent.y, tangent.z, -1.0f});
        }
    }
    // One to three vertices left over after the last whole quad are written but not indexed.
    for (int k = 0; 4 * k + 3 < count; ++k)
    {
        // Indices are 16 bits wide, so kCanvasMeshVertexLimit must not exceed 65536.
        const auto q = static_cast<uint16_t>(base + 4 * k);
        for (int o : {0, 1, 2, 2, 3, 0})
            indices.push_back(static_cast<uint16_t>(q + o));
    }
}
} // namespace

void BuildCanvasBatches(const CanvasDrawRecord* records, int count, float alpha, bool normals, bool positionUVs, CanvasBatches& out)
{
    out.batches.clear();
    out.meshes.clear();
    ComputeOverlapDepths(records, count, out.depths);
    std::vector<int> order(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    // Overlapping records always differ in depth, so sorting by state within a depth can't change
    // what covers what. Two panels, each with a label over it, have depths 0, 1, 0, 1 and sort to
    // panel, panel, label, label: two batches instead of four if the panels share one state and
    // the labels another. The stable sort keeps record order among equals.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int da = out.depths[static_cast<size_t>(a)], db = out.depths[static_cast<size_t>(b)];
        if (da != db)
            return da < db;
        if (records[a].material != records[b].material)
            return records[a].material < records[b].material;
        return records[a].texture < records[b].texture;
    });

    const int alphaMul = CanvasAlphaMultiplier(alpha);
    // Opens a new sub-mesh (and a new mesh when the current one is full) for a batch piece.
    auto openPiece = [&](const CanvasDrawRecord& first) -> CanvasBatch& {
        // Batches share a mesh through separate sub-meshes until it is full. Growing these vectors
        // can move their elements, so batches store indices and callers must take the returned
        // reference anew after each call.
        if (out.meshes.empty() || static_cast<int>(out.meshes.back().positions.size()) >= kCanvasMeshVertexLimit)
            out.meshes.emplace_back();
        CanvasMeshData& mesh = out.meshes.back();
        mesh.subMeshes.emplace_back();
        CanvasBatch batch;
        batch.material = first.material;
        batch.texture = first.texture;
        batch.mesh = static_cast<int>(out.meshes.size()) - 1;
        batch.subMesh = static_cast<int>(mesh.subMeshes.size()) - 1;
        out.batches.push_back(batch);
        return out.batches.back();
    };

    for (size_t s = 0; s < order.size();)
    {
        const CanvasDrawRecord& first = records[order[s]];
        if (first.placeholder)
        {
            CanvasBatch batch;
            batch.placeholder = true;
            batch.placeholderRecord = order[s];
            out.batches.push_back(batch);
            ++s;
            continue;
        }
        CanvasBatch* batch = &openPiece(first);
        for (; s < order.size(); ++s)
        {
            const CanvasDrawRecord& r = records[order[s]];
            // Depth isn't compared, so a run may continue into the next depth when the state
            // matches.
            if (r.placeholder || r.material != first.material || r.texture != first.texture)
                break;
            int done = 0;
            while (done < r.vertexCount)
            {
                // Fetched again on each turn, because openPiece may have moved the meshes.
                CanvasMeshData& mesh = out.meshes[static_cast<size_t>(batch->mesh)];
                int room = kCanvasMeshVertexLimit - static_cast<int>(mesh.positions.size());
                if (room <= 0)
                {
                    batch = &openPiece(first);
                    continue;
                }
                // A record may be split: with room for 100 of 240 vertices, the other 140 go on in
                // a new mesh and batch. Quads stay whole only while the vertex limit and the
                // records' vertex counts are multiples of four.
                const int take = std::min(room, r.vertexCount - done);
                WriteRecord(r, done, take, alphaMul, normals, positionUVs, mesh, mesh.subMeshes[static_cast<size_t>(batch->subMesh)]);
                batch->vertexCount += take;
                done += take;
            }
        }
    }
}
} // namespace UI
