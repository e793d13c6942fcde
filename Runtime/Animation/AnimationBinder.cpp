/*
 * Turns the text form of an animation curve (object path, class, attribute, script) into a
 * BoundCurve that can be written every frame without further name lookups. BindCurveToObject finds
 * the object below a root and BindCurve picks the kind and target; the two apply functions later
 * decode the kind and write, and NotifyBoundObjectWritten follows an in-place write. The target is
 * an address inside the object for fields and transforms but a material index for material
 * properties, so it means nothing without the kind. Address targets last only as long as their
 * object. The key map numbers distinct curves, and the type tree cache shares one field layout per
 * class for everything except scripts.
 */
#include "Runtime/Animation/AnimationBinder.h"

#include <cstring>

#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Meshes/BlendShapes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectQueries.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

namespace
{
constexpr int kBinderGameObjectClassID = 1;
constexpr int kBinderTransformClassID = 4;
constexpr int kBinderMaterialClassID = 21;
// Used only to find the component of a material curve: such a curve names class 21, but the object
// bound is a renderer.
constexpr int kBinderRendererClassID = 25;
constexpr int kBinderMonoBehaviourClassID = 114;
constexpr int kBinderSkinnedMeshRendererClassID = 137;
// The mode passed to objects whose fields the animation wrote in place.
constexpr int kAwakeAnimationWrote = 16;

// Created by the init callback or by the first GetAnimationTypeTreeCache call, whichever comes
// first, and owned here until cleanup.
AnimationTypeTreeCache* s_AnimationTypeTreeCache = nullptr;

void InitAnimationTypeTreeCache()
{
    // An early GetAnimationTypeTreeCache call may already have made the cache; replacing it would
    // leak it and lose its trees.
    if (s_AnimationTypeTreeCache == nullptr)
        s_AnimationTypeTreeCache = new AnimationTypeTreeCache();
}

void CleanupAnimationTypeTreeCache()
{
    delete s_AnimationTypeTreeCache;
    // The null lets a later request build a new cache instead of using the freed one.
    s_AnimationTypeTreeCache = nullptr;
}

// The initializer matters for its side effect, registering the two callbacks; nothing here reads
// the pointer.
const RegisterRuntimeInitializeAndCleanup* s_AnimationTypeTreeCacheCallbacks =
    RegisterInitCleanupCallbacks(nullptr, &InitAnimationTypeTreeCache, &CleanupAnimationTypeTreeCache, 0);

bool BinderIsNonZero(float value) { return value > 0.001f || value < -0.001f; }

// Kinds 11 to 13: the property text after an optional "[n]." material index.
bool BindMaterialProperty(const std::string& attribute, uintptr_t& outTarget, uint32_t& outKind)
{
    int materialIndex = 0;
    std::string property = attribute;
    if (!attribute.empty() && attribute[0] == '[')
    {
        // "[2]._Color.g" gives material index 2 and property "_Color.g". A bracket with no dot
        // after it is refused, and one without digits means index 0.
        const size_t dot = attribute.find('.');
        if (dot == std::string::npos)
            return false;
        // The decimal digits after "[", up to the first non-digit; capped well inside int.
        long long index = 0;
        // A digit is added only while the index is below 100000000, so the largest result is
        // 999999999 and the cast to int cannot overflow.
        for (size_t i = 1; i < attribute.size() && attribute[i] >= '0' && attribute[i] <= '9'; ++i)
            index = index < 100000000 ? index * 10 + (attribute[i] - '0') : index;
        materialIndex = static_cast<int>(index);
        property = attribute.substr(dot + 1);
    }
    // The first dot separates the property name from its component; a property without a dot is a
    // plain float.
    const size_t dot = property.find('.');
    uint32_t kind = kBindMaterialFloat;
    uint32_t component = 0;
    std::string name = property;
    if (dot != std::string::npos)
    {
        name = property.substr(0, dot);
        const std::string suffix = property.substr(dot + 1);
        // Taken from the whole attribute, since scale and offset suffixes have a second part:
        // "_MainTex.offset.x" is chosen by its 'o' and gets its component from the final 'x'.
        const char last = attribute.back();
        // Only the first letter decides, except that "r" must be the entire suffix. An empty
        // suffix, as in "_Color.", reaches the default and fails.
        switch (suffix.empty() ? '\0' : suffix[0])
        {
            case 'x': kind = kBindMaterialColor; component = 0; break;
            case 'r':
                if (suffix != "r")
                    return false;
                kind = kBindMaterialColor;
                component = 0;
                break;
            case 'g': case 'y': kind = kBindMaterialColor; component = 1; break;
            case 'b': case 'z': kind = kBindMaterialColor; component = 2; break;
            case 'a': case 'w': kind = kBindMaterialColor; component = 3; break;
            // Scale and offset share one four-part value, scale x and y at 0 and 1, offset x and y
            // at 2 and 3. Any last letter other than 'x' selects y.
            case 'o': kind = kBindMaterialScaleOffset; component = last == 'x' ? 2 : 3; break;
            case 's': kind = kBindMaterialScaleOffset; component = last == 'x' ? 0 : 1; break;
            default: return false;
        }
    }
    FastPropertyName propertyName;
    const int id = propertyName.Init(name.c_str());
    // The id must fit its 24 bits of the kind word; one that does not would write another property.
    if (id < 0 || id > 0xFFFFFF)
        return false;
    // An index, not an address; it is not compared with the renderer's material count until a
    // value is written.
    outTarget = static_cast<uintptr_t>(materialIndex);
    // The low 4 bits hold the kind, the next 24 the property id and the top 4 the component. Id 5
    // with component 2 adds 0x20000050 to the kind.
    outKind = kind | (static_cast<uint32_t>(id) << 4) | (component << 28);
    return true;
}

// Kinds 5, 6, 9 and 10 through the object's serialized field layout.
bool BindFieldByLayout(AnimationTypeTreeCache& cache, int classID, Object& object, const std::string& attribute,
                       uintptr_t& outTarget, uint32_t& outKind)
{
    // Declared at function scope because the node found below points into it.
    TypeTree scriptTree;
    const TypeTree* tree = nullptr;
    MonoBehaviour* behaviour = nullptr;
    if (classID == kBinderMonoBehaviourClassID)
    {
        behaviour = dynamic_cast<MonoBehaviour*>(&object);
        if (behaviour == nullptr)
            return false;
        // Scripts share one class ID but differ in fields, and direct data pointers belong to one
        // instance, so their tree is built for each binding and never cached.
        BuildTypeTree(object, scriptTree, 0);
        tree = &scriptTree;
    }
    else
    {
        tree = &cache.GetTypeTree(classID, object);
    }
    const TypeTree* node = FindTypeTreeByPath(*tree, attribute.c_str());
    if (node == nullptr)
        return false;

    // An offset of -1 means the field has no fixed place inside the native object.
    bool usable = node->m_ByteOffset != -1;
    if (behaviour != nullptr && !usable)
    {
        ScriptingObjectPtr instance = behaviour->GetInstance();
        ScriptingClass* managedClass = behaviour->GetClass();
        if (instance != nullptr && managedClass != nullptr && node->m_DirectData != nullptr)
        {
            const int32_t size = mono_class_instance_size(ToMonoClass(managedClass));
            const char* base = static_cast<const char*>(instance);
            const char* data = static_cast<const char*>(node->m_DirectData);
            // The field must start inside the managed instance itself: with a size of 48, offset
            // 40 passes and 48 fails. Data held in a separate allocation is refused. The data >=
            // base test comes first so that the difference is not negative when cast to size_t.
            usable = size > 0 && data >= base && static_cast<size_t>(data - base) < static_cast<size_t>(size);
        }
    }
    if (!usable)
        return false;

    // The stored type name selects the kind. A UInt8 qualifies only when flagged as a boolean, and
    // other types, integers included, stay unbound.
    const TypeTreeString& type = node->m_TypeName;
    uint32_t kind = kBindUnbound;
    if (type == "float")
        kind = kBindFloat;
    else if (type == "bool")
        kind = kBindBool;
    else if (type == "UInt8" && (node->m_MetaFlags & kMetaTreatIntegerValueAsBoolean) != 0)
        kind = kBindBool;
    else if (type == "PPtr<Material>")
        kind = kBindMaterialPPtr;
    else if (type == "PPtr<Sprite>")
        kind = kBindSpritePPtr;
    else
        return false;
    outKind = kind;
    // Both branches give an absolute address, so the writers need not know whether the field is
    // native or managed.
    outTarget = node->m_ByteOffset != -1 ? reinterpret_cast<uintptr_t>(&object) + static_cast<uintptr_t>(node->m_ByteOffset)
                                         : reinterpret_cast<uintptr_t>(node->m_DirectData);
    return true;
}

// Resolves the material at each write. An index past the current material count gives null, which
// the caller reports as nothing written.
Material* BoundMaterialInstance(const BoundCurve& bound)
{
    auto* renderer = dynamic_cast<Renderer*>(bound.object);
    if (renderer == nullptr || bound.target >= static_cast<uintptr_t>(renderer->GetMaterialCount()))
        return nullptr;
    return renderer->GetOrCreateMaterialInstance(static_cast<int>(bound.target), true);
}
} // namespace

