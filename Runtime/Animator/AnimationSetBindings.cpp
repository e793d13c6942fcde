/*
 * Merges the curve bindings of a controller's clips into one ordered set of values and records,
 * for each clip, which of its curves feeds which value. CreateAnimationSetBindings gathers a view
 * of each clip, a sort brings equal bindings together, and BuildAnimationSetLayout turns the runs
 * into value lists, remap tables, layer masks and parameter links. CollectAnimationSetBindingOrder
 * uses the same sort and equality test but stops at the list of distinct bindings. Curve numbers
 * are not stored in bindings: they are running sums of GetBindingCurveCount, so each pass must
 * walk a clip's bindings in their original order. Results come from the caller's allocator and
 * scratch from TempAlloc; the matching destroy functions need that same allocator.
 */
#include "Runtime/Animator/AnimationSetBindings.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Animator/BlendTree.h"
#include "Runtime/Animator/CurveSlots.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Animator/StateMachineConstant.h"
#include "Runtime/Core/MemoryManager.h"

// CreateAnimationSetBindings reinterprets the clip's PPtr array as an int32_t array, so a PPtr of
// another size would make each element after the first read from the wrong place.
static_assert(sizeof(PPtr<Object>) == sizeof(int32_t), "an object-reference table is read as instance ids");

namespace tarvok::animation
{
// Three-way comparison: negative, zero or positive. Two transform bindings compare by attribute
// before path, which groups the same property of different objects; other bindings compare path
// before attribute. For two transforms the remaining fields are ignored, so bindings that differ
// just there count as equal. SetBindingSortKey encodes this same order, and a change to one must
// be made in the other.
int CompareGenericBindings(const GenericBinding& a, const GenericBinding& b)
{
    // Compares with less-than instead of subtracting, so large unsigned values and negative ids
    // cannot wrap around and flip the sign.
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.classID == kTransformClassID && b.classID == kTransformClassID)
    {
        if (a.attribute != b.attribute)
            return order(a.attribute, b.attribute);
        return order(a.path, b.path);
    }
    // The -1 puts a transform ahead of class id 0 and the ids above it. Two transforms have
    // already returned, so at most one of the keys is replaced.
    const int32_t keyA = a.classID == kTransformClassID ? -1 : int32_t(a.classID);
    const int32_t keyB = b.classID == kTransformClassID ? -1 : int32_t(b.classID);
    if (keyA != keyB)
        return order(keyA, keyB);
    if (a.isPPtrCurve != b.isPPtrCurve)
        return order(a.isPPtrCurve, b.isPPtrCurve);
    if (a.customType != b.customType)
        return order(a.customType, b.customType);
    if (a.path != b.path)
        return order(a.path, b.path);
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return order(a.script.GetInstanceID(), b.script.GetInstanceID());
    return order(a.attribute, b.attribute);
}

bool GenericBindingLess::operator()(const GenericBinding& a, const GenericBinding& b) const
{
    // Bindings that compare as zero are equivalent here, so an ordered container using this
    // functor keeps them as one key.
    return CompareGenericBindings(a, b) < 0;
}

// The order of the tests matters. A transform attribute other than position, rotation or scale
// falls through and is typed as a reference or a float like any other binding, and the
// object-reference flag is tested before the muscle case. kLastType marks a muscle curve, which
// occupies a curve number but gets no value in the set.
uint32_t GetBindingValueType(const GenericBinding& binding)
{
    if (binding.classID == kTransformClassID)
    {
        if (binding.attribute == kTransformPosition)
            return kPositionType;
        if (binding.attribute == kTransformRotation)
            return kQuaternionType;
        if (binding.attribute == kTransformScale)
            return kScaleType;
    }
    if (binding.isPPtrCurve != 0)
        return kIntType;
    if (binding.classID == kAnimatorClassID && binding.customType == kMuscleCurveCustomType)
        return kLastType;
    return kFloatType;
}

// Summing these counts gives each binding's first curve in its clip: position, rotation, float and
// scale in that order start at curves 0, 3, 7 and 8. The default of one also covers muscle curves,
// so they still move the numbering on.
uint32_t GetBindingCurveCount(const GenericBinding& binding)
{
    switch (GetBindingValueType(binding))
    {
    case kPositionType:
    case kScaleType:
        return 3;
    case kQuaternionType:
        return 4;
    default:
        return 1;
    }
}

