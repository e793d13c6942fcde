using System;
using System.Collections.Generic;
using System.Text;

namespace OrvelEngine
{
    // A column or a row of layout items. The width pass measures the children, then the container
    // (MeasureWidth); PlaceHorizontally shares the width it gets among them; the height pass does
    // the same vertically. Along the main axis every child first gets the same fraction of the way
    // from its minimum to its maximum size, and only the size beyond the content maximum is shared
    // by stretch weight; neighbouring margins collapse to the larger of the two. A container
    // without a style hands its children's outer margins up as its own margin.
    internal class GUILayoutContainer : GUILayoutItem
    {
        internal List<GUILayoutItem> items = new List<GUILayoutItem>();
        internal RectOffset ownMargin = new RectOffset();
        internal bool isVertical = true;
        // Children are placed from 0 rather than the given x and y (window contents).
        internal bool placeAtOrigin;
        internal float spacing;
        internal bool isWindow;
        internal int windowID = -1;
        // The next item to hand out in a pass after the layout pass.
        internal int cursor;
        internal int stretchSumX = 100;
        internal int stretchSumY = 100;
        internal bool heightHintGiven;
        internal bool widthHintGiven;
        internal float contentMinWidth = 100f;
        internal float contentMaxWidth = 100f;
        internal float contentMinHeight = 100f;
        internal float contentMaxHeight = 100f;

        public GUILayoutContainer() : base(0f, 0f, 0f, 0f, GUIStyle.none) { }

        internal override RectOffset margin { get { return ownMargin; } }

        internal override void TakeHints(GUILayoutHint[] hints)
        {
            if (hints == null)
                return;
            ApplyItemHints(hints);
            foreach (GUILayoutHint hint in hints)
            {
                switch (hint.kind)
                {
                case GUILayoutHint.Kind.FixedWidth:
                case GUILayoutHint.Kind.MinWidth:
                case GUILayoutHint.Kind.MaxWidth:
                    widthHintGiven = true;
                    break;
                case GUILayoutHint.Kind.FixedHeight:
                case GUILayoutHint.Kind.MinHeight:
                case GUILayoutHint.Kind.MaxHeight:
                    heightHintGiven = true;
                    break;
                case GUILayoutHint.Kind.Spacing:
                    spacing = (int)hint.value;
                    break;
                }
            }
        }

        internal override void TakeStyle(GUIStyle style)
        {
            base.TakeStyle(style);
            RectOffset styleMargin = style.margin;
            ownMargin.left = styleMargin.left;
            ownMargin.right = styleMargin.right;
            ownMargin.top = styleMargin.top;
            ownMargin.bottom = styleMargin.bottom;
        }

        internal void AddItem(GUILayoutItem item) { items.Add(item); }

        internal void Rewind() { cursor = 0; }

        internal GUILayoutItem NextItem()
        {
            if (cursor < items.Count)
                return items[cursor++];
            throw new ArgumentException(StringFormat.Format("Getting control {0}'s position in a group with only {1} controls when doing {2}",
                                                            cursor, items.Count, CurrentEventType()));
        }

        // The rectangle of the item handed out last; before the first or past the end an error is
        // logged and the placeholder comes back, and the pass goes on.
        internal Rect LastItemRect()
        {
            if (cursor == 0)
            {
                Debug.LogError("You cannot call GetLast immediately after beginning a group.");
                return placeholderRect;
            }
            if (cursor > items.Count)
            {
                Debug.LogError(StringFormat.Format("Getting control {0}'s position in a group with only {1} controls when doing {2}", cursor,
                                                   items.Count, CurrentEventType()));
                return placeholderRect;
            }
            return items[cursor - 1].rect;
        }

        static string CurrentEventType()
        {
            Event current = Event.current;
            return current != null ? current.rawType.ToString() : "no event";
        }

        // Spacers (the layout utility's gap items) count in sizes and stretch sums, never in margins.
        static bool IsSpacer(GUILayoutItem item)
        {
            return GUILayoutUtility.IsSpacerStyle(item.style);
        }

