/*
 * Keeps the scene tree and computes poses: each node stores a position, rotation and scale
 * relative to its parent, and world values come from combining these up the parent chain. The tree
 * is held twice, as an upward link in the child and a list in the parent, so edits touch both
 * sides and the consistency repair reconciles them, trusting the upward link. Notifying setters
 * store local values, then walk the subtree to drop cached matrices, raise the changed flag and
 * message listening game objects. Matrices are rebuilt on demand from the nearest cached ancestor,
 * which is correct only while a change also clears the caches below it.
 */
#include "Runtime/Objects/Scene/Transform.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MatrixKernels.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/SceneLinks.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

namespace
{
constexpr uint32_t kFatherMetaFlags = 0x10001;
// The tolerance of the scale classification: the float nearest to 0.0001.
constexpr float kScaleKindTolerance = 1e-4f;
constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kRadiansToDegrees = 57.295776f;

// The report lines the consistency repair and the re-parenting refusal carry.
constexpr long kHierarchyLockedLine = 569;
constexpr long kChildNotLoadedLine = 1704;
constexpr long kChildHasOtherParentLine = 1728;
constexpr long kChildLinkedTwiceLine = 1747;

// Copied by value when installed. Each callback is still tested for null before it is called, so a
// table may fill in just some of them.
RectTransformHooks s_RectTransformHooks;
bool s_HasRectTransformHooks = false;
// Nesting of FindRelativeTransformWithPath, process-wide (main thread only).
int s_PathLookupDepth = 0;

// A null Transform, or one without a GameObject, counts as not being destroyed. SetParent relies
// on this when the new parent is null.
bool IsBeingDestroyed(Transform* transform)
{
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsDestroying();
}

// Follows the same null rule as the test above, because SetParent asks it about an old and a new
// parent that may both be absent.
bool IsBeingActivated(Transform* transform)
{
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActivating();
}

// Whether the link names the Transform. A tagged link is compared by id without resolving it, so
// that a Transform that is being destroyed (already out of the id map) is still recognised.
bool LinksTo(const PointerOrID<Transform>& link, const Transform* transform)
{
    if (link.IsResolved())
        return const_cast<PointerOrID<Transform>&>(link).Get() == transform;
    return link.GetInstanceID() == transform->GetInstanceID();
}

// The Transform a link names if it is loaded, without resolving the link and without asking the
// persistent manager to load anything (destructors must not load objects).
Transform* LoadedTransformOrNull(PointerOrID<Transform>& link)
{
    if (link.IsNull())
        return nullptr;
    if (link.IsResolved())
        return link.Get();
    Object* object = Object::IDToPointer(link.GetInstanceID());
    // The class is checked before the cast because an id may name a loaded object of some other
    // class; that case gives null, like an object that is not loaded.
    return object != nullptr && IsDerivedFrom(object->GetClassID(), Transform::kClassID) ? static_cast<Transform*>(object)
                                                                                         : nullptr;
}

// Takes the list and an index instead of a reference to the entry because resolving can load
// objects, and loading can change this very list. A caller that goes on using the index must
// compare it with the list size again.
Transform* ResolveChildLink(Transform::TransformLinks& list, size_t index)
{
    return ResolveLinkInList(list, index, [](PointerOrID<Transform>& link) -> PointerOrID<Transform>& { return link; });
}

void ReportWalkCut(const Transform& origin)
{
    ORVEL_ERROR_OBJECT(
        origin.GetInstanceID(),
        "The Transform hierarchy of '%s' is deeper than %d levels or its links form a cycle; the walk over it was cut short",
        origin.GetName(), Transform::kMaxHierarchyDepth);
}

// One more step of a walk over the hierarchy; false (reported once by the caller's walk) past the
// bound, which only a cycle from corrupt data reaches.
bool StepWithinBound(int& steps, const Transform& origin)
{
    // The counter belongs to the caller and starts at 0. Exactly kMaxHierarchyDepth steps pass;
    // the next one reports and fails, leaving the counter one above the bound.
    if (++steps <= Transform::kMaxHierarchyDepth)
        return true;
    ReportWalkCut(origin);
    return false;
}

// Combines a world type with one more scale kind: 1 and 2 accumulate, the mirror flag toggles.
int CombineTransformType(int type, int kind) { return ((type | kind) & 3) | ((type ^ kind) & TransformTypeMirrored); }

TransformType FinishTransformType(int type)
{
    // Non-uniform absorbs uniform: a chain with one level of each kind has both bits set here and
    // leaves with the non-uniform bit alone. The mirror flag is not touched.
    if ((type & TransformTypeNonUniformScale) != 0)
        type &= ~TransformTypeUniformScale;
    return static_cast<TransformType>(type);
}

// 1/s per component, 0 where |s| <= epsilon: a zero scale collapses instead of giving infinity.
Vector3f InverseScale(const Vector3f& scale)
{
    // For example (2, 0, 4) gives (0.5, 0, 0.25). A NaN component fails the comparison and gives 0
    // as well.
    return {std::fabs(scale.x) > kEpsilon ? 1.0f / scale.x : 0.0f, std::fabs(scale.y) > kEpsilon ? 1.0f / scale.y : 0.0f,
            std::fabs(scale.z) > kEpsilon ? 1.0f / scale.z : 0.0f};
}

// Multiplies the three columns of the rotation, stored one after another in m_Data, by x, y and z.
// That is rotation × scale, so a vector is scaled first and rotated afterwards.
Matrix3x3f RotationAndScale(const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix3x3f m = QuaternionToMatrix3x3(rotation);
    for (int row = 0; row < 3; ++row)
    {
        m.m_Data[row] *= scale.x;
        m.m_Data[row + 3] *= scale.y;
        m.m_Data[row + 6] *= scale.z;
    }
    return m;
}

// The angle is in radians and the axis must have length 1, or the result is not a unit quaternion.
// Half the angle enters the formula: a turn by pi about y gives (0, 1, 0, 0) up to rounding.
Quaternionf AxisAngleRotation(const Vector3f& unitAxis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(angle * 0.5f)};
}

bool IsNonFinite(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // An IEEE float is infinite or NaN exactly when all its exponent bits are set. Testing the
    // bits also works under compiler settings that assume NaN never occurs and drop ordinary
    // floating-point checks.
    return (bits & 0x7f800000u) == 0x7f800000u;
}

// The Transform and its ancestors, the Transform first, for the computations that run from the
// root down. Chains up to kInline deep live on the stack.
class AncestorChain
{
public:
    explicit AncestorChain(Transform& transform) : m_Overflow(kMemTempAlloc)
    {
        int steps = 0;
        for (Transform* walk = &transform; walk != nullptr; walk = walk->GetParent())
        {
            // The Transform itself is pushed without a step, so the bound counts ancestors. If the
            // walk is cut, the last entry is the highest node reached and not a true root.
            if (m_Size > 0 && !StepWithinBound(steps, transform))
                break;
            Push(walk);
        }
    }
    int Size() const { return m_Size; }
    Transform& operator[](int index) { return *m_Entries[index]; }

private:
    static constexpr int kInline = 32;

    void Push(Transform* transform)
    {
        // Runs once, when the 33rd entry arrives: the 32 inline entries move to the overflow
        // array, and later entries are appended there.
        if (m_Size == kInline)
        {
            m_Overflow.assign(m_Inline, m_Inline + kInline);
            m_Entries = m_Overflow.data();
        }
        if (m_Size >= kInline)
        {
            m_Overflow.push_back(transform);
            // Refreshed after each append because growing the array may move its storage.
            m_Entries = m_Overflow.data();
        }
        else
        {
            m_Inline[m_Size] = transform;
        }
        ++m_Size;
    }

