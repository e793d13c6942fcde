using System;
using System.Globalization;
using System.Text;
using OrvelEngine;

namespace OrvelGUILayoutTests
{
    static class Text
    {
        internal static string N(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        internal static string R(Rect r) { return N(r.x) + "," + N(r.y) + "," + N(r.width) + "," + N(r.height); }
        internal static string Sizes(GUILayoutItem i)
        {
            return N(i.minWidth) + "/" + N(i.maxWidth) + "/" + i.stretchWidth + " " + N(i.minHeight) + "/" + N(i.maxHeight) + "/" + i.stretchHeight;
        }
        internal static string Failure(Exception e) { return e.GetType().Name + ": " + e.Message; }
    }

    static class Make
    {
        internal static GUILayoutHint Hint(GUILayoutHint.Kind kind, object value) { return new GUILayoutHint(kind, value); }
        internal static GUILayoutHint[] Hints(params GUILayoutHint[] hints) { return hints; }
        internal static GUILayoutHint Stretch(int weight) { return Hint(GUILayoutHint.Kind.StretchWidth, weight); }

        // A style that neither stretches nor has padding, with the given margin.
        internal static GUIStyle Style(int left, int right, int top, int bottom)
        {
            GUIStyle style = new GUIStyle();
            style.stretchWidth = false;
            style.margin = new RectOffset(left, right, top, bottom);
            return style;
        }

        internal static GUILayoutItem Item(float min, float max, GUIStyle style, params GUILayoutHint[] hints)
        {
            return new GUILayoutItem(min, max, min, max, style, hints);
        }

        internal static GUILayoutContainer Row(float spacing, params GUILayoutItem[] children)
        {
            GUILayoutContainer row = new GUILayoutContainer();
            row.isVertical = false;
            row.spacing = spacing;
            foreach (GUILayoutItem child in children)
                row.AddItem(child);
            return row;
        }

        internal static string Xs(GUILayoutContainer c)
        {
            StringBuilder text = new StringBuilder();
            foreach (GUILayoutItem child in c.items)
                text.Append(text.Length > 0 ? " " : "").Append(Text.N(child.rect.x)).Append(':').Append(Text.N(child.rect.width));
            return text.ToString();
        }
    }

    // Items and hints.
    public static class ItemProbe
    {
        static readonly GUILayoutHint.Kind FixedWidth = GUILayoutHint.Kind.FixedWidth, MinWidth = GUILayoutHint.Kind.MinWidth,
                                           MaxWidth = GUILayoutHint.Kind.MaxWidth, StretchWidth = GUILayoutHint.Kind.StretchWidth,
                                           MinHeight = GUILayoutHint.Kind.MinHeight, MaxHeight = GUILayoutHint.Kind.MaxHeight,
                                           FixedHeight = GUILayoutHint.Kind.FixedHeight;

        static GUILayoutHint[] HintCase(int which)
        {
            switch (which)
            {
            case 0: return Make.Hints(Make.Hint(MinWidth, 100f), Make.Hint(MaxWidth, 50f));
            case 1: return Make.Hints(Make.Hint(MaxWidth, 50f), Make.Hint(MinWidth, 100f));
            case 2: return Make.Hints(Make.Hint(StretchWidth, 3), Make.Hint(FixedWidth, 20f));
            case 3: return Make.Hints(Make.Hint(FixedWidth, 20f), Make.Hint(StretchWidth, 3));
            case 4: return Make.Hints(Make.Hint(GUILayoutHint.Kind.Spacing, 7), Make.Hint((GUILayoutHint.Kind)9, 5f));
            case 5: return Make.Hints(Make.Hint(MinHeight, 30f), Make.Hint(MaxHeight, 25f));
            case 6: return Make.Hints(Make.Hint(FixedHeight, 5f), Make.Hint(GUILayoutHint.Kind.StretchHeight, 2));
            default: return null;
            }
        }

