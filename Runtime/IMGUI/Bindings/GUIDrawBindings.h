#pragma once
// The script side of the GUI's drawing and skins: the style's draw calls (GUIStyle.Draw,
// DrawCursor, DrawWithTextSelection), which record what they would draw in the GUI's draw list
// in the repaint event (nothing is drawn yet), the image-drawing materials and clip texture of GUI,
// and GUIUtility's default and built-in skins, which the engine makes on first use.

#include <cstdint>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Services/ScriptingTypes.h"

// The arguments of a style's draw as the managed side fills them (Internal_DrawArguments): the
// style record, the position and four flags of 0 or 1.
struct GUIStyleDrawArguments
{
    void* style;
    Rectf position;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};

// The arguments of a draw of text with a selection (Internal_DrawWithTextSelectionArguments).
struct GUIStyleTextSelectionArguments
{
    void* style;
    Rectf position;
    int32_t firstPos;
    int32_t lastPos;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    int32_t drawSelectionAsComposition;
};

// The table; lives as long as the process.
ScriptingInternalCallTable GetGUIDrawInternalCalls();

// Destroys the skins made so far (the next request makes them again).
void ReleaseGUIDefaultSkins();
