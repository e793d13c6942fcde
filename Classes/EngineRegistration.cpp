/*
 * Gathers the modules' own registration functions into a few start-up steps and keeps no state of
 * its own. The order of the calls matters, because some modules fill the same tables; a new module
 * needs a place in both the register and the unregister list.
 */
#include "Classes/EngineRegistration.h"

#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Animator/AnimatorRegistration.h"
#include "Runtime/Audio/Module/AudioRegistration.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Mono/MonoRegistration.h"
#include "Runtime/Navigation/Components/NavigationRegistration.h"
#include "Runtime/Particles/ParticleRegistration.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Shaders/ShaderRegistration.h"
#include "Runtime/Terrain/TerrainRegistration.h"
#include "Runtime/Textures/TextureRegistration.h"
#include "Runtime/UI/UIRegistration.h"

void RegisterPlayerSoundServices() { RegisterAudioServices(); }

void UnregisterPlayerSoundServices() { UnregisterAudioServices(); }

void RegisterEngineServices()
{
    RegisterPlayerServices();
    RegisterTextureServices();
    RegisterRenderingServices();
    RegisterMeshServices();
    RegisterParticleServices();
    UI::RegisterUIServices();
    RegisterAnimatorServices();
    RegisterAnimationServices();
    RegisterNavigationServices();
    RegisterTerrainServices();

    // The managed runtime's entries, added to the bridge and the object hooks that the runtime's
    // start-up made; after the textures' loading-thread entry, before the procedural system's.
    RegisterMonoServices();
}

void UnregisterEngineServices()
{
    // The managed runtime was registered last and so leaves first; the rest follows as the exact
    // mirror of RegisterEngineServices.
    UnregisterMonoServices();

    UnregisterTerrainServices();
    UnregisterNavigationServices();
    UnregisterAnimationServices();
    UnregisterAnimatorServices();
    UI::UnregisterUIServices();
    UnregisterParticleServices();
    UnregisterMeshServices();
    UnregisterRenderingServices();
    UnregisterTextureServices();
    UnregisterPlayerServices();
}

// RegisterMeshServices has run long before, without a graphics device; the meshes' second step
// waits for this call, after the shaders.
void RegisterShaderRuntimeServices()
{
    RegisterShaderServices();
    RegisterMeshDeviceServices();
}
