#pragma once
// The main job's first-frame report of the demo meshes it loaded: every mesh that "mainData"'s
// resource manager lists under "demo meshes", in the stored order, one line each with its
// compression level, vertex, index and sub-mesh counts and its bounds:
//   Orvel player: mesh "Dancer Stand-in L2" (compression 2): 412 vertices, 1,800 indices, 4 sub-meshes, bounds centre (0.00, 0.30, 0.00) extents (0.16, 0.30, 0.05)
// or one line saying that there is none.
//
// Main thread only.

void ReportDemoMeshes();
