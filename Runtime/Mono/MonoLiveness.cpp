#include "Runtime/Mono/MonoLiveness.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <mono/metadata/tokentype.h>
#include <mono/metadata/row-indexes.h>

namespace
{
constexpr int kMinimumCapacity = 1000;
constexpr int kReportBatchSize = 64;
// Large arrays are followed in runs of this many elements, so that what a run marks is followed
// before the next run and the process stack stays small.
constexpr int kArrayElementRun = 64;
constexpr int32_t kObjectHeaderSize = static_cast<int32_t>(sizeof(MonoObject));

// ECMA-335 type attributes.
constexpr uint32_t kTypeAttributeInterface = 0x20;
constexpr uint32_t kTypeAttributeAbstract = 0x80;

enum ReportCode : uint8_t
{
    kNotReported = 0,
    kReported = 1,
    kReportedWithBit = 2,
};

// The reference slots of a class, found once. Offsets count from the start of a boxed object, its
// header included, for every class (value types too, as the runtime gives field offsets); a value
// stored unboxed (a struct field, an array element, a static) is read at its address moved back by
// the header.
struct ClassLayout
{
    bool isArray = false;
    // Array of references: every element is a reference.
    bool elementsAreReferences = false;
    // Whether objects of the class hold any reference to follow.
    bool hasReferences = false;
    int32_t elementSize = 0;
    // Non-array: the reference slots of the object. Array of structs: the slots inside one element
    // (boxed offsets of the element class).
    std::vector<int32_t> slots;
    bool reportedFlag = false;
    // The report test's answer, for the filter it was computed for.
    bool reportComputed = false;
    MonoClass* reportFilter = nullptr;
    uint8_t reportCode = kNotReported;
};

// The classes' layouts and the reported classes, kept for the process (classes of the root domain
// are never unloaded). Used under s_WalkMutex only.
std::unordered_map<MonoClass*, ClassLayout>* s_Layouts = nullptr;
std::unordered_set<MonoClass*>* s_ReportedClasses = nullptr;

Mutex& GetWalkMutex()
{
    static Mutex mutex;
    return mutex;
}

std::unordered_map<MonoClass*, ClassLayout>& Layouts()
{
    if (s_Layouts == nullptr)
        s_Layouts = new std::unordered_map<MonoClass*, ClassLayout>();
    return *s_Layouts;
}

std::unordered_set<MonoClass*>& ReportedClasses()
{
    if (s_ReportedClasses == nullptr)
        s_ReportedClasses = new std::unordered_set<MonoClass*>();
    return *s_ReportedClasses;
}

enum class FieldKind
{
    kNone,
    kReference,
    kValueType,
};

// Whether a field of that type can hold references, and how: a reference is read and followed; a
// value type that is not an enumeration is followed in place. Strings cannot reach other objects
// and are dropped; so are by-reference and pointer-like types, primitives and (as the runtime lays
// it out, with no object reference of its own) TypedReference.
FieldKind ClassifyFieldType(MonoType* type, MonoClass** outValueClass)
{
    if (type == nullptr || mono_type_is_byref(type))
        return FieldKind::kNone;
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_CLASS:
    case MONO_TYPE_ARRAY:
    case MONO_TYPE_OBJECT:
    case MONO_TYPE_SZARRAY:
        return FieldKind::kReference;
    case MONO_TYPE_VALUETYPE:
    case MONO_TYPE_GENERICINST:
    {
        MonoClass* klass = mono_class_from_mono_type(type);
        if (klass == nullptr)
            return FieldKind::kNone;
        if (!mono_class_is_valuetype(klass))
            return FieldKind::kReference;
        if (mono_class_is_enum(klass))
            return FieldKind::kNone;
        *outValueClass = klass;
        return FieldKind::kValueType;
    }
    default:
        return FieldKind::kNone;
    }
}

const ClassLayout& GetLayout(MonoClass* klass);

// Appends the slots of a value of class valueClass stored unboxed at byte offset base of the
// containing layout.
void AppendValueSlots(MonoClass* valueClass, int32_t base, std::vector<int32_t>& out)
{
    const ClassLayout& inner = GetLayout(valueClass);
    for (int32_t slot : inner.slots)
        out.push_back(base + slot - kObjectHeaderSize);
}