        // The hint case applied to an item of 10..20 in both directions with the default style
        // (which stretches in width, not in height).
        public static string Hints(int which)
        {
            return Text.Sizes(new GUILayoutItem(10f, 20f, 10f, 20f, GUIStyle.none, HintCase(which)));
        }

        // After the hints a maximum below the minimum is raised to it, but a maximum of 0 (none
        // set) stays 0.
        public static string InvertedRange()
        {
            return Text.Sizes(new GUILayoutItem(30f, 20f, 5f, 0f, GUIStyle.none, Make.Hints(Make.Stretch(2))));
        }

        // A hint whose value has another type: the hints before it have taken effect.
        public static string WrongValueType()
        {
            GUILayoutItem item = new GUILayoutItem(10f, 20f, 10f, 20f, GUIStyle.none);
            try
            {
                item.TakeHints(Make.Hints(Make.Hint(MaxWidth, 15f), Make.Hint(MinWidth, 12)));
                return "no error";
            }
            catch (InvalidCastException)
            {
                return "InvalidCastException " + Text.Sizes(item);
            }
        }

        public static string StyleFlags()
        {
            GUIStyle fixedWide = new GUIStyle();
            fixedWide.fixedWidth = 30f;
            fixedWide.stretchWidth = true;
            fixedWide.stretchHeight = true;
            GUILayoutItem item = new GUILayoutItem(0f, 0f, 0f, 0f, fixedWide);
            GUILayoutItem defaults = new GUILayoutItem(0f, 0f, 0f, 0f, null);
            return item.stretchWidth + " " + item.stretchHeight + " | " + defaults.stretchWidth + " " + defaults.stretchHeight + " " +
                   (defaults.style == GUIStyle.none);
        }

        // A wrapping item over a word-wrapping style with padding, placed 50 wide (room for one
        // line of "words").
        public static string Wrapping(int which)
        {
            GUIStyle wrapping = new GUIStyle();
            wrapping.wordWrap = true;
            wrapping.padding = new RectOffset(3, 2, 7, 0);
            GUILayoutHint[] hints = which == 0   ? Make.Hints(Make.Hint(FixedHeight, 40f))
                                    : which == 1 ? Make.Hints(Make.Hint(MinHeight, 40f))
                                    : which == 2 ? Make.Hints(Make.Hint(MaxHeight, 40f))
                                                 : Make.Hints(Make.Hint(FixedWidth, 60f));
            GUIContent content = new GUIContent("words");
            GUIWrappingItem item = new GUIWrappingItem(wrapping, content, hints);
            content.text = "changed";
            item.MeasureWidth();
            item.PlaceHorizontally(0f, 50f);
            item.MeasureHeight();
            return Text.Sizes(item) + " " + item.content.text;
        }
    }

    // A wrapping item over a word-wrapping style with the font, placed at the width: its height
    // is that of the lines at that width (against one line at a width that fits everything).
    public static class WrapProbe
    {
        public static string Height(Font font, float width)
        {
            GUIStyle style = new GUIStyle();
            style.font = font;
            style.wordWrap = true;
            GUIContent content = new GUIContent("one two three four five six");
            GUIWrappingItem item = new GUIWrappingItem(style, content, null);
            item.MeasureWidth();
            item.PlaceHorizontally(0f, width);
            item.MeasureHeight();
            float oneLine = style.CalcHeight(content, 10000f);
            return (item.minHeight == style.CalcHeight(content, width)) + " " + (item.maxHeight == item.minHeight) + " lines " +
                   Math.Round(item.minHeight / oneLine);
        }
    }

