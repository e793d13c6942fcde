/*
 * Keeps a procedural material's inputs, output textures and package ready for the
 * ProceduralSystem, which is handed the loading and rebuilding work. Waking turns stored
 * references into plain pointers, links alpha sources to outputs and then queues the material if
 * its loading behaviour asks for it. Input changes are clamped and flagged under one shared mutex,
 * and may force the engine data to be linked again. A clone borrows its source's textures until
 * its first rebuild, which makes its own copies. Linked engine data is shared by count and freed
 * by its last user.
 */
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"

#include <algorithm>
#include <cmath>

#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Transfer/AssociativeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Textures/Procedural/ProceduralSystem.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"
#include "Runtime/Textures/Procedural/SubstanceArchive.h"
#include "Runtime/Textures/Procedural/SubstanceLinker.h"
#include "Runtime/Textures/Texture2D.h"

// One mutex serves all materials, because linked data and its user count can be shared between
// them. SetInputQueued may call SetInputValue with it held, so the same thread must be able to
// lock it twice.
Mutex& GetProceduralInputMutex()
{
    // Made on first use (before start-up, by the first material) and kept until exit.
    static Mutex* s_Mutex = new Mutex();
    return *s_Mutex;
}

namespace
{
// The object of that id when it is of the class (or derived), by the thread-safe look-up.
Object* ThreadSafeObjectOfClass(int instanceID, int classID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointerThreadSafe(instanceID);
    // The class check is what makes the static casts in ResolveReferences valid, since a stored id
    // may belong to an object of another class.
    return object != nullptr && IsDerivedFrom(object->GetClassID(), classID) ? object : nullptr;
}

bool IsFixableBuiltin(const std::string& name) { return name == "$outputsize" || name == "$randomseed"; }
} // namespace

// --- Inputs ---------------------------------------------------------------------------------------

template <class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    transfer.Transfer(texture, "texture");
}

template <class TransferFunction>
void Hash128::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                           "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    // Each byte is a separately named field, so the names and their order are part of the stored
    // layout.
    for (int i = 0; i < 16; ++i)
        transfer.Transfer(bytes[i], kNames[i]);
}

template <class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    // A string can end at any byte, so padding follows each one before the next field.
    transfer.Align();
    transfer.Transfer(label, "label");
    transfer.Align();
    transfer.Transfer(group, "group");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(componentLabels, "componentLabels");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
    // Bits that describe a past session are dropped, and every input read counts as not yet sent
    // to the engine.
    if constexpr (TransferFunction::IsReading())
        flags = (flags & ~uint32_t(kClearedAfterReading)) | kSendToEngine;
}

int SubstanceInput::ComponentCount(int internalType)
{
    // Indexed by internal type. Types 5 to 7 have no scalar components, and types outside the
    // table are treated the same, so callers then leave the scalars alone.
    static const int kCounts[11] = {1, 2, 3, 4, 1, 0, 0, 0, 2, 3, 4};
    return internalType >= 0 && internalType <= 10 ? kCounts[internalType] : 0;
}