        internal override void MeasureWidth()
        {
            GUIStyle ownStyle = style;
            if (items.Count == 0)
            {
                minWidth = maxWidth = ownStyle.padding.horizontal;
                return;
            }
            double contentMin = 0.0, contentMax = 0.0;
            stretchSumX = 0;
            int left = 0, right = 0;
            bool first = true;
            if (isVertical)
            {
                foreach (GUILayoutItem child in items)
                {
                    child.MeasureWidth();
                    RectOffset m = child.margin;
                    if (!IsSpacer(child))
                    {
                        if (first)
                        {
                            left = m.left;
                            right = m.right;
                            first = false;
                        }
                        else
                        {
                            left = Mathf.Min(m.left, left);
                            right = Mathf.Min(m.right, right);
                        }
                        int horizontal = m.horizontal;
                        contentMin = Mathf.Max((float)((double)child.minWidth + horizontal), (float)contentMin);
                        contentMax = Mathf.Max((float)((double)child.maxWidth + horizontal), (float)contentMax);
                    }
                    stretchSumX += child.stretchWidth;
                }
                contentMin = (float)(contentMin - (left + right));
                contentMax = (float)(contentMax - (left + right));
            }
            else
            {
                int previousRight = 0;
                foreach (GUILayoutItem child in items)
                {
                    child.MeasureWidth();
                    RectOffset m = child.margin;
                    if (IsSpacer(child))
                    {
                        contentMin = (float)(contentMin + child.minWidth);
                        contentMax = (float)(contentMax + child.maxWidth);
                        stretchSumX += child.stretchWidth;
                        continue;
                    }
                    int gap = 0;
                    if (first)
                        first = false;
                    else
                        gap = Mathf.Max(m.left, previousRight);
                    contentMin = (float)(contentMin + child.minWidth + spacing + gap);
                    contentMax = (float)(contentMax + child.maxWidth + spacing + gap);
                    previousRight = m.right;
                    stretchSumX += child.stretchWidth;
                }
                contentMin = (float)(contentMin - spacing);
                contentMax = (float)(contentMax - spacing);
                left = items[0].margin.left;
                right = previousRight;
            }
            contentMinWidth = (float)contentMin;
            contentMaxWidth = (float)contentMax;

            float padLeft, padRight;
            if (ownStyle == GUIStyle.none && !heightHintGiven)
            {
                ownMargin.left = left;
                ownMargin.right = right;
                padLeft = padRight = 0f;
            }
            else
            {
                RectOffset padding = ownStyle.padding;
                padLeft = Mathf.Max(padding.left, left);
                padRight = Mathf.Max(padding.right, right);
            }
            minWidth = Mathf.Max(minWidth, (float)((double)contentMinWidth + padLeft + padRight));
            if (maxWidth == 0f)
            {
                stretchWidth += stretchSumX + (ownStyle.stretchWidth ? 1 : 0);
                maxWidth = (float)((double)contentMaxWidth + padLeft + padRight);
            }
            else
            {
                stretchWidth = 0;
            }
            maxWidth = Mathf.Max(maxWidth, minWidth);
            float fixedWidth = ownStyle.fixedWidth;
            if (fixedWidth != 0f)
            {
                minWidth = maxWidth = fixedWidth;
                stretchWidth = 0;
            }
        }

