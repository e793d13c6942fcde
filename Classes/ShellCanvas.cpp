/*
 * Builds a small screen overlay, a tinted panel with a centred title, out of UI objects and later
 * prints how it was drawn. BuildShowOverlay makes a root canvas, hangs the panel under it and the
 * title under the panel, and gives both elements vertices and one shared material. It leaves the
 * canvas's instance ID and the text vertex count in file-level variables, which
 * PrintShowOverlaySummary reads; without a canvas the summary prints nothing.
 */
#include "Classes/ShellCanvas.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Fonts/TextGenerator.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/IMGUI/Text/UITextGenerator.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/RectTransform.h"

namespace
{
constexpr const char* kOverlayTitle = "Orvel Dance Show";
// An instance ID rather than a pointer, so the summary looks the canvas up afresh and can cope
// with it being gone. 0 means that no overlay was built.
int s_CanvasID = 0;
int s_TextVertices = 0;
int s_Frames = 0;

// The component is neither checked for null nor for its type, so this and RendererOf may only be
// given objects made with those components, as MakeElement does.
UI::RectTransform& RectOf(GameObject& gameObject)
{
    return *static_cast<UI::RectTransform*>(gameObject.GetComponentDerivedFrom(kRectTransformClassID));
}
UI::UIRenderer& RendererOf(GameObject& gameObject)
{
    return *static_cast<UI::UIRenderer*>(gameObject.GetComponentDerivedFrom(kUIRendererClassID));
}

// A child element with a rect transform and a UI renderer under parent.
GameObject& MakeElement(const char* name, GameObject& parent, const Vector2f& anchorMin, const Vector2f& anchorMax, const Vector2f& pivot,
                        const Vector2f& sizeDelta, const Vector2f& position)
{
    GameObject* element = CreateGameObjectWithComponents(name, {"Transform", "RectTransform", "UIRenderer"});
    // The parent comes first because the anchors are fractions of the parent's rectangle.
    element->GetTransformPtr()->SetParent(parent.GetTransformPtr());
    UI::RectTransform& rect = RectOf(*element);
    rect.SetAnchorMin(anchorMin);
    rect.SetAnchorMax(anchorMax);
    rect.SetPivot(pivot);
    rect.SetSizeDelta(sizeDelta);
    rect.SetPosition(position);
    // Update follows all the setters, so that the rectangle the caller reads next reflects them.
    rect.Update();
    return *element;
}
} // namespace

void BuildShowOverlay()
{
    Shader* shader = GetBuiltinResource<Shader>("Internal-GUITexture.shader");
    Font* font = GetBuiltinResource<Font>(kDefaultGUIFontName);
    // Tested before any object is made, so giving up here leaves the scene as it was.
    if (shader == nullptr || font == nullptr)
    {
        PrintToConsole("Orvel player: the show overlay is left out (no built-in GUI shader or font)\n");
        return;
    }
    Material* material = Material::CreateWithShader(shader, 13);
    if (material == nullptr)
        return;

    GameObject* root = CreateGameObjectWithComponents("Show Overlay", {"Transform", "RectTransform"});
    auto* canvas = static_cast<UI::Canvas*>(AddComponentByName(*root, "Canvas"));
    if (canvas == nullptr)
        return;
    canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    // The root gets its size before the elements are made, since the panel is laid out against it.
    canvas->FitToScreen();
    s_CanvasID = canvas->GetInstanceID();

    // The panel: 150 x 44 at the bottom left, above the main screen's lower tool bar; a light
    // translucent plate (the GUI shader doubles the vertex colour).
    GameObject& panel = MakeElement("Panel", *root, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(150.0f, 44.0f),
                                    Vector2f(16.0f, 60.0f));
    const Rectf r = RectOf(panel).GetRect();
    // Doubled by the shader, 118, 112, 96 become 236, 224, 192. The title's black stays black, as
    // twice 0 is 0.
    const ColorRGBA32 plate(118, 112, 96, 200);
    const UI::CanvasVertex quad[4] = {
        {Vector3f(r.x, r.y, 0.0f), plate, Vector2f(0.0f, 0.0f)},
        {Vector3f(r.x, r.y + r.height, 0.0f), plate, Vector2f(0.0f, 1.0f)},
        {Vector3f(r.x + r.width, r.y + r.height, 0.0f), plate, Vector2f(1.0f, 1.0f)},
        {Vector3f(r.x + r.width, r.y, 0.0f), plate, Vector2f(1.0f, 0.0f)},
    };
    UI::UIRenderer& panelRenderer = RendererOf(panel);
    panelRenderer.SetVertices(quad, 4);
    panelRenderer.SetMaterial(material->GetInstanceID(), 0);

    // The title, laid out by the UI text generator in the panel's rectangle less a margin, with
    // the font's glyph texture bound to its batch.
    GameObject& title = MakeElement("Title", panel, Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), Vector2f(0.5f, 0.5f), Vector2f(-16.0f, -8.0f),
                                    Vector2f(0.0f, 0.0f));
    // The anchors span the whole panel and the size delta shrinks it: 150 - 16 = 134 wide and 44 -
    // 8 = 36 high. With the pivot in the middle that leaves 8 units free at the left and right, 4
    // at the top and bottom.
    const Rectf box = RectOf(title).GetRect();
    UITextSettings settings;
    settings.font = font;
    settings.fontSize = 22;
    settings.fontStyle = 1;
    settings.color = ColorRGBA32(0, 0, 0, 255);
    settings.fitMode = 2; // shrink to fit the box
    settings.anchor = 4;  // middle centre
    settings.extents = Vector2f(box.width, box.height);
    settings.pivot = Vector2f(0.5f, 0.5f);
    TextGenerator text;
    const std::string title8 = kOverlayTitle;
    // Each char is widened to one UTF-16 unit, which holds only for ASCII text such as this title.
    // If the layout fails, the panel is still shown, without text, and s_TextVertices stays 0.
    if (PopulateUIText(text, std::u16string(title8.begin(), title8.end()), settings))
    {
        std::vector<UI::CanvasVertex> vertices(text.vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i] = UI::CanvasVertex{text.vertices[i].position, text.vertices[i].color, text.vertices[i].uv};
        UI::UIRenderer& titleRenderer = RendererOf(title);
        titleRenderer.SetVertices(vertices.data(), static_cast<int>(vertices.size()));
        Texture2D* glyphs = font->GetTexture2D();
        titleRenderer.SetMaterial(material->GetInstanceID(), glyphs != nullptr ? glyphs->GetInstanceID() : 0);
        s_TextVertices = text.vertexCount;
    }
    // Marked dirty last, once the renderers have their vertices and materials.
    canvas->SetDirty(true, true);
}

void PrintShowOverlaySummary()
{
    auto* canvas = s_CanvasID != 0 ? dynamic_cast<UI::Canvas*>(Object::IDToPointer(s_CanvasID)) : nullptr;
    if (canvas == nullptr)
        return;
    (void)s_Frames;
    const UI::Canvas::Statistics& stats = UI::Canvas::GetStatistics();
    // The endings follow the counts: "1 batch" but "2 batches", "1 time" but "3 times".
    PrintToConsole("Orvel player: UI canvas \"Show Overlay\": %d batch%s (%d text vertices) drawn as the screen overlay, %d draws in the last "
                   "frame, batches built %d time%s\n",
                   canvas->GetBatchCount(), canvas->GetBatchCount() == 1 ? "" : "es", s_TextVertices, stats.overlayBatches, stats.rebuilds,
                   stats.rebuilds == 1 ? "" : "s");
}
