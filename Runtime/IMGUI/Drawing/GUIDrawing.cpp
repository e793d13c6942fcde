/*
 * Draws and measures styled GUI controls in immediate mode, and plugs itself into the GUI system
 * through hooks that StartGUIDrawing installs and StopGUIDrawing removes. A draw picks a style
 * state, sets the clip rect, draws the background and then hands text and image layout to
 * DrawContent. The measuring functions use the same font choice, text generator and image size
 * lookups as the drawing. Clipping works through a small texture with a transparent border and a
 * matrix that maps the clip rect onto its inside, so the clip rect is shared state that must be
 * set before a draw and put back after being narrowed. Materials and helper textures are created
 * on demand and remembered by instance ID.
 */
#include "Runtime/IMGUI/Drawing/GUIDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/IMGUI/FilledTexture2D.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/IMGUI/Text/TextMeshGenerator.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/ScreenManager.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr const char* kGUIBlendShader = "Internal-GUITextureClip.shader";
constexpr const char* kGUITextShader = "Internal-GUITextureClipText.shader";
constexpr const char* kGUIBlitShader = "Internal-GUITextureBlit.shader";
constexpr int kClipTextureSize = 16;

// Instance IDs are kept instead of pointers, so each use looks the object up again through Live
// and recreates it when the lookup gives null. 0 means not created.
int s_ClipTextureID = 0;
int s_BlendMaterialID = 0;
int s_TextMaterialID = 0;
int s_BlitMaterialID = 0;
// The last rect passed to SetGUIClipRect, recorded even when there is no graphics device.
Rectf s_GUIClipRect(0.0f, 0.0f, 1.0f, 1.0f);
GUIDrawingStatistics s_Statistics;
// Set after the first failed font lookup, so the error is logged once and not on each draw.
bool s_ReportedMissingFont = false;

// Rounds halves upwards for negative values too: 2.5 gives 3 and -2.5 gives -2. Positions
// therefore round the same way on both sides of zero, unlike std::round.
float Nearest(float v) { return std::floor(v + 0.5f); }

// Resolves an instance ID to a T. The result is null for ID 0, for an ID that resolves to nothing,
// and for an object of another type, so callers need just one null test.
template <class T>
T* Live(int id)
{
    return id != 0 ? dynamic_cast<T*>(Object::IDToPointer(id)) : nullptr;
}

