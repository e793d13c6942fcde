#pragma once
// The process-wide registry of renamed stored names, for readers of older layouts:
// - type-name conversions: a stored type name that may be read as another one (a multimap keyed by
//   the old name, so one old name may stand for several new ones);
// - field-name conversions: per class, the old names under which the field now called newName was
//   stored (a map keyed by (class name, new name), each holding the set of old names).
// Keys are ordered byte-wise. The registry exists between the runtime's init and cleanup callbacks;
// it is written only on the main thread during start-up (class set-up) and shut-down, and read
// without locking. Before it exists (or after it is gone) every lookup is empty and every
// registration is reported and dropped.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Runtime/Core/LabelledAllocator.h"

using NameConversionTypeMap =
    std::multimap<std::string, std::string, std::less<>,
                  LabelledAllocator<std::pair<const std::string, std::string>, kMemManager>>;
using NameConversionOldNames = std::set<std::string, std::less<>, LabelledAllocator<std::string, kMemManager>>;
// (class name, new field name)
using NameConversionFieldKey = std::pair<std::string, std::string>;
using NameConversionFieldMap =
    std::map<NameConversionFieldKey, NameConversionOldNames, std::less<>,
             LabelledAllocator<std::pair<const NameConversionFieldKey, NameConversionOldNames>, kMemManager>>;
// The entries of one old type name: [first, second).
using TypeNameConversionRange = std::pair<NameConversionTypeMap::const_iterator, NameConversionTypeMap::const_iterator>;

// Records that a stored type oldType may be read as newType. Registering the same pair again
// changes nothing. Returns false (after a report) for a null name or when there is no registry.
bool RegisterTypeNameConversion(const char* oldType, const char* newType);
// Records that className's field newName was stored as oldName. Returns false (after a report) for
// a null name or when there is no registry.
bool RegisterFieldNameConversion(const char* className, const char* oldName, const char* newName);

// The new type names registered for oldType, in registration order; an empty range when there are
// none or no registry. The iterators stay valid until the tables are cleared.
TypeNameConversionRange GetAllowedTypeNameConversions(const char* oldType);
// Whether a stored type oldType may be read as newType.
bool IsAllowedTypeNameConversion(const char* oldType, const char* newType);
// The old names of className's field newName, or null when none are registered.
const NameConversionOldNames* GetFieldNameConversions(const char* className, const char* newName);

// Empties both tables (the registry itself stays until cleanup).
void ClearNameConversionTables();

// Makes and frees the registry; run by the runtime's init and cleanup callbacks, callable by tests
// that need the state without one. Creating twice keeps the existing registry.
void CreateNameConversionRegistry();
void DestroyNameConversionRegistry();
bool NameConversionRegistryExists();
