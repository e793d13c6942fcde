/*
 * Prints one console line for each projector, flare and GUI texture that a camera draws. It draws
 * nothing itself: it repeats the conditions of the drawing (layer mask, enabled layer component,
 * material or texture present, flare brightness) and names what passes them. Projectors are
 * reported from the camera's cull results, while flares and GUI textures come from the loaded
 * objects and the GUI registry, hence the two entry points. Something that fails a condition is
 * left out without a message.
 */
#include "Classes/StageEffectsReport.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/FlareManager.h"
#include "Runtime/Rendering/GUIElement.h"
#include "Runtime/Rendering/GUILayer.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// A component without a game object is printed as "?", so the callers need no check of their own.
const char* NameOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "?";
}

// A component without a game object gets layer -1 and counts as unseen. The range check comes
// before the shift, since shifting a 32-bit value by a negative count or by 32 or more is
// undefined. Layer 5, for example, is seen when the mask has bit 0x20.
bool SeesLayerOf(const Camera& camera, const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    const int layer = gameObject != nullptr ? gameObject->GetLayer() : -1;
    return layer >= 0 && layer < 32 && (camera.GetCullingMask() & (1u << layer)) != 0;
}

// Looks for the exact class on the camera's own game object; a missing component and a disabled
// one both give false.
bool HasEnabled(const Camera& camera, int classID)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    auto* behaviour = gameObject != nullptr ? dynamic_cast<Behaviour*>(gameObject->GetComponentExactClassID(classID)) : nullptr;
    return behaviour != nullptr && behaviour->GetEnabled();
}

// The projectors among the camera renderables, with the renderers of the camera's culling that
// each falls on (the same test its draw makes).
void ReportProjectors(const Camera& camera, const CullResults& results)
{
    const RenderManager* manager = GetRenderManagerPtr();
    // A camera that rendered with a replacement shader gets no projector lines.
    if (manager == nullptr || results.replacementShader != nullptr)
        return;
    for (const auto& [queue, renderable] : manager->GetCameraRenderables())
    {
        // The list holds renderables of several kinds, so the cast picks out the projectors; one
        // without a material is dropped as well.
        auto* projector = dynamic_cast<Projector*>(renderable);
        Material* material = projector != nullptr ? projector->GetMaterial() : nullptr;
        if (material == nullptr || !SeesLayerOf(camera, *projector))
            continue;
        ProjectorMatrices matrices;
        projector->SetupProjectorMatrices(material, matrices);
        // The planes come from the projector's own world-to-clip matrix, not the camera's, so the
        // test below asks what lies inside the projector's volume among the nodes the camera kept.
        Plane frustum[kFrustumPlaneCount];
        ExtractProjectionPlanes(matrices.worldToClip, frustum);
        std::string onto;
        for (const VisibleNode& node : results.nodes)
        {
            if (!projector->ProjectsOnto(node, frustum))
                continue;
            const auto* component = dynamic_cast<const Component*>(node.renderer);
            onto += FormatString("%s\"%s\"", onto.empty() ? "" : ", ", component != nullptr ? NameOf(*component) : "?");
        }
        // A projector that falls on none of the camera's visible renderers gets no line.
        if (!onto.empty())
            PrintToConsole("Orvel player: camera \"%s\" draws the projector \"%s\" onto %s\n", camera.GetName(),
                           NameOf(*projector), onto.c_str());
    }
}

// A flare entry the camera drew: used, brightened for the camera, with a flare that has an atlas.
bool DrewFlare(const Camera& camera, int handle, Flare* flare)
{
    // The order matters: the handle and the flare are checked before either is used. Brightness is
    // looked up by camera and handle together, so a flare lit for one camera can be dark for
    // another. Callers rely on a true result to use the flare without a null check.
    return handle >= 0 && flare != nullptr && flare->GetTexture().Get() != nullptr &&
           GetFlareManager().GetBrightness(camera.GetInstanceID(), handle) > 0.0f;
}

void ReportFlares(const Camera& camera)
{
    // Without an enabled FlareLayer on the camera, neither lens flares nor the flares of lights
    // are reported.
    if (!HasEnabled(camera, FlareLayer::kClassID))
        return;
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(LensFlare::kClassID, &found, true);
    for (Object* object : found)
    {
        auto* lensFlare = static_cast<LensFlare*>(object);
        Flare* flare = lensFlare->GetFlare();
        if (DrewFlare(camera, lensFlare->GetFlareHandle(), flare))
            PrintToConsole("Orvel player: camera \"%s\" draws the lens flare \"%s\" (flare \"%s\", %d elements)\n",
                           camera.GetName(), NameOf(*lensFlare), flare->GetName(), static_cast<int>(flare->GetElements().size()));
    }
    // The array is used for both searches. It is emptied so that no lens flare can remain in it
    // and be cast to Light below, where the static_cast checks nothing.
    found.clear();
    Object::FindAllDerivedObjectPtrs(Light::kClassID, &found, true);
    for (Object* object : found)
    {
        auto* light = static_cast<Light*>(object);
        Flare* flare = light->GetFlare();
        if (DrewFlare(camera, light->GetFlareHandle(), flare))
            PrintToConsole("Orvel player: camera \"%s\" draws the flare of the light \"%s\" (flare \"%s\", %d elements)\n",
                           camera.GetName(), NameOf(*light), flare->GetName(), static_cast<int>(flare->GetElements().size()));
    }
}

// The GUI textures of the registry that the camera's GUI layer drew: with a texture, on a layer
// the camera sees; with the rect each covers in the camera's pixel rect.
void ReportGUITextures(Camera& camera)
{
    const GUIElementRegistry* registry = GetGUIElementRegistry();
    if (registry == nullptr || !HasEnabled(camera, GUILayer::kClassID))
        return;
    const Rectf cameraRect = camera.GetScreenViewportRect();
    for (int instanceID : registry->GetElements())
    {
        // The registry gives instance ids. An id that resolves to nothing and an element that is
        // not a GUITexture both come out of the cast as null and are skipped.
        auto* texture = dynamic_cast<GUITexture*>(Object::IDToPointer(instanceID));
        if (texture == nullptr || texture->GetTexture() == nullptr || !SeesLayerOf(camera, *texture))
            continue;
        const Rectf rect = texture->GetScreenRect(cameraRect);
        PrintToConsole("Orvel player: camera \"%s\" draws the GUI texture \"%s\" at (%g, %g, %g, %g)\n", camera.GetName(),
                       NameOf(*texture), rect.x, rect.y, rect.width, rect.height);
    }
}
} // namespace

// The results must be those of this same camera, because its layer mask and its visible nodes are
// combined in one line.
void ReportStageProjectors(const Camera& camera, const CullResults& results) { ReportProjectors(camera, results); }

// Flare brightness is read as the flare manager holds it at the time of the call, so the answer
// depends on when in the frame this runs. Flares are printed before GUI textures.
void ReportStageOverlays(Camera& camera)
{
    ReportFlares(camera);
    ReportGUITextures(camera);
}
