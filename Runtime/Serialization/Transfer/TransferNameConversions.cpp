/*
 * Keeps both conversion tables in one allocated object behind a file-level pointer; a null pointer
 * is what "no registry" means to every function here. A static callback object hands creation and
 * destruction to the runtime's init and cleanup. Registrations check their names first and the
 * pointer second, and report before they return false. Lookups make the same checks silently and
 * give an empty result.
 */
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

#include <new>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
struct NameConversionRegistry
{
    NameConversionTypeMap typeConversions;
    NameConversionFieldMap fieldConversions;
};

constexpr int kRegistryAlignment = 16;

NameConversionRegistry* s_Registry = nullptr;

// A range needs real iterators even without a registry. Both ends come from this one map, which
// stays empty, so a caller's loop stops at once.
const NameConversionTypeMap& EmptyTypeMap()
{
    static const NameConversionTypeMap s_Empty;
    return s_Empty;
}

void ReportNoRegistry(const char* operation)
{
    ORVEL_ERROR("%s: the name conversion registry does not exist; the conversion is dropped.", operation);
}

void InitializeNameConversions() { CreateNameConversionRegistry(); }
void CleanupNameConversions() { DestroyNameConversionRegistry(); }

RegisterRuntimeInitializeAndCleanup s_NameConversionCallbacks(InitializeNameConversions, CleanupNameConversions);
} // namespace

void CreateNameConversionRegistry()
{
    // Replacing a live registry would leak it and lose its entries.
    if (s_Registry != nullptr)
        return;
    // Allocation and construction are separate steps, so destruction has to run the destructor
    // itself and then free under the same label.
    void* memory = MallocWithLabel(sizeof(NameConversionRegistry), kRegistryAlignment, kMemManager,
                                   kAllocateOptionNone, __FILE__, __LINE__);
    s_Registry = new (memory) NameConversionRegistry();
}

void DestroyNameConversionRegistry()
{
    if (s_Registry == nullptr)
        return;
    // Needs the pointer still set. It is nulled only after the free, which makes a second call
    // return at the top.
    ClearNameConversionTables();
    s_Registry->~NameConversionRegistry();
    FreeWithLabel(s_Registry, kMemManager);
    s_Registry = nullptr;
}

bool NameConversionRegistryExists() { return s_Registry != nullptr; }

bool RegisterTypeNameConversion(const char* oldType, const char* newType)
{
    if (oldType == nullptr || newType == nullptr)
    {
        ORVEL_ERROR("RegisterTypeNameConversion: a type name is null; the conversion is dropped.");
        return false;
    }
    if (s_Registry == nullptr)
    {
        ReportNoRegistry("RegisterTypeNameConversion");
        return false;
    }
    // A multimap would keep a repeated pair twice, and a reader trying the conversions in turn would
    // try the same one twice.
    if (IsAllowedTypeNameConversion(oldType, newType))
        return true;
    s_Registry->typeConversions.emplace(oldType, newType);
    return true;
}

bool RegisterFieldNameConversion(const char* className, const char* oldName, const char* newName)
{
    if (className == nullptr || oldName == nullptr || newName == nullptr)
    {
        ORVEL_ERROR("RegisterFieldNameConversion: a name is null; the conversion is dropped.");
        return false;
    }
    if (s_Registry == nullptr)
    {
        ReportNoRegistry("RegisterFieldNameConversion");
        return false;
    }
    // The index operator creates an empty set for a new (class, new name) key, and the set ignores
    // an old name it already holds. No key is left without an old name.
    s_Registry->fieldConversions[NameConversionFieldKey(className, newName)].emplace(oldName);
    return true;
}

TypeNameConversionRange GetAllowedTypeNameConversions(const char* oldType)
{
    // The null check must come first, since building a string_view from a null pointer is
    // undefined.
    if (s_Registry == nullptr || oldType == nullptr)
        return TypeNameConversionRange(EmptyTypeMap().end(), EmptyTypeMap().end());
    return s_Registry->typeConversions.equal_range(std::string_view(oldType));
}

bool IsAllowedTypeNameConversion(const char* oldType, const char* newType)
{
    if (newType == nullptr)
        return false;
    // A null old name yields an empty range, so the result is false.
    const TypeNameConversionRange range = GetAllowedTypeNameConversions(oldType);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second == newType)
            return true;
    }
    return false;
}

const NameConversionOldNames* GetFieldNameConversions(const char* className, const char* newName)
{
    if (s_Registry == nullptr || className == nullptr || newName == nullptr)
        return nullptr;
    auto found = s_Registry->fieldConversions.find(NameConversionFieldKey(className, newName));
    // The pointer refers into the map itself. Adding other keys does not move it, but clearing the
    // tables or destroying the registry leaves it dangling.
    return found != s_Registry->fieldConversions.end() ? &found->second : nullptr;
}

void ClearNameConversionTables()
{
    if (s_Registry == nullptr)
        return;
    s_Registry->typeConversions.clear();
    s_Registry->fieldConversions.clear();
}
