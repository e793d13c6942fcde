#pragma once
// GUIDrawList: what the controls of the GUI's passes asked to draw, in order, while nothing is
// drawn yet: the kind of draw, the rectangle in screen space, the text and the control id. The
// GUI manager clears it at the start of each pass; reports read it.
//
// Main thread only.

#include <string>
#include <vector>

#include "Runtime/Core/Rectf.h"

struct GUIDrawRecord
{
    enum Kind
    {
        kStyle,         // a style drew content (GUIStyle.Draw)
        kCursor,        // a text cursor
        kTextSelection, // text with a selection
        kLabel,
        kButton,
        kToggle,
    };
    Kind kind = kStyle;
    Rectf rect;
    std::string text;
    int controlID = 0;
};

class GUIDrawList
{
public:
    void Add(GUIDrawRecord record) { m_Records.push_back(std::move(record)); }
    void Clear() { m_Records.clear(); }
    const std::vector<GUIDrawRecord>& GetRecords() const { return m_Records; }

private:
    std::vector<GUIDrawRecord> m_Records;
};

// The process's list.
GUIDrawList& GetGUIDrawList();
const char* GUIDrawKindName(GUIDrawRecord::Kind kind);
