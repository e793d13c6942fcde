#pragma once
// GLView: a view whose layer is a drawable OpenGL ES surface (on Linux, the DisplaySurface the
// display's rendering surface draws into). Base of the engine view (Classes/EngineView) and of
// the views of the other displays; a display that is not used for rendering has a plain view, a
// GLView that is not drawable and gets no layer.

#include "Platform/UI/View.h"

class DisplaySurface;

class GLView : public UIView
{
public:
    explicit GLView(const UIRect& frame, bool drawable = true) : UIView(frame), m_Drawable(drawable) {}

    // Whether the view's layer is a drawable surface (a GLView), not a plain view.
    bool IsDrawable() const { return m_Drawable; }
    DisplaySurface* GetLayer() const { return m_Layer; }
    void SetLayer(DisplaySurface* layer) { m_Layer = layer; }

private:
    bool m_Drawable = true;
    DisplaySurface* m_Layer = nullptr;
};