// Corrects the values in place. An enumeration falls back to its first item when the value is not
// listed; other inputs are handled component by component, and components past the type's count
// are left as they are.
void SubstanceInput::ClampValue(float values[4]) const
{
    if (type == kTypeEnumeration && !enumValues.empty())
    {
        // The limit is the largest float below 2^31, so the conversion to int stays defined. With
        // items 1 and 2, a value of 7 becomes 1 while 2 is kept; infinities and NaN also end at
        // the first item's value unless that is already what they map to.
        const int v = std::isfinite(values[0]) && std::fabs(values[0]) < 2147483520.0f ? int(values[0]) : enumValues.front().value;
        const bool known = std::any_of(enumValues.begin(), enumValues.end(), [v](const SubstanceEnumItem& item) { return item.value == v; });
        if (!known)
            values[0] = float(enumValues.front().value);
        return;
    }
    const int n = ComponentCount(internalType);
    const bool integer = IsIntegerType(internalType);
    // Truncation of a value outside the int range (or not a number) is undefined: such values are
    // brought into range first.
    const auto truncated = [](float x) {
        // Infinities go to the nearer limit. NaN fails both comparisons and becomes 0.
        if (!std::isfinite(x))
            return x > 0 ? 2147483520.0f : (x < 0 ? -2147483520.0f : 0.0f);
        return std::trunc(std::clamp(x, -2147483520.0f, 2147483520.0f));
    };
    for (int i = 0; i < n; ++i)
    {
        float x = values[i];
        if ((flags & kClamp) != 0)
        {
            if (integer)
            {
                const float rounded = truncated(x + 0.5f);
                // The bounds are truncated too, so the result stays whole: 2.6 rounds to 3, and
                // with a maximum of 2.5 it ends at 2.
                x = rounded < minimum ? truncated(minimum) : (rounded > maximum ? truncated(maximum) : rounded);
            }
            else if (x < minimum)
                x = minimum;
            else if (x > maximum)
                x = maximum;
        }
        else if (integer)
            x = truncated(x + 0.5f);
        values[i] = x;
    }
}

// --- The material ---------------------------------------------------------------------------------

ProceduralMaterial::ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode) : Material(label, mode)
{
    // Without a system the tag keeps its initial value.
    if (ProceduralSystem* system = GetProceduralSystem())
        m_LoadTag = system->GetLoadCounter();
}

// The order matters: the material leaves the system first, then gives up its linked data, and
// detaches its textures last. Releasing the data earlier could pull the engine handle from under
// the worker.
ProceduralMaterial::~ProceduralMaterial()
{
    // The worker never takes the object lock, so waiting for it here cannot deadlock with a
    // destruction that holds that lock.
    if (ProceduralSystem* system = GetProceduralSystem())
        system->RemoveMaterial(*this);
    {
        Mutex::AutoLock lock(GetProceduralInputMutex());
        ReleaseLinkedData();
    }
    // A texture that outlives its owner must not point at it.
    for (const PPtr<ProceduralTexture>& reference : m_Textures)
    {
        // The look-up takes no lock because the destroying thread may already hold the object
        // lock.
        Object* object = Object::IDToPointerNoLock(reference.GetInstanceID());
        if (object != nullptr && object->GetClassID() == ProceduralTexture::kClassID)
            static_cast<ProceduralTexture*>(object)->ForgetOwner(this);
    }
}

template <class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    transfer.Transfer(m_Flags, "m_Flags");
    if constexpr (TransferFunction::IsReading())
    {
        // Older data kept the loading behaviour in bit 0; a stored behaviour overrides it.
        m_LoadingBehavior = int(m_Flags & kFlagOlderData);
        m_Flags &= ~uint32_t(kFlagOlderData);
    }
    transfer.Transfer(m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Inputs, "m_Inputs");
    transfer.Transfer(m_PrototypeName, "m_PrototypeName");
    transfer.Align();
    // The material's own name stands in for a missing prototype name. Clone copies the result, so
    // a renamed clone still carries its source's prototype name.
    if (m_PrototypeName.empty())
        m_PrototypeName = GetName();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Hash, "m_Hash");
}

IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)

ProceduralMaterial* ProceduralMaterial::Create(AwakeFromLoadMode mode, MemoryLabel label)
{
    Object* object = Object::Produce(kClassID, 0, label, kCreationModeMainThread);
    if (object == nullptr)
        return nullptr;
    // A material made from code has no stored data to read, so Reset takes that step's place
    // before waking.
    object->Reset();
    object->AwakeAfterLoad(mode);
    return static_cast<ProceduralMaterial*>(object);
}

void ProceduralMaterial::SetSubstancePackage(SubstanceArchive* package)
{
    m_SubstancePackage = PPtr<SubstanceArchive>(package);
    // The stored reference and the plain pointer must change together; otherwise the pointer would
    // stay on the old package until ResolveReferences runs again.
    m_Package = package;
}