void AppendInstanceFieldSlots(MonoClass* klass, std::vector<int32_t>& out)
{
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        const uint32_t flags = mono_field_get_flags(field);
        if ((flags & (MONO_FIELD_ATTR_STATIC | MONO_FIELD_ATTR_LITERAL)) != 0)
            continue;
        MonoClass* valueClass = nullptr;
        const FieldKind kind = ClassifyFieldType(mono_field_get_type(field), &valueClass);
        if (kind == FieldKind::kNone)
            continue;
        const int32_t offset = static_cast<int32_t>(mono_field_get_offset(field));
        if (kind == FieldKind::kReference)
            out.push_back(offset);
        else
            AppendValueSlots(valueClass, offset, out);
    }
}

const ClassLayout& GetLayout(MonoClass* klass)
{
    std::unordered_map<MonoClass*, ClassLayout>& layouts = Layouts();
    auto found = layouts.find(klass);
    if (found != layouts.end())
        return found->second;

    ClassLayout layout;
    layout.reportedFlag = ReportedClasses().count(klass) != 0;
    if (mono_class_get_rank(klass) > 0)
    {
        layout.isArray = true;
        MonoClass* element = mono_class_get_element_class(klass);
        layout.elementSize = mono_array_element_size(klass);
        // Elements follow the rules of fields: arrays of strings, enumerations, primitives and
        // pointers hold nothing to follow.
        MonoClass* valueClass = nullptr;
        const FieldKind kind = element != nullptr ? ClassifyFieldType(mono_class_get_type(element), &valueClass) : FieldKind::kNone;
        if (kind == FieldKind::kReference)
        {
            layout.elementsAreReferences = true;
            layout.hasReferences = true;
        }
        else if (kind == FieldKind::kValueType)
        {
            layout.slots = GetLayout(valueClass).slots;
            layout.hasReferences = !layout.slots.empty();
        }
    }
    else
    {
        // Field offsets exist once the class is set up; an object of it exists, or it is the
        // class of a field of one, so this only completes what the runtime has begun.
        mono_class_init(klass);
        if (MonoClass* parent = mono_class_get_parent(klass))
            layout.slots = GetLayout(parent).slots;
        AppendInstanceFieldSlots(klass, layout.slots);
        layout.hasReferences = !layout.slots.empty();
    }
    // A layout made while a nested one was made may already be there: the map holds one of them.
    return layouts.emplace(klass, std::move(layout)).first->second;
}

// The collector's pause, as the Boehm collector inside the runtime's library offers it. The symbols
// are looked up in that library itself, so that another copy of the collector that the process may
// have loaded is never paused by mistake.
struct CollectorPause
{
    void (*disable)() = nullptr;
    void (*enable)() = nullptr;
    bool resolved = false;
};

CollectorPause& GetCollectorPause()
{
    static CollectorPause pause;
    if (pause.resolved)
        return pause;
    pause.resolved = true;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&mono_thread_attach), &info) == 0 || info.dli_fname == nullptr)
        return pause;
    void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return pause;
    pause.disable = reinterpret_cast<void (*)()>(dlsym(library, "GC_disable"));
    pause.enable = reinterpret_cast<void (*)()>(dlsym(library, "GC_enable"));
    if (pause.disable == nullptr || pause.enable == nullptr)
    {
        pause.disable = nullptr;
        pause.enable = nullptr;
        ORVEL_ERROR(
            "The managed-heap walk cannot pause the runtime's collector; a collection during the walk could free objects it reads, so no walk is made");
    }
    // The library stays loaded for the process: the reference taken here is never dropped.
    return pause;
}

// The non-generic classes of a module that have static fields able to hold references.
struct StaticClass
{
    MonoClass* klass;
    std::vector<MonoClassField*> referenceFields;
    std::vector<std::pair<MonoClassField*, MonoClass*>> valueFields;
};

struct ModuleStatics
{
    std::vector<StaticClass> classes;
};

std::unordered_map<MonoImage*, ModuleStatics>* s_ModuleStatics = nullptr;

// Generic type definitions (and the types nested in them) have no static storage of their own.
bool IsGenericDefinition(MonoClass* klass)
{
    for (MonoClass* level = klass; level != nullptr; level = mono_class_get_nesting_type(level))
    {
        const char* name = mono_class_get_name(level);
        if (name != nullptr && std::strchr(name, '`') != nullptr)
            return true;
    }
    return false;
}