    Transform* m_Inline[kInline];
    // Points either into this object or into the overflow storage. A plain member-wise copy of a
    // chain would therefore still point at the source's inline array.
    Transform** m_Entries = m_Inline;
    dynamic_array<Transform*> m_Overflow;
    int m_Size = 0;
};

// Drops the cached matrix and sets the changed flag, storing only what differs. Walks over a
// hierarchy run on several threads each frame (an animator's write-back in a job, then its change
// message on the main thread, and again): a hierarchy already marked is then only read, and its
// lines stay shared between the processors instead of moving to each writer in turn.
inline void MarkTransformFlagsChanged(uint8_t& hasCachedMatrix, uint8_t& hasChanged)
{
    if (hasCachedMatrix != 0)
        hasCachedMatrix = 0;
    if (hasChanged != 1)
        hasChanged = 1;
}

// Visits the Transform and then every descendant depth first, in sibling order (the order the
// notification and the broadcast promise), with an explicit stack instead of recursion. visit
// gets the Transform and its depth below the start. The children are re-read at every step, so a
// visit may change the hierarchy below the node it is on. The walk is bounded in depth and, past
// that, in the number of visits, so that corrupt child lists that link in a cycle cannot make it
// run forever.
template <class Visit>
void WalkSubtree(Transform& start, Visit&& visit)
{
    struct Frame
    {
        // A node on the current path, with the index of the child to look at next. Keeping an
        // index, not an iterator, is what lets the child list change between steps.
        Transform* node;
        int next;
    };
    constexpr int kInline = 32;
    Frame inlineFrames[kInline];
    dynamic_array<Frame> overflow(kMemTempAlloc);
    Frame* frames = inlineFrames;
    int capacity = kInline;
    int size = 0;
    int visits = 1;

    visit(start, 0);
    frames[size++] = {&start, 0};
    while (size > 0)
    {
        // This reference is not used after the growth further down, which may move the frames to
        // new storage.
        Frame& top = frames[size - 1];
        if (top.next >= top.node->GetChildrenCount())
        {
            --size;
            continue;
        }
        Transform* child = top.node->GetChild(top.next++);
        if (child == nullptr)
            continue;
        // A tree never holds more Transforms than are loaded; more visits than that, past the
        // depth bound, means the walk goes round a cycle.
        if (size >= Transform::kMaxHierarchyDepth ||
            (++visits > Transform::kMaxHierarchyDepth && visits > Object::GetLoadedObjectCount()))
        {
            // The whole walk ends here, not just this branch, so nodes not yet reached are neither
            // visited nor marked.
            ReportWalkCut(start);
            return;
        }
        // The number of frames on the stack equals the child's depth: with just the start on it
        // the size is 1, which is the depth of the start's children.
        visit(*child, size);
        if (size == capacity)
        {
            // The first growth goes from 32 to 64 frames and copies the inline ones over. Later
            // growths rely on the resize keeping the elements already in the array.
            overflow.resize_uninitialized(static_cast<size_t>(capacity) * 2);
            if (frames == inlineFrames)
                std::memcpy(overflow.data(), inlineFrames, sizeof(inlineFrames));
            frames = overflow.data();
            capacity *= 2;
        }
        frames[size++] = {child, 0};
    }
}

// Entries of a child list as they lie in a resource image: the 32-bit stored link word (instance
// id with bit 0 set, or 0).
constexpr size_t kStoredLinkSize = 4;
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and life cycle

Transform::Transform(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_LocalPosition(0.0f, 0.0f, 0.0f), m_LocalScale(0.0f, 0.0f, 0.0f), m_Children(kMemDynamicArray)
{
}

Transform::~Transform()
{
    // The destroy rules detach a Transform before deleting it; one deleted any other way must not
    // leave its address behind in its parent or its children. Nothing is loaded from here.
    if (Transform* parent = LoadedTransformOrNull(m_Father))
    {
        // Every entry goes: a parent that listed this Transform twice keeps no address of it.
        TransformLinks& siblings = parent->m_Children;
        for (size_t i = 0; i < siblings.size();)
        {
            // The entry is compared without resolving it. After an erase the index stays, because
            // the next sibling has moved into this place.
            if (LinksTo(siblings[i], this))
            {
                siblings.erase(siblings.begin() + i);
                continue;
            }
            ++i;
        }
    }
    m_Father.SetObject(nullptr);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = LoadedTransformOrNull(m_Children[i]);
        // A child whose parent link already names another Transform keeps that link; just the
        // links that would dangle are cleared.
        if (child != nullptr && LinksTo(child->m_Father, this))
            child->m_Father.SetObject(nullptr);
    }
}

// Gives the identity pose. The constructor leaves the scale at zero, so a new Transform has no
// usable pose until it is reset or filled by a read.
void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero();
    m_LocalScale = Vector3f::one();
    // The scale kind is derived from the scale and decides whether matrices include it, so it has
    // to be refreshed after the scale is written.
    UpdateScaleKind();
    // Set by hand because without a GameObject the notification below, which would also mark the
    // Transform, is not started.
    m_HasCachedMatrix = 0;
    m_HasChanged = 1;
    if (GetGameObjectPtr() != nullptr)
        SendTransformChanged(TransformChangedEverything);
}

void Transform::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Done before the early return, so that Transforms read from a file also drop matrices
    // computed from older values.
    MarkChangedRecursive();
    // Read from a file: the read transfer already classified the scale, and waking a loaded scene
    // must not flood its listeners.
    if ((static_cast<int>(mode) & 1) != 0)
        return;
    UpdateScaleKind();
    SendTransformChanged(TransformChangedPositionRotationScale);
}

// Reports interest only while the GameObject has a handler for the change message. The result is
// the bit that SupportedMessagesDidChange later stores.
uint32_t Transform::GetSupportedMessages()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->WillHandleMessage(kTransformChanged) ? kSupportsTransformChanged : 0u;
}

void Transform::SupportedMessagesDidChange(uint32_t mask)
{
    // Remembered per Transform so that the subtree walk can pass over nodes without listeners and
    // need not ask their GameObjects each time. The flag must fit in the low 8 bits, or the cast
    // would lose it.
    m_SendTransformMessages = static_cast<uint8_t>(mask & kSupportsTransformChanged);
}