// Returns the material cached under id, or creates it from the built-in shader and writes the new
// ID back through the reference. On failure id stays 0, so the next call tries again.
Material* MaterialOf(int& id, const char* shaderName)
{
    if (Material* material = Live<Material>(id))
        return material;
    // The old ID no longer resolves to a material; clearing it first keeps a stale value from
    // surviving the early return below.
    id = 0;
    Shader* shader = GetBuiltinResource<Shader>(shaderName);
    if (shader == nullptr)
        return nullptr;
    // The GUI shaders are used together with the clip texture, so it is set up whenever a material
    // has to be created.
    InitializeGUIClipTexture();
    Material* material = Material::CreateWithShader(shader, kHideFlagsHideAndDontSave);
    id = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b) { return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

// The colour the GUI state tints with: halved alpha while the GUI is disabled.
ColorRGBAf Tinted(const GUIState& state, ColorRGBAf color)
{
    if (state.m_Enabled == 0)
        color.a *= 0.5f;
    return color;
}

Texture* Background(const GUIStyleState& state) { return Live<Texture>(state.m_Background.GetInstanceID()); }

// The state to draw: hover, focus and active only where they have a background, normal otherwise.
const GUIStyleState& PickState(const GUIStyle& style, const GUIState& gui, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    // hoverAllowed switches off hover as a whole, and with it the active look, which needs isHover
    // below.
    isHover = isHover && gui.m_EternalGUIState->hoverAllowed;
    const bool enabled = gui.m_Enabled != 0;
    const GUIStyleState& hover = on ? style.m_OnHover : style.m_Hover;
    const GUIStyleState& focused = on ? style.m_OnFocused : style.m_Focused;
    const GUIStyleState& active = on ? style.m_OnActive : style.m_Active;
    // Later matches override earlier ones, so the order of precedence is active, focused, hover,
    // normal. The returned reference points into style and is valid only as long as style is.
    const GUIStyleState* candidate = on ? &style.m_OnNormal : &style.m_Normal;
    if (enabled)
    {
        if (isHover && Background(hover) != nullptr)
            candidate = &hover;
        if (hasKeyboardFocus)
        {
            // A focused control without a focused background borrows the hover look, even when the
            // pointer is elsewhere.
            if (Background(focused) != nullptr)
                candidate = &focused;
            else if (Background(hover) != nullptr)
                candidate = &hover;
        }
        // Being active is not enough: the pointer must also be over the control, so dragging off a
        // pressed button drops its active look.
        if (isHover && isActive && Background(active) != nullptr)
            candidate = &active;
    }
    // Hover, focused and active were chosen for having a background, so this test can fail only
    // for the normal state. An "on" control whose m_OnNormal has no background ends up with
    // m_Normal, including its text colour.
    if (Background(*candidate) != nullptr)
        return *candidate;
    if (on && Background(style.m_OnNormal) != nullptr)
        return style.m_OnNormal;
    return style.m_Normal;
}

// The image's unscaled size, or zero when there is nothing to show. As the layout code uses
// m_ImagePosition, 0 puts the image left of the text, 1 puts it above, 2 shows the image alone and
// 3 the text alone.
Vector2f ImageSize(const GUIContent& content, const GUIStyle& style)
{
    if (style.m_ImagePosition == 3 || content.imageInstanceID == 0)
        return Vector2f();
    Texture* image = Live<Texture>(content.imageInstanceID);
    return image != nullptr ? Vector2f(static_cast<float>(image->GetDataWidth()), static_cast<float>(image->GetDataHeight())) : Vector2f();
}

Vector2f TextSize(TextMeshGenerator* text)
{
    return text != nullptr ? Vector2f(text->GetExtents().width, text->GetExtents().height) : Vector2f();
}

// The rect inside the padding. It is not clamped: a width of 10 with 6 of padding on each side
// gives -2, so users of the size must cope with negative values.
Rectf ContentRect(const GUIStyle& style, const Rectf& rect)
{
    const RectOffset& p = style.m_Padding;
    return Rectf(rect.x + static_cast<float>(p.left), rect.y + static_cast<float>(p.top), rect.width - static_cast<float>(p.left + p.right),
                 rect.height - static_cast<float>(p.top + p.bottom));
}

ColorRGBA32 ToColor32(const ColorRGBAf& c) { return GUIColorToColorRGBA32(c); }

// Rects that do not overlap give a zero width or height, not a negative one. The position is then
// meaningless, so callers should test the size first.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

// Lays out and draws text and image inside the padded rect. It measures the text, scales the image
// into what is left, aligns the two as one block and then draws them, with a narrower clip rect if
// the style asks for it. It expects the clip rect to be the container's visible rect on entry and
// leaves it so.
void DrawContent(const GUIStyle& style, const GUIState& gui, const Rectf& rect, const GUIContent& content, const GUIStyleState& state)
{
    const ColorRGBAf textColor = Tinted(gui, Multiply(Multiply(state.m_TextColor, gui.m_Color), gui.m_ContentColor));
    // The image is tinted by the GUI and content colours only; the state's text colour does not
    // affect it.
    const ColorRGBAf imageTint = Tinted(gui, Multiply(gui.m_Color, gui.m_ContentColor));
    const Rectf cr = ContentRect(style, rect);
    TextMeshGenerator* text = nullptr;
    const Vector2f imageSize = ImageSize(content, style);
    if (style.m_ImagePosition != 2 && !content.text.empty())
    {
        // With word wrap beside an image, the text wraps at the width the scaled image leaves.
        Rectf textRect = cr;
        if (style.m_WordWrap && style.m_ImagePosition == 0 && imageSize.x > 0)
        {
            // The image is never enlarged. A 40x40 image in a 200x20 content rect gets s = min(1,
            // 20/40, 200/40) = 0.5, so it takes 20 and the text wraps at 180.
            const float s = std::max(0.0f, std::min({1.0f, cr.height / imageSize.y, cr.width / imageSize.x}));
            textRect.width -= Nearest(imageSize.x * s);
        }
        text = GetGUIStyleTextGenerator(style, content, textRect, textColor);
    }
    // The text has to be measured before the image is scaled, because in positions 0 and 1 the
    // image gets only the space the text leaves.
    const Vector2f t = TextSize(text);
    // Image scaling and placement by the image position and alignment.
    float iw = imageSize.x, ih = imageSize.y;
    if (iw > 0 && ih > 0)
    {
        float s = 1.0f;
        // For a 100x20 content rect, text 70 wide and a 40x20 image, s = min(30/40, 20/20) = 0.75
        // and the image becomes 30x15. When the text alone fills the width, the clamp at 0 makes
        // the image disappear instead of giving it a negative size.
        if (style.m_ImagePosition == 0)
            s = std::clamp(std::min((cr.width - t.x) / iw, cr.height / ih), 0.0f, 1.0f);
        else if (style.m_ImagePosition == 1)
            s = std::clamp(std::min(cr.width / iw, (cr.height - t.y) / ih), 0.0f, 1.0f);
        else if (style.m_ImagePosition == 2)
            s = std::min({1.0f, cr.width / iw, cr.height / ih});
        iw = Nearest(iw * s);
        ih = Nearest(ih * s);
    }
    float totalW = t.x, totalH = t.y;
    // The size of the combined block, which is what gets aligned. Side by side the widths add up
    // and the larger height counts; stacked it is the other way round.
    switch (style.m_ImagePosition)
    {
    case 0: totalW = iw + t.x, totalH = std::max(ih, t.y); break;
    case 1: totalW = std::max(iw, t.x), totalH = ih + t.y; break;
    case 2: totalW = iw, totalH = ih; break;
    default: break;
    }
    const int a = std::clamp(style.m_Alignment, 0, 8);
    // Alignment is a 3x3 grid read row by row: the remainder is the column, the quotient the row.
    // 5 gives column 2 and row 1, so fx = 1 and fy = 0.5, which is right and vertically centred.
    const float fx = (a % 3) * 0.5f, fy = (a / 3) * 0.5f;
    // A block larger than the content rect makes the difference negative, so centred content
    // sticks out equally on both sides: width 100 and totalW 120 start 10 to the left of cr.x.
    const float left = Nearest(cr.x + fx * (cr.width - totalW) + style.m_ContentOffset.x);
    const float top = Nearest(cr.y + fy * (cr.height - totalH) + style.m_ContentOffset.y);
    Rectf imageRect, textRect;
    switch (style.m_ImagePosition)
    {
    case 0:
        if (iw > 0)
            imageRect = Rectf(left, top + (totalH - ih) / 2, iw, ih);
        // Beside an image the text starts one pixel past the image's right edge: left 10 and iw 30
        // put it at 41.
        textRect = Rectf(iw > 0 ? left + iw + 1 : left, top + (totalH - t.y) / 2, t.x, t.y);
        break;
    case 1:
        imageRect = Rectf(Nearest(left + (totalW - iw) / 2), top, iw, ih);
        textRect = Rectf(Nearest(left + (totalW - t.x) / 2), top + ih, t.x, t.y);
        break;
    case 2: imageRect = Rectf(Nearest(left + (totalW - iw) / 2), top, iw, ih); break;
    default: textRect = Rectf(left, top, t.x, t.y); break;
    }
    // Clipping: only the container's, unless the style clips text larger than its content rect.
    const Rectf visible = gui.m_CanvasGUIState.GetVisibleRect();
    // Text that fits needs no narrower clip rect, so the extra changes of the clip rect are spent
    // only on overflowing text.
    const bool clip = style.m_TextClipping == 1 && (t.x > cr.width || t.y > cr.height);
    if (clip)
    {
        const Rectf moved(cr.x + style.m_ContentOffset.x + style.m_ClipOffset.x, cr.y + style.m_ContentOffset.y + style.m_ClipOffset.y,
                          cr.width, cr.height);
        // The intersection with the visible rect keeps a clipping style from drawing outside its
        // container. If nothing remains, the return comes before the clip rect is changed, so
        // there is nothing to restore.
        const Rectf clipRect = Intersect(moved, visible);
        if (clipRect.width <= 0 || clipRect.height <= 0)
            return;
        SetGUIClipRect(clipRect);
    }
    if (text != nullptr && textRect.width > 0)
    {
        // textRect is as large as the block, so the block's anchor puts it exactly there.
        DrawGUITextMesh(*text, textRect);
    }
    if (imageRect.width > 0)
        if (Texture* image = Live<Texture>(content.imageInstanceID))
            DrawGUITexture(imageRect, image, ToColor32(imageTint), GetGUIBlendMaterial());
    // The clip rect is shared by all GUI drawing; without this, whatever is drawn next would be
    // cut to this control's content.
    if (clip)
        SetGUIClipRect(visible);
}

// The device set-up of a clip container in the repaint event: the whole target as viewport, a
// projection that puts local point p at M p + L((rx, ry) + scroll), and the clip-texture matrix
// of the visible rect.
void ApplyGUIClipToDevice(const GUIClipState& clip, const GUIClipState::Entry& entry)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    float tw = 0, th = 0;
    // The target size comes from the active render texture first, then the screen manager if it
    // has a width, then the window rect. If none gives a positive size, the device is left
    // untouched.
    if (RenderTexture* target = RenderTexture::GetActive())
        tw = static_cast<float>(target->GetWidth()), th = static_cast<float>(target->GetHeight());
    else if (ScreenManager* screen = GetScreenManagerPtr(); screen != nullptr && screen->GetWidth() > 0)
        tw = static_cast<float>(screen->GetWidth()), th = static_cast<float>(screen->GetHeight());
    else if (RenderManager* renderer = GetRenderManagerPtr())
        tw = renderer->GetWindowRect().width, th = renderer->GetWindowRect().height;
    if (tw <= 0 || th <= 0)
        return;
    const Rectf& p = entry.physicalRect;
    const float rx = Nearest(p.x - entry.renderOffset.x), ry = Nearest(p.y - entry.renderOffset.y);
    device.SetViewport(0, 0, static_cast<int>(tw), static_cast<int>(th));
    const Matrix4x4f& m = clip.GetMatrix();
    // The offset goes through the linear part of the matrix, so it is scaled and rotated with the
    // GUI. With a matrix that scales by 2, rx 10 and scroll -5, ox is 5 and the shift 10; local
    // point 3 lands at 2 * 3 + 10 = 16.
    const float ox = rx + entry.scrollOffset.x, oy = ry + entry.scrollOffset.y;
    Matrix4x4f shift = Matrix4x4f::identity();
    shift.Get(0, 3) = m.Get(0, 0) * ox + m.Get(0, 1) * oy;
    shift.Get(1, 3) = m.Get(1, 0) * ox + m.Get(1, 1) * oy;
    Matrix4x4f ortho;
    // Pixel coordinates with the origin at the top left and y growing downwards, as GUI rects use
    // them.
    ortho.SetOrtho(0.0f, tw, th, 0.0f, -1.0f, 100.0f);
    ApplyHalfTexelOffset(device, true, ortho);
    const Matrix4x4f projection = ortho * shift * m;
    device.SetProjectionMatrix(projection.GetPtr());
    // The whole GUI transform sits in the projection. This leaves the view matrix free for
    // DrawGUITextMesh, which uses it to move a text block into place.
    device.SetViewMatrix(Matrix4x4f::identity().GetPtr());
    SetGUIClipRect(clip.GetVisibleRect());
}

