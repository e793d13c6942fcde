/*
 * Keeps the process's one draw list, made on first use, and gives each kind of draw the word for
 * it.
 */
#include "Runtime/IMGUI/State/GUIDrawList.h"

GUIDrawList& GetGUIDrawList()
{
    static GUIDrawList s_List;
    return s_List;
}

const char* GUIDrawKindName(GUIDrawRecord::Kind kind)
{
    switch (kind)
    {
    case GUIDrawRecord::kStyle: return "style";
    case GUIDrawRecord::kCursor: return "cursor";
    case GUIDrawRecord::kTextSelection: return "selection";
    case GUIDrawRecord::kLabel: return "label";
    case GUIDrawRecord::kButton: return "button";
    case GUIDrawRecord::kToggle: return "toggle";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}
