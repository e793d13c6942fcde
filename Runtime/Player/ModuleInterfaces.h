#pragma once
// The module interface holders: the engine core does not link its optional modules. Each module
// that the core must reach implements an abstract interface and stores one instance in its holder
// when it initialises; the core fetches it through the getter and skips the work when the holder
// is empty. A getter answers the stored pointer or null; a setter stores its argument (not owned,
// null clears). Readers accept null at any time. Each interface and its holder are declared in
// Runtime/Services/ (named after the interface); this library stores them.
//
//   holder                                interface                         filled by
//   Get/SetAnimationStateNetworkProvider  IAnimationStateNetworkProvider    legacy animation
//   Get/SetPhysicsModule                  IPhysics                          3D physics
//   Get/SetRaycastInterface               IRaycast                          3D physics
//   Get/SetTerrainManager                 ITerrainManager                   terrain
//   Get/SetAudioModule                    IAudio                            audio
//   Get/SetPhysics2DModule                IPhysics2D                        2D physics
//   Get/SetTarvokAnimation                IAnimation                        the animator
//
// Beside them: the active colour space, and the bounds helpers of batched ray queries
// (IRaycast::BatchedRaycast).
//
// The holders are plain pointers written at module start-up and teardown on the main thread.

#include <cstdint>

#include "Runtime/Services/ColorSpaceSources.h"
#include "Runtime/Services/IAnimation.h"
#include "Runtime/Services/IAnimationStateNetworkProvider.h"
#include "Runtime/Services/IAudio.h"
#include "Runtime/Services/IPhysics.h"
#include "Runtime/Services/IPhysics2D.h"
#include "Runtime/Services/IRaycast.h"
#include "Runtime/Services/ITerrainManager.h"

struct BatchedRay;
struct MinMaxAABB;
struct CenterExtentAABB;

// --- Active colour space (the sources: Runtime/Services/ColorSpaceSources.h) ---
// Whether the device reads and writes sRGB (false while no source answers).
bool DeviceHasSRGBReadWrite();

// -1 without player settings; else the player settings' space when the device reads and writes
// sRGB, gamma (0) otherwise.
int32_t GetActiveColorSpace();
// Whether that space is linear.
bool IsActiveColorSpaceLinear();

// --- Bounds of batched ray queries ---
// The box around both end points of every ray; starts from min = +infinity and max = -infinity,
// so an empty list gives that inverted infinite box.
MinMaxAABB ComputeRayBatchBounds(const BatchedRay* rays, int rayCount);
// Whether the box overlaps any of the count centre/extent boxes (IntersectAABBAABB, touching
// counts), testing them in order; false for count <= 0.
bool IntersectsAnyBounds(const MinMaxAABB& box, const CenterExtentAABB* boxes, int count);
