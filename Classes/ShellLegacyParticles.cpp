/*
 * Prints one console line for each legacy particle emitter found when it is called, joining the
 * emitter's own counts with the draw count of the renderer on the same game object.
 */
#include "Classes/ShellLegacyParticles.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRenderer.h"

void PrintLegacyParticlesSummary()
{
    dynamic_array<Object*> emitters(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(kParticleEmitterClassID, &emitters, true);
    for (Object* object : emitters)
    {
        auto* emitter = static_cast<ParticleEmitter*>(object);
        GameObject* gameObject = emitter->GetGameObjectPtr();
        // The line needs the game object for its name and for finding the renderer, so an emitter
        // without one is skipped.
        if (gameObject == nullptr)
            continue;
        // May be null; the emitter is still reported, with 0 draws.
        auto* renderer = static_cast<ParticleRenderer*>(gameObject->GetComponentDerivedFrom(kParticleRendererClassID));
        PrintToConsole("Orvel player: legacy particles \"%s\": %d burst%s from its script, %llu particles emitted, %d alive at the end, "
                       "%d draws by its particle renderer\n",
                       gameObject->GetName(), emitter->GetScriptEmitCount(), emitter->GetScriptEmitCount() == 1 ? "" : "s",
                       static_cast<unsigned long long>(emitter->GetEmittedCount()), emitter->GetParticleCount(),
                       renderer != nullptr ? renderer->GetDrawCount() : 0);
    }
}
