/*
 * Ties a group of detail levels to a record in the shared LOD table and to the scene nodes of its
 * renderers. Register adds the record, then stamps its index and a mask of level bits on the
 * nodes; Unregister takes both back. m_LODGroupIndex carries the state: -1 is unregistered, 0 the
 * reserved record of a disabled group, above 0 a record of its own. m_CachedRenderers holds the
 * renderers this group has claimed, so undoing a registration does not depend on m_LODs, which a
 * load may have replaced. Transform changes update the record in place.
 */
#include "Runtime/Rendering/LODGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
// A stored renderer reference: m_FileID and m_PathID.
constexpr size_t kStoredRendererSize = 8;

void OnTransformChangedMessage(Object* receiver, int /*messageIndex*/, MessageData& data)
{
    // The unchecked cast relies on InitializeClass registering this handler under LODGroup's own
    // class ID. The message's integer is the change mask.
    static_cast<LODGroup*>(receiver)->OnTransformChanged(data.GetInt());
}

void ApplyLODSettings(float lodBias, int maximumLODLevel)
{
    if (LODGroupManager* manager = GetLODGroupManager())
    {
        manager->SetLODBias(lodBias);
        manager->SetMaximumLODLevel(maximumLODLevel);
    }
}

// The renderer part of a loaded (or loadable) Renderer component; null for anything else.
BaseRenderer* DereferenceRenderer(const PPtr<Object>& reference, Object*& outObject)
{
    outObject = reference.Get();
    if (outObject == nullptr || !IsDerivedFrom(outObject->GetClassID(), kRendererClassID))
        return nullptr;
    // The component and its BaseRenderer part can have different addresses, hence the
    // dynamic_cast. outObject keeps the component itself, which Register needs for its warning.
    return dynamic_cast<BaseRenderer*>(outObject);
}

// The renderer's scene node, or null while it has none.
SceneNode* FindSceneNode(const BaseRenderer& renderer)
{
    RendererScene* scene = GetRendererScene();
    const SceneHandle handle = renderer.GetSceneHandle();
    // A negative or out-of-range handle means the renderer has no node now. Callers look the node
    // up at each use and do not store the pointer.
    if (scene == nullptr || handle < 0 || handle >= scene->GetNodeCount())
        return nullptr;
    return &scene->GetNode(handle);
}
} // namespace

template <class TransferFunction>
void LODRenderer::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(renderer, "renderer", "PPtr<Renderer>");
}

template <class TransferFunction>
void LOD::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
    {
        // A renderer list kept in the active resource image: the stream holds its count and byte
        // offset. The stored references are file-local pairs, converted here as any read converts
        // them, so the list holds its own copy.
        CachedReader& reader = transfer.GetCachedReader();
        if (reader.GetActiveResourceImage() != nullptr)
        {
            uint32_t count = 0;
            const uint8_t* stored = reader.ReadResourceImageArray(kStoredRendererSize, count);
            // A null array gives an empty list whatever count says, so the loop below never reads
            // from null.
            renderers.resize_initialized(stored != nullptr ? count : 0);
            for (uint32_t i = 0; i < renderers.size(); ++i)
            {
                int32_t fileID = 0;
                int32_t pathID = 0;
                // Copied bytewise, so the image data needs no particular alignment. Entry 2 starts
                // at byte 16: its file ID is bytes 16 to 19, its path ID bytes 20 to 23.
                std::memcpy(&fileID, stored + i * kStoredRendererSize, sizeof(fileID));
                std::memcpy(&pathID, stored + i * kStoredRendererSize + sizeof(fileID), sizeof(pathID));
                // Without remapping the first number is already the instance ID and the path ID
                // goes unused.
                renderers[i].renderer.SetInstanceID(
                    transfer.NeedsInstanceIDRemapping() ? FileIDAndPathIDToInstanceID(fileID, pathID) : fileID);
            }
            // The list is complete, so the ordinary transfer below must not read it from the
            // stream again.
            return;
        }
    }
    transfer.Transfer(renderers, "renderers");
}

LODGroup::LODGroup(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_LODs(label), m_CachedRenderers(label)
{
}

LODGroup::~LODGroup()
{
    if (IsRegistered())
        Unregister();
}

void LODGroup::Reset()
{
    Super::Reset();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    m_ScreenRelativeTransitionHeight = 0.0f;
    m_LODs.clear();
}

void LODGroup::ResetFittedToObject()
{
    Super::ResetFittedToObject();
    // The levels are appended, so they become levels 0 to 2 only on an empty list, which is how
    // Reset leaves it.
    for (float height : {0.6f, 0.3f, 0.1f})
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Levels past the limit are dropped for good here; the loops elsewhere clamp their count as
    // well, so they hold even before this has run.
    if (m_LODs.size() > static_cast<size_t>(kMaximumLODs))
        m_LODs.resize_initialized(kMaximumLODs);
}

void LODGroup::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Registering again from scratch picks up whatever the load changed.
    Unregister();
    // A group on an inactive object stays at index -1 and claims no renderers, unlike a disabled
    // one on an active object, which registers with index 0.
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        Register();
}