// The table is copied, so the caller's struct need not outlive the call. Null uninstalls the
// hooks: the callbacks are emptied and the flag is cleared.
void Transform::SetRectTransformHooks(const RectTransformHooks* hooks)
{
    s_RectTransformHooks = hooks != nullptr ? *hooks : RectTransformHooks();
    s_HasRectTransformHooks = hooks != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Consistency repair

void Transform::RepairParentCycle()
{
    // Floyd's walk: it ends at the root of an acyclic chain or meets itself inside the cycle,
    // whatever the chain's length, without a bound.
    Transform* slow = this;
    Transform* fast = this;
    for (;;)
    {
        Transform* next = fast->GetParent();
        if (next == nullptr)
            return;
        // The fast walker takes two links per round and the slow one takes one. Both start on the
        // same node, so they are compared after moving, not before.
        fast = next->GetParent();
        if (fast == nullptr)
            return;
        // Cannot run off the top, because the fast walker has already passed over this link and
        // found a parent there.
        slow = slow->GetParent();
        if (slow == fast)
            break;
    }
    // Break the cycle at this Transform when it lies on it, else where the walk met (the cycle is
    // above this Transform; its own repair would break it there too).
    Transform* detached = slow;
    // Goes round the cycle once, starting after the meeting point, to see whether this Transform
    // lies on it. For a Transform that is its own parent the loop body never runs and the meeting
    // point is already this Transform.
    for (Transform* walk = slow->GetParent(); walk != slow; walk = walk->GetParent())
        if (walk == this)
            detached = this;
    ORVEL_ERROR_OBJECT(detached->GetInstanceID(),
                       "CheckConsistency: Transform parent links form a cycle; detached the Transform from its parent");
    // Must come before the parent link is cleared, since the removal finds the list through that
    // link.
    detached->RemoveFromParentChildren();
    detached->m_Father.SetObject(nullptr);
}

// Repairs in a fixed order: number values, then cycles in the parent links, then the parent's
// list, and last this Transform's own child list. Each step leans on the ones before it, and the
// child's upward link decides when the two sides disagree.
void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    float* floats[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                       &m_LocalScale.y,    &m_LocalScale.z};
    // Infinite and NaN components become 0 one by one; finite components of the same vector are
    // kept.
    for (float* value : floats)
        if (IsNonFinite(*value))
            *value = 0.0f;
    // Has to follow the loop: a single NaN component would make the length NaN and spread to all
    // four components.
    m_LocalRotation = NormalizeSafe(m_LocalRotation);

    // Breaking a cycle may clear this Transform's parent link, so the parent is fetched after it
    // and not before.
    RepairParentCycle();

    Transform* parent = GetParent();
    if (parent != nullptr && parent->FindChildIterator(this) == parent->m_Children.end())
        parent->m_Children.push_back(PointerOrID<Transform>(this));

    for (size_t i = 0; i < m_Children.size();)
    {
        // Resolving may load the child and change this list, hence the index check and the second
        // look at the entry right after it.
        Transform* child = ResolveChildLink(m_Children, i);
        if (i >= m_Children.size())
            break;
        // The list changed under the look-up: the entry now at this place is looked at afresh.
        if (!m_Children[i].IsResolved())
            continue;
        if (child == nullptr)
        {
            ReportLogMessage("CheckConsistency: Transform child can't be loaded", 0, __FILE__, kChildNotLoadedLine,
                             kLogModeError, GetInstanceID());
            // The index is not advanced after an erase, because the next entry has moved down into
            // this place.
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        // Resolving the child's parent may read it, and what that read repairs may change this list.
        Transform* childParent = child->GetParent();
        if (i >= m_Children.size())
            break;
        if (m_Children[i].Get() != child)
            continue;
        // The child names a different parent, or none, so this list gives way and the child's link
        // is left as it is.
        if (childParent != this)
        {
            m_Children.erase(m_Children.begin() + i);
            ReportLogMessage("CheckConsistency: Transform child has another parent", 0, __FILE__,
                             kChildHasOtherParentLine, kLogModeError, child->GetInstanceID());
            continue;
        }
        bool removedDuplicate = false;
        // Keeps the first of several equal entries. With A, B, A in the list, the scan for the
        // first A passes B and erases the last entry, leaving A, B.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            Transform* other = ResolveChildLink(m_Children, j);
            if (j >= m_Children.size())
                break;
            if (other == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removedDuplicate = true;
                continue;
            }
            ++j;
        }
        // Reported once per child, however many extra entries were erased.
        if (removedDuplicate)
            ReportLogMessage("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous "
                             "links from parent",
                             0, __FILE__, kChildLinkedTwiceLine, kLogModeError, child->GetInstanceID());
        // Reached when the entry at this place has been accepted. The other ways round the loop
        // either erased it or need to look at the same index again.
        ++i;
    }
}

// ---------------------------------------------------------------------------------------------
// Hierarchy

Transform* Transform::GetParent() { return m_Father.Get(); }

// An index outside the list gives null and not an error. Null can also come back for a valid index
// whose link does not resolve, so callers test the result in either case.
Transform* Transform::GetChild(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Children.size())
        return nullptr;
    return ResolveChildLink(m_Children, static_cast<size_t>(index));
}

GameObject* Transform::GetChildGameObject(int index)
{
    Transform* child = GetChild(index);
    return child != nullptr ? child->GetGameObjectPtr() : nullptr;
}

// The iterator is formed after the link is resolved, since resolving may change the list. It stays
// usable just until the list is next edited or resolved.
Transform::iterator Transform::FindChildIterator(const Transform* child)
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (ResolveChildLink(m_Children, i) == child)
            return m_Children.begin() + i;
    return m_Children.end();
}

int Transform::FindChildIndex(const Transform* child)
{
    // The search runs before end() is read, because resolving links during the search may alter
    // the list that end() belongs to.
    const iterator it = FindChildIterator(child);
    return it != m_Children.end() ? static_cast<int>(it - m_Children.begin()) : -1;
}

// Removes one entry from the parent's list and leaves m_Father alone, so callers clear or replace
// that link afterwards. Links are compared without resolving them, which also works for a
// Transform already taken out of the id map.
void Transform::RemoveFromParentChildren()
{
    Transform* parent = m_Father.Get();
    if (parent == nullptr)
        return;
    TransformLinks& siblings = parent->m_Children;
    // The last entry is tried first because it can be removed without shifting the others. This
    // makes tearing down a list from its end cheap.
    if (!siblings.empty() && LinksTo(siblings.back(), this))
    {
        siblings.pop_back();
        return;
    }
    for (size_t i = 0; i < siblings.size(); ++i)
    {
        if (LinksTo(siblings[i], this))
        {
            siblings.erase(siblings.begin() + i);
            return;
        }
    }
}

// Cuts both directions of the link and does nothing else: the local values are not adjusted to
// hold the world pose, and no change message or activation update follows.
void Transform::DetachFromParentNoActivation()
{
    RemoveFromParentChildren();
    m_Father.SetObject(nullptr);
}

// Moves the Transform under a new parent, or to the top level for null, while keeping its world
// pose. It returns false without changing anything when the move is refused, so callers must look
// at the result.
bool Transform::SetParent(Transform* parent)
{
    GameObject* gameObject = GetGameObjectPtr();
    if ((gameObject != nullptr && gameObject->IsDestroying()) || IsBeingDestroyed(parent))
        return false;
    // Both ends are tested, because taking a child away from a list that is being activated
    // disturbs it as much as adding one does.
    if (IsBeingActivated(GetParent()) || IsBeingActivated(parent))
    {
        ReportLogMessage("Cannot change GameObject hierarchy while activating or deactivating the parent.", 0, __FILE__,
                         kHierarchyLockedLine, kLogModeError, GetInstanceID());
        return false;
    }
    // Neither this Transform nor one of its descendants may become its parent. A new parent whose
    // own chain does not end (corrupt data) is refused too.
    int steps = 0;
    // For a null parent the loop does not run, so making a Transform a root passes this test.
    // Inside the loop parent is never null, which makes *parent valid.
    for (Transform* walk = parent; walk != nullptr; walk = walk->GetParent())
    {
        if (walk == this || !StepWithinBound(steps, *parent))
            return false;
    }

    // All three values depend on the old ancestors, so they are read before any link changes.
    const Vector3f worldPosition = GetPosition();
    const Quaternionf worldRotation = GetRotation();
    const Matrix3x3f worldRotationAndScale = GetWorldRotationAndScale();

    Component* rectTransform = nullptr;
    Vector3f rectWorldPosition = worldPosition;
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (s_HasRectTransformHooks && gameObject != nullptr)
    {
        rectTransform = gameObject->GetComponentDerivedFrom(kRectTransformClassID);
        // Called while the old parent is still in place. What it writes to the position and
        // rectangle is handed back to the restore callback once the new pose is set.
        if (rectTransform != nullptr && s_RectTransformHooks.captureBeforeReparent != nullptr)
            s_RectTransformHooks.captureBeforeReparent(rectTransform, rectWorldPosition, rect);
    }

    // Needs the old parent link to find the list, so m_Father is replaced last. Between these
    // lines the two sides of the tree disagree.
    RemoveFromParentChildren();
    if (parent != nullptr)
        parent->m_Children.push_back(PointerOrID<Transform>(this));
    m_Father.SetObject(parent);

    // Rotation has to come before scale: SetWorldRotationAndScale takes the local rotation as
    // final and solves for the scale that remains.
    SetRotation(worldRotation);
    SetPosition(worldPosition);
    SetWorldRotationAndScale(worldRotationAndScale);
    if (rectTransform != nullptr && s_RectTransformHooks.restoreAfterReparent != nullptr)
        s_RectTransformHooks.restoreAfterReparent(rectTransform, rectWorldPosition, rect);
    // Sent after the pose is restored, so that a listener reacting to the new parent sees the
    // final local values. The parent flag also makes the walk update activation on the whole
    // subtree.
    SendTransformChanged(TransformChangedParent);
    // Handlers of the message may have asked for matrices meanwhile; this drops whatever they
    // caused to be cached and raises the changed flag again.
    MarkChangedRecursive();
    return true;
}