    // Containers: rows and columns.
    public static class ContainerProbe
    {
        // Three children of 10..20 with spacing 5, no margins, the weights given; measured, then
        // placed at the width.
        public static string Row(float width, int w0, int w1, int w2)
        {
            GUIStyle style = Make.Style(0, 0, 0, 0);
            GUILayoutContainer row = Make.Row(5f, Make.Item(10f, 20f, style, Make.Stretch(w0)), Make.Item(10f, 20f, style, Make.Stretch(w1)),
                                              Make.Item(10f, 20f, style, Make.Stretch(w2)));
            row.MeasureWidth();
            string measured = Text.N(row.minWidth) + ".." + Text.N(row.maxWidth);
            row.PlaceHorizontally(0f, width);
            return measured + " " + Make.Xs(row);
        }

        // Neighbouring margins collapse; a row without style hands its outer margins up.
        public static string CollapsedMargins()
        {
            GUILayoutContainer row = Make.Row(0f, Make.Item(10f, 10f, Make.Style(1, 4, 0, 0)), Make.Item(10f, 10f, Make.Style(6, 3, 0, 0)));
            row.MeasureWidth();
            row.PlaceHorizontally(100f, 26f);
            return Text.N(row.minWidth) + " " + Make.Xs(row) + " margin " + row.margin.left + "," + row.margin.right;
        }

        // A column without style: every child has margin 3 / 2; widths 10..20, 15..30 and a
        // stretching 5..8.
        public static string Column(float width)
        {
            GUIStyle style = Make.Style(3, 2, 0, 0);
            GUILayoutContainer column = new GUILayoutContainer();
            column.AddItem(Make.Item(10f, 20f, style));
            column.AddItem(Make.Item(15f, 30f, style));
            column.AddItem(Make.Item(5f, 8f, style, Make.Stretch(1)));
            column.MeasureWidth();
            string measured = Text.N(column.contentMinWidth) + ".." + Text.N(column.contentMaxWidth) + " own " + column.ownMargin.left + "," +
                              column.ownMargin.right;
            column.PlaceHorizontally(50f, width);
            return measured + " " + Make.Xs(column);
        }

        // A spacer of 8 and a child of 10 with spacing 4: the spacer's size counts without the
        // spacing, but the placement puts spacing after it too.
        public static string Spacer()
        {
            GUILayoutItem spacer = new GUILayoutItem(8f, 8f, 0f, 0f, GUILayoutUtility.spacerStyle);
            GUILayoutContainer row = Make.Row(4f, spacer, Make.Item(10f, 10f, Make.Style(0, 0, 0, 0)));
            row.MeasureWidth();
            row.PlaceHorizontally(0f, row.maxWidth);
            return Text.N(row.minWidth) + " " + Make.Xs(row);
        }

        // Hints on containers: an empty one measures its padding only; a maximum set by a hint
        // stops the stretching; a Spacing hint sets the spacing.
        public static string Hinted()
        {
            GUILayoutContainer empty = new GUILayoutContainer();
            empty.TakeHints(Make.Hints(Make.Hint(GUILayoutHint.Kind.FixedWidth, 50f)));
            empty.MeasureWidth();
            GUILayoutContainer capped = Make.Row(0f, Make.Item(10f, 20f, GUIStyle.none));
            capped.TakeHints(Make.Hints(Make.Hint(GUILayoutHint.Kind.MaxWidth, 40f), Make.Hint(GUILayoutHint.Kind.Spacing, 6)));
            capped.MeasureWidth();
            GUILayoutContainer open = Make.Row(0f, Make.Item(10f, 20f, GUIStyle.none));
            open.MeasureWidth();
            return Text.N(empty.minWidth) + "/" + Text.N(empty.maxWidth) + " " + empty.widthHintGiven + " | " + Text.Sizes(capped) + " " +
                   Text.N(capped.spacing) + " | " + open.stretchWidth;
        }

