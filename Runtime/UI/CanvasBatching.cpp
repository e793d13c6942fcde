#include "Runtime/UI/CanvasBatching.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace UI
{
void ComputeRecordBounds(CanvasDrawRecord& record)
{
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    for (int i = 0; i < record.vertexCount; ++i)
    {
        const Vector3f& p = record.vertices[i].position;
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
bool Overlap(const Rectf& a, const Rectf& b)
{
    return !(a.x + a.width < b.x || b.x + b.width < a.x || a.y + a.height < b.y || b.y + b.height < a.y);
}

uint8_t Tint(uint8_t c, int t) { return static_cast<uint8_t>((c * (t + 1)) >> 8); }

// Writes one record's vertices [first, first + count) into mesh and its whole quads' indices into
// indices.
void WriteRecord(const CanvasDrawRecord& r, int first, int count, int alphaMul, bool normals, bool positionUVs, CanvasMeshData& mesh,
                 std::vector<uint16_t>& indices)
{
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
        if (positionUVs)
            mesh.uv1.push_back(Vector2f(v.position.x, v.position.y));
        if (normals)
        {
            mesh.normals.push_back(normal);
            mesh.tangents.push_back(MeshTangent{tangent.x, tangent.y, tangent.z, -1.0f});
        }
    }
    for (int k = 0; 4 * k + 3 < count; ++k)
    {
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
    out.depths.assign(static_cast<size_t>(std::max(count, 0)), 0);
    for (int i = 0; i < count; ++i)
    {
        int depth = 0;
        for (int j = 0; j < i; ++j)
            if (Overlap(records[i].canvasRect, records[j].canvasRect))
                depth = std::max(depth, out.depths[static_cast<size_t>(j)] + 1);
        out.depths[static_cast<size_t>(i)] = depth;
    }
    std::vector<int> order(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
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
            if (r.placeholder || r.material != first.material || r.texture != first.texture)
                break;
            int done = 0;
            while (done < r.vertexCount)
            {
                CanvasMeshData& mesh = out.meshes[static_cast<size_t>(batch->mesh)];
                int room = kCanvasMeshVertexLimit - static_cast<int>(mesh.positions.size());
                if (room <= 0)
                {
                    batch = &openPiece(first);
                    continue;
                }
                const int take = std::min(room, r.vertexCount - done);
                WriteRecord(r, done, take, alphaMul, normals, positionUVs, mesh, mesh.subMeshes[static_cast<size_t>(batch->subMesh)]);
                batch->vertexCount += take;
                done += take;
            }
        }
    }
}
} // namespace UI