void Transform::DetachChildren()
{
    while (!m_Children.empty())
    {
        // A successful SetParent(nullptr) takes the child off this list, so the front entry is a
        // new one each round and no index is needed. Children keep their world pose, as in any
        // re-parenting.
        Transform* child = ResolveChildLink(m_Children, 0);
        if (child == nullptr)
        {
            m_Children.erase(m_Children.begin());
            continue;
        }
        // A refusal (reported by SetParent) leaves the child where it is; trying again would
        // never end.
        if (!child->SetParent(nullptr))
            return;
        // A child whose own parent link names another Transform is not taken off this list by
        // re-parenting it; drop the stale entry.
        if (!m_Children.empty() && ResolveChildLink(m_Children, 0) == child)
            m_Children.erase(m_Children.begin());
    }
}

// Requires a parent, which the three callers check first. The index is a place in the list after
// this Transform has been taken out.
void Transform::MoveAmongSiblings(int index)
{
    Transform* parent = GetParent();
    TransformLinks& siblings = parent->m_Children;
    const iterator it = parent->FindChildIterator(this);
    if (it == siblings.end())
        return;
    // Erased before the index is limited, so the limit is the number of other siblings. In A, B,
    // C, D, moving A to 2 leaves B, C, D and then gives B, C, A, D.
    siblings.erase(it);
    if (index < 0)
        index = 0;
    if (static_cast<size_t>(index) > siblings.size())
        index = static_cast<int>(siblings.size());
    siblings.insert(siblings.begin() + index, PointerOrID<Transform>(this));
    // The order counts as a parent change, so listeners are told and cached matrices are dropped
    // even though the pose is the same.
    SendTransformChanged(TransformChangedParent);
}

void Transform::SetAsLastSibling()
{
    Transform* parent = GetParent();
    if (parent == nullptr || parent->m_Children.size() < 2 ||
        ResolveChildLink(parent->m_Children, parent->m_Children.size() - 1) == this)
        return;
    // The old count is one more than any place left after the removal, and is brought down there:
    // with three siblings 3 is passed and becomes 2.
    MoveAmongSiblings(static_cast<int>(parent->m_Children.size()));
}

void Transform::SetAsFirstSibling()
{
    Transform* parent = GetParent();
    // Already being first returns without a notification, as does having no siblings to move past.
    if (parent == nullptr || parent->m_Children.size() < 2 || ResolveChildLink(parent->m_Children, 0) == this)
        return;
    MoveAmongSiblings(0);
}

void Transform::SetSiblingIndex(int index)
{
    Transform* parent = GetParent();
    if (parent == nullptr)
        return;
    // With four children, 0 or less goes first, 3 or more goes last, and 1 and 2 are moved
    // directly. The direct move notifies even when the Transform is already at that place.
    const int count = parent->GetChildrenCount();
    if (index <= 0)
        SetAsFirstSibling();
    else if (index >= count - 1)
        SetAsLastSibling();
    else if (count >= 2)
        MoveAmongSiblings(index);
}

// A root reports 0. A Transform that its parent's list does not contain reports -1.
int Transform::GetSiblingIndex()
{
    Transform* parent = GetParent();
    return parent != nullptr ? parent->FindChildIndex(this) : 0;
}

// Returns the Transform itself when it has no parent. If the walk is cut short, the highest node
// reached is returned.
Transform* Transform::GetRoot()
{
    Transform* root = this;
    int steps = 0;
    for (Transform* walk = GetParent(); walk != nullptr && StepWithinBound(steps, *this); walk = walk->GetParent())
        root = walk;
    return root;
}

// The walk starts at the Transform itself, so it counts as a child of itself. A null argument
// gives false, because the loop ends before null is ever compared.
bool Transform::IsChildOf(const Transform* other)
{
    int steps = 0;
    for (Transform* walk = this; walk != nullptr; walk = walk->GetParent())
    {
        if (walk == other)
            return true;
        if (!StepWithinBound(steps, *this))
            return false;
    }
    return false;
}

int Transform::GetHierarchyDepth()
{
    int depth = 0;
    // The loop condition does the counting, which is why the body is empty: a root gives 0 and its
    // child gives 1.
    for (Transform* walk = GetParent(); walk != nullptr && StepWithinBound(depth, *this); walk = walk->GetParent())
    {
    }
    // A walk that was cut leaves the counter one past the bound, so the result is brought back to
    // it.
    return depth > kMaxHierarchyDepth ? kMaxHierarchyDepth : depth;
}

// Parents receive the message before their children. A node without a GameObject is passed over,
// but its children are still reached.
void Transform::BroadcastBuiltinMessage(const MessageIdentifier& message, MessageData& data)
{
    WalkSubtree(*this, [&](Transform& transform, int) {
        if (GameObject* gameObject = transform.GetGameObjectPtr())
            gameObject->SendBuiltinMessage(message, data);
    });
}

// ---------------------------------------------------------------------------------------------
// Path lookup

namespace
{
// The count goes up even for a refused call and the destructor lowers it again, so the two stay
// balanced on every return path. Copying is forbidden because a copy would lower it twice.
struct PathLookupDepthGuard
{
    PathLookupDepthGuard() : allowed(++s_PathLookupDepth <= Transform::kMaxPathLookupDepth) {}
    ~PathLookupDepthGuard() { --s_PathLookupDepth; }
    PathLookupDepthGuard(const PathLookupDepthGuard&) = delete;
    PathLookupDepthGuard& operator=(const PathLookupDepthGuard&) = delete;
    bool allowed;
};

// Gives the length up to the first slash, or of the whole string without one: "arm/hand" gives 3.
size_t FirstComponentLength(const char* path)
{
    const char* slash = std::strchr(path, '/');
    return slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
}

// The component is a slice of a longer path with no terminator of its own, so lengths are compared
// first. This also stops "arm" from matching "army".
bool NameEquals(const char* name, const char* component, size_t length)
{
    return std::strlen(name) == length && std::memcmp(name, component, length) == 0;
}
} // namespace

