// The lightmap settings' side of the level loader (PlayerLevelServices): a level loaded additively
// brings its own lightmap settings, whose lightmaps join the scene's; the level's renderers index
// their lightmaps from 0 and so are moved past the scene's own.
#include "Runtime/Rendering/LightmapSettings.h"

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"

namespace
{
LightmapSettings* AsLightmapSettings(Object& object)
{
    return IsDerivedFrom(object.GetClassID(), LightmapSettings::kClassID) ? static_cast<LightmapSettings*>(&object) : nullptr;
}

bool HasLightmaps(Object& object)
{
    const LightmapSettings* settings = AsLightmapSettings(object);
    return settings != nullptr && !settings->GetLightmaps().empty();
}

int GetLightmapsModeOf(Object& object)
{
    const LightmapSettings* settings = AsLightmapSettings(object);
    return settings != nullptr ? settings->GetLightmapsMode() : -1;
}

const char* LightmapsModeName(int mode)
{
    switch (mode)
    {
    case 0:
        return "Single Lightmaps";
    case 1:
        return "Dual Lightmaps";
    case 2:
        return "Directional Lightmaps";
    case 3:
        return "RNM";
    default:
        return nullptr;
    }
}

// Moves the lightmap index of every renderer the load queued by offset. Renderers without a
// lightmap (255) and those marked lightmapped but not drawn so (254) keep theirs; an index that
// lands past the entries the scene can hold names no lightmap.
void ShiftQueuedRendererLightmaps(const AwakeAfterLoadQueue& queue, int offset)
{
    for (int q = 0; q < AwakeAfterLoadQueue::kQueueCount; ++q)
    {
        const AwakeAfterLoadQueueEntry* entries = queue.GetQueueEntries(q);
        for (size_t i = 0; i < queue.GetQueueSize(q); ++i)
        {
            Object* object = Object::IDToPointer(entries[i].instanceID);
            if (object == nullptr || !IsDerivedFrom(object->GetClassID(), kRendererClassID))
                continue;
            auto* renderer = dynamic_cast<BaseRenderer*>(object);
            if (renderer == nullptr || !renderer->IsLightmappedForRendering())
                continue;
            const int shifted = renderer->GetLightmapIndex() + offset;
            renderer->SetLightmapIndex(shifted < LightmapSettings::kMaxLightmaps ? shifted : -1);
        }
    }
}

void AppendLightmaps(Object& current, Object& loaded, AwakeAfterLoadQueue& queue)
{
    LightmapSettings* scene = AsLightmapSettings(current);
    const LightmapSettings* level = AsLightmapSettings(loaded);
    if (scene == nullptr || level == nullptr || scene == level)
        return;
    ShiftQueuedRendererLightmaps(queue, static_cast<int>(scene->GetLightmaps().size()));
    scene->AppendLightmaps(level->GetLightmaps());
}
} // namespace

void FillLightmapLevelServices(PlayerLevelServices& services)
{
    services.hasLightmaps = &HasLightmaps;
    services.lightmapsMode = &GetLightmapsModeOf;
    services.lightmapsModeName = &LightmapsModeName;
    services.appendLightmaps = &AppendLightmaps;
}