namespace
{
// Scratch of the build on the thread's TempAlloc stack.
template <class T>
struct SetBindingTempAllocator
{
    using value_type = T;
    // Has to be declared because the converting constructor below suppresses the implicit one. The
    // conversion lets a container rebind the allocator to another element type.
    SetBindingTempAllocator() = default;
    template <class U>
    SetBindingTempAllocator(const SetBindingTempAllocator<U>&)
    {
    }
    // Standard containers expect a failed allocation to throw, so a null pointer is turned into
    // bad_alloc. Alignment is 16 bytes or the type's own if that is larger.
    T* allocate(size_t n)
    {
        void* p = MallocWithLabel(n * sizeof(T), int(std::max<size_t>(16, alignof(T))), kMemTempAlloc);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, kMemTempAlloc); }
    // The allocator holds no state, so memory taken through one instance may be freed through any
    // other, which lets vectors swap or move their buffers.
    template <class U>
    bool operator==(const SetBindingTempAllocator<U>&) const
    {
        return true;
    }
};

template <class T>
using SetBindingTempVector = std::vector<T, SetBindingTempAllocator<T>>;

// An entry begins as new, becomes constant when its first clip holds constant values for it, and
// becomes animated as soon as a clip disagrees. Animated is final. The union pass visits each
// entry at least once, so none is still new afterwards.
enum SetBindingState : uint8_t
{
    kSetBindingNew,
    kSetBindingConstant,
    kSetBindingAnimated,
};

// One distinct binding of the set. The union pass fills the state and the constants; the kind pass
// fills type, index and curveCount. The index counts within one remap kind, not across the set,
// and stays -1 for a muscle curve.
struct SetBindingEntry
{
    uint32_t type = kLastType;
    int32_t index = -1;
    int32_t curveCount = -1;
    SetBindingState state = kSetBindingNew;
    uint8_t constantCount = 0;
    // Four floats hold the widest transform value, a rotation; a position or scale uses the first
    // three.
    float constantValues[4] = {};
};


// One binding of one clip: the ordered set is these records sorted by binding, equal bindings in
// clip order (then in their order within the clip), so that each run of equal records is one
// entry of the set visited clip after clip.
struct SetBindingRecord
{
    // The binding order as three words compared in turn (SetBindingSortKey), so that the sort
    // compares integers held in the record instead of following the pointer into each binding.
    uint64_t key[3];
    // Points into the clip's own binding list, so the clips must stay alive and unchanged while
    // records are in use.
    const GenericBinding* binding;
    uint32_t clip;
    uint64_t curve; // the binding's first curve in its clip
};

// CompareGenericBindings as a key, then the binding's position among all bindings of all clips
// (the low half of the last word): transforms first, by attribute then path; then the others by
// class id, object-reference flag, custom type, path, script (a signed instance id, biased so that
// it compares unsigned) and attribute.
void SetBindingSortKey(const GenericBinding& binding, uint32_t sequence, uint64_t key[3])
{
    // A transform's first word is its bare attribute, below 2^32, while other bindings start at
    // 2^32 or above, so transforms sort first. The upper half of the last word stays zero because
    // attribute is already in the first.
    if (binding.classID == kTransformClassID)
    {
        key[0] = uint64_t(binding.attribute);
        key[1] = uint64_t(binding.path) << 32;
        key[2] = sequence;
        return;
    }
    // The custom type takes the low eight bits and the reference flag the bit above, so the flag
    // decides first: flag 1 with type 5 gives 261, which sorts after flag 0 with type 200.
    const uint64_t kind = (uint64_t(binding.isPPtrCurve) << 8) | binding.customType;
    // The added one keeps class id 0 apart from the transforms: its word starts at 1 << 32 instead
    // of 0.
    key[0] = (uint64_t(binding.classID + 1u) << 32) | kind;
    // Flipping the top bit maps signed order to unsigned order: ids -1, 0 and 1 become 0x7FFFFFFF,
    // 0x80000000 and 0x80000001.
    key[1] = (uint64_t(binding.path) << 32) | (uint32_t(binding.script.GetInstanceID()) ^ 0x80000000u);
    key[2] = (uint64_t(binding.attribute) << 32) | sequence;
}