// Returns the first input of that name, or null. The callers hold the input mutex, and the pointer
// leads into m_Inputs, so it must not be kept once the lock is gone or the list changes.
SubstanceInput* ProceduralMaterial::FindInput(const std::string& name)
{
    for (SubstanceInput& input : m_Inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

const SubstanceInput* ProceduralMaterial::FindInput(const std::string& name) const
{
    return const_cast<ProceduralMaterial*>(this)->FindInput(name);
}

bool ProceduralMaterial::HasInput(const std::string& name) const
{
    Mutex::AutoLock lock(GetProceduralInputMutex());
    return FindInput(name) != nullptr;
}

bool ProceduralMaterial::GetInputValue(const std::string& name, float outValues[4]) const
{
    Mutex::AutoLock lock(GetProceduralInputMutex());
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return false;
    // All four scalars are copied, including those the input's type does not use. For an unknown
    // name outValues is left untouched.
    std::copy(input->value.scalar, input->value.scalar + 4, outValues);
    return true;
}

void ProceduralMaterial::SetInputValue(const std::string& name, const SubstanceValue& value)
{
    Mutex::AutoLock lock(GetProceduralInputMutex());
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return;
    // Clamping works on a copy because the caller's value is const.
    SubstanceValue clamped = value;
    input->ClampValue(clamped.scalar);
    if (input->type == SubstanceInput::kTypeTexture)
        input->value.texture = clamped.texture;
    else
    {
        const int n = SubstanceInput::ComponentCount(input->internalType);
        // Components past the count keep their old contents: a two-component input leaves
        // scalar[2] and scalar[3] alone.
        std::copy(clamped.scalar, clamped.scalar + n, input->value.scalar);
    }
    input->flags |= SubstanceInput::kValueChanged;
    if (HasFlag(kFlagConstSize) && IsFixableBuiltin(name))
    {
        // The built-in was a constant of the linked data: link again with it as a real input.
        ClearFlags(kFlagConstSize);
        // This also marks every input for sending, so the newly linked data receives the whole set
        // and not just the value changed here. Other materials sharing the old record keep it.
        ReleaseLinkedData();
        std::vector<ProceduralMaterial*> alone{this};
        PackSubstances(alone);
    }
}

void ProceduralMaterial::SetInputQueued(const std::string& name, const float values[4])
{
    Mutex::AutoLock lock(GetProceduralInputMutex());
    // Unknown names are dropped here, before anything reaches the queue.
    if (FindInput(name) == nullptr)
        return;
    SubstanceValue value;
    std::copy(values, values + 4, value.scalar);
    // The values are queued as given, without clamping; with no system they are applied, and
    // clamped, at once.
    if (ProceduralSystem* system = GetProceduralSystem())
        system->QueueInput(*this, name, value);
    else
        SetInputValue(name, value);
}

// Advances the "$time" input no more often than the update rate, which is in milliseconds; a rate
// below 1 turns animation off.
void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate < 1)
        return;
    // With a rate of 100 and a last time of 2.0, a call at 2.05 is skipped and one at 2.15
    // updates. A time that has gone backwards fails the first test and updates at once, so a
    // restarted clock does not stall the animation.
    if (time >= m_LastAnimationTime && time <= m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f)
        return;
    m_LastAnimationTime = time;
    const float values[4] = {time, 0.0f, 0.0f, 0.0f};
    // The new time is queued before the rebuild that needs it.
    SetInputQueued("$time", values);
    RebuildTextures();
}

void ProceduralMaterial::RebuildTextures()
{
    // A clone still shares its source's textures, so its first rebuild must make copies;
    // generating now would write into the source's images.
    if (HasFlag(kFlagClone))
    {
        DuplicateTextures();
        return;
    }
    if (IsWorldPlaying() && m_LoadingBehavior == kBakeAndDiscard)
        return;
    if (ProceduralSystem* system = GetProceduralSystem())
        system->QueueRebuild(*this);
}

