#pragma once
// GUIDrawing: how the immediate-mode GUI draws. The drawing resources (the 16 x 16 clip texture,
// transparent on its one-texel border, through whose matrix every GUI shader cuts drawing to the
// current container; the blend, text and blit materials over the built-in GUI shaders), the
// device set-up of a clip container in the repaint event, and the styles' drawing: the background
// of the state that applies (nine-sliced, grown by the overflow), then the content (image and
// text placed by the image position and the alignment, the text laid out through the text cache
// and clipped to the content rect when the style clips).
//
// StartGUIDrawing installs the hooks through which the GUI state's controls, windows and the clip
// stack reach this layer; StopGUIDrawing removes them.
//
// Main thread only.

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector2f.h"

class Font;
class GUIStyle;
class Material;
class TextMeshGenerator;
class Texture2D;
struct GUIContent;

// --- Resources ---

// The clip texture (made on first use) and its global "_GUIClipTexture".
Texture2D* InitializeGUIClipTexture();
Material* GetGUIBlendMaterial();
Material* GetGUITextMaterial();
Material* GetGUIBlitMaterial();
// The font a style draws with: its own, else the default GUI font, else the built-in
// "Arial.ttf"; none of them: "Couldn't load default font or font material!" (once) and null.
Font* GetGUIStyleFont(const GUIStyle& style);

// --- Clipping ---

// The clip-texture matrix for a visible rect: the rect maps onto the inner 14/16 of the texture.
// An empty rect (no width or no height) maps every point onto the transparent border, so that
// nothing draws.
Matrix4x4f CalculateGUIClipMatrix(const Rectf& rect);
// Stores the rect and loads its matrix into the device's built-in GUI clip matrix.
void SetGUIClipRect(const Rectf& rect);
const Rectf& GetGUIClipRect();

// --- Styles ---

// Draws the style over rect with the content in the given states (the GUI state's colours,
// enabled flag and hover permission apply).
void DrawGUIStyle(const GUIStyle& style, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
                  bool hasKeyboardFocus);
// The same for a control: hover, active and focus from the hot control, the mouse and the
// keyboard control; sets the tooltips.
void DrawGUIStyleForControl(const GUIStyle& style, const Rectf& rect, const GUIContent& content, int controlID, bool on);
// The text generator of the style for the content in rect (null for image-only styles, empty
// texts or no font).
TextMeshGenerator* GetGUIStyleTextGenerator(const GUIStyle& style, const GUIContent& content, const Rectf& contentRect,
                                             const ColorRGBAf& color);
// Draws a cached text in rect with the text material.
void DrawGUITextMesh(TextMeshGenerator& text, const Rectf& rect);

// The style's measures through the text cache (the managed CalcSize, CalcHeight, CalcMinMaxWidth).
Vector2f CalcGUIStyleSize(const GUIStyle& style, const GUIContent& content);
float CalcGUIStyleHeight(const GUIStyle& style, const GUIContent& content, float width);
void CalcGUIStyleMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth);

// What was drawn since the start: styles, text meshes, background textures (for the summary).
struct GUIDrawingStatistics
{
    long styles = 0;
    long textMeshes = 0;
    long backgrounds = 0;
};
GUIDrawingStatistics GetGUIDrawingStatistics();

void StartGUIDrawing();
void StopGUIDrawing();