// Every class of the module the runtime can set up: the top-level ones looked up by name, then
// the types nested in them. The runtime's look-up by token aborts the process on a class it
// cannot set up (a base type whose module is missing, or a damaged reference that still passed
// the module check); the look-up by name answers null for it, and its nested types are skipped
// with it.
std::vector<MonoClass*> ListModuleClasses(MonoImage* image)
{
    std::vector<MonoClass*> classes;
    const MonoTableInfo* types = mono_image_get_table_info(image, MONO_TABLE_TYPEDEF);
    const MonoTableInfo* nesting = mono_image_get_table_info(image, MONO_TABLE_NESTEDCLASS);
    const int rows = types != nullptr ? mono_table_info_get_rows(types) : 0;
    std::unordered_set<uint32_t> nestedRows;
    for (int row = 0; nesting != nullptr && row < mono_table_info_get_rows(nesting); ++row)
        nestedRows.insert(mono_metadata_decode_row_col(nesting, row, MONO_NESTED_CLASS_NESTED));
    // Row 1 is the module's own pseudo class.
    for (int row = 2; row <= rows; ++row)
    {
        if (nestedRows.count(static_cast<uint32_t>(row)) != 0)
            continue;
        uint32_t cols[MONO_TYPEDEF_SIZE];
        mono_metadata_decode_row(types, row - 1, cols, MONO_TYPEDEF_SIZE);
        MonoClass* klass = mono_class_from_name(image, mono_metadata_string_heap(image, cols[MONO_TYPEDEF_NAMESPACE]),
                                                mono_metadata_string_heap(image, cols[MONO_TYPEDEF_NAME]));
        if (klass != nullptr)
            classes.push_back(klass);
    }
    // Nested types, level by level (classes grows while it is walked).
    for (size_t i = 0; i < classes.size(); ++i)
    {
        void* iterator = nullptr;
        while (MonoClass* nested = mono_class_get_nested_types(classes[i], &iterator))
            classes.push_back(nested);
    }
    return classes;
}

const ModuleStatics& GetModuleStatics(MonoImage* image)
{
    if (s_ModuleStatics == nullptr)
        s_ModuleStatics = new std::unordered_map<MonoImage*, ModuleStatics>();
    auto found = s_ModuleStatics->find(image);
    if (found != s_ModuleStatics->end())
        return found->second;

    ModuleStatics statics;
    for (MonoClass* klass : ListModuleClasses(image))
    {
        if (IsGenericDefinition(klass))
            continue;
        StaticClass entry{klass, {}, {}};
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        {
            const uint32_t flags = mono_field_get_flags(field);
            if ((flags & MONO_FIELD_ATTR_STATIC) == 0 || (flags & MONO_FIELD_ATTR_LITERAL) != 0)
                continue;
            // Thread- and context-static fields have no slot in the class's static storage.
            if (mono_field_get_offset(field) == static_cast<uint32_t>(-1))
                continue;
            MonoClass* valueClass = nullptr;
            const FieldKind kind = ClassifyFieldType(mono_field_get_type(field), &valueClass);
            if (kind == FieldKind::kReference)
                entry.referenceFields.push_back(field);
            else if (kind == FieldKind::kValueType && GetLayout(valueClass).hasReferences)
                entry.valueFields.emplace_back(field, valueClass);
        }
        if (!entry.referenceFields.empty() || !entry.valueFields.empty())
            statics.classes.push_back(std::move(entry));
    }
    return s_ModuleStatics->emplace(image, std::move(statics)).first->second;
}

struct ImageCollection
{
    std::vector<MonoImage*> images;
    // The runtime's class library lives under "<assembly root>/mono/".
    std::string classLibraryPrefix;
};

// The modules whose statics are walked: all but the runtime's class library (the core library and
// the framework modules beside it). Listing a framework module's classes would load every one of
// them, and through their base classes further modules, in the middle of an unload; their statics
// hold no script objects.
void CollectImage(MonoAssembly* assembly, ImageCollection* collection)
{
    MonoImage* image = mono_assembly_get_image(assembly);
    if (image == nullptr || image == mono_get_corlib())
        return;
    const char* fileName = mono_image_get_filename(image);
    if (fileName != nullptr && !collection->classLibraryPrefix.empty() &&
        std::strncmp(fileName, collection->classLibraryPrefix.c_str(), collection->classLibraryPrefix.size()) == 0)
        return;
    collection->images.push_back(image);
}

