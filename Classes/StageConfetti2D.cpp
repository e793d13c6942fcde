/*
 * Drops twelve small coloured cubes onto a strip under 2D physics, by wrapping the 2D module's
 * fixed step in the module callback table. Starting only sets up the state and swaps the table
 * entry. The objects are made in the first step, and each step makes again the pieces and floor
 * that are gone, runs the module's own step, then gathers the figures for the summary line. All
 * state sits in one heap record that is null while the layer is off. Stopping puts the entry back
 * and destroys what is left.
 */
#include "Classes/StageConfetti2D.h"

#include <algorithm>

#include "Classes/Primitives/Primitives.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics2D/Collider2DShapes.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

namespace
{
// In front of the stage (the main camera stands at the origin looking along +z) and right of the
// dancer at the centre: on screen the lower right, in front of the props.
constexpr float kConfettiDepth = 2.5f;
// Centre x of the first column. Columns stand three piece sizes apart, so at 0.95, 1.22, 1.49 and
// 1.76.
constexpr float kConfettiLeft = 0.95f;
constexpr float kFloorTop = -0.75f;
constexpr float kPieceSize = 0.09f;
constexpr int kColumns = 4;
constexpr int kRows = 3;
constexpr int kPieces = kColumns * kRows;
// Height of the bottom row; the two rows above it start at 1.325 and 1.55.
constexpr float kStartY = 1.1f;
// The pieces' colours, one per column.
constexpr float kConfettiColours[kColumns][3] = {{1.0f, 0.15f, 0.3f}, {1.0f, 0.85f, 0.1f}, {0.1f, 0.9f, 0.4f}, {0.15f, 0.6f, 1.0f}};

struct StageConfetti2D
{
    int pieces[kPieces] = {};
    int floor = 0;
    int bounce = 0; // the shared PhysicsMaterial2D
    int colours[kColumns] = {}; // the pieces' materials
    // The table entry found at the start: this layer's step calls it, and the stop puts it back.
    ModuleStepFunction moduleFixedStep = nullptr;
    int peakContacts = 0;
    int peakBodies = 0;
    // Overwritten in each step, unlike the two peaks, so the summary gives the count after the
    // last one.
    int awakeBodies = 0;
    // The lowest piece centre seen in any step. It starts at the bottom row's height, so the
    // higher rows never make the reported fall negative.
    float lowest = kStartY;
    bool running = false;
};

StageConfetti2D* s_Confetti = nullptr;

// Scene objects are held as instance ids, not pointers, because a level load can destroy them
// between steps. Id 0, an id that no longer resolves and an object of another class all give null,
// which callers take as "make it again" or "nothing to destroy".
template <class T>
T* ConfettiObject(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && IsDerivedFrom(object->GetClassID(), T::kClassID) ? static_cast<T*>(object) : nullptr;
}

// A cube primitive made a 2D object: its 3D collider goes (it conflicts with 2D physics).
GameObject* ConfettiCube(const char* name, const Vector3f& position, const Vector3f& scale)
{
    GameObject* go = CreatePrimitive(kPrimitiveCube);
    if (go == nullptr)
        return nullptr;
    go->SetName(name);
    if (Component* collider = go->GetComponentDerivedFrom(Collider::kClassID))
        DestroyObjectChecked(collider);
    go->GetTransformPtr()->SetLocalScale(scale);
    go->GetTransformPtr()->SetPosition(position);
    return go;
}

// Needs s_Confetti to be set. The floor and all pieces share this one material, which is made on
// first use and again if its id no longer resolves.
PhysicsMaterial2D* EnsureBounce()
{
    if (auto* material = ConfettiObject<PhysicsMaterial2D>(s_Confetti->bounce))
        return material;
    auto* material = static_cast<PhysicsMaterial2D*>(Object::Produce(PhysicsMaterial2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    material->Reset();
    material->SetName("Confetti Bounce");
    material->SetBounciness(0.55f);
    material->SetFriction(0.3f);
    s_Confetti->bounce = material->GetInstanceID();
    return material;
}

// One bright material per column, copied from the cube's own.
Material* EnsureColour(int column, GameObject& cube)
{
    if (auto* material = ConfettiObject<Material>(s_Confetti->colours[column]))
        return material;
    // The first piece of a column supplies the material to copy and the later rows reuse the copy.
    // On failure the stored id is left alone, so the next piece made in that column tries again.
    auto* renderer = static_cast<Renderer*>(cube.GetComponentDerivedFrom(Renderer::kClassID));
    Material* source = renderer != nullptr ? static_cast<Material*>(renderer->GetMaterial(0)) : nullptr;
    if (source == nullptr)
        return nullptr;
    Material* material = Material::CreateWithMaterial(*source, 0);
    if (material == nullptr)
        return nullptr;
    const float* c = kConfettiColours[column];
    material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(c[0], c[1], c[2], 1.0f));
    s_Confetti->colours[column] = material->GetInstanceID();
    return material;
}

// The pieces and the floor belong to the loaded level: a level load takes them, so they are
// made again (the pieces from the top).
void EnsureConfetti()
{
    PhysicsMaterial2D* bounce = EnsureBounce();
    if (ConfettiObject<GameObject>(s_Confetti->floor) == nullptr)
    {
        // Four columns of 0.27 plus 0.3 of margin give 1.38. With the centre at 0.95 + 0.69 - 0.15
        // = 1.49, the strip runs from x 0.80 to 2.18, under all the columns and the shifted odd
        // row.
        const float width = kColumns * kPieceSize * 3.0f + 0.3f;
        GameObject* floor = ConfettiCube("Confetti Floor", {kConfettiLeft + width * 0.5f - 0.15f, kFloorTop - 0.03f, kConfettiDepth}, {width, 0.06f, 0.2f});
        if (floor == nullptr)
            return;
        // The floor gets a collider but no Rigidbody2D, so it stays still while the pieces land on
        // it.
        if (auto* box = static_cast<BoxCollider2D*>(AddComponent(*floor, BoxCollider2D::kClassID)))
            box->SetMaterial(bounce);
        s_Confetti->floor = floor->GetInstanceID();
    }
    for (int k = 0; k < kPieces; ++k)
    {
        if (ConfettiObject<GameObject>(s_Confetti->pieces[k]) != nullptr)
            continue;
        // Piece 6, for example, is column 2 of row 1: x is 0.95 + 0.54 + 0.126 = 1.616 and y is
        // 1.1 + 0.225 = 1.325.
        const int column = k % kColumns, row = k / kColumns;
        // Rows staggered so the pieces land on each other's edges and tumble.
        const Vector3f at{kConfettiLeft + column * kPieceSize * 3.0f + (row % 2) * kPieceSize * 1.4f, kStartY + row * kPieceSize * 2.5f,
                          kConfettiDepth};
        GameObject* piece = ConfettiCube(FormatString("Confetti%d", k).c_str(), at, {kPieceSize, kPieceSize, kPieceSize});
        if (piece == nullptr)
            return;
        // Each piece starts 17 degrees further round than the one before, from 0 up to 187 for the
        // last, so they do not all land flat.
        piece->GetTransformPtr()->SetLocalEulerAngles({0.0f, 0.0f, 17.0f * static_cast<float>(k)});
        if (Material* colour = EnsureColour(column, *piece))
            if (auto* renderer = static_cast<Renderer*>(piece->GetComponentDerivedFrom(Renderer::kClassID)))
                renderer->SetMaterial(PPtr<Material>(colour), 0);
        auto* body = static_cast<Rigidbody2D*>(AddComponent(*piece, Rigidbody2D::kClassID));
        if (body != nullptr)
        {
            body->SetMass(0.05f);
            // The spin cycles through -180, -90, 0, 90 and 180 over five pieces, so neighbours
            // turn differently.
            body->SetAngularVelocity2D(static_cast<float>((k % 5) - 2) * 90.0f);
        }
        if (auto* box = static_cast<BoxCollider2D*>(AddComponent(*piece, BoxCollider2D::kClassID)))
            box->SetMaterial(bounce);
        // Stored last: if the cube could not be made, the slot still reads as missing and the next
        // step tries it again.
        s_Confetti->pieces[k] = piece->GetInstanceID();
    }
}

// Runs in place of the module's fixed step, so it has to call that step itself or 2D physics would
// stand still.
void StepStageConfetti2D()
{
    if (s_Confetti == nullptr || !s_Confetti->running)
        return;
    // Before the module's step, so that pieces just made are already simulated in this one; the
    // figures are read after it, from the new positions.
    EnsureConfetti();
    if (s_Confetti->moduleFixedStep != nullptr)
        s_Confetti->moduleFixedStep();
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager == nullptr)
        return;
    s_Confetti->peakContacts = std::max(s_Confetti->peakContacts, manager->GetContactCount());
    s_Confetti->peakBodies = std::max(s_Confetti->peakBodies, manager->GetRigidbodyCount());
    int awake = 0;
    for (int id : s_Confetti->pieces)
        if (GameObject* piece = ConfettiObject<GameObject>(id))
        {
            s_Confetti->lowest = std::min(s_Confetti->lowest, piece->GetTransformPtr()->GetPosition().y);
            if (auto* body = static_cast<Rigidbody2D*>(piece->GetComponentDerivedFrom(Rigidbody2D::kClassID)); body != nullptr && !body->IsSleeping())
                ++awake;
        }
    s_Confetti->awakeBodies = awake;
}
} // namespace

