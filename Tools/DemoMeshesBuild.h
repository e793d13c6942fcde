#pragma once
// The demo content's own meshes, made by the data builder at each compression level 0 to 3:
//  - "Dancer Stand-in L<level>": a blocky figure of four sub-meshes (body, head, arms, legs) with
//    normals, tangents, a UV channel, vertex colours and a four-bone skin (hips, head, left arm,
//    right arm; the legs follow the hips) with its bind poses;
//  - "Round Stage L<level>": a round platform of two sub-meshes (the top, the rim and underside)
//    with normals and a UV channel.
// Each is stored at its level: the write pass packs levels 1 to 3, so the player reads all four
// forms. The meshes are made fresh for each file that stores them; the caller destroys them.

#include <string>
#include <vector>

#include "Runtime/Core/Vector3f.h"

class Mesh;

inline constexpr int kDemoMeshLevels = 4;
// The resource folder that lists them in "mainData"'s resource manager ("demo meshes/<name>").
inline constexpr const char* kDemoMeshResourceFolder = "demo meshes";

// The name of the demo mesh of a kind ("Dancer Stand-in", "Round Stage") at a level.
std::string DemoMeshName(const char* kind, int level);
// Null (reported) when the Mesh class is not registered.
Mesh* MakeDancerStandIn(int level);
Mesh* MakeRoundStage(int level);

// One bone of a figure to skin: its parent (-1 for none), its place in the mesh at rest and how
// thick the segment from its parent to it is (0: no segment, as for the fingers).
struct FigureBone
{
    int parent;
    Vector3f position;
    float thickness;
};
// A blocky figure over a skeleton: for every bone with a segment, a box from its parent's place to
// its own skinned wholly to the parent (the parent's bone turns it), a ball of headRadius on the
// bone headBone (skinned to it), normals, tangents, UVs and vertex colours (cloth below the chest,
// skin above), one sub-mesh; bind poses from the rest places (the bones unrotated at rest). Named
// name, uncompressed; null (reported) when the Mesh class is not registered.
Mesh* MakeBlockFigure(const char* name, const std::vector<FigureBone>& bones, int headBone, float headRadius);
// "Speaker Box", a stage prop: a cabinet (sub-mesh 0) standing on y 0 with its front to -Z and
// two drivers on the front (sub-mesh 1), with normals and a UV channel; uncompressed. Null
// (reported) when the Mesh class is not registered.
Mesh* MakeSpeakerBox();
// Both meshes at every level: the dancers L0 to L3, then the stages L0 to L3; empty (reported)
// when they cannot be made.
std::vector<Mesh*> MakeDemoMeshes();
void DestroyDemoMeshes(std::vector<Mesh*>& meshes);
