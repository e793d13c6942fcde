#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace
{
char FoldAsciiCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Byte-wise order of the texts with ASCII letters folded to lower case.
struct CaseInsensitiveLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(FoldAsciiCase(x)) < static_cast<unsigned char>(FoldAsciiCase(y));
        });
    }
};

using TagMap = std::map<std::string, int, CaseInsensitiveLess>;

// Made on first use and freed by CleanupShaderTagIDs, which the runtime's clean-up calls. The
// holder exists before main, so at exit it goes only after that clean-up (a function-local map,
// made later, would be destroyed first and the clean-up would then read freed memory).
std::unique_ptr<TagMap> s_Tags;

TagMap& GetTagMap()
{
    if (s_Tags == nullptr)
        s_Tags = std::make_unique<TagMap>();
    return *s_Tags;
}

const char* const kUnknownTagName = "<unknown tag>";
} // namespace

int ShaderTagIDFromName(std::string_view name)
{
    TagMap& tags = GetTagMap();
    const auto found = tags.find(name);
    if (found != tags.end())
        return found->second;
    const int id = static_cast<int>(tags.size());
    tags.emplace(std::string(name), id);
    return id;
}

const char* GetShaderTagName(int id)
{
    if (s_Tags == nullptr)
        return kUnknownTagName;
    for (const auto& [name, value] : *s_Tags)
    {
        if (value == id)
            return name.c_str();
    }
    return kUnknownTagName;
}

void CleanupShaderTagIDs()
{
    s_Tags.reset();
}
