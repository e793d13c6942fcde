/*
 * Loads a stored tile set into a temporary mesh, runs one path query across it and turns the
 * result into a line of text. The file entry point reads the bytes, the summary function fills a
 * plain struct, and the formatter needs only that struct. Failures show as fields left at their
 * defaults, and the mesh and query are freed before the summary is returned.
 */
#include "Runtime/Navigation/NavMeshSummary.h"

#include <cmath>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"

NavPathSummary SummariseNavMeshPath(const uint8_t* tileSet, size_t size, const float* from, const float* to)
{
    NavPathSummary summary;
    dtNavMesh* mesh = createNavMeshFromTileSet(tileSet, size, &summary.loadStatus);
    if (!mesh)
        return summary;
    summary.tiles = mesh->tileCount();
    for (int i = 0; i < mesh->slotCount(); ++i)
        if (const dtMeshTile* tile = mesh->slot(i); tile && tile->header)
            summary.polygons += tile->header->polyCount;
    dtNavMeshQuery* query = allocNavMeshQuery(mesh, 2048);
    if (query)
    {
        const dtQueryFilter filter;
        const float ext[3] = {1.0f, 2.0f, 1.0f};
        // Zero means no polygon; a point with none in reach leaves its handle at zero and the
        // search is skipped.
        dtPolyHandle start = 0, end = 0;
        float a[3], b[3];
        query->findNearestPoly(from, ext, filter, &start, a);
        query->findNearestPoly(to, ext, filter, &end, b);
        constexpr int kMax = 256;
        dtPolyHandle path[kMax];
        int count = 0;
        if (start && end)
        {
            const dtNavStatus status = query->findPath(start, end, a, b, filter, path, &count, kMax);
            float points[3 * kMax];
            int n = 0;
            // A path that stops short of the goal can also report success, so the partial bit is
            // tested separately.
            if (navSucceeded(status) && !(status & kNavPartialResult) && count > 0 &&
                navSucceeded(query->straightenPath(a, b, path, count, points, nullptr, nullptr, &n, kMax)))
            {
                summary.pathFound = true;
                summary.pathPolygons = count;
                // The points include the start and the end: 5 points make 3 corners.
                summary.corners = n > 2 ? n - 2 : 0;
                for (int i = 1; i < n; ++i)
                {
                    // Differences to the point before, in three dimensions, so climbs add to the
                    // length.
                    const float dx = points[i * 3] - points[i * 3 - 3], dy = points[i * 3 + 1] - points[i * 3 - 2],
                                dz = points[i * 3 + 2] - points[i * 3 - 1];
                    summary.length += std::sqrt(dx * dx + dy * dy + dz * dz);
                }
            }
        }
        // The query works on the mesh, so it goes first.
        freeNavMeshQuery(query);
    }
    freeNavMesh(mesh);
    return summary;
}

std::string FormatNavMeshSummary(const NavPathSummary& s)
{
    // A set that loads without a single tile is reported as not loaded too.
    if (navFailed(s.loadStatus) || s.tiles == 0)
        return FormatString("navigation: the mesh did not load (status 0x%08x)", s.loadStatus);
    const std::string mesh = FormatString("navigation: %d tile%s, %d polygon%s", s.tiles, PluralSuffix(s.tiles), s.polygons, PluralSuffix(s.polygons));
    if (!s.pathFound)
        return mesh + "; no path across the stage";
    return mesh + FormatString("; a path across the stage of %.2f m through %d polygon%s with %d corner%s", double(s.length), s.pathPolygons,
                               PluralSuffix(s.pathPolygons), s.corners, PluralSuffix(s.corners));
}

std::string DescribeNavMeshFile(const std::string& path, const float* from, const float* to)
{
    std::string bytes;
    // An unreadable file gives an empty string, which differs from the message for a file that is
    // read but doesn't load.
    if (!ReadTextFile(path, bytes))
        return std::string();
    const NavPathSummary summary = SummariseNavMeshPath(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), from, to);
    return FormatNavMeshSummary(summary);
}