void LODGroup::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    Unregister();
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

float LODGroup::GetWorldSize() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (transform == nullptr)
        return m_Size;
    const Vector3f scale = transform->GetLossyScale();
    // The largest axis decides, and its sign is ignored so that mirroring cannot give a negative
    // size: scale (1, -3, 2) with m_Size 2 gives 6.
    return std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}) * m_Size;
}

LODGroupDescription LODGroup::MakeDescription(float (&heights)[kMaximumLODs]) const
{
    const int count = std::min(static_cast<int>(m_LODs.size()), kMaximumLODs);
    for (int i = 0; i < count; ++i)
        heights[i] = m_LODs[i].screenRelativeHeight;
    LODGroupDescription description;
    // The description refers to the caller's array, which therefore has to outlive it.
    description.screenRelativeHeights = heights;
    description.lodCount = count;
    description.screenRelativeTransitionHeight = m_ScreenRelativeTransitionHeight;
    return description;
}

void LODGroup::UpdateRecord()
{
    LODGroupManager* manager = GetLODGroupManager();
    // Index 0 is the reserved record and belongs to no single group, so it must not be overwritten
    // with this group's values.
    if (manager == nullptr || m_LODGroupIndex <= 0)
        return;
    float heights[kMaximumLODs] = {};
    manager->UpdateLODGroupParameters(m_LODGroupIndex, this, MakeDescription(heights), GetWorldReferencePoint(),
                                      GetWorldSize());
}

void LODGroup::Register()
{
    if (IsRegistered())
        Unregister();

    LODGroupManager* manager = GetLODGroupManager();
    if (m_Enabled && manager != nullptr)
    {
        float heights[kMaximumLODs] = {};
        m_LODGroupIndex = manager->AddLODGroup(this, MakeDescription(heights), GetWorldReferencePoint(), GetWorldSize());
    }
    else
    {
        // Disabled (or no table): the renderers point at the reserved record, never selected.
        m_LODGroupIndex = 0;
    }

    const int levelCount = std::min(static_cast<int>(m_LODs.size()), kMaximumLODs);
    for (int i = 0; i < levelCount; ++i)
    {
        // Level i owns bit i, so a renderer listed in levels 0 and 2 ends up with mask 1 | 4 = 5.
        const uint32_t bit = 1u << i;
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            Object* object = nullptr;
            BaseRenderer* renderer = DereferenceRenderer(entry.renderer, object);
            if (renderer == nullptr)
                continue;
            LODGroup* owner = renderer->GetLODGroup();
            // The first level that lists a renderer claims it and sets the mask outright, clearing
            // stale bits; later levels take the last branch and add theirs. Only the claim adds to
            // the cache, so a renderer is cached once however many levels list it. One without a
            // node is claimed all the same.
            if (owner == nullptr)
            {
                renderer->SetLODGroup(this);
                if (SceneNode* node = FindSceneNode(*renderer))
                {
                    node->lodGroup = static_cast<uint32_t>(m_LODGroupIndex);
                    node->lodIndexMask = bit;
                }
                m_CachedRenderers.push_back(renderer);
            }
            else if (owner != this)
            {
                // The group that claimed the renderer first keeps it; its index and mask on the
                // node stay untouched.
                ORVEL_WARNING_OBJECT(object->GetInstanceID(),
                                     "Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                                     object->GetName(), GetName(), owner->GetName());
            }
            else if (SceneNode* node = FindSceneNode(*renderer))
            {
                node->lodIndexMask |= bit;
            }
        }
    }
}

void LODGroup::Unregister()
{
    if (!IsRegistered())
        return;
    // Walking the cache rather than m_LODs leaves alone the renderers that another group owns.
    for (BaseRenderer* renderer : m_CachedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (SceneNode* node = FindSceneNode(*renderer))
        {
            node->lodGroup = 0;
            node->lodIndexMask = 0;
        }
    }
    m_CachedRenderers.clear();

    if (m_LODGroupIndex > 0)
    {
        if (LODGroupManager* manager = GetLODGroupManager())
        {
            // Removing a record can move another group's record into the freed slot. If record 2
            // goes and another takes its place, that group is told its index is now 2 and restamps
            // its nodes; otherwise they would keep pointing at its old slot.
            if (LODGroup* moved = manager->RemoveLODGroup(m_LODGroupIndex))
                moved->SetLODGroupIndex(m_LODGroupIndex);
        }
    }
    // Set last, since the removal above still needs the old index.
    m_LODGroupIndex = -1;
}

void LODGroup::SetLODGroupIndex(int index)
{
    // Only the index changes; the level masks on the nodes stay valid because the levels are the
    // same.
    m_LODGroupIndex = index;
    for (BaseRenderer* renderer : m_CachedRenderers)
    {
        if (SceneNode* node = FindSceneNode(*renderer))
            node->lodGroup = static_cast<uint32_t>(index);
    }
}