// The hooks receive styles as untyped pointers. The cast is unchecked, so callers must pass a
// GUIStyle.
void DrawControlHook(void* style, const Rectf& position, const GUIContent& content, int controlID, bool on)
{
    DrawGUIStyleForControl(*static_cast<const GUIStyle*>(style), position, content, controlID, on);
}

void DrawStatesHook(void* style, const Rectf& position, const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    DrawGUIStyle(*static_cast<const GUIStyle*>(style), position, content, isHover, isActive, on, hasKeyboardFocus);
}

Font* BuiltinDefaultFont() { return GetBuiltinResource<Font>(kDefaultGUIFontName); }

// The left and top edges belong to the rect, the right and bottom ones do not. A rect from 10 with
// width 5 contains 10 but not 15, so of two adjoining controls only one claims the shared edge.
bool Contains(const Rectf& r, float x, float y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

int s_WhiteTextureID = 0;

// A small white texture for bars and blocks (cursors, selections).
Texture2D* WhiteTexture()
{
    if (Texture2D* texture = Live<Texture2D>(s_WhiteTextureID))
        return texture;
    Texture2D* texture = CreateFilledTexture2D<uint8_t>(4, 4, kTexFormatRGBA32, false, [](uint8_t* texel, int, int, int, int) {
        std::memset(texel, 255, 4);
    });
    s_WhiteTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
    return texture;
}

// Without a usable font the height is 0, which leaves cursor and selection blocks without any
// height.
float StyleLineHeight(const GUIStyle& style)
{
    Font* font = GetGUIStyleFont(style);
    return font != nullptr ? font->GetLineSpacing(style.m_FontSize) : 0.0f;
}

// The cursor's place for character index: the text block's pen position in the content rect,
// moved by the content offset and back by the clip offset.
Vector2f CursorPlace(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int index)
{
    const Rectf cr = ContentRect(style, rect);
    TextMeshGenerator* text = GetGUIStyleTextGenerator(style, content, cr, style.m_Normal.m_TextColor);
    // Empty text has no generator, so the cursor then stands at the top left corner of the content
    // rect whatever the alignment.
    const Vector2f p = text != nullptr ? text->GetCursorPosition(cr, index) : Vector2f(cr.x, cr.y);
    return Vector2f(p.x + style.m_ContentOffset.x - style.m_ClipOffset.x, p.y + style.m_ContentOffset.y - style.m_ClipOffset.y);
}

// Drawn with the blend material like the backgrounds, under whichever clip rect is currently set.
void DrawBlock(const Rectf& rect, const ColorRGBAf& color)
{
    if (Texture2D* white = WhiteTexture())
        DrawGUITexture(rect, white, ToColor32(color), GetGUIBlendMaterial());
}

void DrawCursorHook(void* styleRecord, const Rectf& rect, const GUIContent& content, int index, const ColorRGBAf& color)
{
    const GUIState& gui = GetGUIState();
    if (gui.m_Enabled == 0)
        return;
    const GUIStyle& style = *static_cast<const GUIStyle*>(styleRecord);
    const Vector2f p = CursorPlace(style, rect, content, index);
    DrawBlock(Rectf(p.x, p.y, 1.0f, StyleLineHeight(style)), Multiply(color, gui.m_Color));
}

// Draws a text field with its selection or cursor. The order matters: background first, then the
// selection blocks, then the content, so that the text stays readable on top of the selection.
void DrawWithTextSelectionHook(void* styleRecord, const Rectf& inRect, const GUIContent& content, int first, int last, const ColorRGBAf& cursorColor,
                               const ColorRGBAf& selectionColor, bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool composition)
{
    GUIState& gui = GetGUIState();
    const GUIStyle& style = *static_cast<const GUIStyle*>(styleRecord);
    const float width = style.m_FixedWidth != 0 ? style.m_FixedWidth : inRect.width;
    const float height = style.m_FixedHeight != 0 ? style.m_FixedHeight : inRect.height;
    const Rectf rect(Nearest(inRect.x), Nearest(inRect.y), Nearest(width), Nearest(height));
    const GUIStyleState& state = PickState(style, gui, isHover, isActive, on, hasKeyboardFocus);
    SetGUIClipRect(gui.m_CanvasGUIState.GetVisibleRect());
    if (Texture* background = Background(state))
    {
        const RectOffset& b = style.m_Border;
        DrawGUITexture(rect, background, b.left, b.right, b.top, b.bottom, ToColor32(Tinted(gui, gui.m_BackgroundColor)), GetGUIBlendMaterial());
    }
    // Cursor, selection and composition line appear only in the enabled control that has keyboard
    // focus; others get just background and content.
    if (hasKeyboardFocus && gui.m_Enabled != 0)
    {
        const float lineHeight = StyleLineHeight(style);
        const Rectf cr = ContentRect(style, rect);
        // The selection can run in either direction, so the two ends are sorted before they are
        // turned into positions.
        const int from = std::min(first, last), to = std::max(first, last);
        const Vector2f a = CursorPlace(style, rect, content, from), b = CursorPlace(style, rect, content, to);
        if (composition)
        {
            // The composition underline ends at 95% of the line height and is at least one pixel
            // thick. For a line height of 20, 3% is 0.6, so it is raised to 1 and the line covers
            // 18 to 19 below a.y.
            const float thickness = std::max(1.0f, 0.03f * lineHeight);
            DrawBlock(Rectf(a.x, a.y + 0.95f * lineHeight - thickness, b.x - a.x, thickness), Multiply(cursorColor, gui.m_Color));
        }
        if (first == last)
        {
            float x = a.x;
            // At the end of the text the cursor can fall on the field's right edge, where it would
            // be cut off. In a rect from 0 to 100, a cursor at 100 moves to 99.
            if (first >= static_cast<int>(content.text.size()) && x >= rect.x + rect.width - 1)
                x -= 1.0f;
            DrawBlock(Rectf(x, a.y, 1.0f, lineHeight), Multiply(cursorColor, gui.m_Color));
        }
        else if (a.y == b.y)
            DrawBlock(Rectf(a.x, a.y, b.x - a.x + 1, lineHeight), selectionColor);
        else
        {
            // A selection over several lines takes up to three blocks: the rest of the first line,
            // the full lines between, and the start of the last line. With line height 20, a.y = 0
            // and b.y = 60 the middle block starts at 20 and is 40 high; for two adjacent lines
            // its height is 0.
            DrawBlock(Rectf(a.x, a.y, cr.x + cr.width - a.x, lineHeight), selectionColor);
            DrawBlock(Rectf(cr.x, a.y + lineHeight, cr.width, b.y - a.y - lineHeight), selectionColor);
            // A selection that ends right at the start of a line marks nothing on that line.
            if (b.x > cr.x)
                DrawBlock(Rectf(cr.x, b.y, b.x - cr.x + 1, lineHeight), selectionColor);
        }
    }
    DrawContent(style, gui, rect, content, state);
}

// Asking for the ID creates the material if necessary; 0 means it could not be created.
int BlendMaterialID()
{
    Material* m = GetGUIBlendMaterial();
    return m != nullptr ? m->GetInstanceID() : 0;
}
int BlitMaterialID()
{
    Material* m = GetGUIBlitMaterial();
    return m != nullptr ? m->GetInstanceID() : 0;
}
void InitializeClipTextureHook() { InitializeGUIClipTexture(); }

const GUIStyle& StyleOf(const void* style) { return *static_cast<const GUIStyle*>(style); }
Vector2f CalcSizeHook(const void* style, const GUIContent& content) { return CalcGUIStyleSize(StyleOf(style), content); }
float CalcHeightHook(const void* style, const GUIContent& content, float width) { return CalcGUIStyleHeight(StyleOf(style), content, width); }
void CalcMinMaxHook(const void* style, const GUIContent& content, float& minWidth, float& maxWidth)
{
    CalcGUIStyleMinMaxWidth(StyleOf(style), content, minWidth, maxWidth);
}
// The pen position before index in the content rect, plus the content and clip offsets.
Vector2f CursorPixelPositionHook(const void* styleRecord, const Rectf& rect, const GUIContent& content, int index)
{
    const GUIStyle& style = StyleOf(styleRecord);
    const Rectf cr = ContentRect(style, rect);
    TextMeshGenerator* text = GetGUIStyleTextGenerator(style, content, cr, style.m_Normal.m_TextColor);
    const Vector2f p = text != nullptr ? text->GetCursorPosition(cr, index) : Vector2f(cr.x, cr.y);
    return Vector2f(p.x + style.m_ContentOffset.x + style.m_ClipOffset.x, p.y + style.m_ContentOffset.y + style.m_ClipOffset.y);
}
// The inverse of CursorPixelPositionHook: it subtracts the same two offsets that are added there
// before it looks up the character. The two must change together, or clicks would land beside the
// cursor. Without a text generator the index is 0.
int CursorStringIndexHook(const void* styleRecord, const Rectf& rect, const GUIContent& content, const Vector2f& point)
{
    const GUIStyle& style = StyleOf(styleRecord);
    const Rectf cr = ContentRect(style, rect);
    TextMeshGenerator* text = GetGUIStyleTextGenerator(style, content, cr, style.m_Normal.m_TextColor);
    if (text == nullptr)
        return 0;
    const Vector2f local(point.x - style.m_ContentOffset.x - style.m_ClipOffset.x, point.y - style.m_ContentOffset.y - style.m_ClipOffset.y);
    return text->GetCursorIndexAtPosition(cr, local);
}
} // namespace