MonoObject* ReadReference(const void* address) { return *static_cast<MonoObject* const*>(address); }
} // namespace

namespace
{
// The set of visited objects: open addressing with linear probing over a power-of-two table of
// addresses, kept from walk to walk. Objects are only ever added, and the walk's visited list holds
// them in the order they were added (a growth adds them again in that order), so removing them in
// the reverse order finds each one where it was added: the table is emptied in the time of the walk
// that filled it, not of the largest walk so far.
class VisitedSet
{
public:
    // Room for count objects at a load of at most one half.
    void Reserve(size_t count, const std::vector<MonoObject*>& inOrder)
    {
        size_t size = m_Slots.empty() ? 1024 : m_Slots.size();
        while (size < 2 * count)
            size *= 2;
        if (size == m_Slots.size())
            return;
        m_Slots.assign(size, nullptr);
        m_Mask = size - 1;
        m_Shift = 64 - static_cast<unsigned>(__builtin_ctzll(size));
        for (MonoObject* object : inOrder)
            Insert(object);
    }

    // True when the object was not in the set. The caller keeps the load at one half or below
    // (Reserve before the insertion that would pass it).
    bool Insert(MonoObject* object)
    {
        for (size_t i = Home(object);; i = (i + 1) & m_Mask)
        {
            if (m_Slots[i] == object)
                return false;
            if (m_Slots[i] == nullptr)
            {
                m_Slots[i] = object;
                return true;
            }
        }
    }

    bool Contains(MonoObject* object) const
    {
        if (m_Slots.empty())
            return false;
        for (size_t i = Home(object);; i = (i + 1) & m_Mask)
        {
            if (m_Slots[i] == object)
                return true;
            if (m_Slots[i] == nullptr)
                return false;
        }
    }

    // Removes every object of inOrder, the set's whole content in the order it was added.
    void Clear(const std::vector<MonoObject*>& inOrder)
    {
        for (auto it = inOrder.rbegin(); it != inOrder.rend(); ++it)
            for (size_t i = Home(*it);; i = (i + 1) & m_Mask)
                if (m_Slots[i] == *it)
                {
                    m_Slots[i] = nullptr;
                    break;
                }
    }

    size_t Capacity() const { return m_Slots.size() / 2; }

private:
    size_t Home(MonoObject* object) const
    {
        // Fibonacci hashing: the high bits of the product spread addresses that differ only in
        // their low bits (objects are aligned) over the table.
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(object) * 0x9E3779B97F4A7C15ull) >> m_Shift) & m_Mask;
    }

    std::vector<MonoObject*> m_Slots;
    size_t m_Mask = 0;
    unsigned m_Shift = 64;
};

// The class facts the walk needs of an object, found by its vtable (the first word of every
// object's header, per class and domain). Reset at every walk: a vtable of an unloaded domain's
// class may be reused for another class afterwards.
struct VTableEntry
{
    MonoVTable* vtable;
    ClassLayout* layout;
    uint8_t reportCode;
};
constexpr size_t kVTableCacheSize = 256;
} // namespace

struct orvel_liveness
{
    struct WorkItem
    {
        MonoObject* object;
        const ClassLayout* layout;
        // The next element to follow, for arrays.
        int32_t nextElement;
    };

    MonoClass* filter = nullptr;
    orvel_liveness_callback callback = nullptr;
    void* userData = nullptr;
    size_t firstNew = 0;
    // The buffers below keep their memory from walk to walk (see s_KeptWalk).
    std::vector<MonoObject*> visited;
    VisitedSet visitedSet;
    std::vector<WorkItem> stack;
    VTableEntry vtableCache[kVTableCacheSize];
    bool pausedCollector = false;

    // Starts a walk on the kept buffers.
    void Begin(MonoClass* filterClass, orvel_liveness_callback callback_, void* userData_, size_t capacity)
    {
        filter = filterClass;
        callback = callback_;
        userData = userData_;
        firstNew = 0;
        visited.clear();
        stack.clear();
        if (visited.capacity() < capacity)
            visited.reserve(capacity);
        if (stack.capacity() < capacity / 4)
            stack.reserve(capacity / 4);
        visitedSet.Reserve(capacity, visited);
        std::memset(vtableCache, 0, sizeof(vtableCache));
    }