uint32_t SetBindingSequence(const SetBindingRecord& record)
{
    // Both key layouts keep the sequence in the low 32 bits of the last word, so the cast drops
    // whatever stands above it.
    return uint32_t(record.key[2]);
}

// Whether two records name the same binding (their keys without the sequence).
bool SameSetBinding(const SetBindingRecord& a, const SetBindingRecord& b)
{
    // The shift removes the sequence, which differs for each record. For two transforms it leaves
    // zero on both sides, so attribute and path alone decide.
    return a.key[0] == b.key[0] && a.key[1] == b.key[1] && (a.key[2] >> 32) == (b.key[2] >> 32);
}

// The clips that take part: the first 496 on the stack, more in TempAlloc.
constexpr uint32_t kSetBindingStackClips = 496;

// A borrowed view of one clip. A null muscle means the clip takes no part and yields no records; a
// clip with a muscle constant but no bindings keeps a count of zero.
struct SetBindingClipView
{
    const ClipMuscleConstant* muscle = nullptr;
    const GenericBinding* bindings = nullptr;
    uint32_t bindingCount = 0;
};

// The records of every clip with a muscle constant, sorted; clipOffsets[c] is the sequence of
// clip c's first binding (clipCount + 1 entries).
void SortSetBindingRecords(const SetBindingClipView* clips, uint32_t clipCount,
                           SetBindingTempVector<SetBindingRecord>& records, SetBindingTempVector<uint32_t>& clipOffsets)
{
    // A running sum of binding counts. With 3 bindings, a clip without a muscle constant and then
    // 2 bindings, the offsets are 0, 3, 3 and 5.
    clipOffsets.assign(size_t(clipCount) + 1, 0);
    size_t total = 0;
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        clipOffsets[c] = uint32_t(total);
        if (clips[c].muscle != nullptr)
            total += clips[c].bindingCount;
    }
    clipOffsets[clipCount] = uint32_t(total);
    records.clear();
    records.reserve(total);
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        if (clips[c].muscle == nullptr)
            continue;
        // Curve numbers restart at zero for each clip, unlike the sequence, which runs on across
        // the clips.
        uint64_t curve = 0;
        for (uint32_t b = 0; b < clips[c].bindingCount; ++b)
        {
            const GenericBinding& binding = clips[c].bindings[b];
            SetBindingRecord& record = records.emplace_back();
            // Each sequence is used once, from 0 to total - 1 without gaps. It is both the
            // tie-breaker of the sort and the index that later leads from a clip's binding to its
            // entry.
            SetBindingSortKey(binding, clipOffsets[c] + b, record.key);
            record.binding = &binding;
            record.clip = c;
            record.curve = curve;
            curve += GetBindingCurveCount(binding);
        }
    }
    // std::sort does not keep equal elements in order, but the sequence in the last word rules out
    // ties, so equal bindings still end up in clip order and the result is the same on each run.
    std::sort(records.begin(), records.end(), [](const SetBindingRecord& a, const SetBindingRecord& b) {
        if (a.key[0] != b.key[0])
            return a.key[0] < b.key[0];
        if (a.key[1] != b.key[1])
            return a.key[1] < b.key[1];
        return a.key[2] < b.key[2];
    });
}

// Just these types can become constant entries; floats, references and muscle curves are treated
// as animated wherever their curves lie.
bool SetBindingIsTransformValue(uint32_t type)
{
    return type == kPositionType || type == kQuaternionType || type == kScaleType;
}

// Returns -1 for a type without a remap table. Callers must test for it before using the result as
// an array index, as muscle curves do reach this function.
int SetBindingRemapKind(uint32_t type)
{
    switch (type)
    {
    case kPositionType:
        return kRemapPosition;
    case kQuaternionType:
        return kRemapRotation;
    case kScaleType:
        return kRemapScale;
    case kFloatType:
        return kRemapFloat;
    case kIntType:
        return kRemapInteger;
    default:
        return -1;
    }
}

// Streamed + dense curves come before the constant ones.
uint32_t SetBindingFirstConstantCurve(const ClipMuscleConstant& muscle)
{
    // Without a clip the result is 0, so each transform curve looks constant; the union pass then
    // finds no constant data and marks the entry animated.
    const Clip* clip = muscle.m_Clip.Get();
    return clip != nullptr ? clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount : 0;
}