// Creates the clip texture, or returns the existing one. The outermost ring of texels is 0 and the
// inside 255, so whatever the clip matrix maps to the ring is transparent.
Texture2D* InitializeGUIClipTexture()
{
    if (Texture2D* texture = Live<Texture2D>(s_ClipTextureID))
        return texture;
    Texture2D* texture = CreateFilledTexture2D<uint8_t>(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, false,
                                                        [](uint8_t* texel, int x, int y, int width, int height) {
                                                            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
                                                            *texel = border ? 0 : 255;
                                                        });
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    s_ClipTextureID = texture->GetInstanceID();
    // Set in the global property sheet, so the texture need not be assigned to each GUI material.
    if (Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal())
        global->SetTexture(FastPropertyName("_GUIClipTexture").index, texture);
    return texture;
}

// The three getters create their material on first use and again if it has been destroyed since.
// They can return null, which callers have to check.
Material* GetGUIBlendMaterial() { return MaterialOf(s_BlendMaterialID, kGUIBlendShader); }
Material* GetGUITextMaterial() { return MaterialOf(s_TextMaterialID, kGUITextShader); }
Material* GetGUIBlitMaterial() { return MaterialOf(s_BlitMaterialID, kGUIBlitShader); }

// Tries the style's own font, then the default font set for GUIStyle, then the built-in one. Null
// is returned only if all three fail.
Font* GetGUIStyleFont(const GUIStyle& style)
{
    if (Font* own = Live<Font>(style.m_Font.GetInstanceID()))
        return own;
    if (Font* fallback = Live<Font>(GUIStyle::GetDefaultFont().GetInstanceID()))
        return fallback;
    if (Font* builtin = BuiltinDefaultFont())
        return builtin;
    if (!s_ReportedMissingFont)
        ORVEL_ERROR("Couldn't load default font or font material!");
    s_ReportedMissingFont = true;
    return nullptr;
}

