#pragma once
// One line about a stored navigation mesh: its tiles and polygons, and a path between two points
// across it with its length and corner count (the player's run summary prints it).

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Navigation/Core/NavTypes.h"

struct NavPathSummary
{
    dtNavStatus loadStatus = 0;
    int tiles = 0;
    int polygons = 0;
    bool pathFound = false; // both ends on the mesh and a complete path between them
    int pathPolygons = 0;
    float length = 0.0f;
    int corners = 0; // straight-path points between the start and the end
};

NavPathSummary SummariseNavMeshPath(const uint8_t* tileSet, size_t size, const float* from, const float* to);
std::string FormatNavMeshSummary(const NavPathSummary& summary);

// The summary line of a stored tile set file; empty when the file is not there.
std::string DescribeNavMeshFile(const std::string& path, const float* from, const float* to);
