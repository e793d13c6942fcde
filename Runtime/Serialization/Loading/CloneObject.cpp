#include "Runtime/Serialization/Loading/CloneObject.h"

#include <algorithm>
#include <functional>
#include <string>

#include <sparsehash/dense_hash_set>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/LabelledAllocator.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

namespace
{
constexpr size_t kReservedPairs = 64;
constexpr const char* kCloneSuffix = "(Clone)";

using Pair = TempRemapTable::Pair;

bool SourceLess(const Pair& pair, int source) { return pair.source < source; }
bool PairLess(const Pair& a, const Pair& b) { return a.source < b.source; }

// Instance ids are even and dense; the mix spreads them over the set's power-of-two buckets.
struct VisitedIDHash
{
    size_t operator()(int key) const
    {
        uint32_t a = static_cast<uint32_t>(key);
        a = (a ^ 61u) ^ (a >> 16);
        a += a << 3;
        a ^= a >> 4;
        a *= 0x27d4eb2du;
        a ^= a >> 15;
        return a;
    }
};
using VisitedIDSet = google::dense_hash_set<int, VisitedIDHash, std::equal_to<int>, LabelledAllocator<int, kMemTempAlloc>>;

const char* DisplayName(Object& object)
{
    const char* name = object.GetName();
    return name != nullptr && name[0] != '\0' ? name : Object::ClassIDToString(object.GetClassID());
}

// The write pass of the source into the blocks, then the read pass of those blocks into the
// copy, both with the flags. A stream the copy does not read to its end (a class whose stored
// layout differs between the two objects) is reported.
void CopyThroughBlocks(Object& source, Object& copy, BlockMemoryCacheWriter& blocks, uint32_t flags)
{
    BinaryWriteTransfer write(flags);
    CachedWriter& writer = write.GetCachedWriter();
    writer.InitWrite(blocks);
    source.RunTransfer(write);
    if (!writer.CompleteWriting())
    {
        ORVEL_ERROR_OBJECT(source.GetInstanceID(),
                           "Cloning %s: error while writing serialized data; the copy keeps its default data",
                           DisplayName(source));
        return;
    }
    const size_t length = blocks.GetFileLength();
    MemoryCacherReadBlocks cacher(blocks.GetBlocks(), length, BlockMemoryCacheWriter::kBlockSize);
    BinaryReadTransfer read(flags);
    CachedReader& reader = read.GetCachedReader();
    reader.InitRead(cacher, 0, length);
    copy.RunTransfer(read);
    const size_t end = reader.End();
    if (end != length || reader.IsOutOfBounds())
        ORVEL_ERROR_OBJECT(source.GetInstanceID(),
                           "Cloning %s: error while reading serialized data (%zu of %zu bytes read)",
                           DisplayName(source), end, length);
}

// The copies one production has made, destroyed again when it fails, so that a failed clone
// leaves no half-made object behind. The copies are neither woken nor listed as active, and their
// links name only each other, so plain destruction is enough; components go before their game
// objects (reverse production order).
class ProducedClones
{
public:
    ProducedClones() : m_Objects(kMemTempAlloc), m_Pairs(kMemTempAlloc) {}

    void Add(Object& source, Object& copy)
    {
        m_Objects.push_back(&copy);
        m_Pairs.push_back(Pair{source.GetInstanceID(), copy.GetInstanceID()});
    }
    dynamic_array<Pair>& Pairs() { return m_Pairs; }

    void DestroyAll()
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            Object::DestroySingleObject(m_Objects[i]);
        m_Objects.clear();
        m_Pairs.clear();
    }

private:
    dynamic_array<Object*> m_Objects;
    dynamic_array<Pair> m_Pairs;
};

// A copy of the game object and of each of its components, the copied components listed by the
// copied game object in the source's order. Entries whose link names nothing are passed over.
bool ProduceGameObjectAndComponents(GameObject& gameObject, ProducedClones& produced)
{
    Object* copyObject = Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    if (copyObject == nullptr)
    {
        ORVEL_ERROR_OBJECT(gameObject.GetInstanceID(), "Cannot clone %s: no game object can be produced",
                           gameObject.GetName());
        return false;
    }
    GameObject& copy = static_cast<GameObject&>(*copyObject);
    produced.Add(gameObject, copy);
    const int count = gameObject.GetComponentCount();
    for (int i = 0; i < count; ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        Object* componentCopy = ProduceEmptyClone(*component);
        if (componentCopy == nullptr)
            return false;
        produced.Add(*component, *componentCopy);
        copy.AddComponentToListNoAwake(static_cast<Component*>(componentCopy));
    }
    return true;
}

// The copy's parent and children: the copy reads the source Transform's complete stored form
// (whose game-object, parent and child links a memory copy leaves out) and those links are remapped
// through the table, so each names the copy of what the source's names. The pose read here is
// overwritten by the memory copy that follows. Going through the Transform's own stored form keeps
// the child order and sets the links silently: re-parenting would keep world poses and send
// change notices to copies that hold no data yet.
void LinkTransformCopy(Transform& source, Transform& copy, BlockMemoryCacheWriter& blocks, GenerateIDFunctor& functor)
{
    CopyThroughBlocks(source, copy, blocks, kNoTransferInstructionFlags);
    PPtrRemapTransfer remap(kNoTransferInstructionFlags, &functor, true);
    copy.RunTransfer(remap);
}