        internal override void MeasureHeight()
        {
            GUIStyle ownStyle = style;
            if (items.Count == 0)
            {
                minHeight = maxHeight = ownStyle.padding.vertical;
                return;
            }
            double contentMin = 0.0, contentMax = 0.0;
            stretchSumY = 0;
            int top = 0, bottom = 0;
            bool first = true;
            if (!isVertical)
            {
                // A row: the children's heights without their margins.
                foreach (GUILayoutItem child in items)
                {
                    child.MeasureHeight();
                    RectOffset m = child.margin;
                    if (!IsSpacer(child))
                    {
                        if (first)
                        {
                            top = m.top;
                            bottom = m.bottom;
                            first = false;
                        }
                        else
                        {
                            top = Mathf.Min(m.top, top);
                            bottom = Mathf.Min(m.bottom, bottom);
                        }
                        contentMin = Mathf.Max(child.minHeight, (float)contentMin);
                        contentMax = Mathf.Max(child.maxHeight, (float)contentMax);
                    }
                    stretchSumY += child.stretchHeight;
                }
            }
            else
            {
                int previousBottom = 0;
                foreach (GUILayoutItem child in items)
                {
                    child.MeasureHeight();
                    RectOffset m = child.margin;
                    if (IsSpacer(child))
                    {
                        contentMin = (float)(contentMin + child.minHeight);
                        contentMax = (float)(contentMax + child.maxHeight);
                        stretchSumY += child.stretchHeight;
                        continue;
                    }
                    int gap = 0;
                    if (first)
                        first = false;
                    else
                        gap = Mathf.Max(m.top, previousBottom);
                    contentMin = (float)(contentMin + child.minHeight + spacing + gap);
                    contentMax = (float)(contentMax + child.maxHeight + spacing + gap);
                    previousBottom = m.bottom;
                    stretchSumY += child.stretchHeight;
                }
                contentMin = (float)(contentMin - spacing);
                contentMax = (float)(contentMax - spacing);
                top = items[0].margin.top;
                bottom = previousBottom;
            }
            contentMinHeight = (float)contentMin;
            contentMaxHeight = (float)contentMax;

            float padTop, padBottom;
            if (ownStyle == GUIStyle.none && !widthHintGiven)
            {
                ownMargin.top = top;
                ownMargin.bottom = bottom;
                padTop = padBottom = 0f;
            }
            else
            {
                RectOffset padding = ownStyle.padding;
                padTop = Mathf.Max(padding.top, top);
                padBottom = Mathf.Max(padding.bottom, bottom);
            }
            minHeight = Mathf.Max(minHeight, (float)((double)contentMinHeight + padTop + padBottom));
            if (maxHeight == 0f)
            {
                stretchHeight += stretchSumY + (ownStyle.stretchHeight ? 1 : 0);
                maxHeight = (float)((double)contentMaxHeight + padTop + padBottom);
            }
            else
            {
                stretchHeight = 0;
            }
            maxHeight = Mathf.Max(maxHeight, minHeight);
            float fixedHeight = ownStyle.fixedHeight;
            if (fixedHeight != 0f)
            {
                minHeight = maxHeight = fixedHeight;
                stretchHeight = 0;
            }
        }

        internal override void PlaceHorizontally(float x, float width)
        {
            base.PlaceHorizontally(x, width);
            if (placeAtOrigin)
                x = 0f;
            GUIStyle ownStyle = style;
            if (!isVertical)
            {
                if (ownStyle != GUIStyle.none)
                {
                    RectOffset padding = ownStyle.padding;
                    float padLeft = padding.left, padRight = padding.right;
                    if (items.Count > 0)
                    {
                        padLeft = Mathf.Max(padLeft, items[0].margin.left);
                        padRight = Mathf.Max(padRight, items[items.Count - 1].margin.right);
                    }
                    x = (float)((double)x + padLeft);
                    width = (float)((double)width - ((double)padRight + padLeft));
                }
                PlaceAlongMainAxis(x, width, contentMinWidth, contentMaxWidth, stretchSumX, true);
                return;
            }
            if (ownStyle == GUIStyle.none)
            {
                float outerX = (float)((double)x - ownMargin.left);
                float outerWidth = (float)((double)width + ownMargin.horizontal);
                foreach (GUILayoutItem child in items)
                {
                    RectOffset m = child.margin;
                    PlaceAcross(child, (float)((double)outerX + m.left), (float)((double)outerWidth - m.horizontal), true);
                }
            }
            else
            {
                RectOffset padding = ownStyle.padding;
                int padLeft = padding.left, padRight = padding.right;
                foreach (GUILayoutItem child in items)
                {
                    RectOffset m = child.margin;
                    float leading = Mathf.Max(m.left, padLeft);
                    PlaceAcross(child, (float)((double)x + leading), (float)((double)width - Mathf.Max(m.right, padRight) - leading), true);
                }
            }
        }

