#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Classes/Primitives/Primitives.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
constexpr uint32_t kMeshMetaFlags = 2048;

MeshRenderer* FindMeshRenderer(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && component->GetClassID() == MeshRenderer::kClassID)
            return static_cast<MeshRenderer*>(component);
    }
    return nullptr;
}

void OnDidAddComponent(Object* receiver, int, MessageData&) { static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer(); }
} // namespace

MeshFilter::MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

void MeshFilter::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    AssignMeshToRenderer();
}

template <class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", kMeshMetaFlags);
}

IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    if (MeshRenderer* renderer = FindMeshRenderer(*gameObject))
        renderer->SetSharedMesh(m_Mesh);
}

Mesh* MeshFilter::GetSharedMesh() const { return m_Mesh.Get(); }

void MeshFilter::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer(*gameObject);
    if (renderer != nullptr && renderer->GetSharedMeshPPtr() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
}

void MeshFilter::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(MeshFilter), &ProduceObjectOfClass<MeshFilter>,
                              false);
}

void MeshFilter::InitializeClass()
{
    RegisterMessageHandler(kClassID, kDidAddComponent, &OnDidAddComponent, Component::kClassID);
}

void MeshFilter::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass, nullptr, nullptr);
}

namespace
{
bool CheckClass(Component& component, int classID, const char* what)
{
    if (IsDerivedFrom(component.GetClassID(), classID))
        return true;
    ORVEL_ERROR_OBJECT(component.GetInstanceID(), "%s: '%s' is a %s, not a %s", what, component.GetName(),
                       Object::GetClassName(&component), Object::ClassIDToString(classID));
    return false;
}
} // namespace

void FillMeshPrimitiveServices(PrimitiveServices& services)
{
    services.setSharedMesh = [](Component& meshFilter, int meshInstanceID) {
        if (CheckClass(meshFilter, MeshFilter::kClassID, "SetSharedMesh"))
            static_cast<MeshFilter&>(meshFilter).SetSharedMesh(PPtr<Mesh>(meshInstanceID));
    };
    services.setMaterial = [](Component& renderer, int materialInstanceID, int slot) {
        if (CheckClass(renderer, Renderer::kClassID, "SetMaterial"))
            static_cast<Renderer&>(renderer).SetMaterial(PPtr<Material>(materialInstanceID), slot);
    };
}
