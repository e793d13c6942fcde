/*
 * Plugs the rendering module's callbacks into lower-level services through plain install calls,
 * and unplugs them in the reverse order, so a piece installed later is gone before the ones
 * installed ahead of it.
 */
#include "Runtime/Rendering/RenderingRegistration.h"

#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/HaloManager.h"
#include "Runtime/Rendering/LODGroup.h"
#include "Runtime/Rendering/SceneSettings.h"
#include "Runtime/Rendering/ShadowCulling.h"

void RegisterRenderingServices()
{
    InstallShadowCulling();
    SceneSettings::InstallOcclusionDataSource();
    LODGroup::InstallQualitySettingsHooks();
    LensFlare::InstallLightFlareCalls();
    HaloManager::InstallLightHaloCalls();
}

void UnregisterRenderingServices()
{
    HaloManager::RemoveLightHaloCalls();
    LensFlare::RemoveLightFlareCalls();
    LODGroup::RemoveQualitySettingsHooks();
    SceneSettings::RemoveOcclusionDataSource();
}
