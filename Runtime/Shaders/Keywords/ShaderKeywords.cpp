#include "Runtime/Shaders/Keywords/ShaderKeywords.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace
{
const char* const kBuiltinKeywordNames[kBuiltinKeywordCount] = {
    "SPOT",          "DIRECTIONAL",          "DIRECTIONAL_COOKIE", "POINT",          "POINT_COOKIE",
    "SHADOWS_OFF",   "SHADOWS_DEPTH",        "SHADOWS_SCREEN",     "SHADOWS_CUBE",   "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "LIGHTMAP_OFF",     "LIGHTMAP_ON",    "DIRLIGHTMAP_OFF",
    "DIRLIGHTMAP_ON", "VERTEXLIGHT_ON",      "SOFTPARTICLES_ON",   "HDR_LIGHT_PREPASS_ON",
};

struct KeywordMap
{
    bool created = false;
    std::map<std::string, int, std::less<>> indices;
    std::vector<const std::string*> names; // by index, pointing at the map's keys
};

KeywordMap& GetMap()
{
    static KeywordMap s_Map;
    return s_Map;
}

int Add(KeywordMap& map, std::string_view name)
{
    const auto found = map.indices.find(name);
    if (found != map.indices.end())
        return found->second;
    const int count = static_cast<int>(map.names.size());
    if (count >= ShaderKeywordSet::kMaxKeywords)
        return count;
    const auto added = map.indices.emplace(std::string(name), count).first;
    map.names.push_back(&added->first);
    return count;
}
} // namespace

int ShaderKeywordMap::Create(const char* name)
{
    KeywordMap& map = GetMap();
    if (!map.created)
    {
        map.created = true;
        for (const char* builtin : kBuiltinKeywordNames)
            Add(map, builtin);
    }
    return Add(map, name != nullptr ? name : "");
}

int ShaderKeywordMap::GetCount()
{
    return static_cast<int>(GetMap().names.size());
}

const char* ShaderKeywordMap::GetName(int index)
{
    const KeywordMap& map = GetMap();
    if (index < 0 || index >= static_cast<int>(map.names.size()))
        return nullptr;
    return map.names[static_cast<size_t>(index)]->c_str();
}

void ShaderKeywordMap::Cleanup()
{
    KeywordMap& map = GetMap();
    map.names.clear();
    map.indices.clear();
    map.created = false;
}

ShaderKeywordSet& GetGlobalShaderKeywords()
{
    static ShaderKeywordSet s_Global;
    return s_Global;
}