bool StartStageConfetti2D()
{
    // Unhooks an earlier run first. Otherwise the saved entry would be this layer's own step,
    // which would then call itself without end.
    StopStageConfetti2D();
    ModuleCallbackTable& table = GetModuleCallbackTable();
    if (GetPhysics2DManager() == nullptr || table.physics2DFixedStep == nullptr)
        return false;
    s_Confetti = new StageConfetti2D;
    s_Confetti->moduleFixedStep = table.physics2DFixedStep;
    s_Confetti->running = true;
    table.physics2DFixedStep = &StepStageConfetti2D;
    return true;
}

void StopStageConfetti2D()
{
    if (s_Confetti == nullptr)
        return;
    ModuleCallbackTable& table = GetModuleCallbackTable();
    // Put back only while the entry is still this layer's, so that a hook set by someone else
    // since is not overwritten.
    if (table.physics2DFixedStep == &StepStageConfetti2D)
        table.physics2DFixedStep = s_Confetti->moduleFixedStep;
    // The pieces and the floor go before the physics material and the colours that they use.
    for (int id : s_Confetti->pieces)
        if (GameObject* piece = ConfettiObject<GameObject>(id))
            DestroyObjectChecked(piece);
    if (GameObject* floor = ConfettiObject<GameObject>(s_Confetti->floor))
        DestroyObjectChecked(floor);
    if (auto* material = ConfettiObject<PhysicsMaterial2D>(s_Confetti->bounce))
        Object::DestroySingleObject(material);
    for (int id : s_Confetti->colours)
        if (auto* material = ConfettiObject<Material>(id))
            Object::DestroySingleObject(material);
    delete s_Confetti;
    s_Confetti = nullptr;
}

std::string DescribeStageConfetti2D()
{
    if (s_Confetti == nullptr)
        return std::string();
    // A piece lying flat has its centre at -0.705 and one on its corner at about -0.686, so the
    // limit of -0.66 is passed at any tilt once a piece touches the floor.
    const bool landed = s_Confetti->lowest < kFloorTop + kPieceSize;
    // The fall is measured from the bottom row's start and cut off at the floor's top, so it is at
    // most 1.1 + 0.75 = 1.85 even if a piece drops past the strip.
    return FormatString("2D physics: %d bodies (%d awake at the end), %d contacts at most; confetti fell %.2f and %s", s_Confetti->peakBodies,
                        s_Confetti->awakeBodies, s_Confetti->peakContacts, kStartY - std::max(s_Confetti->lowest, kFloorTop),
                        landed ? "bounced on its floor" : "has not reached its floor");
}