// Maps the rect onto the inner 14 texels of the clip texture. For x = 100 and width = 200, sx is
// 0.004375 and the offset 0.0625 - 0.4375 = -0.375, so 100 maps to 0.0625 and 300 to 0.9375,
// exactly the inner edges of the border.
Matrix4x4f CalculateGUIClipMatrix(const Rectf& rect)
{
    Matrix4x4f m = Matrix4x4f::identity();
    // Handled apart because the scale divides by the size.
    if (rect.width <= 0.0f || rect.height <= 0.0f)
    {
        // Every point lands on texel (0, 0) of the border, which is transparent.
        m.Get(0, 0) = m.Get(1, 1) = 0.0f;
        m.Get(0, 3) = m.Get(1, 3) = 0.0f;
        return m;
    }
    const float sx = 0.875f / rect.width, sy = 0.875f / rect.height;
    m.Get(0, 0) = sx;
    m.Get(0, 3) = 0.0625f - rect.x * sx;
    m.Get(1, 1) = sy;
    m.Get(1, 3) = 0.0625f - rect.y * sy;
    return m;
}

// Applies to the draws that follow, until the next call. There is no stack, so code that narrows
// the rect must set the former one again itself.
void SetGUIClipRect(const Rectf& rect)
{
    s_GUIClipRect = rect;
    if (!IsGfxDevice())
        return;
    const Matrix4x4f m = CalculateGUIClipMatrix(rect);
    GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(kShaderMatGUIClip, m.GetPtr());
}

