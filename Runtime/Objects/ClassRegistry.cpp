/*
 * Keeps the engine's class registry: a record per class id with its name, size, factory and base,
 * plus a bit matrix that answers "is A derived from B" without walking the base chain.
 * RegisterClassCallbacks fills a separate table of set-up callbacks. InitializeAllClasses runs the
 * registration step of each entry, which leads to RegisterClassInfo, and then builds the matrix
 * from the finished records. CreateClassRegistry must come before that, because registration is
 * refused while the record map is null. Object::Produce uses the records to make objects and hands
 * them to the instance id map.
 */
#include "Runtime/Objects/ClassRegistry.h"

#include <map>
#include <string_view>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Core/LabelledAllocator.h"

namespace
{
// Orders names by their characters; the default order of const char* keys would compare addresses.
// is_transparent lets find take a string_view, so a look-up needs neither a terminated string nor
// a temporary key.
struct NameLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};

using ClassRecordMap = std::map<int, ClassInfo, std::less<int>, LabelledAllocator<std::pair<const int, ClassInfo>, kMemBaseObject>>;
// The keys point into the records' name strings, which live as long as the records.
using ClassNameMap = std::map<const char*, int, NameLess, LabelledAllocator<std::pair<const char* const, int>, kMemBaseObject>>;

struct ClassCallbacks
{
    ClassCallback registerClass;
    ClassCallback initClass;
    ClassCallback postInitClass;
    ClassCallback cleanupClass;
};

// Also the marker for whether the registry exists: CreateClassRegistry and RegisterClassInfo test
// this pointer. Being a std::map, it never moves its records, so base pointers and name pointers
// into them stay valid as classes are added.
ClassRecordMap* s_ClassRecords = nullptr;
ClassNameMap* s_ClassNames = nullptr;
dynamic_array<uint32_t>* s_ClassExists = nullptr;
// Row-major bits, one row per derived class and one column per base: the bit index is base + 236 *
// derived. For derived 4 and base 2 that is 946, which is bit 18 of word 29.
dynamic_array<uint32_t>* s_DerivedFromMatrix = nullptr;
// The class count the matrix was built for; 0 until it is built, so every class test answers false
// before that.
int s_ClassCount = 0;
// Indexed by class id and made on first use, apart from CreateClassRegistry, so callbacks can be
// entered before the registry exists. CallClassCleanupFunctions frees it, not
// DestroyClassRegistry.
dynamic_array<ClassCallbacks>* s_ClassCallbacks = nullptr;

const std::string& EmptyName()
{
    static const std::string s_Empty;
    return s_Empty;
}

bool IsClassIDInRange(int classID) { return classID >= 0 && classID < Object::kClassIDCount; }

void ReportClassIDOutOfRange(const char* operation, int classID)
{
    ORVEL_ERROR("%s: ClassID: %d is out of range. ClassID's have to be between 0 and %d", operation, classID,
                Object::kClassIDCount - 1);
}

bool TestBit(const dynamic_array<uint32_t>& bits, size_t index) { return (bits[index >> 5] >> (index & 31)) & 1u; }
void SetBit(dynamic_array<uint32_t>& bits, size_t index) { bits[index >> 5] |= 1u << (index & 31); }

// Rounds up to whole 32-bit words: 236 bits take 8 words, and the 236 * 236 = 55696 bits of the
// matrix take 1741. Clearing first drops the bits of an earlier build.
void ResizeBits(dynamic_array<uint32_t>& bits, size_t bitCount)
{
    bits.clear();
    bits.resize_initialized((bitCount + 31) / 32, 0u);
}

