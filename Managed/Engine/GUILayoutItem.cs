using System.Runtime.CompilerServices;
using System.Text;

// The layout tests and the layout benchmark drive the layout engine's internal classes directly.
[assembly: InternalsVisibleTo("OrvelGUILayoutTests")]
[assembly: InternalsVisibleTo("OrvelBenchmarks")]
[assembly: InternalsVisibleTo("OrvelGUIControlTests")]

namespace OrvelEngine
{
    // One rectangle of the automatic layout: the layout pass leaves one behind for every control
    // that asks for a rectangle; the width pass measures and places every item horizontally before
    // the height pass measures and places it vertically, so an item whose height depends on its
    // width sees the width it finally got.
    internal class GUILayoutItem
    {
        GUIStyle m_Style = GUIStyle.none;
        internal float minWidth;
        internal float maxWidth;
        internal float minHeight;
        internal float maxHeight;
        internal Rect rect = new Rect(0f, 0f, 0f, 0f);
        // Stretch weights: 0 keeps the measured size, n takes n shares of the spare size.
        internal int stretchWidth;
        internal int stretchHeight;

        // Handed out where no laid-out rectangle exists yet.
        internal static Rect placeholderRect = new Rect(0f, 0f, 1f, 1f);
        // Indentation depth of the debug text of nested containers.
        protected static int indent;

        internal GUILayoutItem(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            if (style == null)
                style = GUIStyle.none;
            this.style = style;
        }

        // A null style is not replaced here: reading its stretch flags raises NullReferenceException.
        internal GUILayoutItem(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style, GUILayoutHint[] hints)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            this.style = style;
            TakeHints(hints);
        }

        internal GUIStyle style
        {
            get { return m_Style; }
            set
            {
                m_Style = value;
                TakeStyle(value);
            }
        }

        internal virtual void TakeHints(GUILayoutHint[] hints) { ApplyItemHints(hints); }

        // A style with a fixed size never stretches along it, whatever its stretch flag says.
        internal virtual void TakeStyle(GUIStyle style)
        {
            stretchWidth = style.fixedWidth == 0f && style.stretchWidth ? 1 : 0;
            stretchHeight = style.fixedHeight == 0f && style.stretchHeight ? 1 : 0;
            m_Style = style;
        }

        internal virtual void PlaceVertically(float y, float height)
        {
            rect.y = y;
            rect.height = height;
        }

        internal virtual void PlaceHorizontally(float x, float width)
        {
            rect.x = x;
            rect.width = width;
        }

        // The sizes given at construction stand.
        internal virtual void MeasureHeight() { }
        internal virtual void MeasureWidth() { }

        internal virtual RectOffset margin { get { return style.margin; } }

        // The item's own rules, in array order; a hint of another value type than its kind carries
        // raises InvalidCastException after the hints before it took effect. A maximum of 0 means
        // "none set" and stays 0.
        protected void ApplyItemHints(GUILayoutHint[] hints)
        {
            if (hints == null)
                return;
            foreach (GUILayoutHint hint in hints)
            {
                switch (hint.kind)
                {
                case GUILayoutHint.Kind.FixedWidth:
                    minWidth = maxWidth = (float)hint.value;
                    stretchWidth = 0;
                    break;
                case GUILayoutHint.Kind.FixedHeight:
                    minHeight = maxHeight = (float)hint.value;
                    stretchHeight = 0;
                    break;
                case GUILayoutHint.Kind.MinWidth:
                    minWidth = (float)hint.value;
                    if (maxWidth < minWidth)
                        maxWidth = minWidth;
                    break;
                case GUILayoutHint.Kind.MaxWidth:
                    maxWidth = (float)hint.value;
                    if (minWidth > maxWidth)
                        minWidth = maxWidth;
                    stretchWidth = 0;
                    break;
                case GUILayoutHint.Kind.MinHeight:
                    minHeight = (float)hint.value;
                    if (maxHeight < minHeight)
                        maxHeight = minHeight;
                    break;
                case GUILayoutHint.Kind.MaxHeight:
                    maxHeight = (float)hint.value;
                    if (minHeight > maxHeight)
                        minHeight = maxHeight;
                    stretchHeight = 0;
                    break;
                case GUILayoutHint.Kind.StretchWidth:
                    stretchWidth = (int)hint.value;
                    break;
                case GUILayoutHint.Kind.StretchHeight:
                    stretchHeight = (int)hint.value;
                    break;
                }
            }
            if (maxWidth != 0f && maxWidth < minWidth)
                maxWidth = minWidth;
            if (maxHeight != 0f && maxHeight < minHeight)
                maxHeight = minHeight;
        }

        protected static string Indentation()
        {
            return new string(' ', indent);
        }

        public override string ToString()
        {
            StringBuilder text = new StringBuilder(Indentation());
            text.Append(StringFormat.Format("{0}-{1} (x:{2}-{3}, y:{4}-{5})", style != null ? style.name : ">>>null style<<<", GetType(),
                                            rect.x, rect.x + rect.width, rect.y, rect.y + rect.height));
            text.Append("   -   W: ").Append(StringFormat.Format("{0}", minWidth)).Append('-').Append(StringFormat.Format("{0}", maxWidth));
            if (stretchWidth != 0)
                text.Append('+');
            text.Append(", H: ").Append(StringFormat.Format("{0}", minHeight)).Append('-').Append(StringFormat.Format("{0}", maxHeight));
            if (stretchHeight != 0)
                text.Append('+');
            return text.ToString();
        }
    }
}