const Rectf& GetGUIClipRect() { return s_GUIClipRect; }

// The one way from a style and its content to a laid-out text, shared by drawing, measuring and
// cursor lookups so that they agree. Null means there is no text to show or no font; of
// contentRect only the width is used.
TextMeshGenerator* GetGUIStyleTextGenerator(const GUIStyle& style, const GUIContent& content, const Rectf& contentRect, const ColorRGBAf& color)
{
    if (style.m_ImagePosition == 2 || content.text.empty())
        return nullptr;
    Font* font = GetGUIStyleFont(style);
    if (font == nullptr)
        return nullptr;
    // 0 is also what is passed when word wrap is off, so a content rect of zero width is laid out
    // as unwrapped text. The max keeps padding wider than the control from producing a negative
    // width.
    const float wrap = style.m_WordWrap ? std::max(0.0f, contentRect.width) : 0.0f;
    return TextMeshGenerator::Get(content.text, font, std::clamp(style.m_Alignment, 0, 8), 3, wrap, 16.0f, 1.0f, style.m_RichText, true,
                                  ToColor32(color), style.m_FontSize, style.m_FontStyle);
}

// Draws the generator's finished mesh, moved to its place in rect through the view matrix. The
// mesh itself is not changed, so the same generator can be drawn at several positions.
void DrawGUITextMesh(TextMeshGenerator& text, const Rectf& rect)
{
    // Done before any early return, so the generator is marked and counted even when nothing can
    // be drawn.
    text.MarkRendered();
    ++s_Statistics.textMeshes;
    Material* material = GetGUITextMaterial();
    Font* font = text.GetFont();
    const TextLayout& layout = text.GetLayout();
    if (material == nullptr || font == nullptr || !IsGfxDevice() || layout.vertices.empty())
        return;
    Texture* texture = font->GetTexture2D();
    if (texture == nullptr)
        texture = Live<Texture>(font->m_Texture.GetInstanceID());
    material->SetTexture(FastPropertyName("_MainTex").index, texture);
    // The text colour was already given to the generator and comes with the vertices, so the
    // material's own colour stays white.
    material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    // The layout's separate index lists are joined so that one draw per pass is enough. This works
    // because they all refer to the same vertex array.
    std::vector<uint16_t> indices;
    for (const std::vector<uint16_t>& list : layout.indices)
        indices.insert(indices.end(), list.begin(), list.end());
    if (indices.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    SavedDeviceMatrices saved(device);
    const Vector2f offset = text.GetTextOffset(rect);
    Matrix4x4f view = Matrix4x4f::identity();
    view.Get(0, 3) = offset.x;
    view.Get(1, 3) = offset.y;
    device.SetViewMatrix(view.GetPtr());
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        const VertexChannelBindings* bindings = material->SetPass(pass);
        if (bindings == nullptr)
            continue;
        DynamicVBO& vbo = device.GetDynamicVBO();
        void* vertexMemory = nullptr;
        void* indexMemory = nullptr;
        const auto vertexCount = static_cast<uint32_t>(layout.vertices.size());
        const auto indexCount = static_cast<uint32_t>(indices.size());
        // Each pass fills a chunk of its own; if none can be had, only that pass is skipped.
        if (!vbo.GetChunk(kVertexMaskPosition | kVertexMaskColor | kVertexMaskTexCoord0, vertexCount, indexCount, kDrawIndexedTriangles,
                          &vertexMemory, &indexMemory))
            continue;
        // A raw copy, so the memory layout of TextVertex must match the channels requested above:
        // position, colour and first texture coordinate.
        std::memcpy(vertexMemory, layout.vertices.data(), sizeof(TextVertex) * vertexCount);
        if (indexMemory != nullptr)
            std::memcpy(indexMemory, indices.data(), sizeof(uint16_t) * indexCount);
        // The chunk has to be released with the counts actually written before it can be drawn.
        vbo.ReleaseChunk(vertexCount, indexMemory != nullptr ? indexCount : 0);
        vbo.DrawChunk(*bindings);
    }
    // Puts back the matrices from before the text offset; otherwise later controls would be
    // shifted by it.
    saved.Restore();
}