// Each byte shifts the hash left by 4, then the top 4 bits are folded into bits 4 to 7 and
// cleared, so the result stays below 2^28. "ab" gives 97 * 16 + 98 = 1650, and empty text gives 0.
uint32_t ComputePJWHash(const char* text)
{
    uint32_t h = 0;
    for (const char* p = text; *p != '\0'; ++p)
    {
        // The signed char cast fixes the result for bytes above 127 whatever the platform's plain
        // char is: 0xE9 counts as -23.
        const uint32_t x = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        const uint32_t g = x & 0xF0000000u;
        h = x ^ g ^ (g >> 24);
    }
    return h;
}

// Results 0 and 1 are moved to 2, so a key's hash is never below 2. Class ID and script are left
// out, so keys differing only in those start probing at the same slot.
uint32_t ComputeCurveBindingKeyHash(const std::string& path, const std::string& attribute)
{
    const uint32_t hash = ComputePJWHash(path.c_str()) ^ 4u ^ ComputePJWHash(attribute.c_str());
    return hash <= 1u ? 2u : hash;
}

// Build keys here: the map trusts the stored hash, so changing path or attribute afterwards
// requires computing it again.
CurveBindingKey MakeCurveBindingKey(const std::string& path, int classID, const std::string& attribute, Object* script)
{
    CurveBindingKey key;
    key.path = path;
    key.classID = classID;
    key.attribute = attribute;
    key.script = script;
    key.hash = ComputeCurveBindingKeyHash(path, attribute);
    return key;
}