void LODGroup::RemoveFromCachedRenderers(BaseRenderer* renderer)
{
    // Unregister dereferences each cached pointer, so a renderer that is going away has to be
    // taken out first. The last entry fills the gap, as the order carries no meaning, and one
    // match is enough because a renderer is cached once. The renderer's own group pointer and its
    // node are left as they are.
    for (size_t i = 0; i < m_CachedRenderers.size(); ++i)
    {
        if (m_CachedRenderers[i] == renderer)
        {
            m_CachedRenderers[i] = m_CachedRenderers.back();
            m_CachedRenderers.pop_back();
            return;
        }
    }
}

void LODGroup::OnTransformChanged(int changeMask)
{
    LODGroupManager* manager = GetLODGroupManager();
    if (manager == nullptr || m_LODGroupIndex <= 0)
        return;
    // World size depends on scale alone, so other changes only need the reference point moved,
    // without rebuilding the heights.
    if ((changeMask & TransformChangedScale) != 0)
        UpdateRecord();
    else
        manager->UpdateLODGroupPosition(m_LODGroupIndex, GetWorldReferencePoint());
}

void LODGroup::GetLODGroupIndexAndMask(int rendererInstanceID, uint32_t& outIndex, uint32_t& outMask) const
{
    // Disabled and unregistered groups both report 0, the reserved record.
    outIndex = m_LODGroupIndex > 0 ? static_cast<uint32_t>(m_LODGroupIndex) : 0u;
    outMask = 0;
    const int levelCount = std::min(static_cast<int>(m_LODs.size()), kMaximumLODs);
    for (int i = 0; i < levelCount; ++i)
    {
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            // Compares instance IDs, so no renderer has to be loaded, and works from m_LODs, so it
            // also answers for a renderer without a node. One hit settles a level, but the later
            // levels are still searched: listed in levels 1 and 2, the mask is 2 | 4 = 6.
            if (entry.renderer.GetInstanceID() == rendererInstanceID)
            {
                outMask |= 1u << i;
                break;
            }
        }
    }
}

template <class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The binary stream follows the order of these calls, so moving one would misread data already
    // written.
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_ScreenRelativeTransitionHeight, "m_ScreenRelativeTransitionHeight");
    transfer.Transfer(m_LODs, "m_LODs");
    // One byte, and nothing aligns after it.
    transfer.Transfer(m_Enabled, "m_Enabled");
}

IMPLEMENT_OBJECT_SERIALIZE(LODGroup)

// The level record on its own (the tests read one from a resource image).
template void LOD::Transfer(BinaryReadTransfer&);

// The template's body lives in this source file, so each transfer type used elsewhere has to be
// instantiated here to link.
template void LODGroup::Transfer(BinaryWriteTransfer&);
template void LODGroup::Transfer(BinaryReadTransfer&);
template void LODGroup::Transfer(PPtrRemapTransfer&);
template void LODGroup::Transfer(TypeTreeBuildTransfer&);

void LODGroup::RegisterClass()
{
    // The base class record has to exist before this class names it as its parent; the check keeps
    // it from being registered twice.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(LODGroup), &ProduceObjectOfClass<LODGroup>,
                              false);
}

void LODGroup::InitializeClass()
{
    CreateLODGroupManager();
    // Without a registry no handler is installed, and a moved group keeps its old record until it
    // registers again.
    if (GetMessageHandlerRegistry() != nullptr)
        RegisterMessageHandler(kClassID, kTransformChanged, &OnTransformChangedMessage, kMessageParameterInt);
}

void LODGroup::InstallQualitySettingsHooks()
{
    // The quality level sets the table's bias and limit; keep the other subsystems' entries.
    QualitySettingsHooks hooks;
    if (const QualitySettingsHooks* installed = GetQualitySettingsHooks())
        hooks = *installed;
    hooks.setLODSettings = &ApplyLODSettings;
    SetQualitySettingsHooks(&hooks);
    // Brings the table in line with the current quality level at once instead of waiting for the
    // next call of the hook.
    if (QualitySettings* settings = GetQualitySettingsPtr())
        ApplyLODSettings(settings->GetCurrent().lodBias, settings->GetAppliedMaximumLODLevel());
}

void LODGroup::RemoveQualitySettingsHooks()
{
    // Clears the entry only while it is still this file's function, so a hook someone else has
    // installed since stays in place.
    if (const QualitySettingsHooks* installed = GetQualitySettingsHooks();
        installed != nullptr && installed->setLODSettings == &ApplyLODSettings)
    {
        QualitySettingsHooks hooks = *installed;
        hooks.setLODSettings = nullptr;
        SetQualitySettingsHooks(&hooks);
    }
}

void LODGroup::CleanupClass()
{
    // Undoes only the table made by InitializeClass; the quality hook comes off separately through
    // RemoveQualitySettingsHooks.
    DestroyLODGroupManager();
}

void LODGroup::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &LODGroup::RegisterClass, &LODGroup::InitializeClass, nullptr,
                           &LODGroup::CleanupClass);
}