void DrawGUIStyle(const GUIStyle& style, const Rectf& inRect, const GUIContent& content, bool isHover, bool isActive, bool on,
                  bool hasKeyboardFocus)
{
    GUIState& gui = GetGUIState();
    const float width = style.m_FixedWidth != 0 ? style.m_FixedWidth : inRect.width;
    const float height = style.m_FixedHeight != 0 ? style.m_FixedHeight : inRect.height;
    // The edges are rounded, not the size, so adjoining controls meet without a gap or overlap.
    // With x = 0.4 and width 10.3 the edges are 0 and 11, and a neighbour starting at 10.7 also
    // begins at 11.
    const float x0 = Nearest(inRect.x), y0 = Nearest(inRect.y), x1 = Nearest(inRect.x + width), y1 = Nearest(inRect.y + height);
    const Rectf rect(x0, y0, x1 - x0, y1 - y0);
    const Rectf& visible = gui.m_CanvasGUIState.GetVisibleRect();
    // Wholly above or below the visible part: nothing to draw (left and right are cut by the clip
    // texture).
    if (y1 < visible.y || y0 > visible.y + visible.height)
        return;
    ++s_Statistics.styles;
    const GUIStyleState& state = PickState(style, gui, isHover, isActive, on, hasKeyboardFocus);
    SetGUIClipRect(visible);
    if (Texture* background = Background(state))
    {
        ++s_Statistics.backgrounds;
        // The overflow enlarges only the background; the content is still laid out in the
        // unenlarged rect. Overflow of 2 on the left and 3 on the right turns a width of 100 into
        // 105, starting 2 further left.
        const RectOffset& o = style.m_Overflow;
        const Rectf grown(rect.x - static_cast<float>(o.left), rect.y - static_cast<float>(o.top),
                          rect.width + static_cast<float>(o.left + o.right), rect.height + static_cast<float>(o.top + o.bottom));
        const ColorRGBAf tint = Tinted(gui, gui.m_BackgroundColor);
        const RectOffset& b = style.m_Border;
        DrawGUITexture(grown, background, b.left, b.right, b.top, b.bottom, ToColor32(tint), GetGUIBlendMaterial());
    }
    DrawContent(style, gui, rect, content, state);
}

// Works out the interaction flags from the current event and the hot and keyboard controls, draws
// the style with them and then records the tooltip.
void DrawGUIStyleForControl(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int controlID, bool on)
{
    GUIState& gui = GetGUIState();
    const InputEvent* event = gui.m_CurrentEvent;
    // Without an event the pointer is placed so far away that no ordinary control contains it.
    const float mx = event != nullptr ? event->mousePosition[0] : -1e9f, my = event != nullptr ? event->mousePosition[1] : -1e9f;
    const int hot = gui.m_EternalGUIState->hotControl;
    const bool mouseOver = Contains(rect, mx, my) && gui.m_CanvasGUIState.IsMouseInsideClip();
    // While another control is hot, for instance during a drag, this one does not react to the
    // pointer.
    const bool isHover = mouseOver && (hot == controlID || hot == 0);
    if (isHover)
        gui.m_MouseUsed = 1;
    const bool hasKeyboardFocus = gui.m_Enabled != 0 && controlID == gui.m_KeyboardControl && gui.m_ShowKeyboardControl != 0;
    const bool isActive = hot == controlID && Contains(rect, mx, my) && gui.m_Enabled != 0;
    DrawGUIStyle(style, rect, content, isHover, isActive, on, hasKeyboardFocus);
    if (!content.tooltip.empty())
    {
        // A hot control keeps its tooltip even when the pointer has left it. A control drawn later
        // replaces the text, so of overlapping controls the last one wins.
        if (mouseOver || isActive || hot == controlID)
            gui.m_MouseTooltip = std::make_unique<std::u16string>(content.tooltip);
        if (hasKeyboardFocus)
            gui.m_KeyboardTooltip = std::make_unique<std::u16string>(content.tooltip);
    }
}