// The slot count must stay a power of two, because FindSlot uses size - 1 as a mask; Grow keeps
// this by doubling.
CurveBindingKeyMap::CurveBindingKeyMap() : m_Slots(2048) {}

// Linear probing: returns the slot holding the key, or the empty slot where it belongs. With 2048
// slots, hash 2050 starts at slot 2, then tries 3, wrapping at the end. The loop ends because
// Insert keeps the table less than half full.
size_t CurveBindingKeyMap::FindSlot(const CurveBindingKey& key) const
{
    const size_t mask = m_Slots.size() - 1;
    size_t slot = key.hash & mask;
    while (m_Slots[slot].key >= 0 && !(m_Keys[static_cast<size_t>(m_Slots[slot].key)] == key))
        slot = (slot + 1) & mask;
    return slot;
}

void CurveBindingKeyMap::Grow()
{
    std::vector<Slot> old;
    old.swap(m_Slots);
    // The larger table must be in place before FindSlot runs, since every key's slot depends on
    // the new mask.
    m_Slots.assign(old.size() * 2, Slot());
    // Keys stay where they are in m_Keys and slots are copied whole, so indexes changed through
    // SetIndex survive.
    for (const Slot& entry : old)
        if (entry.key >= 0)
            m_Slots[FindSlot(m_Keys[static_cast<size_t>(entry.key)])] = entry;
}

// A key already present returns its current index and changes nothing; a new one gets the number
// of keys inserted before it.
int CurveBindingKeyMap::Insert(const CurveBindingKey& key)
{
    const size_t slot = FindSlot(key);
    if (m_Slots[slot].key >= 0)
        return m_Slots[slot].index;
    const int index = static_cast<int>(m_Keys.size());
    m_Keys.push_back(key);
    // The first number locates the key in m_Keys and must not change; the second is the index
    // handed out, which SetIndex may replace.
    m_Slots[slot] = Slot{index, index};
    // The 1024th key in 2048 slots triggers growth to 4096.
    if (m_Keys.size() * 2 >= m_Slots.size())
        Grow();
    return index;
}