void ReportCorruptHierarchy(GameObject& root, Object& where, const char* what)
{
    ORVEL_ERROR_OBJECT(where.GetInstanceID(), "Cannot clone %s: %s at %s; nothing is cloned", root.GetName(), what,
                       DisplayName(where));
}

void RenameClone(Object& copy)
{
    std::string name = copy.GetName() != nullptr ? copy.GetName() : "";
    name += kCloneSuffix;
    copy.SetName(name.c_str());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The remap table

bool TempRemapTable::Insert(int source, int copy)
{
    Pair* place = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source, &SourceLess);
    if (place != m_Pairs.end() && place->source == source)
        return false;
    m_Pairs.insert(place, Pair{source, copy});
    return true;
}

int TempRemapTable::FindCopy(int source) const
{
    const Pair* place = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source, &SourceLess);
    return place != m_Pairs.end() && place->source == source ? place->copy : 0;
}

bool TempRemapTable::AddAll(dynamic_array<Pair>& pairs)
{
    std::sort(pairs.begin(), pairs.end(), &PairLess);
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        if ((i > 0 && pairs[i - 1].source == pairs[i].source) || Contains(pairs[i].source))
            return false;
    }
    const size_t middle = m_Pairs.size();
    m_Pairs.reserve(middle + pairs.size());
    for (const Pair& pair : pairs)
        m_Pairs.push_back(pair);
    std::inplace_merge(m_Pairs.begin(), m_Pairs.begin() + middle, m_Pairs.end(), &PairLess);
    return true;
}

int RemapFunctorTempRemapTable::RemapInstanceID(int instanceID, uint32_t /*metaFlags*/)
{
    const int copy = m_Table->FindCopy(instanceID);
    return copy != 0 ? copy : instanceID;
}

// ---------------------------------------------------------------------------------------------
// Production

Object* ProduceEmptyClone(Object& object)
{
    const int classID = object.GetClassID();
    Object* copy = Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread);
    if (copy == nullptr)
    {
        ORVEL_ERROR_OBJECT(object.GetInstanceID(), "Cannot clone %s: an object of class %s (%d) cannot be produced",
                           DisplayName(object), Object::ClassIDToString(classID), classID);
        return nullptr;
    }
    if (IsDerivedFrom(classID, kMonoBehaviourClassID))
    {
        // Without a script runtime there are no scripts to give, and the copy stays without one.
        const ScriptingBridge* bridge = GetScriptingBridge();
        if (bridge != nullptr && bridge->copyScriptForClone != nullptr)
        {
            const int copyID = copy->GetInstanceID();
            bridge->copyScriptForClone(static_cast<Component*>(copy), static_cast<Component*>(&object));
            // Binding a script may destroy the behaviour (a class that cannot be used): look again.
            copy = Object::IDToPointer(copyID);
        }
        if (copy == nullptr)
        {
            ORVEL_ERROR_OBJECT(object.GetInstanceID(), "Cannot clone %s: its script could not be given to the copy",
                               DisplayName(object));
            return nullptr;
        }
    }
    return copy;
}

Transform* ProduceHierarchyClones(GameObject& gameObject, Transform* transform, TempRemapTable& table)
{
    if (transform != nullptr && transform->GetGameObjectPtr() != &gameObject)
    {
        ReportCorruptHierarchy(gameObject, *transform, "the Transform does not belong to the game object");
        return nullptr;
    }

    struct Node
    {
        GameObject* gameObject;
        Transform* transform;
    };
    // An explicit stack rather than recursion: the depth of a hierarchy is data, and the main
    // thread's stack must not depend on it.
    dynamic_array<Node> pending(kMemTempAlloc);
    dynamic_array<Transform*> sourceTransforms(kMemTempAlloc);
    // Transforms already reached: links that lead back to one (corrupt data) would otherwise make
    // the walk endless.
    VisitedIDSet visited;
    visited.set_empty_key(0);
    ProducedClones produced;

    pending.push_back(Node{&gameObject, transform});
    if (transform != nullptr)
        visited.insert(transform->GetInstanceID());
    bool ok = true;
    while (ok && !pending.empty())
    {
        const Node node = pending.back();
        pending.pop_back();
        ok = ProduceGameObjectAndComponents(*node.gameObject, produced);
        if (!ok || node.transform == nullptr)
            continue;
        sourceTransforms.push_back(node.transform);
        // Pushed last child first, so that the copies are made in the hierarchy's order.
        for (int i = node.transform->GetChildrenCount(); ok && i-- > 0;)
        {
            Transform* child = node.transform->GetChild(i);
            if (child == nullptr)
                continue;
            GameObject* childGameObject = child->GetGameObjectPtr();
            if (childGameObject == nullptr || childGameObject->GetTransformPtr() != child)
            {
                ReportCorruptHierarchy(gameObject, *child, "a child Transform that is not its game object's Transform");
                ok = false;
            }
            else if (child->GetParent() != node.transform)
            {
                ReportCorruptHierarchy(gameObject, *child, "a child Transform whose parent is another Transform");
                ok = false;
            }
            else if (!visited.insert(child->GetInstanceID()).second)
            {
                ReportCorruptHierarchy(gameObject, *child, "a Transform reached twice (the hierarchy links form a cycle)");
                ok = false;
            }
            else
            {
                pending.push_back(Node{childGameObject, child});
            }
        }
    }
    if (ok && !table.AddAll(produced.Pairs()))
    {
        ReportCorruptHierarchy(gameObject, gameObject, "an object listed twice in the hierarchy, or already in the clone table");
        ok = false;
    }
    if (!ok)
    {
        produced.DestroyAll();
        return nullptr;
    }

    RemapFunctorTempRemapTable functor(table);
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    Transform* rootCopy = nullptr;
    for (Transform* source : sourceTransforms)
    {
        Transform* copy = PPtr<Transform>::Dereference(table.FindCopy(source->GetInstanceID()));
        if (copy == nullptr)
            continue;
        LinkTransformCopy(*source, *copy, blocks, functor);
        if (source == transform)
        {
            // The copy's root still names the source's parent, which is outside the set.
            copy->DetachFromParentNoActivation();
            rootCopy = copy;
        }
    }
    return rootCopy;
}