// Finds the largest active leaf count of any single blend tree over all layers and states,
// skipping null ones, and doubles it. Trees of 3 and 5 leaves give 10, not 16. No controller, or
// no leaf found, gives 2.
uint32_t SetBindingLargestBlendState(const ControllerConstant* controller)
{
    uint32_t largest = 0;
    if (controller == nullptr)
        return 2;
    for (uint32_t l = 0; l < controller->m_LayerCount; ++l)
    {
        const LayerConstant* layer = controller->GetLayer(l);
        const StateMachineConstant* machine = layer != nullptr ? controller->GetStateMachine(layer->m_StateMachineIndex) : nullptr;
        if (machine == nullptr)
            continue;
        for (uint32_t s = 0; s < machine->m_StateConstantCount; ++s)
        {
            const StateConstant* state = machine->m_StateConstantArray[s].Get();
            if (state == nullptr)
                continue;
            for (uint32_t t = 0; t < state->m_BlendTreeCount; ++t)
                largest = std::max(largest, GetBlendTreeMaxActiveLeafCount(state->m_BlendTreeConstantArray[t].Get()));
        }
    }
    return largest == 0 ? 2 : 2 * largest;
}

// Moves a scratch list into memory that outlives the build. An empty list gives a null pointer, so
// readers must go by the count stored next to it.
template <class T>
T* SetBindingCopyArray(const T* source, size_t count, memory::Allocator& allocator)
{
    if (count == 0)
        return nullptr;
    T* items = allocator.ConstructArray<T>(count, 4);
    if (items != nullptr)
        std::copy(source, source + count, items);
    return items;
}

void SetBindingBuildMask(ValueArrayMask* mask, const ValueArrayConstant& constant, const SkeletonMask* skeletonMask)
{
    // A missing skeleton mask and one without elements mean the same: every value is on.
    const bool noMask = skeletonMask == nullptr || skeletonMask->m_Count == 0;
    for (uint32_t v = 0; v < constant.m_Count; ++v)
    {
        const ValueConstant& value = constant.m_ValueArray[v];
        bool on = noMask || value.m_Type == kFloatType;
        // Testing the flag first ends the search at the first match and also protects the null
        // case: without a mask the flag is already set, so skeletonMask is not dereferenced.
        for (uint32_t e = 0; !on && e < skeletonMask->m_Count; ++e)
        {
            const SkeletonMaskElement& element = skeletonMask->m_Data[e];
            on = element.m_Weight > 0.0f && element.m_PathHash == value.m_ID;
        }
        const uint8_t flag = on ? 1 : 0;
        // m_Index counts within the value's own type, so each type writes to its own array. An
        // index beyond that array is skipped.
        switch (value.m_Type)
        {
        case kFloatType:
            if (value.m_Index < mask->m_FloatCount)
                mask->m_FloatValues[value.m_Index] = flag;
            break;
        case kIntType:
            if (value.m_Index < mask->m_IntCount)
                mask->m_IntValues[value.m_Index] = flag;
            break;
        case kPositionType:
            if (value.m_Index < mask->m_PositionCount)
                mask->m_PositionValues[value.m_Index] = flag;
            break;
        case kQuaternionType:
            if (value.m_Index < mask->m_QuaternionCount)
                mask->m_QuaternionValues[value.m_Index] = flag;
            break;
        case kScaleType:
            if (value.m_Index < mask->m_ScaleCount)
                mask->m_ScaleValues[value.m_Index] = flag;
            break;
        default:
            break;
        }
    }
}