        // A padded row of two children of 10: positions are rounded to even, the running position
        // is not.
        public static string Rounding()
        {
            GUIStyle padded = new GUIStyle();
            padded.padding = new RectOffset(2, 0, 0, 0);
            GUIStyle plain = Make.Style(0, 0, 0, 0);
            GUILayoutContainer row = Make.Row(0f, Make.Item(0.5f, 0.5f, plain), Make.Item(10f, 10f, plain), Make.Item(1f, 1f, plain),
                                              Make.Item(10f, 10f, plain));
            row.style = padded;
            row.MeasureWidth();
            row.PlaceHorizontally(0f, row.maxWidth);
            return Make.Xs(row);
        }

        // A column with spacing 2, children 10..20 high and a padding of 3 top / 1 bottom; a row's
        // children take its whole height within their ranges.
        public static string Heights()
        {
            GUIStyle padded = new GUIStyle();
            padded.padding = new RectOffset(0, 0, 3, 1);
            GUILayoutContainer column = new GUILayoutContainer();
            column.spacing = 2f;
            column.style = padded;
            column.AddItem(Make.Item(10f, 20f, Make.Style(0, 0, 0, 0)));
            column.AddItem(Make.Item(10f, 20f, Make.Style(0, 0, 5, 0)));
            column.MeasureHeight();
            string measured = Text.N(column.minHeight) + ".." + Text.N(column.maxHeight);
            column.PlaceVertically(0f, 30f);
            GUILayoutContainer row = Make.Row(0f, Make.Item(4f, 9f, Make.Style(0, 0, 0, 0)));
            row.MeasureHeight();
            row.PlaceVertically(1f, 30f);
            return measured + " " + Text.N(column.items[0].rect.y) + ":" + Text.N(column.items[0].rect.height) + " " +
                   Text.N(column.items[1].rect.y) + ":" + Text.N(column.items[1].rect.height) + " | " + Text.N(row.items[0].rect.y) + ":" +
                   Text.N(row.items[0].rect.height);
        }

        // NextItem hands out the items once; one more raises with the cursor, the count and the
        // event. LastItemRect before the first item logs and gives the placeholder.
        public static string Cursor()
        {
            PassProbe.SetEvent(EventType.Repaint);
            GUILayoutContainer c = Make.Row(0f, Make.Item(1f, 1f, GUIStyle.none), Make.Item(2f, 2f, GUIStyle.none));
            c.items[1].rect = new Rect(5f, 6f, 7f, 8f);
            Rect before = c.LastItemRect();
            c.NextItem();
            c.NextItem();
            string last = Text.R(c.LastItemRect());
            try
            {
                c.NextItem();
                return "no error";
            }
            catch (ArgumentException e)
            {
                return Text.R(before) + " " + last + " | " + e.Message;
            }
        }
    }

    // The scroll container.
    public static class ScrollProbe
    {
        static GUIScrollContainer Scroll(float contentWidth, float contentHeight)
        {
            GUIScrollContainer scroll = new GUIScrollContainer();
            scroll.AddItem(Make.Item(0f, 0f, Make.Style(0, 0, 0, 0), Make.Hint(GUILayoutHint.Kind.FixedWidth, contentWidth),
                                     Make.Hint(GUILayoutHint.Kind.FixedHeight, contentHeight)));
            GUIStyle horizontal = new GUIStyle();
            horizontal.fixedHeight = 15f;
            horizontal.margin = new RectOffset(0, 0, 4, 0);
            GUIStyle vertical = new GUIStyle();
            vertical.fixedWidth = 12f;
            vertical.margin = new RectOffset(3, 0, 0, 0);
            scroll.horizontalScrollbarStyle = horizontal;
            scroll.verticalScrollbarStyle = vertical;
            return scroll;
        }

        static string State(GUIScrollContainer s)
        {
            return "rect " + Text.R(s.rect) + " client " + Text.N(s.clientWidth) + "x" + Text.N(s.clientHeight) + " bars " +
                   s.needsHorizontalScrollbar + " " + s.needsVerticalScrollbar + " child " + Text.R(s.items[0].rect);
        }

