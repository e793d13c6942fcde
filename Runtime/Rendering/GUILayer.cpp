/*
 * Draws the registered GUI elements for one camera and finds the topmost one under a screen point.
 * Both paths start from the ids in the shared registry, resolve them to objects, filter them by
 * layer mask and rank them by local z, so drawing and picking follow the same depth rule. Only
 * Render applies queued changes to the registry; HitTest reads the set as it stands. The registry
 * lives between the class's init and cleanup callbacks, and both paths return early without it.
 */
#include "Runtime/Rendering/GUILayer.h"

#include <algorithm>
#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GUIElement.h"

namespace
{
constexpr int kIgnoreRaycastLayer = 2;

// The local z is used, not the world z, so a parent's depth does not shift its children. An
// element without a game object or transform ranks at 0.
float LocalZ(GUIElement& element)
{
    GameObject* gameObject = element.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

// Layer 5 tests bit 0x20 of the mask. The & 31 keeps the shift inside the 32 bits of the mask,
// where a larger count would be undefined. An element without a game object is in no mask.
bool InMask(GUIElement& element, uint32_t mask)
{
    GameObject* gameObject = element.GetGameObjectPtr();
    return gameObject != nullptr && (mask & (1u << (gameObject->GetLayer() & 31))) != 0;
}
} // namespace

GUILayer::GUILayer(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

Camera* GUILayer::GetCamera()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->GetComponentExactClassID(Camera::kClassID)) : nullptr;
}

void GUILayer::Render()
{
    GUIElementRegistry* registry = GetGUIElementRegistry();
    if (registry == nullptr)
        return;
    // Runs before the empty test, because the first elements may still be in the queue, and before
    // the camera lookup, so a layer without a camera still drains it.
    registry->ApplyPendingChanges();
    if (registry->GetElements().empty())
        return;
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return;

    // Resolved in ascending id order; an element not in memory is loaded by its dereference.
    std::vector<GUIElement*> elements;
    elements.reserve(registry->GetElements().size());
    for (int instanceID : registry->GetElements())
    {
        if (GUIElement* element = PPtr<GUIElement>::Dereference(instanceID))
            elements.push_back(element);
    }
    // The registry is ordered by id, not by depth, hence the separate vector to sort.
    std::sort(elements.begin(), elements.end(), [](GUIElement* a, GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });

    const Rectf cameraRect = camera->GetScreenViewportRect();
    const uint32_t mask = camera->GetCullingMask();
    for (GUIElement* element : elements)
    {
        if (InMask(*element, mask))
            element->RenderGUIElement(cameraRect);
    }
}

GUIElement* GUILayer::HitTest(float x, float y)
{
    GUIElementRegistry* registry = GetGUIElementRegistry();
    Camera* camera = GetCamera();
    if (registry == nullptr || camera == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(x, y, camera->GetNear()));
    // The negated form also turns away a viewport point that is not a number, as every comparison
    // with it is false.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    // The element rects lie in the camera's pixel rect, so the point is scaled by that rect, not by
    // the window: for a camera covering part of the window the window's size would put the point
    // over another element.
    const Rectf cameraRect = camera->GetScreenViewportRect();
    // A viewport x of 0.5 in a camera rect 400 pixels wide gives 200, measured from the rect's
    // corner as GetScreenRect measures.
    const float px = viewport.x * cameraRect.width;
    const float py = viewport.y * cameraRect.height;
    // Clears bit 2, so a full mask of 0xFFFFFFFF becomes 0xFFFFFFFB.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << kIgnoreRaycastLayer);

    GUIElement* best = nullptr;
    float bestZ = 0.0f;
    for (int instanceID : registry->GetElements())
    {
        GUIElement* element = PPtr<GUIElement>::Dereference(instanceID);
        if (element == nullptr || !InMask(*element, mask) || !GUIElement::HitTest(*element, px, py, cameraRect))
            continue;
        const float z = LocalZ(*element);
        // The null test lets the first hit win even at a negative z, which would lose to the
        // initial 0. Ids come in ascending order, so the strict comparison keeps the lowest id on
        // a tie.
        if (best == nullptr || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

void GUILayer::InitializeClass() { CreateGUIElementRegistry(); }

void GUILayer::CleanupClass() { DestroyGUIElementRegistry(); }

void GUILayer::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(GUILayer), &ProduceObjectOfClass<GUILayer>,
                              false);
}

void GUILayer::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &GUILayer::RegisterClass, &GUILayer::InitializeClass, nullptr, &GUILayer::CleanupClass);
}
