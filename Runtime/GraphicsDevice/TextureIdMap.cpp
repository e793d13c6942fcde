#include "Runtime/GraphicsDevice/TextureIdMap.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

#include <functional>

#include <sparsehash/dense_hash_map>

namespace
{
struct TextureIdHash
{
    size_t operator()(int key) const
    {
        // Identifiers are dense and consecutive; mix them so the power-of-two table spreads them.
        uint32_t a = static_cast<uint32_t>(key);
        a = (a ^ 61u) ^ (a >> 16);
        a = a + (a << 3);
        a = a ^ (a >> 4);
        a = a * 0x27d4eb2du;
        a = a ^ (a >> 15);
        return a;
    }
};

using Map = google::dense_hash_map<int, uintptr_t, TextureIdHash, std::equal_to<int>>;

Map* s_Map = nullptr;

constexpr int kEmptyKey = -1;
constexpr int kDeletedKey = -2;

bool IsReservedKey(int key) { return key == kEmptyKey || key == kDeletedKey; }

Map& GetMap()
{
    TextureIdMap::Initialize();
    return *s_Map;
}
} // namespace

void TextureIdMap::Initialize()
{
    if (s_Map != nullptr)
        return;
    s_Map = new Map(); // 32 buckets at first
    s_Map->set_empty_key(kEmptyKey);
    s_Map->set_deleted_key(kDeletedKey);
    s_Map->min_load_factor(0.2f);
    s_Map->max_load_factor(0.5f);
}

void TextureIdMap::Uninitialize()
{
    delete s_Map;
    s_Map = nullptr;
}

void TextureIdMap::UpdateTexture(TextureID texture, uintptr_t nativeName)
{
    if (IsReservedKey(texture.m_ID))
    {
        ORVEL_ERROR("Texture identifier %d cannot be mapped", texture.m_ID);
        return;
    }
    GetMap()[texture.m_ID] = nativeName;
}

void TextureIdMap::RemoveTexture(TextureID texture)
{
    if (IsReservedKey(texture.m_ID) || s_Map == nullptr)
        return;
    s_Map->erase(texture.m_ID);
}

uintptr_t TextureIdMap::QueryNativeTexture(TextureID texture)
{
    if (IsReservedKey(texture.m_ID) || s_Map == nullptr)
        return 0;
    Map::const_iterator it = s_Map->find(texture.m_ID);
    return it != s_Map->end() ? it->second : 0;
}

size_t TextureIdMap::GetCount()
{
    return s_Map != nullptr ? s_Map->size() : 0;
}