        // Content of the size laid out into the area, with an optional MinWidth hint on the area.
        public static string Place(float contentWidth, float contentHeight, float width, float height, float minWidthHint)
        {
            GUIScrollContainer scroll = Scroll(contentWidth, contentHeight);
            if (minWidthHint != 0f)
                scroll.TakeHints(Make.Hints(Make.Hint(GUILayoutHint.Kind.MinWidth, minWidthHint)));
            scroll.MeasureWidth();
            string offered = Text.N(scroll.minWidth);
            scroll.PlaceHorizontally(0f, width);
            scroll.MeasureHeight();
            string offeredHeight = Text.N(scroll.minHeight) + ".." + Text.N(scroll.maxHeight);
            scroll.PlaceVertically(0f, height);
            return "offers " + offered + " " + offeredHeight + " " + State(scroll);
        }
    }

    // The layout utility through passes of an object: the test sets the GUI depth and the screen.
    public static class PassProbe
    {
        static Event s_Event;

        internal static void SetEvent(EventType type)
        {
            if (s_Event == null)
                s_Event = new Event();
            s_Event.type = type;
            Event.current = s_Event;
        }

        static void Begin(EventType type, int id)
        {
            SetEvent(type);
            GUILayoutUtility.BeginFrame(id);
        }

        static GUIStyle Fixed(float width, float height)
        {
            GUIStyle style = new GUIStyle();
            style.fixedWidth = width;
            style.fixedHeight = height;
            return style;
        }

        // A label-sized request, a row of two and a gap: the same code in every event.
        static string Controls(GUIStyle a, GUIStyle b)
        {
            Rect first = GUILayoutUtility.ReserveRect(new GUIContent("first"), a, null);
            GUILayoutUtility.OpenContainer(GUIStyle.none, null, typeof(GUILayoutContainer)).isVertical = false;
            Rect left = GUILayoutUtility.ReserveRect(new GUIContent("left"), b, null);
            Rect right = GUILayoutUtility.ReserveRect(new GUIContent("right"), b, null);
            Rect row = GUILayoutUtility.LastRect();
            GUILayoutUtility.CloseContainer();
            Rect rowRect = GUILayoutUtility.LastRect();
            return Text.R(first) + " " + Text.R(left) + " " + Text.R(right) + " last " + Text.R(row) + " row " + Text.R(rowRect);
        }

        // Layout, then repaint and a used event: the repaint gets the placed rectangles, the used
        // event the placeholder without moving a cursor.
        public static string Frame()
        {
            GUIStyle a = Fixed(40f, 20f), b = Fixed(30f, 10f);
            Begin(EventType.Layout, 1);
            string layout = Controls(a, b);
            GUILayoutUtility.Resolve();
            Begin(EventType.Repaint, 1);
            string repaint = Controls(a, b);
            Begin(EventType.Used, 1);
            string used = Controls(a, b);
            return layout + "\n" + repaint + "\n" + used;
        }

        // Two ids keep separate trees, and a window 5 does not share the cache of object 5.
        public static string SeparateTrees()
        {
            Begin(EventType.Layout, 5);
            GUILayoutUtility.ReserveRect(new GUIContent("a"), Fixed(11f, 5f), null);
            GUILayoutUtility.Resolve();
            Begin(EventType.Layout, 6);
            GUILayoutUtility.ReserveRect(new GUIContent("b"), Fixed(22f, 5f), null);
            GUILayoutUtility.ReserveRect(new GUIContent("c"), Fixed(22f, 5f), null);
            GUILayoutUtility.Resolve();
            GUILayoutUtility.LayoutCache window = GUILayoutUtility.SelectCache(5, true);
            Begin(EventType.Repaint, 5);
            string five = Text.R(GUILayoutUtility.ReserveRect(new GUIContent("a"), Fixed(11f, 5f), null));
            return five + " " + GUILayoutUtility.current.activeContainer.items.Count + " window " + window.activeContainer.items.Count;
        }

