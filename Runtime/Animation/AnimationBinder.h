#pragma once
// The legacy animation's binding of curves to scene values. A legacy clip names each animated
// property by text: a path of child names below the animated game object, a class id, an
// attribute and, for script fields, a script. Binding turns such a name into a direct target once
// (a field address, a blend-shape channel, a game object's active flag, or a material property of
// a renderer's material slot), so that sampling afterwards only writes floats.
//
// Binding kinds (bits 0-3 of BoundCurve::kind; extra data above):
//   1 local position, 2 local rotation, 3 local scale of a Transform (target: the field);
//   5 float field, 6 bool / boolean UInt8 field (target: the field's address);
//   7 blend-shape weight (bits 4-31 the channel), 8 a game object's active flag;
//   9 a PPtr<Material> field, 10 a PPtr<Sprite> field (bound, but floats are never written);
//   11 material float, 12 one component of a colour or vector, 13 one component of a texture's
//   scale and offset (bits 4-27 the property id, bits 28-29 the component; target: the material
//   index of the renderer).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GameObject;
class Object;
class Transform;
class TypeTree;

enum BoundCurveKind : uint32_t
{
    kBindUnbound = 0,
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindFloat = 5,
    kBindBool = 6,
    kBindBlendShape = 7,
    kBindGameObjectActive = 8,
    kBindMaterialPPtr = 9,
    kBindSpritePPtr = 10,
    kBindMaterialFloat = 11,
    kBindMaterialColor = 12,
    kBindMaterialScaleOffset = 13,
    kBindKindMask = 0xF,
};

inline uint32_t GetBoundCurveKind(uint32_t kind) { return kind & kBindKindMask; }
// Property id (bits 4-27) and component (bits 28-29) of the material kinds.
inline int GetBoundMaterialPropertyID(uint32_t kind) { return static_cast<int>((kind >> 4) & 0xFFFFFFu); }
inline int GetBoundMaterialComponent(uint32_t kind) { return static_cast<int>((kind >> 28) & 3u); }
// The channel of kind 7.
inline int GetBoundBlendShapeChannel(uint32_t kind) { return static_cast<int>(kind >> 4); }

// The name of one animated property. Equal when hash, class id, path, attribute and script match.
struct CurveBindingKey
{
    std::string path;
    int32_t classID = 0;
    std::string attribute;
    Object* script = nullptr;
    uint32_t hash = 0;

    bool operator==(const CurveBindingKey& other) const
    {
        return hash == other.hash && classID == other.classID && path == other.path && attribute == other.attribute &&
               script == other.script;
    }
};

// The 32-bit PJW (ELF) hash of the text's bytes taken as signed characters.
uint32_t ComputePJWHash(const char* text);
// h(path) ^ 4 ^ h(attribute); 0 and 1 (the empty and deleted marks of the key maps) become 2.
uint32_t ComputeCurveBindingKeyHash(const std::string& path, const std::string& attribute);
// A key with its hash computed.
CurveBindingKey MakeCurveBindingKey(const std::string& path, int classID, const std::string& attribute, Object* script);

// The keys of the curves a component's clips animate, each with the target index it was given:
// 0, 1, 2, ... in insertion order. Open addressing over the keys' hashes, starting with room for
// 1024 keys and doubling when half full; a rebuild of the bindings makes one and drops it after.
class CurveBindingKeyMap
{
public:
    CurveBindingKeyMap();
    // The key's index: the one it already has, else the next free one.
    int Insert(const CurveBindingKey& key);
    // The key's index, or -1.
    int Find(const CurveBindingKey& key) const;
    // Gives an existing key another index (-1: it maps to no target).
    void SetIndex(const CurveBindingKey& key, int index);
    int GetCount() const { return static_cast<int>(m_Keys.size()); }
    // The keys in insertion order.
    const CurveBindingKey& GetKey(int insertionIndex) const { return m_Keys[insertionIndex]; }

private:
    struct Slot
    {
        int32_t key = -1; // position in m_Keys, -1 when empty
        int32_t index = -1;
    };
    size_t FindSlot(const CurveBindingKey& key) const;
    void Grow();

    std::vector<Slot> m_Slots;
    std::vector<CurveBindingKey> m_Keys;
};

// The binding key of a clip's float curve, its hash taken from (or computed into) the record.
template <class FloatCurveRecord>
CurveBindingKey GetCurveBindingKey(FloatCurveRecord& record, Object* script)
{
    if (record.hash == 0)
        record.hash = ComputeCurveBindingKeyHash(record.path, record.attribute);
    CurveBindingKey key;
    key.path = record.path;
    key.classID = record.classID;
    key.attribute = record.attribute;
    key.script = script;
    key.hash = record.hash;
    return key;
}
// The key of a transform curve (rotation, position or scale record) of the given attribute.
template <class TransformCurveRecord>
CurveBindingKey GetTransformCurveBindingKey(TransformCurveRecord& record, const char* attribute)
{
    CurveBindingKey key;
    key.path = record.path;
    key.classID = 4;
    key.attribute = attribute;
    if (record.hash == 0)
        record.hash = ComputeCurveBindingKeyHash(record.path, key.attribute);
    key.hash = record.hash;
    return key;
}

// One bound target.
struct BoundCurve
{
    int32_t instanceID = 0;
    // The address written, or for the material kinds the material index.
    uintptr_t target = 0;
    uint32_t kind = kBindUnbound;
    // Bit k set when sampled state k has a curve for this target (written by the sampling).
    uint32_t stateMask = 0;
    // The bound component or game object.
    Object* object = nullptr;
};

// The type trees of native classes, built from the first object of a class that is bound and then
// kept for the whole run; script behaviours are never cached (their fields vary by script).
class AnimationTypeTreeCache
{
public:
    AnimationTypeTreeCache() = default;
    ~AnimationTypeTreeCache();
    AnimationTypeTreeCache(const AnimationTypeTreeCache&) = delete;
    AnimationTypeTreeCache& operator=(const AnimationTypeTreeCache&) = delete;

    // The cached tree of the class, built from object when missing.
    const TypeTree& GetTypeTree(int classID, Object& object);
    // Frees every tree.
    void Clear();
    size_t GetCount() const { return m_Trees.size(); }

private:
    std::map<int, TypeTree*> m_Trees;
};

// The process-wide cache, made at start-up and emptied at shut-down.
AnimationTypeTreeCache& GetAnimationTypeTreeCache();

// Binds attribute of object (of class classID, 21 meaning the material properties of a renderer).
// True when bound; target and kind are then set.
bool BindCurve(AnimationTypeTreeCache& cache, int classID, Object& object, const std::string& attribute,
               uintptr_t& outTarget, uint32_t& outKind);
// Finds the key's object below root and binds it; out is cleared first (kind 0 when unbound).
bool BindCurveToObject(AnimationTypeTreeCache& cache, const CurveBindingKey& key, Transform& root, BoundCurve& out);

// Writes one float by the kind (5 to 8, 11 to 13); false when nothing was written: material kinds
// whose index lies beyond the renderer's materials or without an instance material, and kinds
// 1-3, 9, 10 and any other.
bool ApplyBoundFloat(const BoundCurve& bound, float value);
// Writes a transform kind (1 position, 3 scale: three floats; 2 rotation: four); false for other
// kinds. The scale kind of the transform is recomputed after a scale write.
bool ApplyBoundTransformValue(const BoundCurve& bound, const float* values);
// Tells a component or script whose field (kinds 5 and 6) was written in place.
void NotifyBoundObjectWritten(const BoundCurve& bound);