// Consumes one path component per nested call, so "a/b/c" needs three levels, and a path that
// nests deeper than kMaxPathLookupDepth gives null. Inactive objects are found too, since nothing
// here asks about activity.
Transform* Transform::FindRelativeTransformWithPath(const char* path)
{
    PathLookupDepthGuard guard;
    if (!guard.allowed)
        return nullptr;
    if (path == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Transform::FindRelativeTransformWithPath: the path is null");
        return nullptr;
    }
    // Besides a direct call, this serves paths with a trailing slash: after "arm/" matches a
    // child, the rest is empty and the child itself is the result.
    if (path[0] == '\0')
        return this;
    // Two dots climb only when they stand alone or before a slash. A name such as "..a" falls
    // through to the ordinary child search.
    if (path[0] == '.' && path[1] == '.')
    {
        if (path[2] == '\0')
            return GetParent();
        if (path[2] == '/')
        {
            Transform* parent = GetParent();
            return parent != nullptr ? parent->FindRelativeTransformWithPath(path + 3) : nullptr;
        }
    }
    // Leaves the relative search and starts again over the active objects. This also happens
    // part-way: the second slash of "a//b" makes the rest "/b", which is looked up from the roots.
    if (path[0] == '/')
        return FindActiveGameObjectByPath(path);

    const size_t length = FirstComponentLength(path);
    const bool last = path[length] == '\0';
    for (int i = 0; i < GetChildrenCount(); ++i)
    {
        Transform* child = GetChild(i);
        GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        // A null child, a child without a GameObject and a child of another name are all passed
        // over in the same way.
        if (childObject == nullptr || !NameEquals(childObject->GetName(), path, length))
            continue;
        if (last)
            return child;
        // Another child of the same name may hold the rest of the path.
        if (Transform* found = child->FindRelativeTransformWithPath(path + length + 1))
            return found;
    }
    return nullptr;
}

// Tries the first component on the given object and lets the relative lookup handle the rest.
// Activity is checked on the object the path ends at, so a path cannot return an inactive one.
Transform* MatchActiveGameObjectPath(const char* path, GameObject& gameObject, bool rootsOnly)
{
    const size_t length = FirstComponentLength(path);
    if (!NameEquals(gameObject.GetName(), path, length))
        return nullptr;
    Transform* transform = gameObject.GetTransformPtr();
    if (transform == nullptr || (rootsOnly && transform->GetParent() != nullptr))
        return nullptr;
    const char* rest = path + length;
    // One slash after the name is skipped, so "a" and "a/" both end at this object.
    if (*rest == '/')
        ++rest;
    if (*rest == '\0')
        return gameObject.IsActiveInHierarchy() ? transform : nullptr;
    Transform* found = transform->FindRelativeTransformWithPath(rest);
    GameObject* foundObject = found != nullptr ? found->GetGameObjectPtr() : nullptr;
    return foundObject != nullptr && foundObject->IsActiveInHierarchy() ? found : nullptr;
}

Transform* FindActiveGameObjectByPath(const char* path)
{
    if (path == nullptr)
    {
        ORVEL_ERROR("FindActiveGameObjectByPath: the path is null");
        return nullptr;
    }
    // A leading slash limits the first name to objects without a parent: "/a/b" starts at a root
    // called a, while "a/b" may start at any active a.
    const bool rootsOnly = path[0] == '/';
    if (rootsOnly)
        ++path;
    // Catches both the empty path and "/" alone, neither of which names an object.
    if (path[0] == '\0')
        return nullptr;
    const ActiveGameObjectLists lists = GetActiveGameObjectLists();
    // The tagged list is searched first, so when both lists hold a match the tagged object wins.
    for (GameObjectListNode* head : {lists.m_Tagged, lists.m_Untagged})
    {
        if (head == nullptr)
            continue;
        // The list is circular and its head is a marker, not an entry, so the walk starts after
        // the head and stops on returning to it.
        for (GameObjectListNode* node = head->m_Next; node != head; node = node->m_Next)
        {
            if (Transform* found = MatchActiveGameObjectPath(path, *node->m_Owner, rootsOnly))
                return found;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Local pose and the change notification

void Transform::SetLocalPosition(const Vector3f& position)
{
    m_LocalPosition = position;
    SendTransformChanged(TransformChangedPosition);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    // Normalised on the way in because the inverse computations use the conjugate, which equals
    // the inverse for unit quaternions alone.
    m_LocalRotation = NormalizeSafe(rotation);
    SendTransformChanged(TransformChangedRotation);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    // Comes before the notification, since a handler may ask for a matrix, and the kind decides
    // how it is built.
    UpdateScaleKind();
    SendTransformChanged(TransformChangedPositionRotationScale);
}

// Drops the caches and raises the changed flag throughout the subtree, but sends no message, so no
// listener runs during the call.
void Transform::SetLocalPositionSilent(const Vector3f& position)
{
    m_LocalPosition = position;
    MarkChangedRecursive();
}

// Stores the quaternion as given. A caller is expected to pass one of unit length, because later
// inversions take the conjugate.
void Transform::SetLocalRotationSilent(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    MarkChangedRecursive();
}

void Transform::SetLocalScaleSilent(const Vector3f& scale)
{
    m_LocalScale = scale;
    MarkChangedRecursive();
}

// A null pointer leaves that value as it is. Nothing is marked, so matrices cached on this
// Transform and below stay in use until the caller marks the subtree, for example with
// MarkChangedRecursive.
void Transform::SetLocalValuesUnmarked(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale)
{
    if (position != nullptr)
        m_LocalPosition = *position;
    if (rotation != nullptr)
        m_LocalRotation = *rotation;
    if (scale != nullptr)
        m_LocalScale = *scale;
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    SetLocalRotation(EulerToQuaternion(degrees * kDegreesToRadians));
}

// Normalised before the conversion because some setters store rotations without doing so. The
// angles are computed in radians and then turned into degrees.
Vector3f Transform::GetLocalEulerAngles() const { return QuaternionToEuler(NormalizeSafe(m_LocalRotation)) * kRadiansToDegrees; }

void Transform::UpdateScaleKind()
{
    const float x = m_LocalScale.x;
    const float y = m_LocalScale.y;
    const float z = m_LocalScale.z;
    // Comparing x with y and y with z is enough for the classification, though x and z may then
    // differ by almost twice the tolerance.
    if (std::fabs(x - y) < kScaleKindTolerance && std::fabs(y - z) < kScaleKindTolerance)
    {
        // So (1, 1, 1) is no scale and (2, 2, 2) is uniform, while (-1, -1, -1) is filed as
        // non-uniform and mirrored although its components are equal. A zero scale counts as
        // uniform.
        if (std::fabs(x - 1.0f) < kScaleKindTolerance)
            m_ScaleKind = ScaleNone;
        else
            m_ScaleKind = x >= 0.0f ? ScaleUniform : (ScaleNonUniform | ScaleMirrored);
        return;
    }
    // A NaN fails every comparison above and lands here as non-uniform, not mirrored.
    m_ScaleKind = (x * y) * z < 0.0f ? (ScaleNonUniform | ScaleMirrored) : ScaleNonUniform;
}

// Visits parents before children, marking every node but messaging just those with listeners.
// Below the start the position flag is added, so a pure rotation of a parent reaches its children
// as rotation and position.
void Transform::SendTransformChanged(int flags)
{
    WalkSubtree(*this, [flags](Transform& transform, int depth) {
        // Below the changed Transform everything has at least moved.
        const int own = depth == 0 ? flags : (flags | TransformChangedPosition);
        // Marked before the message goes out, so a handler asking for this Transform's matrix gets
        // one built from the new values.
        MarkTransformFlagsChanged(transform.m_HasCachedMatrix, transform.m_HasChanged);
        const bool parentChanged = (own & TransformChangedParent) != 0;
        // A parent change passes even without a listener, because the activation update below has
        // to run for every GameObject in the subtree.
        if (transform.m_SendTransformMessages == 0 && !parentChanged)
            return;
        GameObject* gameObject = transform.GetGameObjectPtr();
        if (gameObject == nullptr)
            return;
        if (transform.m_SendTransformMessages != 0)
        {
            MessageData data;
            data.SetInt(own);
            gameObject->SendBuiltinMessage(kTransformChanged, data);
        }
        if (parentChanged)
            gameObject->UpdateActivationAfterReparent();
    });
}

// The quiet half of SendTransformChanged: the same walk and marks, with no GameObject touched.
void Transform::MarkChangedRecursive()
{
    WalkSubtree(*this, [](Transform& transform, int) {
        MarkTransformFlagsChanged(transform.m_HasCachedMatrix, transform.m_HasChanged);
    });
}

// ---------------------------------------------------------------------------------------------
// World position and rotation

Vector3f Transform::GetPosition()
{
    Vector3f position = m_LocalPosition;
    int steps = 0;
    // Each ancestor scales, rotates and then shifts the running point. With a parent at x = 1,
    // scale 2 and no rotation, a local x of 3 becomes 1 + 2 × 3 = 7. The Transform's own rotation
    // and scale play no part.
    for (Transform* walk = GetParent(); walk != nullptr && StepWithinBound(steps, *this); walk = walk->GetParent())
        position = walk->m_LocalPosition + RotateVectorByQuat(walk->m_LocalRotation, Scale(walk->m_LocalScale, position));
    return position;
}

Quaternionf Transform::GetRotation()
{
    Quaternionf rotation = m_LocalRotation;
    int steps = 0;
    // Ancestors multiply from the left, so the root ends up outermost. Scales are ignored, and a
    // mirrored ancestor does not change the result.
    for (Transform* walk = GetParent(); walk != nullptr && StepWithinBound(steps, *this); walk = walk->GetParent())
        rotation = walk->m_LocalRotation * rotation;
    return rotation;
}

// Does the work of GetPosition and GetRotation in a single climb, for callers that need both.
void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation)
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    int steps = 0;
    for (Transform* walk = GetParent(); walk != nullptr && StepWithinBound(steps, *this); walk = walk->GetParent())
    {
        position = walk->m_LocalPosition + RotateVectorByQuat(walk->m_LocalRotation, Scale(walk->m_LocalScale, position));
        rotation = walk->m_LocalRotation * rotation;
    }
}

TransformType Transform::GetPositionAndRotationWithTransformType(Vector3f& position, Quaternionf& rotation)
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    int type = m_ScaleKind;
    int steps = 0;
    for (Transform* walk = GetParent(); walk != nullptr && StepWithinBound(steps, *this); walk = walk->GetParent())
    {
        position = walk->m_LocalPosition + RotateVectorByQuat(walk->m_LocalRotation, Scale(walk->m_LocalScale, position));
        rotation = walk->m_LocalRotation * rotation;
        // The mirror flag toggles at each mirrored level, so two of them cancel, while the scale
        // bits add up.
        type = CombineTransformType(type, walk->m_ScaleKind);
    }
    return FinishTransformType(type);
}

