namespace OrvelEngine
{
    // The layout item of word-wrapped content, whose height depends on the width it is given: its
    // widths come from the style's range for the content, its height from the style at the width
    // the horizontal placement gave it.
    internal sealed class GUIWrappingItem : GUILayoutItem
    {
        internal GUIContent content;
        // The heights the hints fixed at construction; 0 where none did.
        internal float forcedMinHeight;
        internal float forcedMaxHeight;

        internal GUIWrappingItem(GUIStyle style, GUIContent content, GUILayoutHint[] hints) : base(0f, 0f, 0f, 0f, style)
        {
            this.content = new GUIContent(content);
            ApplyItemHints(hints);
            forcedMinHeight = minHeight;
            forcedMaxHeight = maxHeight;
        }

        internal override void MeasureWidth()
        {
            if (minWidth != 0f && maxWidth != 0f)
                return;
            float contentMin, contentMax;
            style.CalcMinMaxWidth(content, out contentMin, out contentMax);
            if (minWidth == 0f)
                minWidth = contentMin;
            if (maxWidth == 0f)
                maxWidth = contentMax;
        }

        // Runs after the horizontal placement: the height is that of the lines at the final width.
        internal override void MeasureHeight()
        {
            if (forcedMinHeight != 0f && forcedMaxHeight != 0f)
                return;
            float height = style.CalcHeight(content, rect.width);
            minHeight = forcedMinHeight != 0f ? forcedMinHeight : height;
            maxHeight = forcedMaxHeight != 0f ? forcedMaxHeight : height;
        }
    }
}