// Expects result.m_AnimationSet to exist with its clip, layer and parameter arrays already sized
// by CreateAnimationSet. The passes depend on each other: states decide the order, the order
// decides the indices, and the remap tables, values and masks are built from those indices.
void BuildAnimationSetLayout(const ControllerConstant& controller, const SetBindingClipView* clips, uint32_t clipCount,
                             AnimationSetBindings& result, memory::Allocator& allocator)
{
    AnimationSet& set = *result.m_AnimationSet;

    // Union pass: the distinct bindings in binding order, each with its constant state from its
    // clips in clip order. entryOf maps a binding's sequence to its entry.
    SetBindingTempVector<SetBindingRecord> records;
    SetBindingTempVector<uint32_t> clipOffsets;
    SortSetBindingRecords(clips, clipCount, records, clipOffsets);
    SetBindingTempVector<SetBindingEntry> entries;
    SetBindingTempVector<const GenericBinding*> keys;
    SetBindingTempVector<uint32_t> entryOf(records.size());
    for (size_t r = 0; r < records.size(); ++r)
    {
        const SetBindingRecord& record = records[r];
        const GenericBinding& binding = *record.binding;
        // Sorting has put equal bindings side by side, so comparing with the previous record is
        // enough to detect a new entry. The first record of a run supplies the binding that stands
        // for the whole run.
        if (r == 0 || !SameSetBinding(records[r - 1], record))
        {
            entries.emplace_back();
            keys.push_back(&binding);
        }
        entryOf[SetBindingSequence(record)] = uint32_t(entries.size() - 1);
        SetBindingEntry& entry = entries.back();
        // Cannot be null, because the sort creates no records for a clip without a muscle
        // constant.
        const ClipMuscleConstant& muscle = *clips[record.clip].muscle;
        const uint32_t type = GetBindingValueType(binding);
        const uint32_t count = GetBindingCurveCount(binding);
        const uint32_t firstConstant = SetBindingFirstConstantCurve(muscle);
        // With 5 streamed and 2 dense curves the constants begin at curve 7. A position at curve 7
        // then reads constants 0 to 2, and a rotation at curve 10 reads 3 to 6, which needs at
        // least 7 constants. Clips that lack the binding have no record here and do not affect its
        // state.
        if (SetBindingIsTransformValue(type) && record.curve >= firstConstant)
        {
            // A constant curve: the clip's constant values, when the clip holds all of them.
            const Clip* clip = muscle.m_Clip.Get();
            const uint32_t constantCount = clip != nullptr ? clip->m_ConstantClip.curveCount : 0;
            const float* constants = clip != nullptr ? clip->m_ConstantClip.data.Get() : nullptr;
            const uint64_t first = record.curve - firstConstant;
            const bool held = constants != nullptr && first + count <= constantCount;
            if (!held)
                entry.state = kSetBindingAnimated;
            else if (entry.state == kSetBindingNew)
            {
                // The first clip sets the reference values. Later clips must match them bit for
                // bit, so even 0.0 against -0.0 makes the entry animated.
                entry.state = kSetBindingConstant;
                entry.constantCount = uint8_t(count);
                std::memcpy(entry.constantValues, constants + first, count * sizeof(float));
            }
            else if (entry.state == kSetBindingConstant &&
                     (entry.constantCount != count ||
                      std::memcmp(entry.constantValues, constants + first, count * sizeof(float)) != 0))
                entry.state = kSetBindingAnimated;
        }
        else
            entry.state = kSetBindingAnimated;
    }

    // Ordering pass: animated entries, then constant ones, each in binding order.
    SetBindingTempVector<uint32_t> order;
    // If entries 0 to 3 are constant, animated, constant and animated, the order becomes 1, 3, 0,
    // 2. Within each kind the animated values therefore have the lower indices.
    order.reserve(entries.size());
    for (uint32_t e = 0; e < entries.size(); ++e)
        if (entries[e].state == kSetBindingAnimated)
            order.push_back(e);
    for (uint32_t e = 0; e < entries.size(); ++e)
        if (entries[e].state != kSetBindingAnimated)
            order.push_back(e);

    // Kind pass.
    uint32_t kindCounts[kRemapKindCount] = {};
    SetBindingTempVector<GenericBinding> floats, references;
    SetBindingTempVector<TransformBinding> transforms;
    SetBindingTempVector<float> constantValues;
    uint32_t animatedTransforms = 0;
    SetBindingTempVector<uint32_t> transformEntries;
    for (uint32_t e : order)
    {
        const GenericBinding& binding = *keys[e];
        SetBindingEntry& entry = entries[e];
        // Type and curve count must be set before muscle curves are skipped below, since the remap
        // pass needs the count to step over them.
        entry.type = GetBindingValueType(binding);
        entry.curveCount = int32_t(GetBindingCurveCount(binding));
        const int kind = SetBindingRemapKind(entry.type);
        if (kind < 0)
            continue; // a muscle curve: a curve number, no value
        // Numbers the values of each kind separately: two positions and one float get 0, 1 and 0.
        // After the loop the counters are the remap table sizes.
        entry.index = int32_t(kindCounts[kind]++);
        if (SetBindingIsTransformValue(entry.type))
        {
            transforms.push_back({binding.path, binding.attribute});
            transformEntries.push_back(e);
            // Animated entries come first, so the list size after the last animated transform is
            // the length of the animated part. Constant values are packed in transform order
            // without gaps: a position and then a rotation fill floats 0 to 2 and 3 to 6.
            if (entry.state == kSetBindingAnimated)
                animatedTransforms = uint32_t(transforms.size());
            else
                constantValues.insert(constantValues.end(), entry.constantValues,
                                      entry.constantValues + entry.constantCount);
        }
        else if (entry.type == kIntType)
            references.push_back(binding);
        else
            floats.push_back(binding);
    }

    // Remap pass: where each clip's curves land.
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        const SetBindingClipView& view = clips[c];
        if (view.muscle == nullptr)
            continue;
        AnimationSetClip& clipEntry = set.m_ClipArray[c];
        for (uint32_t k = 0; k < kRemapKindCount; ++k)
        {
            // One table per kind, sized for the whole set and not for this clip. A -1 left in
            // place means that the clip has no curve for that value.
            int16_t* table = allocator.ConstructArray<int16_t>(kindCounts[k], 2);
            if (table != nullptr)
                std::fill(table, table + kindCounts[k], int16_t(-1));
            clipEntry.m_RemapTables[k] = table;
        }
        const Clip* clip = view.muscle->m_Clip.Get();
        const uint64_t clipCurves = clip != nullptr ? GetClipCurveTotal(*clip) : 0;
        uint64_t curve = 0;
        uint64_t needed = 0;
        for (uint32_t b = 0; b < view.bindingCount; ++b)
        {
            // Clip offset plus position is the sequence given out by the sort. If a clip names the
            // same binding twice, the later usable curve overwrites the earlier one in the table.
            const SetBindingEntry& entry = entries[entryOf[clipOffsets[c] + b]];
            const int kind = SetBindingRemapKind(entry.type);
            // A curve the clip does not have, or that a 16-bit entry cannot name, feeds nothing.
            if (kind >= 0 && curve < clipCurves && curve <= uint64_t(std::numeric_limits<int16_t>::max()))
                clipEntry.m_RemapTables[kind][entry.index] = int16_t(curve);
            // Advances even when the curve was not recorded, or the curves after it would be
            // numbered wrongly.
            curve += uint32_t(entry.curveCount);
            // Keeps the end of the last animated binding. With animated curves 0 to 2 and a
            // constant rotation at 3 to 6, it stays 3.
            if (entry.state == kSetBindingAnimated)
                needed = curve;
        }
        // Curves named by muscle slots are needed as well: a largest slot of 11 asks for 12
        // curves, and no slot above -1 adds nothing. The sum is done in 64 bits so that the
        // largest index cannot overflow.
        int32_t largestSlot = -1;
        for (size_t s = 0; s < kClipMuscleSlotCount; ++s)
            largestSlot = std::max(largestSlot, view.muscle->m_IndexArray[s]);
        needed = std::max<uint64_t>(needed, uint64_t(int64_t(largestSlot) + 1));
        clipEntry.m_NeededCurveCount = uint32_t(std::min<uint64_t>(needed, std::numeric_limits<uint32_t>::max()));
    }

    // Value constant: floats, integers, then transforms.
    const uint32_t valueCount = uint32_t(floats.size() + references.size() + transforms.size());
    // Created with one uniform type, then each element is overwritten below with its real id, type
    // and index. Floats and references are identified by attribute, transforms by path.
    ValueArrayConstant* constant = CreateUniformValueArrayConstant(kFloatType, valueCount, allocator);
    set.m_ValueConstant = constant;
    uint32_t v = 0;
    for (uint32_t j = 0; j < floats.size(); ++j, ++v)
        constant->m_ValueArray[v] = ValueConstant{floats[j].attribute, 0, kFloatType, j};
    for (uint32_t j = 0; j < references.size(); ++j, ++v)
        constant->m_ValueArray[v] = ValueConstant{references[j].attribute, 0, kIntType, j};
    for (size_t t = 0; t < transforms.size(); ++t)
    {
        // The list mixes the transform kinds, so the entry's own index is used instead of t. With
        // two positions and then a rotation, the rotation is at t = 2 but has index 0.
        const SetBindingEntry& entry = entries[transformEntries[t]];
        constant->m_ValueArray[v++] = ValueConstant{transforms[t].m_Path, 0, entry.type, uint32_t(entry.index)};
    }

    // Layer masks.
    for (uint32_t l = 0; l < set.m_LayerCount; ++l)
    {
        // Must follow the value constant, whose types and indices decide which flags are written.
        // A null layer counts as having no skeleton mask.
        ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
        const LayerConstant* layer = controller.GetLayer(l);
        SetBindingBuildMask(mask, *constant, layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr);
        set.m_LayerMasks[l] = mask;
    }

    // Parameter links: float curves on the animator drive the controller value of their attribute.
    const ValueArrayConstant* parameters = controller.m_Values.Get();
    for (uint32_t j = 0; j < floats.size(); ++j)
    {
        if (floats[j].classID != kAnimatorClassID)
            continue;
        // A parameter keeps its -1 when no animator float carries its id. If several floats match,
        // the last one in list order is linked.
        const int32_t parameter = FindValueIndex(parameters, floats[j].attribute);
        if (parameter >= 0 && uint32_t(parameter) < set.m_ParameterCount)
            set.m_ParameterLinks[parameter] = int32_t(j);
    }

    const int32_t gravity = FindValueIndex(constant, GetNamedConstantID(kGravityWeightNamedConstant));
    // Stores the index within the value's type, not its position in the value constant; -1 means
    // the set has no such value.
    set.m_GravityWeightIndex = gravity >= 0 ? int32_t(constant->m_ValueArray[gravity].m_Index) : -1;

    result.m_FloatBindingCount = uint32_t(floats.size());
    result.m_FloatBindings = SetBindingCopyArray(floats.data(), floats.size(), allocator);
    result.m_ObjectReferenceBindingCount = uint32_t(references.size());
    result.m_ObjectReferenceBindings = SetBindingCopyArray(references.data(), references.size(), allocator);
    // The first this many transform bindings are animated; the ones after them take their values
    // from m_ConstantValues.
    result.m_AnimatedTransformCount = animatedTransforms;
    result.m_TransformBindingCount = uint32_t(transforms.size());
    result.m_TransformBindings = SetBindingCopyArray(transforms.data(), transforms.size(), allocator);
    result.m_ConstantValueCount = uint32_t(constantValues.size());
    result.m_ConstantValues = SetBindingCopyArray(constantValues.data(), constantValues.size(), allocator);
}
} // namespace