void Transform::SetPosition(const Vector3f& position)
{
    SetPositionSilent(position);
    SendTransformChanged(TransformChangedPosition);
}

// Changes the local value and nothing else. Unlike the silent local setters it marks nothing, so
// the caller has to mark or notify the subtree afterwards.
void Transform::SetPositionSilent(const Vector3f& position)
{
    Transform* parent = GetParent();
    // Runs the point through the parent's inverse: with a parent at x = 1 and scale 2, a world x
    // of 7 is stored as (7 - 1) / 2 = 3.
    m_LocalPosition = parent != nullptr ? parent->InverseTransformPoint(position) : position;
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    Transform* parent = GetParent();
    // World is parent × local, so local is the inverse of parent × world. The conjugate stands in
    // for the inverse, as parent rotations are taken to be of unit length.
    m_LocalRotation = NormalizeSafe(parent != nullptr ? Conjugate(parent->GetRotation()) * rotation : rotation);
    SendTransformChanged(TransformChangedRotation);
}

void Transform::SetRotationUnnormalized(const Quaternionf& rotation)
{
    SetRotationUnnormalizedSilent(rotation);
    SendTransformChanged(TransformChangedRotation);
}

// Keeps the length of the result as it comes out of the product and marks nothing; the public
// variant above adds the notification.
void Transform::SetRotationUnnormalizedSilent(const Quaternionf& rotation)
{
    Transform* parent = GetParent();
    m_LocalRotation = parent != nullptr ? Conjugate(parent->GetRotation()) * rotation : rotation;
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationSilent(position, rotation);
    // One notification carries both flags, so the subtree is walked and its listeners are called
    // once instead of twice.
    SendTransformChanged(TransformChangedPosition | TransformChangedRotation);
}

void Transform::SetPositionAndRotationSilent(const Vector3f& position, const Quaternionf& rotation)
{
    Transform* parent = GetParent();
    if (parent != nullptr)
    {
        m_LocalPosition = parent->InverseTransformPoint(position);
        m_LocalRotation = NormalizeSafe(Conjugate(parent->GetRotation()) * rotation);
    }
    else
    {
        m_LocalPosition = position;
        m_LocalRotation = NormalizeSafe(rotation);
    }
}

// ---------------------------------------------------------------------------------------------
// World rotation and scale, points and directions

Matrix3x3f Transform::GetWorldRotationAndScale()
{
    // Built bottom up: parent × (R·S of this), so the product order is root first as it must be.
    Matrix3x3f matrix = RotationAndScale(m_LocalRotation, m_LocalScale);
    int steps = 0;
    for (Transform* walk = GetParent(); walk != nullptr && StepWithinBound(steps, *this); walk = walk->GetParent())
        matrix = RotationAndScale(walk->m_LocalRotation, walk->m_LocalScale) * matrix;
    return matrix;
}

// Solves for the local scale that brings the world matrix closest to the given one along the axes,
// keeping the local rotation. The rotation and the parent must already be final when this is
// called.
void Transform::SetWorldRotationAndScale(const Matrix3x3f& matrix)
{
    m_LocalScale = Vector3f::one();
    // With the scale set to one, this is everything except the scale. It is built from the raw
    // local values and not from a cached matrix or the scale kind, so the temporary scale takes
    // effect at once.
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert(); // a singular matrix becomes the zero matrix, and so does the scale
    const Matrix3x3f local = inverse * matrix;
    // Only the diagonal is kept, because a local scale cannot express shear. If the parent has
    // scale 2 and the wanted world scale is 6 with no rotation, the result is 3.
    m_LocalScale = Vector3f(local.Get(0, 0), local.Get(1, 1), local.Get(2, 2));
    UpdateScaleKind();
    SendTransformChanged(TransformChangedPositionRotationScale);
}

Matrix3x3f Transform::GetWorldScaleMatrix()
{
    // Removing the world rotation from rotation × scale leaves the scale part. It has entries off
    // the diagonal when a non-uniform scale sits above a rotation.
    return QuaternionToMatrix3x3(Conjugate(GetRotation())) * GetWorldRotationAndScale();
}

// Reads the diagonal and drops any shear, hence an approximation. A child turned 45 degrees about
// z under a parent scaled (2, 1, 1) reports (1.5, 1.5, 1), and an off-diagonal part of size 0.5 is
// lost.
Vector3f Transform::GetLossyScale()
{
    const Matrix3x3f scale = GetWorldScaleMatrix();
    return {scale.m_Data[0], scale.m_Data[4], scale.m_Data[8]};
}

