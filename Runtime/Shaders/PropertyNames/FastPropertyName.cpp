#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Serialization/WebFile.h"

#include <cstring>
#include <map>
#include <string>

namespace
{
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
// Keys are private copies of the names (strlen + 1 bytes), owned by the map.
using NameMap = std::map<const char*, int, NameLess>;

NameMap* s_NameMap = nullptr;
int s_NextIndex = 0;
BuiltinShaderParameters s_Builtins;
bool s_HasBuiltins = false;

const char* const kNotInitializedName = "<noninit>";

NameMap& GetNameMap()
{
    if (s_NameMap == nullptr)
        s_NameMap = new NameMap();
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
    return s_NextIndex++;
}

} // namespace

int FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        name = "";
    NameMap& map = GetNameMap();
    auto found = map.find(name);
    if (found != map.end())
    {
        index = found->second;
        return index;
    }
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    index = ChooseID(name);
    map.emplace(copy, index);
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
    for (const auto& [name, value] : *s_NameMap)
    {
        if (value == id)
            return name;
    }
    return kNotInitializedName;
}

int FastPropertyName::InitByHash(uint32_t hash)
{
    if (s_NameMap == nullptr)
        return kNotInitialized;
    int result = kNotInitialized;
    for (const auto& [name, value] : *s_NameMap)
    {
        if (ComputePropertyNameHash(name) == hash)
            result = value;
    }
    return result;
}

void FastPropertyName::CleanupNameMap()
{
    if (s_NameMap == nullptr)
        return;
    for (auto& entry : *s_NameMap)
        delete[] entry.first;
    delete s_NameMap;
    s_NameMap = nullptr;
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
