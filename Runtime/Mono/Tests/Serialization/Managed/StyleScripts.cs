using System.Collections.Generic;
using OrvelEngine;

namespace FieldTests
{
    // GUIStyle fields: single, an array and a list between two ints.
    public class StyleFields : MonoBehaviour
    {
        public int before = 1;
        public GUIStyle style;
        public GUIStyle[] styles;
        public List<GUIStyle> styleList;
        public int after = 2;
    }

    // Managed styles made and read through their properties.
    public static class StyleProbe
    {
        public static GUIStyle Filled()
        {
            GUIStyle style = new GUIStyle();
            style.name = "Headline";
            style.fontSize = 24;
            style.fontStyle = FontStyle.Bold;
            style.alignment = TextAnchor.MiddleCenter;
            style.wordWrap = true;
            style.richText = false;
            style.clipping = TextClipping.Clip;
            style.imagePosition = ImagePosition.TextOnly;
            style.contentOffset = new Vector2(1.5f, -2f);
            style.fixedWidth = 64;
            style.fixedHeight = 32;
            style.stretchWidth = false;
            style.stretchHeight = true;
            style.border = new RectOffset(1, 2, 3, 4);
            style.overflow = new RectOffset(-1, -2, -3, -4);
            style.normal.textColor = new Color(1, 0, 0, 1);
            style.onFocused.textColor = new Color(0, 0, 1, 0.5f);
            return style;
        }

        static string Offset(RectOffset o) { return o.left + "/" + o.right + "/" + o.top + "/" + o.bottom; }
        static string Colour(Color c) { return c.r + "/" + c.g + "/" + c.b + "/" + c.a; }

        public static string Describe(GUIStyle s)
        {
            return s.name + " " + s.fontSize + " " + s.fontStyle + " " + s.alignment + " " + s.wordWrap + " " + s.richText +
                   " " + s.clipping + " " + s.imagePosition + " " + s.contentOffset.x + "/" + s.contentOffset.y + " " +
                   s.fixedWidth + "/" + s.fixedHeight + " " + s.stretchWidth + "/" + s.stretchHeight + " " +
                   Offset(s.border) + " " + Offset(s.margin) + " " + Offset(s.overflow) + " " + Colour(s.normal.textColor) +
                   " " + Colour(s.hover.textColor) + " " + Colour(s.onFocused.textColor) + " " + (s.font == null ? "nofont" : "font");
        }

        public static GUIStyle Copy(GUIStyle s) { return new GUIStyle(s); }

        // An offset and a state are views of their style; assigning a state copies its values.
        public static string CopiesAndViews()
        {
            GUIStyle style = new GUIStyle();
            style.border.left = 5;
            GUIStyleState view = style.hover;
            view.textColor = new Color(0, 1, 0, 1);
            GUIStyle other = new GUIStyle();
            other.active = style.hover;
            other.active.textColor = new Color(1, 1, 1, 1);
            return style.border.left + " " + Colour(style.hover.textColor) + " " + Colour(other.active.textColor) + " " +
                   Colour(style.hover.textColor) + " " + Colour(new GUIStyleState().textColor);
        }
    }
}