int CurveBindingKeyMap::Find(const CurveBindingKey& key) const
{
    const Slot& slot = m_Slots[FindSlot(key)];
    return slot.key >= 0 ? slot.index : -1;
}

// A key that was never inserted is ignored.
void CurveBindingKeyMap::SetIndex(const CurveBindingKey& key, int index)
{
    Slot& slot = m_Slots[FindSlot(key)];
    if (slot.key >= 0)
        slot.index = index;
}

AnimationTypeTreeCache::~AnimationTypeTreeCache() { Clear(); }

// The first object of a class supplies the layout for all later ones, so only offsets that hold
// for the whole class may be used from it. Each tree has its own allocation, so the reference
// stays valid as other classes are added, until Clear.
const TypeTree& AnimationTypeTreeCache::GetTypeTree(int classID, Object& object)
{
    auto found = m_Trees.find(classID);
    if (found != m_Trees.end())
        return *found->second;
    auto* tree = new TypeTree();
    BuildTypeTree(object, *tree, 0);
    m_Trees.emplace(classID, tree);
    return *tree;
}

void AnimationTypeTreeCache::Clear()
{
    for (auto& entry : m_Trees)
        delete entry.second;
    m_Trees.clear();
}

// Creates the cache on demand, so a binding made before the init callback has run still works.
AnimationTypeTreeCache& GetAnimationTypeTreeCache()
{
    InitAnimationTypeTreeCache();
    return *s_AnimationTypeTreeCache;
}

// Special attributes are tried first; the rest go to the serialized field layout. On failure the
// outputs keep the zero target and unbound kind set here.
bool BindCurve(AnimationTypeTreeCache& cache, int classID, Object& object, const std::string& attribute,
               uintptr_t& outTarget, uint32_t& outKind)
{
    outTarget = 0;
    outKind = kBindUnbound;
    if (classID == kBinderGameObjectClassID && attribute == "m_IsActive")
    {
        outKind = kBindGameObjectActive;
        outTarget = reinterpret_cast<uintptr_t>(&object);
        return true;
    }
    if (classID == kBinderTransformClassID)
    {
        if (auto* transform = dynamic_cast<Transform*>(&object))
        {
            // Only the whole vector matches. A name such as "m_LocalPosition.x" falls through to
            // the field layout.
            if (attribute == "m_LocalPosition")
            {
                outKind = kBindTransformPosition;
                outTarget = reinterpret_cast<uintptr_t>(&transform->GetLocalPosition());
                return true;
            }
            if (attribute == "m_LocalRotation")
            {
                outKind = kBindTransformRotation;
                outTarget = reinterpret_cast<uintptr_t>(&transform->GetLocalRotation());
                return true;
            }
            if (attribute == "m_LocalScale")
            {
                outKind = kBindTransformScale;
                outTarget = reinterpret_cast<uintptr_t>(&transform->GetLocalScale());
                return true;
            }
        }
    }
    // For this class the object passed in is the renderer, and only the attribute text is
    // examined.
    if (classID == kBinderMaterialClassID)
        return BindMaterialProperty(attribute, outTarget, outKind);
    // rfind from position 0 is a prefix test; the 11 below is the length of "blendShape.", so
    // "blendShape.smile" looks up "smile".
    if (classID == kBinderSkinnedMeshRendererClassID && attribute.rfind("blendShape.", 0) == 0)
    {
        auto* renderer = dynamic_cast<SkinnedMeshRenderer*>(&object);
        Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (mesh != nullptr)
        {
            const int channel = GetBlendShapeChannelIndex(mesh->GetBlendShapes(), attribute.substr(11));
            if (channel >= 0)
            {
                // The channel number is resolved against the current mesh and fixed in the kind
                // word: channel 3 adds 48. A missing mesh or unknown name falls through to the
                // field layout.
                outKind = kBindBlendShape | (static_cast<uint32_t>(channel) << 4);
                outTarget = reinterpret_cast<uintptr_t>(&object);
                return true;
            }
        }
    }
    return BindFieldByLayout(cache, classID, object, attribute, outTarget, outKind);
}