void ProceduralMaterial::DuplicateTextures()
{
    // Cleared before anything else, so later rebuilds take the normal path, even when the next
    // test leaves the textures shared.
    ClearFlags(kFlagClone);
    if (IsWorldPlaying() && m_LoadingBehavior == kBakeAndDiscard)
        return;
    for (PPtr<ProceduralTexture>& reference : m_Textures)
    {
        ProceduralTexture* source = reference.Get();
        ProceduralTexture* clone = source != nullptr ? ProceduralTexture::Clone(*source, this) : nullptr;
        // A missing source or a failed copy is stored as id 0, which ResolveReferences then
        // reports through the broken flag.
        reference = PPtr<ProceduralTexture>(clone != nullptr ? clone->GetInstanceID() : 0);
    }
    {
        Mutex::AutoLock lock(GetProceduralInputMutex());
        // The flags were copied with the inputs, so values already sent for the source would
        // otherwise be taken as sent for the clone.
        MarkInputsToSend();
    }
    // Until this call the resolved pointers still lead to the source's textures; it replaces them
    // and makes this material the owner of the copies.
    ResolveReferences(0);
    // Waking queues nothing for these two behaviours, but this clone was explicitly asked to
    // rebuild, so it is flagged as on demand and queued as well.
    if (m_LoadingBehavior == kDoNothing || m_LoadingBehavior == kDoNothingAndCache)
        AddFlags(kFlagOnDemand);
    if (ProceduralSystem* system = GetProceduralSystem())
        system->QueueLoading(*this);
}

SubstanceHandle* ProceduralMaterial::GetEngineHandle() const { return m_LinkedData != nullptr ? m_LinkedData->engineHandle : nullptr; }

// Adds this material as a user of the record; ReleaseLinkedData takes the count back. A record
// attached earlier must be released first, or its count would never fall to zero.
void ProceduralMaterial::AttachLinkedData(SubstanceLinkedData* record)
{
    m_LinkedData = record;
    ++record->userCount;
}

void ProceduralMaterial::MarkInputsToSend()
{
    for (SubstanceInput& input : m_Inputs)
        input.flags |= SubstanceInput::kSendToEngine;
}

// Call with the input mutex held, since other materials may share the record and its count.
// Calling it with nothing attached is allowed and just marks the inputs.
void ProceduralMaterial::ReleaseLinkedData()
{
    if (m_LinkedData != nullptr)
    {
        if (m_LinkedData->userCount <= 1)
        {
            // The engine handle goes before the data it was linked with.
            if (m_LinkedData->engineHandle != nullptr)
                substanceHandleRelease(m_LinkedData->engineHandle);
            // Data that belongs to the package must survive this record, so both the record's
            // ownership and the material's flag are consulted.
            if (m_LinkedData->ownsLinkedData && !HasFlag(kFlagPackageLinkedData))
                FreeWithLabel(m_LinkedData->linkedData, kMemSubstance);
            FreeWithLabel(m_LinkedData, kMemSubstance);
        }
        else
            --m_LinkedData->userCount;
        m_LinkedData = nullptr;
    }
    // Whatever is linked next has received no values yet, so all inputs must be sent again.
    MarkInputsToSend();
}

