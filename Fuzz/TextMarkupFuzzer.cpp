// Fuzzes the GUI's rich-text markup parser, which reads texts from scripts, data files and the
// network (news pages, notes), and checks what it promises: every change lies inside the text, in
// text order, opening and closing changes balance, sizes stay within the fonts' range, and every
// inline image belongs to an opening change. Any broken invariant aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Fonts/Font.h"
#include "Runtime/IMGUI/Text/TextFormatter.h"

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the size scale; the rest is the text, one byte per unit or, with the
    // scale byte odd, two bytes per unit (to reach every UTF-16 unit).
    const float scale = 0.25f + static_cast<float>(data[0] & 0x0F) * 0.5f;
    std::u16string text;
    if ((data[0] & 1) != 0)
        for (size_t i = 1; i + 1 < size; i += 2)
            text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    else
        for (size_t i = 1; i < size; ++i)
            text.push_back(static_cast<char16_t>(data[i]));
    std::vector<TextQuad> quads;
    const std::vector<TextFormatChange> changes = ParseTextMarkup(text, scale, &quads);
    const int largest = static_cast<int>(Font::GetTextureSizeLimit() / 4);
    int depth = 0;
    int last = -1;
    for (const TextFormatChange& change : changes)
    {
        Check(change.position >= 0 && change.skip >= 0);
        Check(static_cast<size_t>(change.position) + static_cast<size_t>(change.skip) <= text.size());
        Check(change.position >= last);
        last = change.position;
        Check(change.size >= 0 && change.size <= largest);
        depth += (change.flags & TextFormatChange::kClosing) != 0 ? -1 : 1;
        Check(depth >= 0);
    }
    Check(depth == 0);
    for (const TextQuad& quad : quads)
    {
        Check(quad.change >= 0 && static_cast<size_t>(quad.change) < changes.size());
        Check((changes[static_cast<size_t>(quad.change)].flags & TextFormatChange::kClosing) == 0);
    }
    return 0;
}