Vector3f Transform::TransformPoint(const Vector3f& point)
{
    Vector3f result = point;
    int steps = 0;
    // Starts at the Transform itself, unlike GetPosition, so its own scale and rotation act on the
    // point too.
    for (Transform* walk = this; walk != nullptr; walk = walk->GetParent())
    {
        if (walk != this && !StepWithinBound(steps, *this))
            break;
        result = walk->m_LocalPosition + RotateVectorByQuat(walk->m_LocalRotation, Scale(walk->m_LocalScale, result));
    }
    return result;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point)
{
    // The inverse has to run from the root down, but links lead upward, so the chain is gathered
    // first and then read backwards.
    AncestorChain chain(*this);
    Vector3f result = point;
    for (int i = chain.Size() - 1; i >= 0; --i)
    {
        Transform& level = chain[i];
        // Undoes the steps of TransformPoint in reverse order: the shift, then the rotation, and
        // last the scale. An axis with zero scale cannot be undone and gives 0.
        result = RotateVectorByQuat(Conjugate(level.m_LocalRotation), result - level.m_LocalPosition);
        // A scale within the tolerance of unit scale is taken as exactly 1.
        if (level.m_ScaleKind != ScaleNone)
            result = Scale(result, InverseScale(level.m_LocalScale));
    }
    return result;
}

// Uses the rotation alone, so neither scale nor position affects the result and the vector keeps
// its length.
Vector3f Transform::TransformDirection(const Vector3f& direction) { return RotateVectorByQuat(GetRotation(), direction); }

Vector3f Transform::InverseTransformDirection(const Vector3f& direction)
{
    return RotateVectorByQuat(Conjugate(GetRotation()), direction);
}

Vector3f Transform::GetPositionMovingLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint)
{
    // Shifts the current position by the distance between the target and where the local point is
    // now. With the Transform at 5, the point at 7 and the target at 10, the answer is 8.
    return worldTarget - TransformPoint(localPoint) + GetPosition();
}

void Transform::MoveLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint)
{
    SetPosition(GetPositionMovingLocalPointTo(worldTarget, localPoint));
}

// The turn multiplies from the left of the local rotation, so the axis is understood in the
// parent's space. It must have length 1: the division below repairs the quaternion's length, but
// not the wrong angle a longer axis would give.
void Transform::RotateAroundLocalUnitAxis(const Vector3f& unitAxis, float angle)
{
    const Quaternionf rotated = AxisAngleRotation(unitAxis, angle) * m_LocalRotation;
    m_LocalRotation = rotated / Magnitude(rotated);
    SendTransformChanged(TransformChangedRotation);
}

void Transform::RotateAroundLocal(const Vector3f& axis, float angle)
{
    const float sqrLength = SqrMagnitude(axis);
    // Written as a negated comparison so that a NaN axis is refused along with one too short to
    // normalise. In both cases nothing changes and no message is sent.
    if (!(sqrLength > kEpsilon))
        return;
    RotateAroundLocalUnitAxis(axis / std::sqrt(sqrLength), angle);
}

// Brings the world axis into the Transform's own space and multiplies from the right, which equals
// turning the world rotation about the world axis. The position stays, so the Transform turns in
// place.
void Transform::RotateAround(const Vector3f& worldAxis, float angle)
{
    const Vector3f localAxis = InverseTransformDirection(worldAxis);
    const float sqrLength = SqrMagnitude(localAxis);
    if (!(sqrLength > kEpsilon))
        return;
    const Quaternionf rotated = m_LocalRotation * AxisAngleRotation(localAxis / std::sqrt(sqrLength), angle);
    m_LocalRotation = rotated / Magnitude(rotated);
    SendTransformChanged(TransformChangedRotation);
}

// ---------------------------------------------------------------------------------------------
// Matrices

ScaleKind Transform::GetLocalTRSMatrix(Matrix4x4f& matrix) const
{
    // A scale within the tolerance of 1 is left out of the matrix entirely, the same choice the
    // inverse functions make. The returned kind is what callers accumulate along the chain.
    if (m_ScaleKind == ScaleNone)
        matrix.SetTR(m_LocalPosition, m_LocalRotation);
    else
        matrix.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    return static_cast<ScaleKind>(m_ScaleKind);
}

TransformType Transform::FinalizeTransformType(int type)
{
    // If the mirror bit is clear there is nothing to settle and the second climb is skipped. Two
    // mirrored levels set the bit by OR, yet toggle the parity twice and end up not mirrored.
    if ((type & TransformTypeMirrored) != 0)
    {
        // The running type only ORs the mirror flags; whether the mirrors cancel is the parity
        // over the whole chain.
        int flags = type & 3;
        int mirror = 0;
        int steps = 0;
        for (Transform* walk = this; walk != nullptr; walk = walk->GetParent())
        {
            if (walk != this && !StepWithinBound(steps, *this))
                break;
            flags |= walk->m_ScaleKind & 3;
            mirror ^= walk->m_ScaleKind & TransformTypeMirrored;
        }
        type = flags | mirror;
    }
    return FinishTransformType(type);
}

// Stores a result on this Transform alone and leaves the ancestors it passes without a cache. It
// climbs level by level and so needs no array, whatever the depth.
TransformType Transform::CalculateLocalToWorldMatrixSlow(Matrix4x4f& matrix)
{
    if (m_HasCachedMatrix != 0)
    {
        CopyMatrix4x4(m_CachedLocalToWorld.GetPtr(), matrix.GetPtr());
        return static_cast<TransformType>(m_CachedTransformType);
    }
    Matrix4x4f out;
    int type = GetLocalTRSMatrix(out);
    int steps = 0;
    for (Transform* walk = GetParent(); walk != nullptr && StepWithinBound(steps, *this); walk = walk->GetParent())
    {
        if (walk->m_HasCachedMatrix != 0)
        {
            // A cached ancestor already contains everything above it, so one product completes the
            // matrix and the climb stops. The output is also an operand here, so the
            // multiplication must accept overlapping arguments.
            MultiplyMatrices4x4(&walk->m_CachedLocalToWorld, &out, &out);
            type |= walk->m_CachedTransformType;
            break;
        }
        Matrix4x4f local;
        type |= walk->GetLocalTRSMatrix(local);
        MultiplyMatrices4x4(&local, &out, &out);
    }
    CopyMatrix4x4(out.GetPtr(), m_CachedLocalToWorld.GetPtr());
    m_CachedTransformType = FinalizeTransformType(type);
    // Raised after both the matrix and its type are stored, since the flag vouches for the two
    // together.
    m_HasCachedMatrix = 1;
    CopyMatrix4x4(out.GetPtr(), matrix.GetPtr());
    return static_cast<TransformType>(type);
}

