#pragma once
// The module interface holders: the engine core does not link its optional modules. Each module
// that the core must reach implements an abstract interface and stores one instance in its holder
// when it initialises; the core fetches it through the getter and skips the work when the holder
// is empty. A getter answers the stored pointer or null; a setter stores its argument (not owned,
// null clears). Readers accept null at any time.
//
//   holder                                interface                         filled by
//   Get/SetAnimationStateNetworkProvider  IAnimationStateNetworkProvider    legacy animation
//   Get/SetPhysicsModule (IPhysics.h)     IPhysics                          3D physics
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

#include "Runtime/Player/IPhysics.h"

class IAnimationStateNetworkProvider;
class IRaycast;
class ITerrainManager;
class IAudio;
class IPhysics2D;
class IAnimation;
struct BatchedRay;
struct MinMaxAABB;
struct CenterExtentAABB;

IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider();
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider);
IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* raycast);
ITerrainManager* GetTerrainManager();
void SetTerrainManager(ITerrainManager* terrainManager);
IAudio* GetAudioModule();
void SetAudioModule(IAudio* audio);
IPhysics2D* GetPhysics2DModule();
void SetPhysics2DModule(IPhysics2D* physics2D);
IAnimation* GetTarvokAnimation();
void SetTarvokAnimation(IAnimation* animation);

// --- Active colour space ---
enum ColorSpace : int32_t
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

// What the render pipeline, textures and materials need to decide the colour space: whether the
// player settings exist with their chosen space, and whether the device reads and writes sRGB.
// The player settings and the graphics capabilities fill it when they exist; until then the
// colour space is uninitialised.
struct ColorSpaceSources
{
    // False while no player settings exist.
    bool (*getPlayerSettingsColorSpace)(int32_t& outColorSpace) = nullptr;
    // False (gamma only) while no device reports sRGB read and write support.
    bool (*deviceHasSRGBReadWrite)() = nullptr;
};
// Replaces the sources (copied); null empties them.
void SetColorSpaceSources(const ColorSpaceSources* sources);
// The sources set, or null; a filler of one entry copies them and keeps the other's.
const ColorSpaceSources* GetColorSpaceSources();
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
