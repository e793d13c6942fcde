/*
 * Keeps one plain pointer for each optional module and a copy of the colour space callbacks, and
 * computes boxes for ray batches. Setters overwrite the stored value and getters hand it back,
 * without locking or ownership. The active colour space is worked out anew from the callbacks at
 * each call. The two bounds functions use only their arguments, so a ray batch can be boxed first
 * and that box then tested against others.
 */
#include "Runtime/Player/ModuleInterfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "Runtime/Core/Intersection.h"
#include "Runtime/Services/IRaycast.h"

namespace
{
IAnimationStateNetworkProvider* s_AnimationStateNetworkProvider = nullptr;
IRaycast* s_Raycast = nullptr;
ITerrainManager* s_TerrainManager = nullptr;
IAudio* s_Audio = nullptr;
IPhysics2D* s_Physics2D = nullptr;
IAnimation* s_Animation = nullptr;

// Empty until sources are set; because this is a copy, the caller's struct need not outlive the
// setter call.
std::optional<ColorSpaceSources> s_ColorSpaceSources;
} // namespace

IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider() { return s_AnimationStateNetworkProvider; }
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider) { s_AnimationStateNetworkProvider = provider; }
IRaycast* GetRaycastInterface() { return s_Raycast; }
void SetRaycastInterface(IRaycast* raycast) { s_Raycast = raycast; }
ITerrainManager* GetTerrainManager() { return s_TerrainManager; }
void SetTerrainManager(ITerrainManager* terrainManager) { s_TerrainManager = terrainManager; }
IAudio* GetAudioModule() { return s_Audio; }
void SetAudioModule(IAudio* audio) { s_Audio = audio; }
IPhysics2D* GetPhysics2DModule() { return s_Physics2D; }
void SetPhysics2DModule(IPhysics2D* physics2D) { s_Physics2D = physics2D; }
IAnimation* GetTarvokAnimation() { return s_Animation; }
void SetTarvokAnimation(IAnimation* animation) { s_Animation = animation; }

void SetColorSpaceSources(const ColorSpaceSources* sources)
{
    if (sources != nullptr)
        s_ColorSpaceSources = *sources;
    else
        s_ColorSpaceSources.reset();
}

// The pointer leads into the stored copy, so it must not be used after the sources are cleared.
const ColorSpaceSources* GetColorSpaceSources() { return s_ColorSpaceSources ? &*s_ColorSpaceSources : nullptr; }

bool DeviceHasSRGBReadWrite()
{
    return s_ColorSpaceSources && s_ColorSpaceSources->deviceHasSRGBReadWrite != nullptr &&
           s_ColorSpaceSources->deviceHasSRGBReadWrite();
}

int32_t GetActiveColorSpace()
{
    int32_t chosen = kUninitializedColorSpace;
    // When the callback returns false, whatever it may have written to chosen is discarded.
    if (!s_ColorSpaceSources || s_ColorSpaceSources->getPlayerSettingsColorSpace == nullptr ||
        !s_ColorSpaceSources->getPlayerSettingsColorSpace(chosen))
        return kUninitializedColorSpace;
    return DeviceHasSRGBReadWrite() ? chosen : kGammaColorSpace;
}

bool IsActiveColorSpaceLinear() { return GetActiveColorSpace() == kLinearColorSpace; }

MinMaxAABB ComputeRayBatchBounds(const BatchedRay* rays, int rayCount)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    MinMaxAABB bounds {{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}};
    for (int i = 0; rays != nullptr && i < rayCount; ++i)
    {
        for (const Vector3f* point : {&rays[i].from, &rays[i].to})
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                // The bound is the first argument, so a NaN coordinate leaves it unchanged. A ray
                // from x = 4 to x = 1 gives min 1 and max 4, whichever way it points.
                bounds.m_Min[axis] = std::min(bounds.m_Min[axis], (*point)[axis]);
                bounds.m_Max[axis] = std::max(bounds.m_Max[axis], (*point)[axis]);
            }
        }
    }
    return bounds;
}

bool IntersectsAnyBounds(const MinMaxAABB& box, const CenterExtentAABB* boxes, int count)
{
    const Vector3f half = (box.m_Max - box.m_Min) * 0.5f;
    const Vector3f center = box.m_Min + half;
    // Swapped corners make the half size negative, and fabs restores a usable extent: min 4 and
    // max 2 give half -1, centre 3 and extent 1.
    const Vector3f extent(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z));
    for (int i = 0; boxes != nullptr && i < count; ++i)
    {
        if (IntersectAABBAABB(center, extent, boxes[i].m_Center, boxes[i].m_Extent))
            return true;
    }
    return false;
}
