using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // How DrawImage fits an image into a rectangle.
    public enum ImageScaleMode
    {
        // The whole image stretched over the rectangle.
        Stretch = 0,
        // The rectangle filled, the image cropped symmetrically to keep its aspect.
        FillCrop = 1,
        // The image shrunk into the rectangle, centred, keeping its aspect.
        Fit = 2
    }

    // The passive controls: labels drawn by the engine's GUI with a style, images drawn straight
    // through the texture drawing with a scale mode, and panels (a styled background with a
    // passive control id). None changes a value; only labels set the tooltip under the mouse.
    public partial class GUI
    {
        public static void Label(Rect position, string text) { Label(position, GUIContent.Scratch(text), currentSkin.labelStyle); }
        public static void Label(Rect position, Texture image) { Label(position, GUIContent.Scratch(image), currentSkin.labelStyle); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, currentSkin.labelStyle); }
        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIContent.Scratch(text), style); }
        public static void Label(Rect position, Texture image, GUIStyle style) { Label(position, GUIContent.Scratch(image), style); }
        public static void Label(Rect position, GUIContent content, GUIStyle style) { DoLabel(position, content, StylePtr(style)); }

        // The engine acts on repaint events only: it draws the content and, when the content has a
        // tooltip and the mouse lies inside the rectangle and the visible clip area, makes it the
        // mouse tooltip.
        static void DoLabel(Rect position, GUIContent content, IntPtr style) { INTERNAL_CALL_DoLabel(ref position, content, style); }

        public static void DrawImage(Rect position, Texture image) { DrawImage(position, image, ImageScaleMode.Stretch, true, 0f); }
        public static void DrawImage(Rect position, Texture image, ImageScaleMode scaleMode) { DrawImage(position, image, scaleMode, true, 0f); }
        public static void DrawImage(Rect position, Texture image, ImageScaleMode scaleMode, bool alphaBlend)
        {
            DrawImage(position, image, scaleMode, alphaBlend, 0f);
        }

        // Draws on repaint events only; a null or destroyed image is reported as a warning there.
        // An imageAspect of 0 takes the image's own (width / height).
        public static void DrawImage(Rect position, Texture image, ImageScaleMode scaleMode, bool alphaBlend, float imageAspect)
        {
            Internal_DrawTextureArguments arguments = new Internal_DrawTextureArguments();
            if (Event.current.type != EventType.Repaint)
                return;
            if (image == null)
            {
                Debug.LogWarning("null texture passed to GUI.DrawImage");
                return;
            }
            if (imageAspect == 0f)
                imageAspect = (float)image.width / (float)image.height;
            Rect screenRect = new Rect(), sourceRect = new Rect();
            if (!CalcImageRects(position, scaleMode, imageAspect, ref screenRect, ref sourceRect))
                return;
            arguments.screenRect = screenRect;
            arguments.sourceRect = sourceRect;
            arguments.texture = image;
            arguments.color = color.ToColor32();
            arguments.mat = alphaBlend ? blendMaterial : blitMaterial;
            Graphics.DrawTexture(ref arguments);
        }

        public static void DrawImageRegion(Rect position, Texture image, Rect texCoords) { DrawImageRegion(position, image, texCoords, true); }

        // The texture-coordinate region stretched over the rectangle, on repaint events only.
        public static void DrawImageRegion(Rect position, Texture image, Rect texCoords, bool alphaBlend)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            Internal_DrawTextureArguments arguments = new Internal_DrawTextureArguments();
            arguments.screenRect = position;
            arguments.sourceRect = texCoords;
            arguments.texture = image;
            arguments.color = color.ToColor32();
            arguments.mat = alphaBlend ? blendMaterial : blitMaterial;
            Graphics.DrawTexture(ref arguments);
        }

        // What DrawImage draws: the screen rectangle and the texture-coordinate rectangle; false,
        // with both rectangles left as they were, for a mode that is not an ImageScaleMode.
        public static bool CalcImageRects(Rect position, ImageScaleMode scaleMode, float imageAspect, ref Rect screenRect, ref Rect sourceRect)
        {
            float destAspect = position.width / position.height;
            switch (scaleMode)
            {
            case ImageScaleMode.Stretch:
                screenRect = position;
                sourceRect = new Rect(0f, 0f, 1f, 1f);
                return true;
            case ImageScaleMode.FillCrop:
                screenRect = position;
                if (imageAspect < destAspect)
                {
                    float s = imageAspect / destAspect;
                    sourceRect = new Rect(0f, (float)((1.0 - s) * 0.5), 1f, s);
                }
                else
                {
                    float s = destAspect / imageAspect;
                    sourceRect = new Rect((float)(0.5 - s * 0.5), 0f, s, 1f);
                }
                return true;
            case ImageScaleMode.Fit:
                sourceRect = new Rect(0f, 0f, 1f, 1f);
                if (imageAspect < destAspect)
                {
                    float s = imageAspect / destAspect;
                    screenRect = new Rect((float)(position.x + position.width * (1.0 - s) * 0.5), position.y, (float)((double)s * position.width),
                                          position.height);
                }
                else
                {
                    float s = destAspect / imageAspect;
                    screenRect = new Rect(position.x, (float)(position.y + position.height * (1.0 - s) * 0.5), position.width,
                                          (float)((double)s * position.height));
                }
                return true;
            default:
                // The rectangles keep what the caller had.
                return false;
            }
        }

        public static void Panel(Rect position, string text) { Panel(position, GUIContent.Scratch(text), currentSkin.panelStyle); }
        public static void Panel(Rect position, Texture image) { Panel(position, GUIContent.Scratch(image), currentSkin.panelStyle); }
        public static void Panel(Rect position, GUIContent content) { Panel(position, content, currentSkin.panelStyle); }
        public static void Panel(Rect position, string text, GUIStyle style) { Panel(position, GUIContent.Scratch(text), style); }
        public static void Panel(Rect position, Texture image, GUIStyle style) { Panel(position, GUIContent.Scratch(image), style); }

        // Takes a passive control id in every event, so that the controls after it keep their ids.
        public static void Panel(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(panelHint, FocusType.Passive);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }
    }
}