// Allocates the set and the arrays whose sizes are known up front; remap tables, masks and the
// value constant are added by BuildAnimationSetLayout. A null controller gives no layers and no
// parameters.
AnimationSet* CreateAnimationSet(const ControllerConstant* controller, uint32_t clipCount, memory::Allocator& allocator)
{
    AnimationSet* set = allocator.Construct<AnimationSet>(4);
    set->m_MaxBlendState = SetBindingLargestBlendState(controller);
    set->m_LayerCount = controller != nullptr ? controller->m_LayerCount : 0;
    set->m_ClipCount = clipCount;
    set->m_ClipArray = allocator.ConstructArray<AnimationSetClip>(clipCount, 4);
    const ValueArrayConstant* parameters = controller != nullptr ? controller->m_Values.Get() : nullptr;
    set->m_ParameterCount = parameters != nullptr ? parameters->m_Count : 0;
    set->m_ParameterLinks = allocator.ConstructArray<int32_t>(set->m_ParameterCount, 4);
    for (uint32_t i = 0; i < set->m_ParameterCount; ++i)
        set->m_ParameterLinks[i] = -1;
    set->m_LayerMasks = allocator.ConstructArray<ValueArrayMask*>(set->m_LayerCount, 4);
    return set;
}

// Frees what the arrays point to before the arrays themselves, and the set last, because its
// counts drive the loops. The muscle constants and object-reference tables belong to the clips and
// are left alone.
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t l = 0; l < set->m_LayerCount; ++l)
        DestroyValueArrayMask(set->m_LayerMasks[l], allocator);
    for (uint32_t c = 0; c < set->m_ClipCount; ++c)
        for (int16_t* table : set->m_ClipArray[c].m_RemapTables)
            allocator.Deallocate(table);
    allocator.Deallocate(set->m_ClipArray);
    allocator.Deallocate(set->m_ParameterLinks);
    allocator.Deallocate(set->m_LayerMasks);
    DestroyValueArrayConstant(set->m_ValueConstant, allocator);
    allocator.Deallocate(set);
}

