/*
 * Keeps one mesh reference and pushes it to the renderer and the particle emitter on the same game
 * object. SetMesh pushes without looking, while awake and the component-added message go through
 * AssignMeshToRenderer, which compares first and writes only on a difference. The emitter is
 * reached through a file-wide pair of function pointers, and its half of the work is skipped until
 * both are set. Class set-up adds the message handler and the renames that let old stored data
 * land in the same field.
 */
#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
constexpr uint32_t kMeshMetaFlags = 2048;

MeshRenderer* FindMeshRenderer(GameObject& gameObject)
{
    // The first match wins. The class id is compared for equality, so a class derived from
    // MeshRenderer is passed over, and the cast below relies on that match.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && component->GetClassID() == MeshRenderer::kClassID)
            return static_cast<MeshRenderer*>(component);
    }
    return nullptr;
}

// Runs for whichever component was added, not just a renderer; the comparisons in
// AssignMeshToRenderer make the unrelated cases write nothing.
void OnDidAddComponent(Object* receiver, int, MessageData&) { static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer(); }

MeshParticleEmitterAccess s_EmitterAccess;

Component* FindMeshEmitter(GameObject& gameObject)
{
    // Both pointers are tested here, so a caller that gets a non-null emitter may call getMesh or
    // setMesh without a check of its own.
    if (s_EmitterAccess.getMesh == nullptr || s_EmitterAccess.setMesh == nullptr)
        return nullptr;
    return gameObject.GetComponentDerivedFrom(kMeshParticleEmitterClassID);
}
} // namespace

void SetMeshParticleEmitterAccess(const MeshParticleEmitterAccess* access)
{
    // The struct is copied, so the caller's need not outlive the call; null puts back a
    // default-constructed one.
    s_EmitterAccess = access != nullptr ? *access : MeshParticleEmitterAccess();
}

MeshFilter::MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

void MeshFilter::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Transfer writes m_Mesh directly, without SetMesh, so a loaded mesh is handed on here.
    AssignMeshToRenderer();
}

template <class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The field rename in InitializeClass targets this exact name; the two must change together.
    transfer.Transfer(m_Mesh, "m_Mesh", kMeshMetaFlags);
}

IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

void MeshFilter::SetMesh(PPtr<Mesh> mesh)
{
    // Stored before the game object is looked up, so a filter without one still keeps the mesh for
    // a later AssignMeshToRenderer.
    m_Mesh = mesh;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    if (MeshRenderer* renderer = FindMeshRenderer(*gameObject))
        renderer->SetSharedMesh(m_Mesh);
    if (Component* emitter = FindMeshEmitter(*gameObject))
        s_EmitterAccess.setMesh(*emitter, m_Mesh);
}

Mesh* MeshFilter::GetSharedMesh() const { return m_Mesh.Get(); }

Mesh* MeshFilter::GetMeshInstance()
{
    Mesh* shared = m_Mesh.Get();
    Mesh* instance = Mesh::GetInstanceForOwner(shared, *this);
    // When the call returns the mesh already held, nothing is pushed again.
    if (instance != shared)
        SetMesh(PPtr<Mesh>(instance));
    return instance;
}

void MeshFilter::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer(*gameObject);
    // The references are compared, not the meshes, so nothing is dereferenced here.
    if (renderer != nullptr && renderer->GetSharedMeshPPtr() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
    Component* emitter = FindMeshEmitter(*gameObject);
    if (emitter != nullptr && s_EmitterAccess.getMesh(*emitter) != m_Mesh)
        s_EmitterAccess.setMesh(*emitter, m_Mesh);
}

void MeshFilter::RegisterClass()
{
    // The base record must exist before this class names it as its parent; the test keeps
    // Component from being registered twice.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(MeshFilter), &ProduceObjectOfClass<MeshFilter>,
                              false);
}

void MeshFilter::InitializeClass()
{
    RegisterMessageHandler(kClassID, kDidAddComponent, &OnDidAddComponent, Component::kClassID);
    // Old files stored the filter's mesh as "m_LodMesh" of type "PPtr<LodMesh>": a reader of
    // older layouts reads that field as m_Mesh.
    if (NameConversionRegistryExists())
    {
        RegisterFieldNameConversion(kClassName, "m_LodMesh", "m_Mesh");
        RegisterTypeNameConversion("PPtr<LodMesh>", "PPtr<Mesh>");
    }
}

void MeshFilter::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass, nullptr, nullptr);
}