// Takes a snapshot of the records, so a class registered afterwards counts as derived from nothing
// until this runs again.
void BuildDerivedFromMatrix()
{
    const int count = Object::kClassIDCount;
    ResizeBits(*s_ClassExists, static_cast<size_t>(count));
    ResizeBits(*s_DerivedFromMatrix, static_cast<size_t>(count) * count);
    for (int derived = 0; derived < count; ++derived)
    {
        const ClassInfo* derivedRecord = Object::ClassIDToClassRecord(derived);
        if (derivedRecord == nullptr)
            continue;
        SetBit(*s_ClassExists, static_cast<size_t>(derived));
        // The walk starts at the class itself, so every registered class counts as derived from
        // itself, and ends at the record whose base is null.
        for (const ClassInfo* record = derivedRecord; record != nullptr; record = record->base)
            if (IsClassIDInRange(record->classID))
                SetBit(*s_DerivedFromMatrix, static_cast<size_t>(record->classID) + static_cast<size_t>(count) * derived);
    }
    // Set after the bits are in place, since a non-zero count is what lets IsDerivedFrom read the
    // matrix.
    s_ClassCount = count;
}

// Walks the set-up table in ascending id order, re-reading its size and entry after every call: a
// callback may enter further classes.
template <class Pick>
void RunClassCallbacks(Pick pick)
{
    for (size_t i = 0; s_ClassCallbacks != nullptr && i < s_ClassCallbacks->size(); ++i)
    {
        // The pointer is copied out before the call, because a callback that enters another class
        // can make the table reallocate.
        const ClassCallback callback = pick((*s_ClassCallbacks)[i]);
        if (callback != nullptr)
            callback();
    }
}
} // namespace

void CreateClassRegistry()
{
    if (s_ClassRecords != nullptr)
        return;
    s_ClassNames = ORVEL_NEW(kMemBaseObject, ClassNameMap)();
    s_ClassRecords = ORVEL_NEW(kMemBaseObject, ClassRecordMap)();
    s_ClassExists = ORVEL_NEW(kMemBaseObject, dynamic_array<uint32_t>)(kMemBaseObject);
    s_DerivedFromMatrix = ORVEL_NEW(kMemBaseObject, dynamic_array<uint32_t>)(kMemBaseObject);
    s_ClassCount = 0;
}

void DestroyClassRegistry()
{
    // Zeroed first so that IsDerivedFrom answers false instead of reaching for the deleted matrix.
    s_ClassCount = 0;
    // The names go before the records because their keys point into the records' strings.
    ORVEL_DELETE(s_ClassNames, kMemBaseObject);
    s_ClassNames = nullptr;
    ORVEL_DELETE(s_ClassRecords, kMemBaseObject);
    s_ClassRecords = nullptr;
    ORVEL_DELETE(s_ClassExists, kMemBaseObject);
    s_ClassExists = nullptr;
    ORVEL_DELETE(s_DerivedFromMatrix, kMemBaseObject);
    s_DerivedFromMatrix = nullptr;
}

int GetClassCallbackTableSize() { return s_ClassCallbacks != nullptr ? static_cast<int>(s_ClassCallbacks->size()) : 0; }

// ---------------------------------------------------------------------------------------------
// Registration

void RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback initClass,
                            ClassCallback postInitClass, ClassCallback cleanupClass)
{
    if (!IsClassIDInRange(classID))
    {
        ReportClassIDOutOfRange("RegisterClassCallbacks", classID);
        return;
    }
    if (s_ClassCallbacks == nullptr)
        s_ClassCallbacks = ORVEL_NEW(kMemPermanent, dynamic_array<ClassCallbacks>)(kMemPermanent);
    // Grows only as far as the highest id entered, with empty entries in the gaps: a first entry
    // for id 4 gives a table of 5. The table size is therefore not a count of classes.
    if (s_ClassCallbacks->size() <= static_cast<size_t>(classID))
        s_ClassCallbacks->resize_initialized(static_cast<size_t>(classID) + 1, ClassCallbacks {});
    // Taken after the resize, which may move the entries.
    ClassCallbacks& entry = (*s_ClassCallbacks)[static_cast<size_t>(classID)];
    if (entry.registerClass != nullptr || entry.initClass != nullptr || entry.postInitClass != nullptr ||
        entry.cleanupClass != nullptr)
        ORVEL_FATAL_ERROR("ClassID: %d is already registered. ClassID's have to be unique", classID);
    entry = ClassCallbacks {registerClass, initClass, postInitClass, cleanupClass};
}