// Returns null without a controller; otherwise the caller owns the result and must pass it to
// DestroyAnimationSetBindings. The set keeps pointers into the clips' data, so the clips must
// outlive it. A null clip list counts as empty.
AnimationSetBindings* CreateAnimationSetBindings(const ControllerConstant* controller,
                                                 const AnimationSetClipSource* clips, uint32_t clipCount,
                                                 memory::Allocator& allocator)
{
    if (controller == nullptr)
        return nullptr;
    if (clips == nullptr)
        clipCount = 0;
    AnimationSetBindings* result = allocator.Construct<AnimationSetBindings>(4);
    AnimationSet* set = CreateAnimationSet(controller, clipCount, allocator);
    result->m_AnimationSet = set;
    set->m_IntegerRemapStride = int32_t(sizeof(int32_t));

    SetBindingClipView stackViews[kSetBindingStackClips];
    // Declared outside the branch so that the memory behind views lasts until the layout has been
    // built.
    SetBindingTempVector<SetBindingClipView> heapViews;
    SetBindingClipView* views = stackViews;
    if (clipCount > kSetBindingStackClips)
    {
        heapViews.resize(clipCount);
        views = heapViews.data();
    }
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        AnimationSetClip& entry = set->m_ClipArray[i];
        entry.m_Clip = clips[i].muscleConstant;
        // Clips without a muscle constant keep their place too, so positions in m_ClipArray match
        // the caller's list.
        entry.m_ClipIndex = int32_t(i);
        views[i] = SetBindingClipView{};
        if (entry.m_Clip == nullptr)
            continue;
        views[i].muscle = entry.m_Clip;
        // A clip without bindings still has its muscle constant in the view, so the layout gives
        // it remap tables full of -1 and a curve count taken from its muscle slots.
        if (const AnimationClipBindingConstant* bindings = clips[i].bindings)
        {
            views[i].bindings = bindings->genericBindings.data();
            views[i].bindingCount = uint32_t(bindings->genericBindings.size());
            entry.m_ObjectReferenceCount = uint32_t(bindings->pptrCurveMapping.size());
            if (entry.m_ObjectReferenceCount != 0)
                entry.m_ObjectReferenceTable = reinterpret_cast<const int32_t*>(bindings->pptrCurveMapping.data());
        }
    }
    BuildAnimationSetLayout(*controller, views, clipCount, *result, allocator);
    return result;
}