// Climbs to the nearest cached ancestor, then works back down and caches each level on the way, so
// siblings asked afterwards need a single product. It depends on every change having cleared the
// flags below it.
TransformType Transform::CalculateLocalToWorldMatrix(Matrix4x4f& matrix)
{
    if (m_HasCachedMatrix != 0)
    {
        CopyMatrix4x4(m_CachedLocalToWorld.GetPtr(), matrix.GetPtr());
        return static_cast<TransformType>(m_CachedTransformType);
    }

    // This Transform and its uncached ancestors up to the nearest valid cache (the base).
    constexpr int kMaxRebuilt = 31;
    Transform* rebuilt[kMaxRebuilt];
    int count = 0;
    Transform* base = nullptr;
    int type = 0;
    rebuilt[count++] = this;
    for (Transform* walk = GetParent(); walk != nullptr; walk = walk->GetParent())
    {
        if (walk->m_HasCachedMatrix != 0)
        {
            base = walk;
            break;
        }
        // The list holds this Transform and 30 ancestors. One more uncached level is handed to the
        // slow variant, which leaves a valid cache there to build on.
        if (count == kMaxRebuilt)
        {
            // A deeper chain: the ancestor above the list is built on its own and serves as the base.
            Matrix4x4f ignored;
            type = walk->CalculateLocalToWorldMatrixSlow(ignored);
            base = walk;
            break;
        }
        rebuilt[count++] = walk;
    }

    // Runs from the highest uncached level down, so the parent's matrix is ready for each entry.
    // With root A cached and C below B below A, the list is C, B: first A × B is stored on B, then
    // that × C on C.
    for (int i = count - 1; i >= 0; --i)
    {
        Transform& entry = *rebuilt[i];
        Matrix4x4f local;
        const int kind = entry.GetLocalTRSMatrix(local);
        if (base == nullptr)
        {
            // Without a base the entry is a root, and its local matrix already is its world
            // matrix.
            CopyMatrix4x4(local.GetPtr(), entry.m_CachedLocalToWorld.GetPtr());
            type |= kind;
        }
        else
        {
            MultiplyMatrices4x4(&base->m_CachedLocalToWorld, &local, &entry.m_CachedLocalToWorld);
            type = type | kind | base->m_CachedTransformType;
        }
        entry.m_CachedTransformType = entry.FinalizeTransformType(type);
        entry.m_HasCachedMatrix = 1;
        // The entry just finished is the parent of the next one, so it becomes the base.
        base = &entry;
    }
    CopyMatrix4x4(m_CachedLocalToWorld.GetPtr(), matrix.GetPtr());
    return static_cast<TransformType>(m_CachedTransformType);
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f matrix;
    CalculateLocalToWorldMatrix(matrix);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalMatrix()
{
    // inverse(root × ... × this) = inverse(this) × ... × inverse(root), built from this Transform up.
    Matrix4x4f result;
    bool first = true;
    int steps = 0;
    for (Transform* walk = this; walk != nullptr; walk = walk->GetParent())
    {
        if (walk != this && !StepWithinBound(steps, *this))
            break;
        Matrix4x4f level;
        // Inverts the shift and rotation of one level directly, without a general matrix
        // inversion, so a zero scale cannot make the step fail.
        level.SetTRInverse(walk->m_LocalPosition, walk->m_LocalRotation);
        if (walk->m_ScaleKind != ScaleNone)
        {
            const Vector3f inverse = InverseScale(walk->m_LocalScale);
            // The inverse scale acts last and therefore multiplies rows, including the fourth
            // column with the translation. A zero scale leaves a row of zeros.
            for (int column = 0; column < 4; ++column)
            {
                level.Get(0, column) *= inverse.x;
                level.Get(1, column) *= inverse.y;
                level.Get(2, column) *= inverse.z;
            }
        }
        // The result is not initialised, so the first level is stored as it is instead of being
        // multiplied.
        if (first)
            result = level;
        else
            MultiplyMatrices4x4(&result, &level, &result);
        first = false;
    }
    return result;
}

// The axes are free of scale, but the position is not: ancestor scales still decide how far out
// the Transform lies.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale()
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale()
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTRInverse(position, rotation);
    return matrix;
}

TransformType Transform::GetWorldScaleMatrix4x4(Matrix4x4f& matrix)
{
    Matrix4x4f localToWorld;
    const TransformType type = CalculateLocalToWorldMatrix(localToWorld);
    // Without scale anywhere in the chain the answer is the identity, and the second climb and the
    // product are saved.
    if ((type & (TransformTypeUniformScale | TransformTypeNonUniformScale)) == 0)
    {
        matrix.SetIdentity();
        return type;
    }
    const Matrix4x4f noScaleInverse = GetWorldToLocalMatrixNoScale();
    MultiplyMatrices4x4(&noScaleInverse, &localToWorld, &matrix);
    // Both factors describe the same position, so the translation cancels except for rounding;
    // this removes what is left.
    matrix.SetPosition(Vector3f::zero());
    return type;
}

// Splits the transform so that world × scale gives the full matrix. With a non-uniform level,
// world is rigid and scale carries the rest; otherwise world keeps the scale, the scale matrix is
// the identity and the factor is reported in uniformScale.
TransformType Transform::GetWorldMatrixAndScale(Matrix4x4f& world, Matrix4x4f& scale, float& uniformScale)
{
    Matrix4x4f product;
    int type = GetLocalTRSMatrix(product);
    // One axis stands for all three, which holds because the product is used just when no level is
    // non-uniform. Levels of 2 and 3 give 6.
    float uniform = m_LocalScale.x;
    int steps = 0;
    for (Transform* walk = GetParent(); walk != nullptr && StepWithinBound(steps, *this); walk = walk->GetParent())
    {
        Matrix4x4f local;
        type = CombineTransformType(type, walk->GetLocalTRSMatrix(local));
        MultiplyMatrices4x4(&local, &product, &product);
        uniform *= walk->m_LocalScale.x;
    }
    const TransformType finished = FinishTransformType(type);
    if ((finished & TransformTypeNonUniformScale) != 0)
    {
        Vector3f position;
        Quaternionf rotation;
        GetPositionAndRotation(position, rotation);
        Matrix4x4f noScaleInverse;
        noScaleInverse.SetTRInverse(position, rotation);
        MultiplyMatrices4x4(&noScaleInverse, &product, &scale);
        scale.SetPosition(Vector3f::zero());
        world.SetTR(position, rotation);
        uniformScale = 1.0f;
    }
    else
    {
        scale.SetIdentity();
        world = product;
        uniformScale = uniform;
    }
    return finished;
}

// ---------------------------------------------------------------------------------------------
// Serialized form

template <class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kMetaSimpleEditor);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kMetaSimpleEditor);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kMetaSimpleEditor);
    // The scale kind is not part of the stored data, so a read derives it here. AwakeAfterLoad
    // relies on this when it returns early for loaded objects.
    if constexpr (TransferFunction::IsReading())
        UpdateScaleKind();
    // A memory copy relinks the hierarchy itself.
    if (transfer.HasFlag(kTransferMemoryCopy))
        return;
    bool childrenDone = false;
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
    {
        // A child list kept in the active resource image: its entries are 32-bit stored link
        // words. In memory a link is pointer-sized, so they are copied into the list rather than
        // referred to in place.
        CachedReader& reader = transfer.GetCachedReader();
        if (reader.GetActiveResourceImage() != nullptr)
        {
            uint32_t count = 0;
            const uint8_t* entries = reader.ReadResourceImageArray(kStoredLinkSize, count);
            // A null array gives an empty list, and the loop below then never touches the pointer.
            m_Children.resize_initialized(entries != nullptr ? count : 0);
            for (uint32_t i = 0; i < m_Children.size(); ++i)
            {
                uint32_t word;
                // Copied byte by byte, so the entries need no particular alignment in the image.
                std::memcpy(&word, entries + i * kStoredLinkSize, sizeof(word));
                m_Children[i].SetStoredWord(word);
            }
            childrenDone = true;
        }
    }
    // The image branch has already consumed the list, and transferring it again would read the
    // field twice.
    if (!childrenDone)
        transfer.Transfer(m_Children, "m_Children", kGameObjectComponentLinkMetaFlags);
    transfer.Transfer(m_Father, "m_Father", kFatherMetaFlags);
}

IMPLEMENT_OBJECT_SERIALIZE(Transform)

// ---------------------------------------------------------------------------------------------
// Class set-up

void Transform::RegisterClass()
{
    // The base class record must exist before a derived class refers to it. The test keeps it from
    // being registered again when another class has done so.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Transform),
                              &ProduceObjectOfClass<Transform>, false);
}

void Transform::RegisterClassID() { RegisterClassCallbacks(kClassID, &Transform::RegisterClass, nullptr, nullptr, nullptr); }
