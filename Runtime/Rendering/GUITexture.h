#pragma once
// GUITexture (class id 131, base GUIElement): draws a texture as a screen rectangle. The rect comes
// from the game object's transform (its world position in viewport units, its lossy scale as the
// rect's size in viewport units) plus a pixel inset. Borders keep the texture's edges at their
// pixel size while the middle stretches (a nine-slice grid of 16 vertices and 54 indices, corners
// rounded to whole pixels). The colour tints the texture: with the built-in shader a colour of 0.5
// grey leaves it unchanged.
//
// Drawing uses the built-in shader "Internal-GUITexture.shader" (a built-in resource) and a
// property sheet of the element's own that holds "_MainTex" and its "_ST" vector; the sheet is
// built again when the colour, the texture or the texture's size changes. A texture stored padded
// to a power of two on a device that cannot draw it at its own size gets the part of the
// coordinates its data covers as its "_ST" scale.
//
// Stored form, after the Behaviour part: "m_Texture" (PPtr<Texture>, meta flag 0x800), "m_Color"
// (ColorRGBA, 0x800), "m_PixelInset" (Rectf), "m_LeftBorder", "m_RightBorder", "m_TopBorder",
// "m_BottomBorder" (int). The remap pass visits m_Texture.
//
// DrawGUITexture draws a texture at once in GUI pixel space (rows from the top), with a material of
// the caller's or the built-in GUI texture material; the immediate-mode GUI and scripts' texture
// draws use it.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/GUIElement.h"

class Material;
class Shader;
class Texture;
namespace Quillan
{
class PropertySheet;
}

// One vertex of a GUI texture draw, in the dynamic buffer's default layout of position, colour and
// first texture coordinate.
struct GUITextureVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(GUITextureVertex) == 24, "position, colour and uv packed as the dynamic buffer lays them out");

inline constexpr int kGUITextureGridVertexCount = 16;
inline constexpr int kGUITextureGridIndexCount = 54;
// The triangles of the 4 x 4 grid: for each cell's lower-left vertex a, (a, a+4, a+1) and
// (a+1, a+4, a+5), rows from the bottom.
extern const uint16_t kGUITextureGridIndices[kGUITextureGridIndexCount];

// floor(v + 0.5) as whole pixels (below zero the truncation of (v + 0.5) - 0.99999994): 10.5 is 11,
// -0.5 is 0, -1.5 is -1. A value beyond the range of int (or not a number) is held at the range's
// edge (0 for not a number), so that a damaged rect cannot make the conversion undefined.
int RoundGUICoordinate(float value);
// A float colour as 8-bit channels: each clamped to 0..1 (not a number as 0), times 255, truncated.
ColorRGBA32 GUIColorToColorRGBA32(const ColorRGBAf& color);

class GUITexture : public GUIElement
{
public:
    DECLARE_OBJECT_CLASS(GUITexture, GUIElement)

    GUITexture(MemoryLabel label, ObjectCreationMode mode);
    // Releases the property sheet.
    ~GUITexture() override;

    DECLARE_OBJECT_SERIALIZE()
    // Colour (0.5, 0.5, 0.5, 0.5), borders 0, pixel inset 0.
    void Reset() override;
    // The Behaviour part, then the property sheet rebuilt.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Nothing without a texture; otherwise the sheet rebuilt when the texture's size or its
    // effective texture limit changed, the nine-slice grid drawn once per pass of the built-in
    // shader in a pixel projection of (0, 0, width, height) of the camera rect, and the device
    // matrices put back.
    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // The 16 vertices of the element's grid for a screen rect (see the header comment): columns at
    // xMin, xMin + L, xMax - R, xMax with u 0, L / tw, 1 - R / tw, 1; rows at yMin, yMin + B,
    // yMax - T, yMax with v 0, B / th, 1 - T / th, 1 (tw, th the texture's data size); vertex
    // row * 4 + column.
    void BuildGrid(const Rectf& screenRect, int textureWidth, int textureHeight,
                   GUITextureVertex outVertices[kGUITextureGridVertexCount]) const;

    const ColorRGBAf& GetColor() const { return m_Color; }
    // Stores the colour and rebuilds the property sheet.
    void SetColor(const ColorRGBAf& color);
    // The texture m_Texture names, or null.
    Texture* GetTexture() const;
    // Stores the texture's id (0 for null) and rebuilds the property sheet.
    void SetTexture(Texture* texture);
    PPtr<Texture> GetTexturePPtr() const { return m_Texture; }
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    int GetLeftBorder() const { return m_LeftBorder; }
    int GetRightBorder() const { return m_RightBorder; }
    int GetTopBorder() const { return m_TopBorder; }
    int GetBottomBorder() const { return m_BottomBorder; }
    void SetLeftBorder(int border) { m_LeftBorder = border; }
    void SetRightBorder(int border) { m_RightBorder = border; }
    void SetTopBorder(int border) { m_TopBorder = border; }
    void SetBottomBorder(int border) { m_BottomBorder = border; }

    // Rebuilds the property sheet from the built-in shader's defaults with "_MainTex" set to the
    // texture and its "_ST" vector; without a texture the old sheet stays.
    void SetupMaterialProperties();
    // The element's sheet (null until one was built).
    Quillan::PropertySheet* GetPropertySheet() const { return m_PropertySheet; }
    // How often the sheet was built (a test's view of when it is rebuilt).
    int GetPropertySheetBuildCount() const { return m_SheetBuilds; }

    // Interns "_MainTex" (each use looks it up again); the cleanup forgets the built-in shader and
    // destroys the material made from it.
    static void InitializeClass();
    static void CleanupClass();

private:
    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf m_PixelInset;
    Quillan::PropertySheet* m_PropertySheet = nullptr; // one reference
    int32_t m_CachedWidth = 0;
    int32_t m_CachedHeight = 0;
    int32_t m_CachedTextureLimit = 0;
    uint32_t m_StateHash = 0; // of the sheet's values that the shader's render state reads
    int m_SheetBuilds = 0;
};

// The built-in shader "Internal-GUITexture.shader" and the material made from it (hide flags 13),
// found and made on first use; null while the built-in resources do not hold the shader.
Shader* GetGUITextureShader();
Material* GetGUITextureMaterial();

// Draws the texture into a rect of GUI pixel space (y downwards) on the process's device, with the
// material's passes (the built-in GUI texture material for null): one quad (4 vertices, 6 indices)
// with all borders 0, else the nine-slice grid, the texture's bottom border at the bottom of the
// rect. sourceRect picks the part of the texture (texture coordinates). A null texture reports
// "DrawGUITexture: texture is null" and draws nothing.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, Material* material);
// The whole texture, no borders.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material);
// The whole texture with borders.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, ColorRGBA32 color, Material* material);