        static string Attempt(Action action)
        {
            try
            {
                action();
                return "no error";
            }
            catch (Exception e)
            {
                return Text.Failure(e);
            }
        }

        // Bad input: more closes than opens; a group opened in the layout event and not in the
        // repaint; a group opened in the repaint only; a type that is not a container.
        public static string Mismatches()
        {
            GUIStyle a = Fixed(10f, 10f);
            StringBuilder text = new StringBuilder();
            Begin(EventType.Layout, 7);
            text.Append(Attempt(() => GUILayoutUtility.CloseContainer())).Append('\n');

            Begin(EventType.Layout, 8);
            GUILayoutUtility.OpenContainer(GUIStyle.none, null, typeof(GUILayoutContainer));
            GUILayoutUtility.ReserveRect(new GUIContent("x"), a, null);
            GUILayoutUtility.ReserveRect(new GUIContent("y"), a, null);
            GUILayoutUtility.CloseContainer();
            GUILayoutUtility.Resolve();
            Begin(EventType.Repaint, 8);
            text.Append(Attempt(() => {
                GUILayoutUtility.ReserveRect(new GUIContent("x"), a, null);
                GUILayoutUtility.ReserveRect(new GUIContent("y"), a, null);
            })).Append('\n');

            Begin(EventType.Layout, 9);
            GUILayoutUtility.ReserveRect(new GUIContent("x"), a, null);
            GUILayoutUtility.Resolve();
            Begin(EventType.Repaint, 9);
            text.Append(Attempt(() => GUILayoutUtility.OpenContainer(GUIStyle.none, null, typeof(GUILayoutContainer)))).Append('\n');
            text.Append(Attempt(() => GUILayoutUtility.NewContainer(typeof(GUILayoutItem))));
            return text.ToString();
        }

        // A container left open at the end of the layout event is the one Resolve lays out.
        public static string LeftOpen()
        {
            Begin(EventType.Layout, 10);
            GUILayoutUtility.ReserveRect(new GUIContent("x"), Fixed(10f, 10f), null);
            GUILayoutContainer root = GUILayoutUtility.current.activeContainer;
            GUILayoutContainer inner = GUILayoutUtility.OpenContainer(GUIStyle.none, null, typeof(GUILayoutContainer));
            GUILayoutUtility.ReserveRect(new GUIContent("y"), Fixed(25f, 10f), null);
            GUILayoutUtility.Resolve();
            return Text.R(inner.rect) + " " + Text.R(inner.items[0].rect) + " root item " + Text.R(root.items[0].rect);
        }

        // Outside a GUI pass a content request raises the pass check's error.
        public static string OutsidePass()
        {
            return Attempt(() => GUILayoutUtility.ReserveRect(GUIContent.none, GUIStyle.none, null));
        }

        // A window root measured 120..300 in a window 500 wide is placed 300 wide and the window is
        // resized; a free-standing container without hints gets size 0; the spacer style never
        // stretches.
        public static string Roots(int windowID)
        {
            SetEvent(EventType.Layout);
            GUILayoutUtility.BeginWindowFrame(windowID, GUIStyle.none, null);
            GUILayoutContainer root = GUILayoutUtility.current.activeContainer;
            root.isWindow = true;
            GUILayoutUtility.ReserveRectRange(120f, 300f, 10f, 10f, Make.Style(0, 0, 0, 0), null);
            GUILayoutContainer floating = new GUILayoutContainer();
            floating.AddItem(Make.Item(10f, 10f, GUIStyle.none));
            GUILayoutUtility.current.floating.AddItem(floating);
            GUILayoutUtility.Resolve();
            GUILayoutUtility.spacerStyle.stretchWidth = true;
            return Text.R(root.rect) + " window " + Text.R(GUILayoutUtility.GetWindowRect(windowID)) + " floating " + Text.R(floating.rect) +
                   " spacer " + GUILayoutUtility.spacerStyle.stretchWidth;
        }
    }
}
