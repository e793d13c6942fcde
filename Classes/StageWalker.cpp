/*
 * Steers a named character controller round a fixed loop of corners, one step for each call.
 * FindWalker supplies the controller, and UpdateStageWalker picks the corner, moves and turns it.
 * s_Walker carries the controller's ID and the current corner between frames; the corner is kept
 * when the controller has to be found again.
 */
#include "Classes/StageWalker.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

namespace
{
// The round: the corners on the floor, the second one just past the plinth's right side, so that
// the walker meets the plinth and slides along it.
constexpr float kWalkerCorners[][2] = {{2.6f, 3.4f}, {0.3f, 3.6f}, {1.0f, 5.2f}};
constexpr int kWalkerCornerCount = 3;
constexpr float kWalkerSpeed = 1.2f;
// At 1.2 units a second a 1/60 s frame moves 0.02, so the walker cannot step over this circle at
// ordinary frame rates.
constexpr float kWalkerArrivedWithin = 0.6f;

struct StageWalkerState
{
    int controllerID = 0;
    int corner = 1;
};
StageWalkerState s_Walker;

// Caches an ID rather than a pointer, so a destroyed controller is looked up as null and the
// search by name runs again.
CharacterController* FindWalker()
{
    if (Object* object = Object::IDToPointer(s_Walker.controllerID))
        return static_cast<CharacterController*>(object);
    dynamic_array<Object*> controllers;
    Object::FindAllDerivedObjectPtrs(CharacterController::kClassID, &controllers, true);
    for (Object* object : controllers)
    {
        auto* controller = static_cast<CharacterController*>(object);
        GameObject* gameObject = controller->GetGameObjectPtr();
        if (gameObject != nullptr && std::strcmp(gameObject->GetName(), "Walking Extra") == 0)
        {
            s_Walker.controllerID = controller->GetInstanceID();
            return controller;
        }
    }
    s_Walker.controllerID = 0;
    return nullptr;
}
} // namespace

void UpdateStageWalker()
{
    const TimeManager* time = GetTimeManager();
    CharacterController* walker = FindWalker();
    if (walker == nullptr || time == nullptr || walker->GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = walker->GetGameObjectPtr()->GetTransformPtr();
    if (transform == nullptr || !walker->GetGameObjectPtr()->IsActiveInHierarchy())
        return;
    const Vector3f at = transform->GetPosition();
    const float* corner = kWalkerCorners[s_Walker.corner];
    Vector3f to(corner[0] - at.x, 0.0f, corner[1] - at.z);
    if (Magnitude(to) < kWalkerArrivedWithin)
    {
        // From (0.8, 3.5) the corner (0.3, 3.6) is 0.51 away, so the target becomes (1.0, 5.2) and
        // this same frame already walks towards it.
        s_Walker.corner = (s_Walker.corner + 1) % kWalkerCornerCount;
        corner = kWalkerCorners[s_Walker.corner];
        to = Vector3f(corner[0] - at.x, 0.0f, corner[1] - at.z);
    }
    const float distance = Magnitude(to);
    if (distance < 0.0001f)
        return;
    const Vector3f heading = to / distance;
    walker->SimpleMove(heading * kWalkerSpeed, time->GetDeltaTime());
    Quaternionf facing;
    // Faces the corner, even while the plinth makes the actual movement slide sideways.
    if (LookRotation(heading, Vector3f(0, 1, 0), facing))
        transform->SetRotation(facing);
}