// Turns stored references into plain pointers: mode 1 uses the thread-safe look-up for loading
// threads, other modes the ordinary one. There is no result to test; missing textures or a
// required package set the broken flag and end the work early.
void ProceduralMaterial::ResolveReferences(int mode)
{
    if (m_Textures.empty())
    {
        AddFlags(kFlagBroken);
        return;
    }
    m_Package = mode == 1 ? static_cast<SubstanceArchive*>(ThreadSafeObjectOfClass(m_SubstancePackage.GetInstanceID(), SubstanceArchive::kClassID))
                          : m_SubstancePackage.Get();
    if (m_Package == nullptr)
    {
        m_SubstancePackage = PPtr<SubstanceArchive>();
        // Bake-and-discard materials go on without a package; the other behaviours cannot.
        if (m_LoadingBehavior != kBakeAndDiscard)
        {
            AddFlags(kFlagBroken);
            return;
        }
    }
    size_t imageInput = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        if (input.internalType != SubstanceInput::kInternalTypeImage)
            continue;
        // Caches are numbered by image input, not by position in m_Inputs: images at inputs 2 and
        // 5 use caches 0 and 1.
        if (m_ImageInputCaches.size() <= imageInput)
            m_ImageInputCaches.resize(imageInput + 1);
        Texture2D* texture = mode == 1 ? static_cast<Texture2D*>(ThreadSafeObjectOfClass(input.value.texture.GetInstanceID(), Texture2D::kClassID))
                                       : input.value.texture.Get();
        if (texture == nullptr)
            input.value.texture = PPtr<Texture2D>();
        m_ImageInputCaches[imageInput++].texture = texture;
    }
    // Filled with nulls first, so an early return below leaves nulls rather than old pointers;
    // later loops over this list test for them.
    m_ResolvedTextures.assign(m_Textures.size(), nullptr);
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture =
            mode == 1 ? static_cast<ProceduralTexture*>(ThreadSafeObjectOfClass(m_Textures[i].GetInstanceID(), ProceduralTexture::kClassID))
                      : m_Textures[i].Get();
        if (texture == nullptr)
        {
            m_Textures[i] = PPtr<ProceduralTexture>();
            AddFlags(kFlagBroken);
            return;
        }
        m_ResolvedTextures[i] = texture;
        texture->SetOwner(this);
    }
}

// Gives each texture that names an alpha source the output id of the first texture whose usage
// matches. It needs the list filled by ResolveReferences, and ids already set are kept, so running
// it twice does no harm.
void ProceduralMaterial::LinkAlphaSources()
{
    for (ProceduralTexture* t : m_ResolvedTextures)
    {
        if (t == nullptr || t->GetAlphaSource() == 0 || t->GetBaseAlphaSourceID() != 0)
            continue;
        for (ProceduralTexture* u : m_ResolvedTextures)
            if (u != nullptr && u->GetUsage() == t->GetAlphaSource())
            {
                t->SetBaseAlphaSourceID(u->GetBaseOutputID());
                break;
            }
    }
}

void ProceduralMaterial::AwakeAfterLoadThreaded()
{
    ResolveReferences(1);
    LinkAlphaSources();
    // The other behaviours queue nothing at this stage.
    if (m_LoadingBehavior == kGenerate || m_LoadingBehavior == kCache)
        if (ProceduralSystem* system = GetProceduralSystem())
            system->QueueLoading(*this);
}

void ProceduralMaterial::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    ProceduralSystem* system = GetProceduralSystem();
    if ((mode & 2) == 0)
    {
        ResolveReferences(0);
        LinkAlphaSources();
        // Queues the rebuild directly, without the clone and play-mode tests of RebuildTextures,
        // so bake-and-discard materials are included here.
        if (m_LoadingBehavior != kDoNothing && m_LoadingBehavior != kDoNothingAndCache && system != nullptr)
            system->QueueRebuild(*this);
    }
    // Done for every mode, including loads whose references were resolved on another thread.
    if (system != nullptr)
        system->RegisterAnimated(*this);
}