Vector2f CalcGUIStyleSize(const GUIStyle& style, const GUIContent& content)
{
    // With both dimensions fixed, the text need not be laid out at all.
    if (style.m_FixedWidth != 0 && style.m_FixedHeight != 0)
        return Vector2f(style.m_FixedWidth, style.m_FixedHeight);
    TextMeshGenerator* text = GetGUIStyleTextGenerator(style, content, Rectf(), style.m_Normal.m_TextColor);
    const Vector2f t = TextSize(text);
    const Vector2f i = ImageSize(content, style);
    Vector2f total = t;
    switch (style.m_ImagePosition)
    {
    case 0: total = Vector2f(i.x + t.x, std::max(i.y, t.y)); break;
    case 1: total = Vector2f(std::max(i.x, t.x), i.y + t.y); break;
    case 2: total = i; break;
    default: break;
    }
    // Content with neither text nor image still gets the height of one line, so an empty text
    // field does not collapse to its padding.
    if (style.m_ImagePosition != 2 && content.text.empty() && i.x == 0)
        if (Font* font = GetGUIStyleFont(style))
            total.y = font->GetLineSpacing(style.m_FontSize);
    const RectOffset& p = style.m_Padding;
    // A fixed dimension is the full outer size and gets no padding added; a measured one does.
    // Text 50 wide with 4 of padding on each side gives 58.
    return Vector2f(style.m_FixedWidth != 0 ? style.m_FixedWidth : total.x + static_cast<float>(p.left + p.right),
                    style.m_FixedHeight != 0 ? style.m_FixedHeight : total.y + static_cast<float>(p.top + p.bottom));
}

float CalcGUIStyleHeight(const GUIStyle& style, const GUIContent& content, float width)
{
    if (style.m_FixedHeight != 0)
        return style.m_FixedHeight;
    // Only the width of this rect matters, as the wrapping width; the height of 1000 has no
    // influence on the result.
    TextMeshGenerator* text = GetGUIStyleTextGenerator(style, content, Rectf(0, 0, width, 1000), style.m_Normal.m_TextColor);
    const float t = TextSize(text).y;
    const float i = ImageSize(content, style).y;
    float h = t;
    switch (style.m_ImagePosition)
    {
    case 0: h = std::max(i, t); break;
    case 1: h = i + t; break;
    case 2: h = i; break;
    default: break;
    }
    return h + static_cast<float>(style.m_Padding.top + style.m_Padding.bottom);
}

// The range a layout may choose a width from. A fixed width is returned for both ends as it is,
// without padding.
void CalcGUIStyleMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth)
{
    if (style.m_FixedWidth != 0)
    {
        minWidth = maxWidth = style.m_FixedWidth;
        return;
    }
    // A copy is measured with word wrap off, so that the maximum is the width at which the text
    // needs no wrapping. The caller's style is not modified.
    GUIStyle unwrapped = style;
    unwrapped.m_WordWrap = false;
    if (Live<Font>(style.m_Font.GetInstanceID()) == nullptr)
        unwrapped.m_FontSize = unwrapped.m_FontStyle = 0;
    const float t = TextSize(GetGUIStyleTextGenerator(unwrapped, content, Rectf(), style.m_Normal.m_TextColor)).x;
    maxWidth = t;
    // Wrapping text may shrink to 32 but no further: text 200 wide gives 32 to 200, text 20 wide
    // gives 20 for both. Without word wrap both ends are the full text width.
    minWidth = style.m_WordWrap ? std::min(maxWidth, 32.0f) : maxWidth;
    const float i = ImageSize(content, style).x;
    switch (style.m_ImagePosition)
    {
    case 0: minWidth += i, maxWidth += i; break;
    case 1: minWidth = std::max(minWidth, i), maxWidth = std::max(maxWidth, i); break;
    case 2: minWidth = maxWidth = i; break;
    default: break;
    }
    const float padding = static_cast<float>(style.m_Padding.left + style.m_Padding.right);
    minWidth += padding;
    maxWidth += padding;
}

// Returns a copy, so a caller can compare two snapshots taken at different times.
GUIDrawingStatistics GetGUIDrawingStatistics() { return s_Statistics; }

// Connects the GUI system to the functions above. Nothing is created here; materials and textures
// follow when they are first needed.
void StartGUIDrawing()
{
    GUIClipState::SetDeviceHook(&ApplyGUIClipToDevice);
    SetGUIControlDrawHook(&DrawControlHook);
    SetGUIStyleStatesDrawHook(&DrawStatesHook);
    GUIDrawingHooks& hooks = GetGUIDrawingHooks();
    hooks.blendMaterial = &BlendMaterialID;
    hooks.blitMaterial = &BlitMaterialID;
    hooks.initializeClipTexture = &InitializeClipTextureHook;
    hooks.drawCursor = &DrawCursorHook;
    hooks.drawWithTextSelection = &DrawWithTextSelectionHook;
    hooks.calcSize = &CalcSizeHook;
    hooks.calcHeight = &CalcHeightHook;
    hooks.calcMinMaxWidth = &CalcMinMaxHook;
    hooks.cursorPixelPosition = &CursorPixelPositionHook;
    hooks.cursorStringIndex = &CursorStringIndexHook;
    TextMeshGenerator::SetDefaultFontFinder(&BuiltinDefaultFont);
}

// The hooks are removed before the resources are destroyed, so that no draw coming in through them
// can create the materials again.
void StopGUIDrawing()
{
    GUIClipState::SetDeviceHook(nullptr);
    SetGUIControlDrawHook(nullptr);
    SetGUIStyleStatesDrawHook(nullptr);
    GetGUIDrawingHooks() = GUIDrawingHooks();
    for (int* id : {&s_BlendMaterialID, &s_TextMaterialID, &s_BlitMaterialID, &s_ClipTextureID, &s_WhiteTextureID})
    {
        // The object may already be gone, so the ID is resolved first. Setting it to 0 lets the
        // getters start afresh if drawing is started again.
        if (Object* object = *id != 0 ? Object::IDToPointer(*id) : nullptr)
            Object::DestroySingleObject(object);
        *id = 0;
    }
}
