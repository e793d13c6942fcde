#include "Runtime/Shaders/Material.h"

#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// The default material's instance id; 0 before it is made. Kept by id, not pointer, so that a
// destroyed default material is noticed and made again.
int s_DefaultDiffuseID = 0;
} // namespace

template <class TransferFunction>
void OrvelTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Offset, "m_Offset");
}

template <class TransferFunction>
void OrvelPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_TexEnvs, "m_TexEnvs");
    transfer.Transfer(m_Floats, "m_Floats");
    transfer.Transfer(m_Colors, "m_Colors");
}

Material::Material(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void Material::Reset()
{
    Super::Reset();
    m_CustomRenderQueue = -1;
}

template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

IMPLEMENT_OBJECT_SERIALIZE(Material)

Material* Material::CreateMaterial(AwakeFromLoadMode mode, MemoryLabel label)
{
    // Produced with id 0 on the main thread: the object gets a run-time id and enters the map.
    Object* object = Object::Produce(kClassID, 0, label, kCreationModeMainThread);
    if (object == nullptr)
        return nullptr;
    object->Reset();
    object->AwakeAfterLoad(mode);
    return static_cast<Material*>(object);
}

Material* Material::CreateWithShader(Shader* shader, int hideFlags)
{
    Material* material = CreateMaterial(kAwakeClonedOrAddedFromCode);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
    {
        material->SetName(shader->GetName());
        material->SetShader(shader);
    }
    return material;
}

Material* Material::GetDefaultDiffuse()
{
    if (s_DefaultDiffuseID != 0)
    {
        if (Material* material = PPtr<Material>::Dereference(s_DefaultDiffuseID))
            return material;
        s_DefaultDiffuseID = 0;
    }
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    if (shader == nullptr)
        return nullptr;
    Material* material = CreateWithShader(shader, kHideFlagsEngineObject);
    if (material != nullptr)
        s_DefaultDiffuseID = material->GetInstanceID();
    return material;
}

Shader* Material::GetShader() const
{
    if (Shader* shader = m_Shader.Get())
        return shader;
    return Shader::GetErrorShader();
}

void Material::SetShader(Shader* shader) { m_Shader = PPtr<Shader>(shader); }

void Material::RegisterClass()
{
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(Material), &ProduceObjectOfClass<Material>,
                              false);
}

void Material::RegisterClassID() { RegisterClassCallbacks(kClassID, &Material::RegisterClass, nullptr, nullptr, nullptr); }
