#include "Runtime/Shaders/Keywords/ShaderKeywords.h"

#include <map>
#include <memory>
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
    std::map<std::string, int, std::less<>> indices;
    std::vector<const std::string*> names; // by index, pointing at the map's keys
};

// Made on first use and freed by Cleanup, which the runtime's clean-up calls. The holder exists
// before main, so at exit it goes only after the runtime's clean-up has run (a function-local map,
// made later, would be destroyed first and that clean-up would then read freed memory).
std::unique_ptr<KeywordMap> s_Map;

KeywordMap* FindMap()
{
    return s_Map.get();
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
    if (s_Map == nullptr)
    {
        s_Map = std::make_unique<KeywordMap>();
        for (const char* builtin : kBuiltinKeywordNames)
            Add(*s_Map, builtin);
    }
    return Add(*s_Map, name != nullptr ? name : "");
}

int ShaderKeywordMap::GetCount()
{
    const KeywordMap* map = FindMap();
    return map != nullptr ? static_cast<int>(map->names.size()) : 0;
}

const char* ShaderKeywordMap::GetName(int index)
{
    const KeywordMap* map = FindMap();
    if (map == nullptr || index < 0 || index >= static_cast<int>(map->names.size()))
        return nullptr;
    return map->names[static_cast<size_t>(index)]->c_str();
}

void ShaderKeywordMap::Cleanup()
{
    s_Map.reset();
}

ShaderKeywordSet& GetGlobalShaderKeywords()
{
    static ShaderKeywordSet s_Global;
    return s_Global;
}
