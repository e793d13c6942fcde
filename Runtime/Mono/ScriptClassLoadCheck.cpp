/*
 * Decides whether the runtime can set up a script class and, when it cannot, works out which field
 * types are to blame. ScriptClassLoads asks for the class's vtable; on failure it walks the class
 * and its failing bases, reading field signatures straight from the metadata tables and testing
 * the types named there. CheckScriptClassLoads turns the findings into one error per class. Rows
 * and signatures that cannot be read give no finding, so a class can fail with no field named.
 * s_Reported is the state kept between calls, and a mutex guards it.
 */
#include "Runtime/Mono/ScriptClassLoadCheck.h"

#include <cstdint>
#include <mutex>
#include <set>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Mono/MetadataCompressedNumber.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
// Signature element types (ECMA-335 II.23.1.16).
enum : uint8_t
{
    kElementPtr = 0x0F,
    kElementByRef = 0x10,
    kElementValueType = 0x11,
    kElementClass = 0x12,
    kElementVar = 0x13,
    kElementArray = 0x14,
    kElementGenericInst = 0x15,
    kElementFunctionPointer = 0x1B,
    kElementSzArray = 0x1D,
    kElementMethodVar = 0x1E,
    kElementRequiredModifier = 0x1F,
    kElementOptionalModifier = 0x20,
    kElementPinned = 0x45,
    // Not an element type: it is compared with the first byte of a field's blob, ahead of the type
    // itself.
    kFieldSignature = 0x06,
};

// A bounded reader of one signature blob; every read past its end fails.
struct SignatureReader
{
    // Moves forward with each read. The recursive calls share one reader, so a type must be
    // consumed in full for the next one to be read from the right place.
    const uint8_t* at;
    const uint8_t* end;

    bool Byte(uint8_t& value)
    {
        if (at >= end)
            return false;
        value = *at++;
        return true;
    }
    bool Compressed(uint32_t& value) { return ReadCompressedNumber(at, end, value) == CompressedNumberRead::kOK; }
};

