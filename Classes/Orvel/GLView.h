#pragma once
// GLView: a view whose layer is a drawable OpenGL ES surface (on Linux, a DisplaySurface the
// display's rendering surface draws into). Base of the engine view (Classes/UI/OrvelView.h) and
// of the views of the other displays. A plain view of a display that is not used for rendering
// has no layer.

class DisplaySurface;

struct ViewSize
{
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const ViewSize& other) const { return width == other.width && height == other.height; }
    bool operator!=(const ViewSize& other) const { return !(*this == other); }
};

class GLView
{
public:
    GLView(ViewSize bounds, float contentScale, bool drawable) : m_Bounds(bounds), m_ContentScale(contentScale), m_Drawable(drawable) {}
    virtual ~GLView() = default;

    // Whether the view's layer is a drawable surface (a GLView), not a plain view.
    bool IsDrawable() const { return m_Drawable; }
    DisplaySurface* GetLayer() const { return m_Layer; }
    void SetLayer(DisplaySurface* layer) { m_Layer = layer; }
    // The view's bounds in points, its transform (a 2 x 2 matrix a b c d) and its content scale.
    ViewSize GetBounds() const { return m_Bounds; }
    virtual void SetBounds(ViewSize bounds) { m_Bounds = bounds; }
    float GetContentScale() const { return m_ContentScale; }
    void SetContentScale(float scale) { m_ContentScale = scale; }
    struct Transform
    {
        float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
    };
    const Transform& GetTransform() const { return m_Transform; }
    void SetTransform(const Transform& transform) { m_Transform = transform; }
    // The autoresizing mask (18: flexible width and height).
    int autoresizingMask = 0;
    // Lays the view out (the engine view checks its size here).
    virtual void LayoutSubviews() {}

private:
    ViewSize m_Bounds;
    float m_ContentScale = 1.0f;
    bool m_Drawable = true;
    DisplaySurface* m_Layer = nullptr;
    Transform m_Transform;
};
