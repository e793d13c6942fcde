/*
 * Lists the textures that two or more loaded sprites are cut from, treating each of them as an
 * atlas. A first pass groups the sprites by texture, and a second prints the groups that are large
 * enough.
 */
#include "Classes/SpriteAtlasReport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/Textures/Texture2D.h"

void ReportSpriteAtlases()
{
    // Sorted by instance id: the order the sprites were loaded in.
    dynamic_array<Object*> sprites(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(Sprite::kClassID, &sprites, true);
    std::vector<const Texture2D*> textures;
    // Runs parallel to textures: entry i holds the sprites of texture i, so both vectors must grow
    // together.
    std::vector<std::vector<const Sprite*>> cutFrom;
    for (Object* object : sprites)
    {
        const Sprite& sprite = static_cast<const Sprite&>(*object);
        const Texture2D* texture = sprite.GetRenderData().texture;
        if (texture == nullptr)
            continue;
        // The linear search keeps textures in the order they were first met, so the report follows
        // the sprites' order.
        const auto at = std::find(textures.begin(), textures.end(), texture);
        if (at == textures.end())
        {
            textures.push_back(texture);
            cutFrom.push_back({&sprite});
        }
        else
            cutFrom[static_cast<size_t>(at - textures.begin())].push_back(&sprite);
    }
    bool any = false;
    for (size_t i = 0; i < textures.size(); ++i)
    {
        // With sprites A and B on one texture and C alone on another, the groups are {A, B} and
        // {C}; only the first is printed.
        if (cutFrom[i].size() < 2)
            continue;
        any = true;
        std::string packed;
        for (const Sprite* sprite : cutFrom[i])
        {
            const Rectf& rect = sprite->GetRect();
            const SpriteRenderData& rd = sprite->GetRenderData();
            packed += FormatString("%s\"%s\" (%g, %g, %gx%g: %zu vertices, %zu indices)", packed.empty() ? "" : ", ", sprite->GetName(),
                                   rect.x, rect.y, rect.width, rect.height, rd.vertices.size(), rd.indices.size());
        }
        PrintToConsole("Orvel player: sprite atlas \"%s\" %dx%d packed %zu sprites: %s\n", textures[i]->GetName(), textures[i]->GetDataWidth(),
                       textures[i]->GetDataHeight(), cutFrom[i].size(), packed.c_str());
    }
    // Also reached when sprites are loaded but no two share a texture.
    if (!any)
        PrintToConsole("Orvel player: no sprite atlas among the loaded sprites' textures\n");
}