// Collects the TypeDefOrRef tokens a type of a signature names; false when the blob ends early or
// holds what a field's type cannot.
bool CollectTypeTokens(SignatureReader& reader, std::vector<uint32_t>& tokens, int depth = 0)
{
    uint8_t element = 0;
    // The depth limit keeps a malformed, deeply nested blob from exhausting the stack.
    if (depth > 32 || !reader.Byte(element))
        return false;
    uint32_t value = 0;
    switch (element)
    {
    case kElementRequiredModifier:
    case kElementOptionalModifier:
        if (!reader.Compressed(value))
            return false;
        // The value packs a table tag in its low two bits and a row above them: 0x49 is tag 1,
        // TypeRef, row 0x12, giving token 0x01000012. The modified type follows, so reading goes
        // on.
        tokens.push_back(mono_metadata_token_from_dor(value));
        return CollectTypeTokens(reader, tokens, depth + 1);
    case kElementPtr:
    case kElementByRef:
    case kElementSzArray:
    case kElementPinned:
        return CollectTypeTokens(reader, tokens, depth + 1);
    case kElementValueType:
    case kElementClass:
        if (!reader.Compressed(value))
            return false;
        tokens.push_back(mono_metadata_token_from_dor(value));
        return true;
    case kElementVar:
    case kElementMethodVar:
        return reader.Compressed(value);
    case kElementArray:
    {
        if (!CollectTypeTokens(reader, tokens, depth + 1))
            return false;
        // After the element type come the rank, a counted list of sizes and a counted list of low
        // bounds, read only to get past them. The bytes 0x14 0x08 0x02 0x00 0x00 are an int array
        // of rank 2 with both lists empty.
        uint32_t rank = 0;
        uint32_t count = 0;
        if (!reader.Compressed(rank) || !reader.Compressed(count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!reader.Compressed(value))
                return false;
        if (!reader.Compressed(count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!reader.Compressed(value))
                return false;
        return true;
    }
    case kElementGenericInst:
    {
        // Reads the generic type itself, then its arguments, so a List of Foo adds a token for
        // List and one for Foo, and an unloadable argument is found too.
        if (!CollectTypeTokens(reader, tokens, depth + 1))
            return false;
        uint32_t count = 0;
        if (!reader.Compressed(count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!CollectTypeTokens(reader, tokens, depth + 1))
                return false;
        return true;
    }
    case kElementFunctionPointer:
        // A method signature: no field of a script has one; its types are not looked into.
        return true;
    default:
        // The primitive types, string, object and the typed reference.
        return element <= 0x0E || element == 0x16 || element == 0x18 || element == 0x19 || element == 0x1C;
    }
}

std::string FullName(MonoImage* image, uint32_t nameSpace, uint32_t name)
{
    const std::string space = mono_metadata_string_heap(image, nameSpace);
    return (space.empty() ? "" : space + ".") + mono_metadata_string_heap(image, name);
}

// The module of that name, loaded now if the runtime has not loaded it yet; null when it cannot be.
MonoImage* FindModuleImage(const char* name)
{
    MonoAssemblyName* parsed = mono_assembly_name_new(name);
    if (parsed == nullptr)
        return nullptr;
    MonoAssembly* assembly = mono_assembly_loaded(parsed);
    if (assembly == nullptr)
    {
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        assembly = mono_assembly_load(parsed, nullptr, &status);
    }
    // The parse allocates the record and its strings; the free releases only the strings.
    mono_assembly_name_free(parsed);
    mono_free(parsed);
    return assembly != nullptr ? mono_assembly_get_image(assembly) : nullptr;
}

// A value type is laid out inside the class of its field, so one that fails fails its user.
bool ClassLoads(MonoClass* klass)
{
    MonoDomain* domain = mono_domain_get();
    // A reference type passes untested, because its field holds only a reference whatever the
    // layout of the object. With no domain there is nothing to ask, which also counts as loading.
    return !mono_class_is_valuetype(klass) || domain == nullptr || mono_class_vtable(domain, klass) != nullptr;
}

// Why the type of a TypeRef row cannot be loaded, or "" when it can (or the row says too little).
// The look-ups go by name: the runtime's look-up by token aborts on a type it cannot load.
std::string WhyTypeRefFails(MonoImage* image, uint32_t row)
{
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_TYPEREF);
    uint32_t cols[MONO_TYPEREF_SIZE];
    // Rows in tokens start at 1 and 0 means none, while the table calls count from 0, hence the
    // row - 1 below.
    if (table == nullptr || row == 0 || static_cast<int>(row) > mono_table_info_get_rows(table))
        return std::string();
    mono_metadata_decode_row(table, static_cast<int>(row) - 1, cols, MONO_TYPEREF_SIZE);
    // Taken before the loop, which overwrites cols with the rows of the enclosing types.
    const std::string name = FullName(image, cols[MONO_TYPEREF_NAMESPACE], cols[MONO_TYPEREF_NAME]);
    // A nested type's scope is its enclosing type: the module is the outermost one's.
    bool nested = false;
    // A scope packs a tag in its low two bits and a row above them: 0x2B is tag 3, TypeRef, row
    // 10, so the loop steps out to that row, while 0x06 is tag 2, AssemblyRef, row 1, which ends
    // it. The depth limit stops rows that refer to each other in a circle.
    for (int depth = 0; (cols[MONO_TYPEREF_SCOPE] & MONO_RESOLUTION_SCOPE_MASK) == MONO_RESOLUTION_SCOPE_TYPEREF; ++depth)
    {
        const uint32_t outer = cols[MONO_TYPEREF_SCOPE] >> MONO_RESOLUTION_SCOPE_BITS;
        if (depth > 16 || outer == 0 || static_cast<int>(outer) > mono_table_info_get_rows(table))
            return std::string();
        mono_metadata_decode_row(table, static_cast<int>(outer) - 1, cols, MONO_TYPEREF_SIZE);
        nested = true;
    }
    if ((cols[MONO_TYPEREF_SCOPE] & MONO_RESOLUTION_SCOPE_MASK) != MONO_RESOLUTION_SCOPE_ASSEMBLYREF)
        return std::string();
    const MonoTableInfo* references = mono_image_get_table_info(image, MONO_TABLE_ASSEMBLYREF);
    const uint32_t reference = cols[MONO_TYPEREF_SCOPE] >> MONO_RESOLUTION_SCOPE_BITS;
    if (references == nullptr || reference == 0 || static_cast<int>(reference) > mono_table_info_get_rows(references))
        return std::string();
    const char* moduleName = mono_metadata_string_heap(
        image, mono_metadata_decode_row_col(references, static_cast<int>(reference) - 1, MONO_ASSEMBLYREF_NAME));
    MonoImage* module = FindModuleImage(moduleName);
    if (module == nullptr)
        return FormatString("%s from the module '%s'", name.c_str(), moduleName);
    // The name holds the nested type without its enclosing ones, so a look-up by it would miss;
    // for a nested type only the module is tested.
    if (nested)
        return std::string();
    const size_t dot = name.rfind('.');
    MonoClass* klass = dot == std::string::npos
                           ? mono_class_from_name(module, "", name.c_str())
                           : mono_class_from_name(module, name.substr(0, dot).c_str(), name.c_str() + dot + 1);
    if (klass == nullptr)
        return FormatString("%s, which the module '%s' does not hold", name.c_str(), moduleName);
    return ClassLoads(klass) ? std::string() : FormatString("%s from the module '%s'", name.c_str(), moduleName);
}

// Why a value type of the class's own module (a TypeDef row) cannot be loaded, or "".
std::string WhyTypeDefFails(MonoImage* image, uint32_t row)
{
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_TYPEDEF);
    uint32_t cols[MONO_TYPEDEF_SIZE];
    if (table == nullptr || row == 0 || static_cast<int>(row) > mono_table_info_get_rows(table))
        return std::string();
    mono_metadata_decode_row(table, static_cast<int>(row) - 1, cols, MONO_TYPEDEF_SIZE);
    MonoClass* klass = mono_class_from_name(image, mono_metadata_string_heap(image, cols[MONO_TYPEDEF_NAMESPACE]),
                                            mono_metadata_string_heap(image, cols[MONO_TYPEDEF_NAME]));
    // A reference type passes in ClassLoads and a name not found proves nothing, so what is
    // described below is a value type.
    if (klass == nullptr || ClassLoads(klass))
        return std::string();
    return FullName(image, cols[MONO_TYPEDEF_NAMESPACE], cols[MONO_TYPEDEF_NAME]) + ", a value type of its own module";
}

// The description of the first type the tokens name that the runtime cannot load, or "".
std::string FindUnloadableType(MonoImage* image, const std::vector<uint32_t>& tokens)
{
    for (uint32_t token : tokens)
    {
        const uint32_t row = mono_metadata_token_index(token);
        std::string why;
        // Tokens of other tables are passed over. The tokens keep signature order, so a generic
        // type is tested before its arguments.
        if (mono_metadata_token_table(token) == MONO_TABLE_TYPEREF)
            why = WhyTypeRefFails(image, row);
        else if (mono_metadata_token_table(token) == MONO_TABLE_TYPEDEF)
            why = WhyTypeDefFails(image, row);
        if (!why.empty())
            return why;
    }
    return std::string();
}

void CollectUnloadableFields(MonoClass* klass, std::vector<UnloadableScriptField>& out)
{
    MonoImage* image = mono_class_get_image(klass);
    const uint32_t token = mono_class_get_type_token(klass);
    const MonoTableInfo* types = mono_image_get_table_info(image, MONO_TABLE_TYPEDEF);
    const MonoTableInfo* fields = mono_image_get_table_info(image, MONO_TABLE_FIELD);
    const int typeRow = static_cast<int>(mono_metadata_token_index(token));
    if (mono_metadata_token_table(token) != MONO_TABLE_TYPEDEF || types == nullptr || fields == nullptr || typeRow == 0 ||
        typeRow > mono_table_info_get_rows(types))
        return;
    const int typeCount = mono_table_info_get_rows(types);
    const int fieldCount = mono_table_info_get_rows(fields);
    const uint32_t first = mono_metadata_decode_row_col(types, typeRow - 1, MONO_TYPEDEF_FIELD_LIST);
    // A type's row gives only its first field; the end is the first field of the next row, which
    // index typeRow reaches because typeRow - 1 is this type. If row 3 starts at 5 and row 4 at 8,
    // fields 5, 6 and 7 belong to row 3. The last type runs to the end of the field table.
    const uint32_t last =
        typeRow < typeCount ? mono_metadata_decode_row_col(types, typeRow, MONO_TYPEDEF_FIELD_LIST) : static_cast<uint32_t>(fieldCount) + 1;
    const std::string nameSpace = mono_class_get_namespace(klass);
    const std::string className = (nameSpace.empty() ? "" : nameSpace + ".") + mono_class_get_name(klass);
    for (uint32_t field = first; field < last && static_cast<int>(field) <= fieldCount; ++field)
    {
        uint32_t cols[MONO_FIELD_SIZE];
        mono_metadata_decode_row(fields, static_cast<int>(field) - 1, cols, MONO_FIELD_SIZE);
        const char* blob = mono_metadata_blob_heap(image, cols[MONO_FIELD_SIGNATURE]);
        const char* signature = nullptr;
        const uint32_t size = mono_metadata_decode_blob_size(blob, &signature);
        SignatureReader reader {reinterpret_cast<const uint8_t*>(signature), reinterpret_cast<const uint8_t*>(signature) + size};
        uint8_t kind = 0;
        std::vector<uint32_t> tokens;
        // A signature that cannot be read drops the field without a finding.
        if (!reader.Byte(kind) || kind != kFieldSignature || !CollectTypeTokens(reader, tokens))
            continue;
        std::string type = FindUnloadableType(image, tokens);
        if (!type.empty())
            out.push_back({className, mono_metadata_string_heap(image, cols[MONO_FIELD_NAME]), std::move(type)});
    }
}

// Guards s_Reported, which is keyed by class pointer. Nothing takes an entry out.
std::mutex s_ReportedLock;
std::set<ScriptingClass*> s_Reported;
} // namespace

