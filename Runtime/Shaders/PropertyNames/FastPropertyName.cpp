#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/WebFile.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace
{
// Each key views the entry's own copy of the name (strlen + 1 bytes), so the map owns its names.
struct NameEntry
{
    std::unique_ptr<char[]> name;
    int id = FastPropertyName::kNotInitialized;
};
// The names by name and the ordinary ids' names by id, both hashed: names become ids many times
// a frame (lights, GUI, terrain materials) and GetName runs as often (the terrain's and the
// shadows' kept id sets check a name each time they are read).
struct NameMap
{
    std::unordered_map<std::string_view, NameEntry> byName;
    std::unordered_map<int, const char*> ordinaryById;
};

std::unique_ptr<NameMap> s_NameMap;
int s_NextIndex = 0;
BuiltinShaderParameters s_Builtins;
bool s_HasBuiltins = false;

const char* const kNotInitializedName = "<noninit>";

NameMap& GetNameMap()
{
    if (s_NameMap == nullptr)
        s_NameMap = std::make_unique<NameMap>();
    return *s_NameMap;
}

int FindBuiltin(int (*finder)(const char*), const char* name)
{
    return s_HasBuiltins && finder != nullptr ? finder(name) : -1;
}

int ChooseID(const char* name)
{
    int number = FindBuiltin(s_Builtins.findVector, name);
    if (number >= 0)
        return static_cast<int>(FastPropertyName::kBuiltinVectorBit | (static_cast<uint32_t>(number) & FastPropertyName::kIndexMask));
    number = FindBuiltin(s_Builtins.findMatrix, name);
    if (number >= 0)
        return static_cast<int>(FastPropertyName::kBuiltinMatrixBit | (static_cast<uint32_t>(number) & FastPropertyName::kIndexMask));
    number = FindBuiltin(s_Builtins.findTexture, name);
    if (number >= 0)
        return static_cast<int>(FastPropertyName::kBuiltinTextureBit | (static_cast<uint32_t>(number) & FastPropertyName::kIndexMask));
    // The ordinary range ends at kIndexMask; one more would be read as a built-in vector id.
    if (s_NextIndex < 0 || static_cast<uint32_t>(s_NextIndex) > FastPropertyName::kIndexMask)
    {
        ORVEL_ERROR("Shader property '%s' gets no id: all %u ordinary shader property ids are in use. "
                    "The property keeps the id -1 (uninitialised), so no value can be set or read by that name.",
                    name, FastPropertyName::kIndexMask + 1u);
        return FastPropertyName::kNotInitialized;
    }
    return s_NextIndex++;
}

} // namespace

int FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        name = "";
    NameMap& map = GetNameMap();
    auto found = map.byName.find(name);
    if (found != map.byName.end())
    {
        index = found->second.id;
        return index;
    }
    index = ChooseID(name);
    if (index == kNotInitialized)
        return index; // not stored: every later Init of the name reports again and answers -1
    const size_t size = std::strlen(name) + 1;
    NameEntry entry{std::make_unique<char[]>(size), index};
    std::memcpy(entry.name.get(), name, size);
    const char* key = entry.name.get();
    map.byName.emplace(std::string_view(key, size - 1), std::move(entry));
    if ((static_cast<uint32_t>(index) & kBuiltinMask) == 0)
        map.ordinaryById.emplace(index, key);
    return index;
}

const char* FastPropertyName::GetName(int id)
{
    if (id == kNotInitialized)
        return kNotInitializedName;
    const uint32_t bits = static_cast<uint32_t>(id) & kBuiltinMask;
    const int number = static_cast<int>(static_cast<uint32_t>(id) & kIndexMask);
    const char* builtin = nullptr;
    if (bits != 0)
    {
        if (s_HasBuiltins)
        {
            if (bits == kBuiltinTextureBit && s_Builtins.textureName != nullptr)
                builtin = s_Builtins.textureName(number);
            else if (bits == kBuiltinMatrixBit && s_Builtins.matrixName != nullptr)
                builtin = s_Builtins.matrixName(number);
            else if (bits == kBuiltinVectorBit && s_Builtins.vectorName != nullptr)
                builtin = s_Builtins.vectorName(number);
        }
        return builtin != nullptr ? builtin : kNotInitializedName;
    }
    if (s_NameMap == nullptr)
        return kNotInitializedName;
    const auto found = s_NameMap->ordinaryById.find(id);
    return found != s_NameMap->ordinaryById.end() ? found->second : kNotInitializedName;
}

int FastPropertyName::InitByHash(uint32_t hash)
{
    if (s_NameMap == nullptr)
        return kNotInitialized;
    // The last match in name order: the largest matching name.
    int result = kNotInitialized;
    const char* resultName = nullptr;
    for (const auto& [name, entry] : s_NameMap->byName)
    {
        const char* text = name.data(); // the entry's own copy, which ends in a zero
        if (ComputePropertyNameHash(text) == hash && (resultName == nullptr || std::strcmp(text, resultName) > 0))
        {
            result = entry.id;
            resultName = text;
        }
    }
    return result;
}

void FastPropertyName::CleanupNameMap()
{
    s_NameMap.reset();
}

int FastPropertyName::GetNextOrdinaryIDForTests()
{
    return s_NextIndex;
}

void FastPropertyName::SetNextOrdinaryIDForTests(int next)
{
    s_NextIndex = next;
}

uint32_t ComputePropertyNameHash(const char* name)
{
    if (name == nullptr)
        name = "";
    return CRC32End(CRC32Update(CRC32Begin(), name, std::strlen(name))) & 0x0FFFFFFFu;
}

void SetBuiltinShaderParameters(const BuiltinShaderParameters* parameters)
{
    s_HasBuiltins = parameters != nullptr;
    s_Builtins = parameters != nullptr ? *parameters : BuiltinShaderParameters();
}
