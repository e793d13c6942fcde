namespace OrvelEngine
{
    // The container of an area whose content may be larger than the area: it measures its content
    // as a container does, remembers that size, offers its parent a small size instead, and when
    // placed decides which scrollbars are needed and lays the content out at its full size where
    // it does not fit. Its rect keeps the outer size the parent gave it; clientWidth and
    // clientHeight are the size the content got. The scroll view that owns it assigns the
    // scrollbar styles, the permissions and the vertical-scrollbar flag before the layout is
    // resolved, and reads the sizes and flags afterwards.
    internal sealed class GUIScrollContainer : GUILayoutContainer
    {
        // Their fixed size and margin count where the scrollbars take room.
        internal GUIStyle horizontalScrollbarStyle;
        internal GUIStyle verticalScrollbarStyle;
        internal float measuredMinWidth;
        internal float measuredMaxWidth;
        internal float measuredMinHeight;
        internal float measuredMaxHeight;
        internal float clientWidth;
        internal float clientHeight;
        internal bool allowHorizontalScroll = true;
        internal bool allowVerticalScroll = true;
        internal bool needsHorizontalScrollbar;
        internal bool needsVerticalScrollbar;

        // The largest minimum size a scrolling container offers its parent unless a hint says more.
        const float kMinimumOffer = 32f;

        public GUIScrollContainer() { }

        internal override void MeasureWidth()
        {
            float hintedMin = minWidth, hintedMax = maxWidth;
            if (allowHorizontalScroll)
                minWidth = maxWidth = 0f;
            base.MeasureWidth();
            measuredMinWidth = minWidth;
            measuredMaxWidth = maxWidth;
            if (!allowHorizontalScroll)
                return;
            if (minWidth > kMinimumOffer)
                minWidth = kMinimumOffer;
            if (hintedMin != 0f)
                minWidth = hintedMin;
            if (hintedMax != 0f)
            {
                maxWidth = hintedMax;
                stretchWidth = 0;
            }
        }

        internal override void MeasureHeight()
        {
            float hintedMin = minHeight, hintedMax = maxHeight;
            if (allowVerticalScroll)
                minHeight = maxHeight = 0f;
            base.MeasureHeight();
            measuredMinHeight = minHeight;
            measuredMaxHeight = maxHeight;
            // The measured heights are the content's; the parent is offered room for the bar too.
            if (needsHorizontalScrollbar)
            {
                float bar = HorizontalScrollbarExtent();
                minHeight = (float)((double)minHeight + bar);
                maxHeight = (float)((double)maxHeight + bar);
            }
            if (!allowVerticalScroll)
                return;
            if (minHeight > kMinimumOffer)
                minHeight = kMinimumOffer;
            if (hintedMin != 0f)
                minHeight = hintedMin;
            if (hintedMax != 0f)
            {
                maxHeight = hintedMax;
                stretchHeight = 0;
            }
        }

        internal override void PlaceHorizontally(float x, float width)
        {
            float inner = width;
            if (needsVerticalScrollbar)
                inner = (float)((double)width - VerticalScrollbarExtent());
            if (allowHorizontalScroll && inner < measuredMinWidth)
            {
                needsHorizontalScrollbar = true;
                minWidth = measuredMinWidth;
                maxWidth = measuredMaxWidth;
                base.PlaceHorizontally(x, measuredMinWidth);
                rect.width = width;
                clientWidth = measuredMinWidth;
                return;
            }
            needsHorizontalScrollbar = false;
            if (allowHorizontalScroll)
            {
                minWidth = measuredMinWidth;
                maxWidth = measuredMaxWidth;
            }
            base.PlaceHorizontally(x, inner);
            rect.width = width;
            clientWidth = inner;
        }

        internal override void PlaceVertically(float y, float height)
        {
            float inner = height;
            if (needsHorizontalScrollbar)
                inner = (float)((double)height - HorizontalScrollbarExtent());
            if (allowVerticalScroll && inner < measuredMinHeight)
            {
                if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
                {
                    // The content gets narrower beside the vertical scrollbar and may grow taller.
                    clientWidth = (float)((double)rect.width - VerticalScrollbarExtent());
                    if (clientWidth < measuredMinWidth)
                        clientWidth = measuredMinWidth;
                    float outerWidth = rect.width;
                    PlaceHorizontally(rect.x, clientWidth);
                    MeasureHeight();
                    rect.width = outerWidth;
                }
                float keptMin = minHeight, keptMax = maxHeight;
                minHeight = measuredMinHeight;
                maxHeight = measuredMaxHeight;
                base.PlaceVertically(y, measuredMinHeight);
                minHeight = keptMin;
                maxHeight = keptMax;
                rect.height = height;
                clientHeight = measuredMinHeight;
                return;
            }
            if (allowVerticalScroll)
            {
                minHeight = measuredMinHeight;
                maxHeight = measuredMaxHeight;
            }
            base.PlaceVertically(y, inner);
            rect.height = height;
            clientHeight = inner;
        }

        // A scrollbar without a style takes no room.
        float HorizontalScrollbarExtent()
        {
            GUIStyle bar = horizontalScrollbarStyle;
            return bar != null ? (float)((double)bar.fixedHeight + bar.margin.top) : 0f;
        }

        float VerticalScrollbarExtent()
        {
            GUIStyle bar = verticalScrollbarStyle;
            return bar != null ? (float)((double)bar.fixedWidth + bar.margin.left) : 0f;
        }
    }
}