// Lists the distinct bindings in plain binding order, without the animated-first reordering of the
// built set. The bindings are copied into an ordinary vector, so the result does not depend on the
// clips or on scratch memory.
std::vector<GenericBinding> CollectAnimationSetBindingOrder(const AnimationSetClipSource* clips, uint32_t clipCount)
{
    if (clips == nullptr)
        clipCount = 0;
    SetBindingTempVector<SetBindingClipView> views(clipCount);
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        // Such a clip would contribute no binding, so its view stays empty and the sort passes
        // over it.
        if (clips[c].muscleConstant == nullptr || clips[c].bindings == nullptr)
            continue;
        views[c].muscle = clips[c].muscleConstant;
        views[c].bindings = clips[c].bindings->genericBindings.data();
        views[c].bindingCount = uint32_t(clips[c].bindings->genericBindings.size());
    }
    SetBindingTempVector<SetBindingRecord> records;
    SetBindingTempVector<uint32_t> clipOffsets;
    SortSetBindingRecords(views.data(), clipCount, records, clipOffsets);
    std::vector<GenericBinding> order;
    for (size_t r = 0; r < records.size(); ++r)
        if (r == 0 || !SameSetBinding(records[r - 1], records[r]))
            order.push_back(*records[r].binding);
    return order;
}

// Accepts null. The holder goes last, since the lists and the set are reached through it.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    allocator.Deallocate(bindings->m_FloatBindings);
    allocator.Deallocate(bindings->m_ObjectReferenceBindings);
    allocator.Deallocate(bindings->m_TransformBindings);
    allocator.Deallocate(bindings->m_ConstantValues);
    DestroyAnimationSet(bindings->m_AnimationSet, allocator);
    allocator.Deallocate(bindings);
}
} // namespace tarvok::animation