        internal override void PlaceVertically(float y, float height)
        {
            base.PlaceVertically(y, height);
            if (items.Count == 0)
                return;
            if (placeAtOrigin)
                y = 0f;
            GUIStyle ownStyle = style;
            if (isVertical)
            {
                if (ownStyle != GUIStyle.none)
                {
                    RectOffset padding = ownStyle.padding;
                    float padTop = Mathf.Max(padding.top, items[0].margin.top);
                    float padBottom = Mathf.Max(padding.bottom, items[items.Count - 1].margin.bottom);
                    y = (float)((double)y + padTop);
                    height = (float)((double)height - ((double)padBottom + padTop));
                }
                PlaceAlongMainAxis(y, height, contentMinHeight, contentMaxHeight, stretchSumY, false);
                return;
            }
            if (ownStyle == GUIStyle.none)
            {
                float outerY = (float)((double)y - ownMargin.top);
                float outerHeight = (float)((double)height + ownMargin.vertical);
                foreach (GUILayoutItem child in items)
                {
                    RectOffset m = child.margin;
                    PlaceAcross(child, (float)((double)outerY + m.top), (float)((double)outerHeight - m.vertical), false);
                }
            }
            else
            {
                RectOffset padding = ownStyle.padding;
                int padTop = padding.top, padBottom = padding.bottom;
                foreach (GUILayoutItem child in items)
                {
                    RectOffset m = child.margin;
                    float leading = Mathf.Max(m.top, padTop);
                    PlaceAcross(child, (float)((double)y + leading), (float)((double)height - Mathf.Max(m.bottom, padBottom) - leading), false);
                }
            }
        }

        // The main axis: the fraction t of every child's range, the spare size beyond the content
        // maximum by weight, collapsed margins between children; the running position stays
        // unrounded, each child gets rounded values.
        void PlaceAlongMainAxis(float position, float size, float contentMin, float contentMax, int stretchSum, bool horizontal)
        {
            float available = (float)((double)size - (double)spacing * (items.Count - 1));
            float t = 0f;
            if (contentMin != contentMax)
                t = Mathf.Clamp((float)(((double)available - contentMin) / ((double)contentMax - contentMin)), 0f, 1f);
            float perWeight = 0f;
            if (available > contentMax && stretchSum > 0)
                perWeight = (float)(((double)available - contentMax) / stretchSum);
            int previousTrailing = 0;
            bool first = true;
            foreach (GUILayoutItem child in items)
            {
                float extent = horizontal ? (float)((double)Mathf.Lerp(child.minWidth, child.maxWidth, t) + (double)perWeight * child.stretchWidth)
                                          : (float)((double)Mathf.Lerp(child.minHeight, child.maxHeight, t) + (double)perWeight * child.stretchHeight);
                if (!IsSpacer(child))
                {
                    RectOffset m = child.margin;
                    int gap = 0;
                    if (first)
                        first = false;
                    else
                        gap = Mathf.Max(horizontal ? m.left : m.top, previousTrailing);
                    position = (float)((double)position + gap);
                    previousTrailing = horizontal ? m.right : m.bottom;
                }
                if (horizontal)
                    child.PlaceHorizontally(Mathf.Round(position), Mathf.Round(extent));
                else
                    child.PlaceVertically(Mathf.Round(position), Mathf.Round(extent));
                position = (float)((double)position + extent + spacing);
            }
        }

        // The cross axis: a stretching child takes the whole size, another keeps within its range.
        static void PlaceAcross(GUILayoutItem child, float position, float size, bool horizontal)
        {
            if (horizontal)
            {
                if (child.stretchWidth == 0)
                    size = Mathf.Clamp(size, child.minWidth, child.maxWidth);
                child.PlaceHorizontally(position, size);
            }
            else
            {
                if (child.stretchHeight == 0)
                    size = Mathf.Clamp(size, child.minHeight, child.maxHeight);
                child.PlaceVertically(position, size);
            }
        }

        public override string ToString()
        {
            StringBuilder text = new StringBuilder();
            string space = Indentation();
            text.Append(space).Append(base.ToString()).Append(" Margins: ").Append(StringFormat.Format("{0}", contentMinHeight)).Append(" {\n");
            indent += 4;
            foreach (GUILayoutItem child in items)
                text.Append(child.ToString()).Append('\n');
            text.Append(space).Append('}');
            indent -= 4;
            return text.ToString();
        }
    }
}