bool ProduceCloneSet(Object& object, TempRemapTable& table)
{
    table.Reserve(kReservedPairs);
    GameObject* gameObject = nullptr;
    if (IsDerivedFrom(object.GetClassID(), GameObject::kClassID))
        gameObject = static_cast<GameObject*>(&object);
    else if (IsDerivedFrom(object.GetClassID(), Component::kClassID))
        gameObject = static_cast<Component&>(object).GetGameObjectPtr();

    if (gameObject != nullptr)
    {
        ProduceHierarchyClones(*gameObject, gameObject->GetTransformPtr(), table);
        return table.Contains(gameObject->GetInstanceID());
    }
    Object* copy = ProduceEmptyClone(object);
    if (copy == nullptr)
        return false;
    table.Insert(object.GetInstanceID(), copy->GetInstanceID());
    return true;
}

Object* CloneObjectSet(Object& object, TempRemapTable& table)
{
    if (!ProduceCloneSet(object, table))
        return nullptr;

    // One writer for the whole set: each object's completion fits its block list to that object's
    // length, and the copy reads the very same blocks.
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(table);
    PPtrRemapTransfer remap(kTransferMemoryCopy, &functor, true);
    for (const Pair& pair : table)
    {
        Object* source = PPtr<Object>::Dereference(pair.source);
        Object* copy = PPtr<Object>::Dereference(pair.copy);
        if (source == nullptr || copy == nullptr)
            continue;
        CopyThroughBlocks(*source, *copy, blocks, kTransferMemoryCopy);
        copy->RunTransfer(remap);
    }
    return PPtr<Object>::Dereference(table.FindCopy(object.GetInstanceID()));
}

void AwakeClones(const TempRemapTable& table)
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const Pair& pair : table)
    {
        Object* copy = PPtr<Object>::Dereference(pair.copy);
        if (copy == nullptr)
            continue;
        copy->SetHideFlags(0);
        queue.Add(copy);
    }
    queue.AwakeInQueueOrder(kAwakeClonedOrAddedFromCode);
}

// ---------------------------------------------------------------------------------------------
// Entry points

Object* CloneObject(Object* object)
{
    if (object == nullptr)
    {
        ORVEL_ERROR("CloneObject: the object to clone is null");
        return nullptr;
    }
    TempRemapTable table(kMemTempAlloc);
    Object* copy = CloneObjectSet(*object, table);
    if (copy != nullptr)
        RenameClone(*copy);
    AwakeClones(table);
    return copy;
}

Object* CloneObjectAt(Object* object, const Vector3f& position, const Quaternionf& rotation)
{
    if (object == nullptr)
    {
        ORVEL_ERROR("CloneObjectAt: the object to clone is null");
        return nullptr;
    }
    TempRemapTable table(kMemTempAlloc);
    Object* copy = CloneObjectSet(*object, table);
    if (copy == nullptr)
    {
        AwakeClones(table);
        return nullptr;
    }

    Transform* root = nullptr;
    if (IsDerivedFrom(copy->GetClassID(), GameObject::kClassID))
        root = static_cast<GameObject*>(copy)->GetTransformPtr();
    else if (IsDerivedFrom(copy->GetClassID(), Component::kClassID))
    {
        GameObject* gameObject = static_cast<Component*>(copy)->GetGameObjectPtr();
        root = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    }
    RenameClone(*copy);
    if (root != nullptr)
    {
        root->SetPosition(position);
        root->SetRotation(rotation);
    }
    AwakeClones(table);
    return copy;
}