// Makes a material that shares the source's textures and has its own inputs. The source's linked
// data is not attached; the clone flag makes the first RebuildTextures copy the textures. Returns
// null if the object cannot be created.
ProceduralMaterial* ProceduralMaterial::Clone(const ProceduralMaterial& source)
{
    ProceduralMaterial* clone = Create(kAwakeClonedOrAddedFromCode, kMemBaseObject);
    if (clone == nullptr)
        return nullptr;
    clone->CopyPropertiesFromMaterial(const_cast<ProceduralMaterial&>(source));
    clone->SetShader(source.GetShader());
    clone->SetName(source.GetName());
    clone->m_SubstancePackage = source.m_SubstancePackage;
    clone->m_PrototypeName = source.m_PrototypeName;
    clone->m_Width = source.m_Width;
    clone->m_Height = source.m_Height;
    clone->m_Textures = source.m_Textures;
    clone->m_AnimationUpdateRate = source.m_AnimationUpdateRate;
    {
        // The source's inputs may be changed by another thread during the copy.
        Mutex::AutoLock lock(GetProceduralInputMutex());
        clone->m_Inputs = source.m_Inputs;
    }
    clone->m_LoadingBehavior = source.m_LoadingBehavior;
    // The net effect is to drop the constant-size flag and set the other two. This comes before
    // ResolveReferences so that a broken flag added there is not overwritten.
    clone->SetFlags((source.GetFlags() & ~uint32_t(kFlagClone | kFlagConstSize | kFlagPackageLinkedData)) | kFlagClone | kFlagPackageLinkedData);
    clone->ResolveReferences(0);
    return clone;
}

// Drops or restores the device copies of all procedural textures. An argument of 1 asks for that
// step, so 1 and 0 unload without bringing anything back.
void ProceduralMaterial::ReloadAll(int unload, int load)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(kClassID, &materials, true);
    if (materials.empty())
        return;
    ProceduralSystem* system = GetProceduralSystem();
    // Pending work is finished first, so no texture is being filled while its device copy is
    // dropped.
    if (system != nullptr)
        system->WaitForLoad(nullptr);
    for (Object* object : materials)
    {
        auto* material = static_cast<ProceduralMaterial*>(object);
        bool generatedOrBaked = false;
        for (ProceduralTexture* texture : material->m_ResolvedTextures)
            if (texture != nullptr && (texture->GetUploadState() == ProceduralTexture::kUploadBaked ||
                                       texture->GetUploadState() == ProceduralTexture::kUploadGenerated))
            {
                // The cached upload no longer matches the device, and the flag set beside it
                // decides whether the material has anything worth rebuilding.
                texture->InvalidateUploadCache();
                generatedOrBaked = true;
            }
        // Bake-and-discard textures are uploaded again from what they hold, as RebuildTextures
        // would do nothing for them in play. Other materials are generated anew, unless the call
        // only unloads.
        if (material->m_LoadingBehavior == kBakeAndDiscard || (unload == 1 && load == 0))
        {
            for (ProceduralTexture* texture : material->m_ResolvedTextures)
            {
                if (texture == nullptr)
                    continue;
                if (unload == 1)
                    texture->UnloadFromGfxDevice(false);
                if (load == 1)
                    texture->UploadToGfxDevice();
            }
        }
        else if (generatedOrBaked)
            material->RebuildTextures();
    }
    // Waits again because the loop may have queued rebuilds.
    if (system != nullptr)
        system->WaitForLoad(nullptr);
}

void ProceduralMaterial::RegisterClass()
{
    // The base class must be known before a class derived from it is registered.
    if (Object::ClassIDToClassRecord(Material::kClassID) == nullptr)
        Material::RegisterClass();
    Object::RegisterClassInfo(kClassID, Material::kClassID, kClassName, sizeof(ProceduralMaterial), &ProduceObjectOfClass<ProceduralMaterial>,
                              false);
}

namespace
{
// Device resets and master-texture-limit changes reach every procedural material.
void ReloadProceduralMaterials(int unload, int load) { ProceduralMaterial::ReloadAll(unload, load); }
// Texture reaches the materials through this function pointer and needs no knowledge of their
// class; the clean-up clears it so it cannot be called after the class is gone.
void InitializeProceduralMaterialClass() { Texture::SetProceduralReload(&ReloadProceduralMaterials); }
void CleanupProceduralMaterialClass() { Texture::SetProceduralReload(nullptr); }
} // namespace

void ProceduralMaterial::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &ProceduralMaterial::RegisterClass, &InitializeProceduralMaterialClass, nullptr,
                           &CleanupProceduralMaterialClass);
}