    // Empties what the walk filled; the memory stays.
    void End()
    {
        visitedSet.Clear(visited);
        visited.clear();
        stack.clear();
        callback = nullptr;
        userData = nullptr;
    }

    ClassLayout& LayoutOf(MonoClass* klass) { return const_cast<ClassLayout&>(GetLayout(klass)); }

    uint8_t ReportCodeOf(MonoClass* klass, ClassLayout& layout)
    {
        if (layout.reportComputed && layout.reportFilter == filter)
            return layout.reportCode;
        uint8_t code;
        if (layout.reportedFlag)
            code = kReportedWithBit;
        else if (filter == nullptr)
            code = kReported;
        else
            code = mono_class_is_subclass_of(klass, filter, 0) ? kReported : kNotReported;
        layout.reportComputed = true;
        layout.reportFilter = filter;
        layout.reportCode = code;
        return code;
    }

    const VTableEntry& EntryOf(MonoObject* object)
    {
        MonoVTable* vtable = object->vtable;
        VTableEntry& entry = vtableCache[(reinterpret_cast<uintptr_t>(vtable) >> 4) & (kVTableCacheSize - 1)];
        if (entry.vtable != vtable)
        {
            MonoClass* klass = mono_object_get_class(object);
            ClassLayout& layout = LayoutOf(klass);
            entry.vtable = vtable;
            entry.layout = &layout;
            entry.reportCode = ReportCodeOf(klass, layout);
        }
        return entry;
    }

    void Mark(MonoObject* object)
    {
        if (object == nullptr)
            return;
        const VTableEntry& entry = EntryOf(object);
        const ClassLayout& layout = *entry.layout;
        // An object that leads nowhere matters only when it is reported.
        if (!layout.hasReferences && entry.reportCode == kNotReported)
            return;
        if (visited.size() >= visitedSet.Capacity())
            visitedSet.Reserve(visited.size() + 1, visited);
        if (!visitedSet.Insert(object))
            return;
        visited.push_back(object);
        if (layout.hasReferences)
            stack.push_back({object, &layout, 0});
    }

    void Follow(const WorkItem& item)
    {
        MonoObject* object = item.object;
        const ClassLayout& layout = *item.layout;
        if (!layout.hasReferences)
            return;
        char* base = reinterpret_cast<char*>(object);
        if (!layout.isArray)
        {
            for (int32_t slot : layout.slots)
                Mark(ReadReference(base + slot));
            return;
        }
        MonoArray* array = reinterpret_cast<MonoArray*>(object);
        const int32_t length = static_cast<int32_t>(mono_array_length(array));
        const int32_t begin = item.nextElement;
        const int32_t end = length - begin > kArrayElementRun ? begin + kArrayElementRun : length;
        if (begin >= end)
            return;
        // The rest of the array goes beneath what this run marks, which is followed first.
        if (end < length)
            stack.push_back({object, &layout, end});
        // Elements are stored one after the other: the run's first address is asked for once.
        char* element = mono_array_addr_with_size(array, layout.elementSize, static_cast<uintptr_t>(begin));
        for (int32_t i = begin; i < end; ++i, element += layout.elementSize)
        {
            if (layout.elementsAreReferences)
                Mark(ReadReference(element));
            else
                for (int32_t slot : layout.slots)
                    Mark(ReadReference(element + slot - kObjectHeaderSize));
        }
    }

    void ProcessStack()
    {
        while (!stack.empty())
        {
            const WorkItem item = stack.back();
            stack.pop_back();
            Follow(item);
        }
    }

    void ReportNew()
    {
        void* batch[kReportBatchSize];
        int count = 0;
        for (size_t i = firstNew; i < visited.size(); ++i)
        {
            MonoObject* object = visited[i];
            const uint8_t code = EntryOf(object).reportCode;
            if (code == kNotReported)
                continue;
            uintptr_t word = reinterpret_cast<uintptr_t>(object);
            if (code == kReportedWithBit)
                word |= 1u;
            batch[count++] = reinterpret_cast<void*>(word);
            if (count == kReportBatchSize)
            {
                if (callback != nullptr)
                    callback(batch, count, userData);
                count = 0;
            }
        }
        if (count > 0 && callback != nullptr)
            callback(batch, count, userData);
    }