// No record has id -1, so the root gets a null base, which ends every walk up the hierarchy. Its
// null factory makes Produce return null for class 0.
void Object::RegisterClass() { RegisterClassInfo(0, -1, "Object", sizeof(Object), nullptr, true); }

void Object::RegisterClassInfo(int classID, int baseClassID, const char* name, int size, ObjectFactory factory,
                               bool isAbstract)
{
    if (!IsClassIDInRange(classID))
    {
        ReportClassIDOutOfRange("Object::RegisterClassInfo", classID);
        return;
    }
    if (s_ClassRecords == nullptr)
    {
        ORVEL_ERROR("Object::RegisterClassInfo: the object statics are not initialised");
        return;
    }
    // The first registration wins; a repeat returns silently, so a base class may be registered
    // again through several derived classes.
    if (s_ClassRecords->find(classID) != s_ClassRecords->end())
        return;
    if (baseClassID == classID)
    {
        // A class that is its own base would make every walk up the hierarchy endless.
        ORVEL_ERROR("Object::RegisterClassInfo: class %d names itself as its base class; it is not registered",
                    classID);
        return;
    }
    // The base is looked up before the new record exists, so it can never be the record itself.
    const ClassInfo* base = ClassIDToClassRecord(baseClassID);
    // A base without a record at this point leaves the base null for good, which cuts the class
    // off from its ancestors in the matrix. That is why a class's Super has to be registered
    // first.
    ClassInfo& record = (*s_ClassRecords)[classID];
    record.base = base;
    record.factory = factory;
    record.classID = classID;
    record.name = name != nullptr ? name : "";
    record.size = size;
    record.isAbstract = isAbstract;
    // The key must be the record's own copy of the name, as the caller's buffer may not last. If
    // two classes share a name, emplace keeps the first, and look-ups by name give that id.
    s_ClassNames->emplace(record.name.c_str(), classID);
}

// ---------------------------------------------------------------------------------------------
// Look-ups

const ClassInfo* Object::ClassIDToClassRecord(int classID)
{
    if (s_ClassRecords == nullptr)
        return nullptr;
    ClassRecordMap::const_iterator found = s_ClassRecords->find(classID);
    return found != s_ClassRecords->end() ? &found->second : nullptr;
}

const char* Object::ClassIDToString(int classID)
{
    const ClassInfo* record = ClassIDToClassRecord(classID);
    return record != nullptr ? record->name.c_str() : EmptyName().c_str();
}

int Object::StringToClassID(const char* name, size_t length)
{
    if (s_ClassNames == nullptr || name == nullptr)
        return -1;
    ClassNameMap::const_iterator found = s_ClassNames->find(std::string_view(name, length));
    return found != s_ClassNames->end() ? found->second : -1;
}

int Object::CStringToClassID(const char* name)
{
    return name != nullptr ? StringToClassID(name, std::string_view(name).size()) : -1;
}

const char* Object::GetClassName(const Object* object)
{
    return object != nullptr ? ClassIDToString(object->GetClassID()) : EmptyName().c_str();
}

// Gives 0 for the root and for an unregistered id as well as for a class directly under Object, so
// 0 alone does not prove that the class exists.
int Object::GetSuperClassID(int classID)
{
    const ClassInfo* record = ClassIDToClassRecord(classID);
    return record != nullptr && record->base != nullptr ? record->base->classID : 0;
}