bool BindCurveToObject(AnimationTypeTreeCache& cache, const CurveBindingKey& key, Transform& root, BoundCurve& out)
{
    // Reset first and filled only after the last check, so a false return leaves out in its
    // default state.
    out = BoundCurve();
    // An empty path means the root itself.
    Transform* transform = key.path.empty() ? &root : root.FindRelativeTransformWithPath(key.path.c_str());
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return false;
    Object* object = nullptr;
    if (key.classID == kBinderMaterialClassID)
        object = GetComponentWithScript(*gameObject, kBinderRendererClassID, key.script);
    else if (key.classID == kBinderGameObjectClassID)
        object = gameObject;
    else
        object = GetComponentWithScript(*gameObject, key.classID, key.script);
    if (object == nullptr)
        return false;
    uintptr_t target = 0;
    uint32_t kind = kBindUnbound;
    if (!BindCurve(cache, key.classID, *object, key.attribute, target, kind))
        return false;
    out.instanceID = object->GetInstanceID();
    out.target = target;
    out.kind = kind;
    out.object = object;
    return true;
}

// Returns true only when a value was written. Float and bool kinds write straight to the stored
// address, so the bound object must still be alive.
bool ApplyBoundFloat(const BoundCurve& bound, float value)
{
    switch (GetBoundCurveKind(bound.kind))
    {
        case kBindFloat:
            *reinterpret_cast<float*>(bound.target) = value;
            return true;
        case kBindBool:
            *reinterpret_cast<uint8_t*>(bound.target) = BinderIsNonZero(value) ? 1 : 0;
            return true;
        case kBindBlendShape:
            if (auto* renderer = dynamic_cast<SkinnedMeshRenderer*>(bound.object))
            {
                renderer->SetBlendShapeWeight(GetBoundBlendShapeChannel(bound.kind), value);
                return true;
            }
            return false;
        case kBindGameObjectActive:
            if (auto* gameObject = dynamic_cast<GameObject*>(bound.object))
            {
                gameObject->SetActive(BinderIsNonZero(value));
                return true;
            }
            return false;
        // The three material kinds share the lookup and the unpacking of id and component; only
        // the setter differs.
        case kBindMaterialFloat:
        case kBindMaterialColor:
        case kBindMaterialScaleOffset:
        {
            Material* material = BoundMaterialInstance(bound);
            if (material == nullptr)
                return false;
            const int id = GetBoundMaterialPropertyID(bound.kind);
            const int component = GetBoundMaterialComponent(bound.kind);
            if (GetBoundCurveKind(bound.kind) == kBindMaterialFloat)
                material->SetFloat(id, value);
            else if (GetBoundCurveKind(bound.kind) == kBindMaterialColor)
                material->SetColorComponent(id, component, value);
            else
                material->SetTextureScaleOffsetComponent(id, component, value);
            return true;
        }
        // Transform kinds need several floats and go through ApplyBoundTransformValue; material
        // and sprite references bind but cannot take a float.
        default:
            return false;
    }
}

// The caller must supply four floats for a rotation and three for a position or scale.
bool ApplyBoundTransformValue(const BoundCurve& bound, const float* values)
{
    const uint32_t kind = GetBoundCurveKind(bound.kind);
    if (kind != kBindTransformPosition && kind != kBindTransformRotation && kind != kBindTransformScale)
        return false;
    std::memcpy(reinterpret_cast<void*>(bound.target), values, (kind == kBindTransformRotation ? 4 : 3) * sizeof(float));
    // The copy above bypasses the transform's own setters, so state derived from the scale is
    // refreshed here.
    if (kind == kBindTransformScale)
        if (auto* transform = dynamic_cast<Transform*>(bound.object))
            transform->UpdateScaleKind();
    return true;
}

// To be called after the writes. Only float and bool fields need it, being changed behind the
// object's back; blend shapes, activation and materials went through setters, and transform kinds
// get no call here.
void NotifyBoundObjectWritten(const BoundCurve& bound)
{
    const uint32_t kind = GetBoundCurveKind(bound.kind);
    if ((kind == kBindFloat || kind == kBindBool) && bound.object != nullptr)
        bound.object->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(kAwakeAnimationWrote));
}