    void BeginStep()
    {
        firstNew = visited.size();
        stack.clear();
    }
};

namespace
{
// The one walk state of the process, made at the first walk and reused by every later one (one
// walk at a time, under the walk lock), so that a walk allocates nothing once the buffers have
// grown to the heap's size. Null while no walk was ever made.
orvel_liveness* s_KeptWalk = nullptr;
} // namespace

orvel_liveness* orvel_liveness_new(ScriptingClass* filterClass, int initialCapacity, orvel_liveness_callback callback,
                                   void* userData)
{
    if (mono_get_root_domain() == nullptr)
        return nullptr;
    CollectorPause& pause = GetCollectorPause();
    if (pause.disable == nullptr)
        return nullptr;
    GetWalkMutex().Lock();
    if (s_KeptWalk == nullptr)
        s_KeptWalk = new orvel_liveness();
    orvel_liveness* state = s_KeptWalk;
    const size_t capacity = static_cast<size_t>(initialCapacity > kMinimumCapacity ? initialCapacity : kMinimumCapacity);
    state->Begin(ToMonoClass(filterClass), callback, userData, 4 * capacity);
    pause.disable();
    state->pausedCollector = true;
    return state;
}

namespace
{
// What the statics step reads: the modules to walk and, after the read, every reference their
// static fields hold (struct statics contribute their reference slots).
struct StaticsRead
{
    MonoDomain* domain = nullptr;
    std::vector<MonoImage*>* images = nullptr;
    std::vector<MonoObject*>* values = nullptr;
    std::vector<char>* valueBuffer = nullptr;
    // Set when the read runs on a thread of its own, which it attaches and detaches.
    bool ownThread = false;
};

// Runs on a thread of its own, attached to the runtime for the read only. The runtime's static
// field read leaves a handle behind on the calling thread's handle stack at every call, and the
// collector pushes that stack as a root at every collection; on the main thread those handles
// would add up over every walk of the process until a collection aborts on its mark stack. A
// thread's handle stack goes with the thread.
void* ReadStaticReferences(void* userData)
{
    StaticsRead& read = *static_cast<StaticsRead*>(userData);
    MonoThread* thread = read.ownThread ? mono_thread_attach(read.domain) : nullptr;
    std::vector<char>& valueBuffer = *read.valueBuffer;
    for (MonoImage* image : *read.images)
    {
        for (const StaticClass& entry : GetModuleStatics(image).classes)
        {
            MonoVTable* vtable = mono_class_vtable(read.domain, entry.klass);
            if (vtable == nullptr)
                continue;
            for (MonoClassField* field : entry.referenceFields)
            {
                MonoObject* value = nullptr;
                mono_field_static_get_value(vtable, field, &value);
                if (value != nullptr)
                    read.values->push_back(value);
            }
            for (const auto& [field, valueClass] : entry.valueFields)
            {
                uint32_t alignment = 0;
                const int32_t size = mono_class_value_size(valueClass, &alignment);
                if (size <= 0)
                    continue;
                valueBuffer.assign(static_cast<size_t>(size), 0);
                mono_field_static_get_value(vtable, field, valueBuffer.data());
                // The copy holds the same references as the static itself, and the paused collector
                // keeps them where they are.
                for (int32_t slot : GetLayout(valueClass).slots)
                    if (MonoObject* value = ReadReference(valueBuffer.data() + slot - kObjectHeaderSize))
                        read.values->push_back(value);
            }
        }
    }
    if (thread != nullptr)
        mono_thread_detach(thread);
    return nullptr;
}

// The buffers of the statics step, kept from walk to walk like the walk's own.
std::vector<MonoImage*>* s_StaticsImages = nullptr;
std::vector<MonoObject*>* s_StaticValues = nullptr;
std::vector<char>* s_StaticValueBuffer = nullptr;
} // namespace