bool ScriptClassLoads(ScriptingClass* klass, std::vector<UnloadableScriptField>* unloadable)
{
    MonoDomain* domain = mono_domain_get();
    if (klass == nullptr || domain == nullptr)
        return true;
    MonoClass* monoClass = ToMonoClass(klass);
    if (mono_class_vtable(domain, monoClass) != nullptr)
        return true;
    if (unloadable != nullptr)
    {
        // The class and each base that fails with it: a base's field fails every class below it.
        for (MonoClass* current = monoClass; current != nullptr; current = mono_class_get_parent(current))
        {
            // The class itself is already known to fail, so only bases are tested. The walk ends
            // at the first base that loads, since its own bases then load too.
            if (current != monoClass && mono_class_vtable(domain, current) != nullptr)
                break;
            CollectUnloadableFields(current, *unloadable);
        }
    }
    return false;
}

bool CheckScriptClassLoads(ScriptingClass* klass, int contextInstanceID)
{
    std::vector<UnloadableScriptField> fields;
    if (ScriptClassLoads(klass, &fields))
        return true;
    {
        std::lock_guard<std::mutex> lock(s_ReportedLock);
        // A repeat still answers false, only without a second message. The lock covers just this
        // insert, not the load test or the report.
        if (!s_Reported.insert(klass).second)
            return false;
    }
    MonoClass* monoClass = ToMonoClass(klass);
    const std::string nameSpace = mono_class_get_namespace(monoClass);
    const std::string className = (nameSpace.empty() ? "" : nameSpace + ".") + mono_class_get_name(monoClass);
    std::string cause;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        // Three fields read as 'a' (...), 'b' (...) and 'c' (...): at i = 1 the separator is a
        // comma, and at i = 2, the last, it is " and ".
        if (i != 0)
            cause += i + 1 == fields.size() ? " and " : ", ";
        cause += "'" + fields[i].fieldName + "' (" + fields[i].typeDescription +
                 (fields[i].className != className ? ", declared in " + fields[i].className : std::string()) + ")";
    }
    // The list can be empty although the class fails, for instance when a signature could not be
    // read, so the message falls back to a general cause.
    if (fields.empty())
        cause = "the runtime cannot set it up";
    else
        cause = (fields.size() == 1 ? "the type of its field " : "the types of its fields ") + cause + " cannot be loaded";
    ORVEL_ERROR_OBJECT(contextInstanceID, "The script class '%s' cannot be loaded: %s; its scripts are treated as missing",
                       className.c_str(), cause.c_str());
    return false;
}
