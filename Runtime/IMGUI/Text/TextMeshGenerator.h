#pragma once
// TextMeshGenerator: the cache of laid-out GUI texts. Immediate-mode GUI code asks for the same
// texts in every event of every frame, so a finished layout (its quads, triangles per material,
// cursor positions and extents) stays cached under everything that affects it, and an entry that
// no lookup or render asked for during more than five frames is dropped by the per-frame trim.
// A dynamic font that rebuilds its texture empties the cache (FlushAll): the cached texture
// coordinates would be stale.
//
// Entries are found through a hash of their key (the anchor and alignment aside, which anchor 9
// matches regardless); among several matches the oldest entry wins.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/IMGUI/Text/TextFormatter.h"

class Font;

class TextMeshGenerator
{
public:
    // The entry for the key, made and laid out when none matches. Anchor 9 matches any anchor
    // and alignment; alignment 3 is the alignment of the anchor's column. A null font is the
    // built-in default font (see SetDefaultFontFinder); none at all gives null.
    static TextMeshGenerator* Get(const std::u16string& text, Font* font, int anchor, int alignment, float wrapWidth, float tabSize,
                                  float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, int fontSize, int fontStyle);
    // The per-frame trim and the full flush.
    static void GarbageCollect();
    static void FlushAll();
    static int GetCacheSize();
    // Texts laid out since the start (cache misses), for the run's summary.
    static long GetGeneratedCount();
    // The frame count the cache ages entries by; set by the player (the loop's frame counter).
    static void SetFrameCounter(int (*frameCount)());
    // The built-in default font, for lookups without a font.
    static void SetDefaultFontFinder(Font* (*finder)());

    // Where the block's top left lies in rect by the anchor.
    Vector2f GetTextOffset(const Rectf& rect) const;
    // The pen position before character index (clamped) in rect.
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    // The character index nearest point in rect.
    int GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;
    // Marks the entry used this frame (the drawing layer renders its quads).
    void MarkRendered();

    const TextLayout& GetLayout() const { return m_Layout; }
    const Rectf& GetExtents() const { return m_Layout.extents; }
    Font* GetFont() const;
    int GetFontSize() const { return m_FontSize; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }

private:
    void Generate();

    float m_WrapWidth = 0.0f;
    int m_Anchor = 0;
    int m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 16.0f;
    bool m_RichText = true;
    int m_FontID = 0;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    ColorRGBA32 m_Color;
    bool m_PixelCorrect = true;
    std::u16string m_Text;
    TextLayout m_Layout;
    int m_LastUsedFrame = 0;
    long m_Sequence = 0;  // creation order, for the first match among equal keys
    size_t m_KeyHash = 0; // the cache index's key
};