bool IsDerivedFrom(int derivedClassID, int baseClassID)
{
    // Unsigned compares keep negative ids out as well; files store 16-bit ids that may lie far
    // beyond the matrix.
    const unsigned count = static_cast<unsigned>(s_ClassCount);
    // A negative id such as -1 becomes 4294967295 as unsigned and fails the same test as an id of
    // 236 or more. While the count is 0 every id fails, so the matrix pointer is not touched.
    if (static_cast<unsigned>(derivedClassID) >= count || static_cast<unsigned>(baseClassID) >= count)
        return false;
    return TestBit(*s_DerivedFromMatrix, static_cast<size_t>(baseClassID) + static_cast<size_t>(count) * derivedClassID);
}

// Appends without clearing the caller's array. The ascending order comes from the map's key order,
// and nothing is added before the matrix is built.
void Object::FindAllDerivedClasses(int baseClassID, dynamic_array<int>& outClassIDs, bool onlyNonAbstract)
{
    if (s_ClassRecords == nullptr)
        return;
    for (const auto& entry : *s_ClassRecords)
    {
        if (!IsDerivedFrom(entry.first, baseClassID))
            continue;
        if (onlyNonAbstract && entry.second.isAbstract)
            continue;
        outClassIDs.push_back(entry.first);
    }
}

// ---------------------------------------------------------------------------------------------
// Creation

Object* Object::Produce(int classID, int instanceID, MemoryLabel label, ObjectCreationMode mode)
{
    // An id that no class can have (a corrupt file's, say) is reported; a registered-range id
    // without a usable class is the callers' to report, since they know what they were making.
    if (!IsClassIDInRange(classID))
    {
        ReportClassIDOutOfRange("Object::Produce", classID);
        return nullptr;
    }
    const ClassInfo* record = ClassIDToClassRecord(classID);
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    // Checked before the factory runs, so a refused id leaves no object behind to free.
    if (IsReservedInstanceIDMapKey(instanceID))
    {
        ORVEL_ERROR("Object::Produce: %d is not a valid instance id", instanceID);
        return nullptr;
    }
    Object* object = record->factory(label, mode);
    if (object == nullptr)
        return nullptr;
    if (instanceID != 0)
    {
        // The id and the class bits are stored before the insertion, since the map is keyed by the
        // id and other threads can find the object as soon as it is entered. In loading-thread
        // mode neither branch below runs, and the object stays out of the map.
        object->m_InstanceID = instanceID;
        object->StoreClassIDBits();
        if (mode == kCreationModeMainThread)
            InsertInstanceID(object);
        else if (mode == kCreationModeLockHeld)
            InsertInstanceIDNoLock(object);
        return object;
    }
    // Without a given id the object takes the next run-time id and is entered in the map in every
    // mode; only a caller that already holds the mutex skips the locking path.
    if (mode == kCreationModeLockHeld)
        return AssignRunTimeIDAndInsertNoLock(object);
    return AllocateAndAssignInstanceID(object);
}

// ---------------------------------------------------------------------------------------------
// Initialisation phases

void Object::InitializeAllClasses()
{
    if (s_ClassCallbacks == nullptr)
        return;
    // Ascending id order does not put bases first: GameObject is 1 but its base EditorExtension is
    // 18. Each class's RegisterClass therefore registers its Super itself when needed.
    RunClassCallbacks([](const ClassCallbacks& entry) { return entry.registerClass; });
    if (s_ClassRecords == nullptr)
        return;
    // Has to follow all the registrations, because the matrix is filled from complete base chains.
    BuildDerivedFromMatrix();
}

void Object::CallClassInitFunctions()
{
    RunClassCallbacks([](const ClassCallbacks& entry) { return entry.initClass; });
}

void Object::CallClassPostInitFunctions()
{
    RunClassCallbacks([](const ClassCallbacks& entry) { return entry.postInitClass; });
}

void Object::CallClassCleanupFunctions()
{
    // Runs in the same ascending order as set-up, not in reverse. The table is freed only
    // afterwards, so a later initialisation needs the callbacks to be entered again.
    RunClassCallbacks([](const ClassCallbacks& entry) { return entry.cleanupClass; });
    ORVEL_DELETE(s_ClassCallbacks, kMemPermanent);
    s_ClassCallbacks = nullptr;
}