void orvel_liveness_from_statics(orvel_liveness* state)
{
    if (state == nullptr)
        return;
    state->BeginStep();
    MonoDomain* domain = mono_domain_get();
    if (domain == nullptr)
        return;
    if (s_StaticsImages == nullptr)
    {
        s_StaticsImages = new std::vector<MonoImage*>();
        s_StaticValues = new std::vector<MonoObject*>();
        s_StaticValueBuffer = new std::vector<char>();
    }
    ImageCollection collection;
    collection.images.swap(*s_StaticsImages);
    collection.images.clear();
    if (const char* root = mono_assembly_getrootdir())
        collection.classLibraryPrefix = std::string(root) + "/mono/";
    mono_assembly_foreach(reinterpret_cast<MonoFunc>(&CollectImage), &collection);
    collection.images.swap(*s_StaticsImages);

    s_StaticValues->clear();
    StaticsRead read{domain, s_StaticsImages, s_StaticValues, s_StaticValueBuffer};
    {
        Thread reader;
        reader.SetName("Liveness statics");
        read.ownThread = true;
        reader.Run(&ReadStaticReferences, &read);
        if (reader.HasPlatformThread())
            reader.WaitForExit(false);
        else
        {
            // No thread could be made (reported by Run): the statics are still read, on this
            // thread, since a static the walk missed would let its objects be unloaded.
            ORVEL_WARNING("The managed-heap walk reads the static fields on the main thread");
            read.ownThread = false;
            ReadStaticReferences(&read);
        }
    }
    for (MonoObject* value : *s_StaticValues)
        state->Mark(value);
    s_StaticValues->clear();
    state->ProcessStack();
    state->ReportNew();
}

void orvel_liveness_from_root(ScriptingObjectPtr root, orvel_liveness* state)
{
    if (state == nullptr)
        return;
    state->BeginStep();
    if (root != nullptr)
    {
        MonoObject* object = ToMonoObject(root);
        state->stack.push_back({object, state->EntryOf(object).layout, 0});
    }
    state->ProcessStack();
    state->ReportNew();
}

void orvel_liveness_free(orvel_liveness* state)
{
    if (state == nullptr)
        return;
    if (state->pausedCollector)
        GetCollectorPause().enable();
    state->pausedCollector = false;
    state->End();
    GetWalkMutex().Unlock();
}

void orvel_liveness_mark_class_reported(ScriptingClass* klass)
{
    if (klass == nullptr)
        return;
    Mutex::AutoLock lock(GetWalkMutex());
    MonoClass* monoClass = ToMonoClass(klass);
    ReportedClasses().insert(monoClass);
    auto found = Layouts().find(monoClass);
    if (found != Layouts().end())
    {
        found->second.reportedFlag = true;
        found->second.reportComputed = false;
    }
}

int orvel_liveness_visited_count(const orvel_liveness* state)
{
    return state != nullptr ? static_cast<int>(state->visited.size()) : 0;
}

bool orvel_liveness_is_visited(const orvel_liveness* state, ScriptingObjectPtr object)
{
    return state != nullptr && object != nullptr && state->visitedSet.Contains(ToMonoObject(object));
}

// ---------------------------------------------------------------------------------------------
// Runtime switches and class-library internal calls

namespace
{
int s_SecurityLevel = 0;
bool s_SocketSecurityEnabled = false;
constexpr const char* kEmbeddingHostName = "mono";
} // namespace

void orvel_set_security_level(int level) { s_SecurityLevel = level; }

int orvel_get_security_level() { return s_SecurityLevel; }

void orvel_socket_security_enabled_set(bool enabled) { s_SocketSecurityEnabled = enabled; }

bool orvel_socket_security_enabled_get() { return s_SocketSecurityEnabled; }

ScriptingStringPtr orvel_get_embedding_host_name() { return ScriptingStringNew(kEmbeddingHostName); }

void orvel_write_string_to_log(ScriptingStringPtr string)
{
    if (string == nullptr)
        return;
    const std::string text = ScriptingStringToStdString(string);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool orvel_class_is_interface(ScriptingClass* klass)
{
    if (klass == nullptr)
        return false;
    MonoClass* monoClass = ToMonoClass(klass);
    if ((mono_class_get_flags(monoClass) & kTypeAttributeInterface) != 0)
        return true;
    const int type = mono_type_get_type(mono_class_get_type(monoClass));
    return type == MONO_TYPE_VAR || type == MONO_TYPE_MVAR;
}

bool orvel_class_is_abstract(ScriptingClass* klass)
{
    return klass != nullptr && (mono_class_get_flags(ToMonoClass(klass)) & kTypeAttributeAbstract) != 0;
}
