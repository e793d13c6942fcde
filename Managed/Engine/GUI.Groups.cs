using System;

namespace OrvelEngine
{
    // Containers: a group clips the controls inside it to its rectangle and makes its corner their
    // origin; a scroll area shows a part of a larger content rectangle, with scroll bars when the
    // content is larger (or when asked to), a background, the mouse wheel, and requests from code
    // to bring a rectangle into view. Both push a clip on opening and pop it on closing.
    public partial class GUI
    {
        // What a scroll area keeps under its control id between passes.
        public sealed class ScrollAreaState
        {
            public Rect frameRect;
            // The content's position with the size of the part the bars leave visible.
            public Rect visibleRect;
            public Rect contentRect;
            public Vector2 scrollOffset;
            // The area moved the offset itself (wheel, reveal): the next opening returns it once
            // instead of the caller's.
            public bool applyPending;

            public void RevealRect(Rect r) { RevealRectStep(r, float.PositiveInfinity); }

            // Moves at most maxDelta pixels towards showing r (0: only asks); true while r is not
            // yet in view.
            public bool RevealRectStep(Rect r, float maxDelta)
            {
                Vector2 d = RevealOffset(r);
                if (Vector2.SquaredLength(d) < 0.0001f)
                    return false;
                if (maxDelta != 0)
                {
                    if (d.Length > maxDelta)
                        d = d.Normalized * maxDelta;
                    scrollOffset += d;
                    applyPending = true;
                }
                return true;
            }

            // The scroll that shows r; a rectangle larger than the view shows its centre band.
            public Vector2 RevealOffset(Rect r)
            {
                Rect view = new Rect(visibleRect.x + scrollOffset.x, visibleRect.y + scrollOffset.y, visibleRect.width, visibleRect.height);
                float diff = r.width - visibleRect.width;
                if (diff > 0)
                {
                    r.width -= diff;
                    r.x += diff * 0.5f;
                }
                diff = r.height - visibleRect.height;
                if (diff > 0)
                {
                    r.height -= diff;
                    r.y += diff * 0.5f;
                }
                Vector2 d = new Vector2(0, 0);
                if (r.xMax > view.xMax)
                    d.x = r.xMax - view.xMax;
                else if (r.x < view.x)
                    d.x = -(view.x - r.x);
                if (r.yMax > view.yMax)
                    d.y = r.yMax - view.yMax;
                else if (r.y < view.y)
                    d.y = -(view.y - r.y);
                float w = Mathf.Max(contentRect.width, visibleRect.width);
                float h = Mathf.Max(contentRect.height, visibleRect.height);
                d.x = Mathf.Clamp(d.x, contentRect.x - scrollOffset.x, contentRect.x + w - visibleRect.width - scrollOffset.x);
                d.y = Mathf.Clamp(d.y, contentRect.y - scrollOffset.y, contentRect.y + h - visibleRect.height - scrollOffset.y);
                return d;
            }
        }

        public static void OpenGroup(Rect position) { OpenGroup(position, GUIContent.none, GUIStyle.none); }
        public static void OpenGroup(Rect position, string text) { OpenGroup(position, GUIContent.Scratch(text), GUIStyle.none); }
        public static void OpenGroup(Rect position, Texture image) { OpenGroup(position, GUIContent.Scratch(image), GUIStyle.none); }
        public static void OpenGroup(Rect position, GUIContent content) { OpenGroup(position, content, GUIStyle.none); }
        public static void OpenGroup(Rect position, GUIStyle style) { OpenGroup(position, GUIContent.none, style); }
        public static void OpenGroup(Rect position, string text, GUIStyle style) { OpenGroup(position, GUIContent.Scratch(text), style); }
        public static void OpenGroup(Rect position, Texture image, GUIStyle style) { OpenGroup(position, GUIContent.Scratch(image), style); }

        public static void OpenGroup(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(groupHint, FocusType.Passive);
            if ((object)content != (object)GUIContent.none || (object)style != (object)GUIStyle.none)
            {
                if (Event.current.type == EventType.Repaint)
                    style.Draw(position, content, id);
                else if (position.Contains(Event.current.mousePosition))
                    GUIUtility.mouseUsed = true;
            }
            GUIClip.Push(position, new Vector2(0, 0), new Vector2(0, 0), false);
        }

        public static void CloseGroup() { GUIClip.Pop(); }

        public static Vector2 OpenScrollArea(Rect position, Vector2 scrollOffset, Rect contentRect)
        {
            GUISkin skin = currentSkin;
            return OpenScrollArea(position, scrollOffset, contentRect, false, false, skin.hScrollTrackStyle, skin.vScrollTrackStyle, skin.scrollAreaStyle);
        }
        public static Vector2 OpenScrollArea(Rect position, Vector2 scrollOffset, Rect contentRect, bool alwaysShowHorizontal, bool alwaysShowVertical)
        {
            GUISkin skin = currentSkin;
            return OpenScrollArea(position, scrollOffset, contentRect, alwaysShowHorizontal, alwaysShowVertical, skin.hScrollTrackStyle, skin.vScrollTrackStyle,
                                  skin.scrollAreaStyle);
        }
        public static Vector2 OpenScrollArea(Rect position, Vector2 scrollOffset, Rect contentRect, GUIStyle horizontalBar, GUIStyle verticalBar)
        {
            return OpenScrollArea(position, scrollOffset, contentRect, false, false, horizontalBar, verticalBar, currentSkin.scrollAreaStyle);
        }
        public static Vector2 OpenScrollArea(Rect position, Vector2 scrollOffset, Rect contentRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                             GUIStyle horizontalBar, GUIStyle verticalBar)
        {
            return OpenScrollArea(position, scrollOffset, contentRect, alwaysShowHorizontal, alwaysShowVertical, horizontalBar, verticalBar, null);
        }

        public static Vector2 OpenScrollArea(Rect position, Vector2 scrollOffset, Rect contentRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                             GUIStyle horizontalBar, GUIStyle verticalBar, GUIStyle background)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(scrollAreaHint, FocusType.Passive);
            ScrollAreaState state = (ScrollAreaState)GUIUtility.GetStateObject(typeof(ScrollAreaState), id);
            if (state.applyPending)
            {
                scrollOffset = state.scrollOffset;
                state.applyPending = false;
            }
            state.frameRect = position;
            state.scrollOffset = scrollOffset;
            state.contentRect = contentRect;
            state.visibleRect = new Rect(contentRect.x, contentRect.y, position.width, position.height);
            scrollAreaStack.Push(state);
            Rect clip = position;
            Event evt = Event.current;
            GUIStyle empty = GUIStyle.none;
            switch (evt.type)
            {
            case EventType.Layout:
                // The ids the two bars take in the other events.
                GUIUtility.GetControlID(sliderHint, FocusType.Passive);
                GUIUtility.GetControlID(holdButtonHint, FocusType.Passive);
                GUIUtility.GetControlID(holdButtonHint, FocusType.Passive);
                GUIUtility.GetControlID(sliderHint, FocusType.Passive);
                GUIUtility.GetControlID(holdButtonHint, FocusType.Passive);
                GUIUtility.GetControlID(holdButtonHint, FocusType.Passive);
                break;
            case EventType.Used:
                break;
            default:
            {
                bool needH = alwaysShowHorizontal, needV = alwaysShowVertical;
                if (needH || contentRect.width > clip.width)
                {
                    state.visibleRect.height = position.height - horizontalBar.fixedHeight + horizontalBar.margin.top;
                    clip.height -= horizontalBar.fixedHeight + horizontalBar.margin.top;
                    needH = true;
                }
                if (needV || contentRect.height > clip.height)
                {
                    state.visibleRect.width = position.width - verticalBar.fixedWidth + verticalBar.margin.left;
                    clip.width -= verticalBar.fixedWidth + verticalBar.margin.left;
                    needV = true;
                    if (!needH && contentRect.width > clip.width)
                    {
                        state.visibleRect.height = position.height - horizontalBar.fixedHeight + horizontalBar.margin.top;
                        clip.height -= horizontalBar.fixedHeight + horizontalBar.margin.top;
                        needH = true;
                    }
                }
                if (evt.type == EventType.Repaint && background != null && (object)background != (object)empty)
                    background.Draw(position, position.Contains(evt.mousePosition), false, needH && needV, false);
                if (needH && (object)horizontalBar != (object)empty)
                {
                    scrollOffset.x = HorizontalScrollControl(new Rect(position.x, position.y + position.height - horizontalBar.fixedHeight, clip.width,
                                                                      horizontalBar.fixedHeight),
                                                             scrollOffset.x, clip.width, 0, contentRect.width, horizontalBar);
                }
                else
                {
                    PassiveBarIds();
                    scrollOffset.x = (object)horizontalBar == (object)empty ? Mathf.Clamp(scrollOffset.x, 0, Mathf.Max(contentRect.width - position.width, 0)) : 0;
                }
                if (needV && (object)verticalBar != (object)empty)
                {
                    scrollOffset.y = VerticalScrollControl(new Rect(clip.x + clip.width + verticalBar.margin.left, clip.y, verticalBar.fixedWidth, clip.height),
                                                           scrollOffset.y, clip.height, 0, contentRect.height, verticalBar);
                }
                else
                {
                    PassiveBarIds();
                    scrollOffset.y = (object)verticalBar == (object)empty ? Mathf.Clamp(scrollOffset.y, 0, Mathf.Max(contentRect.height - position.height, 0)) : 0;
                }
                break;
            }
            }
            GUIClip.Push(clip, new Vector2(Mathf.Round(-scrollOffset.x - contentRect.x), Mathf.Round(-scrollOffset.y - contentRect.y)), new Vector2(0, 0), false);
            return scrollOffset;
        }

        // The ids of a bar that is not shown, so that the controls after it keep theirs.
        static void PassiveBarIds()
        {
            GUIUtility.GetControlID(sliderHint, FocusType.Passive);
            GUIUtility.GetControlID(holdButtonHint, FocusType.Passive);
            GUIUtility.GetControlID(holdButtonHint, FocusType.Passive);
        }

        public static void CloseScrollArea() { CloseScrollArea(true); }

        // The wheel over the area scrolls it 20 pixels a step, within the content; the new offset
        // is handed out at the next opening.
        public static void CloseScrollArea(bool handleScrollWheel)
        {
            ScrollAreaState state = (ScrollAreaState)scrollAreaStack.Peek();
            GUIUtility.CheckOnGUI();
            GUIClip.Pop();
            scrollAreaStack.Pop();
            Event evt = Event.current;
            if (handleScrollWheel && evt.type == EventType.ScrollWheel && state.frameRect.Contains(evt.mousePosition))
            {
                Vector2 delta = evt.mouseDelta;
                state.scrollOffset.x = Mathf.Clamp(state.scrollOffset.x + delta.x * 20, 0, Mathf.Max(state.contentRect.width - state.visibleRect.width, 0));
                state.scrollOffset.y = Mathf.Clamp(state.scrollOffset.y + delta.y * 20, 0, Mathf.Max(state.contentRect.height - state.visibleRect.height, 0));
                state.applyPending = true;
                evt.Use();
            }
        }

        internal static ScrollAreaState TopScrollArea() { return scrollAreaStack.Count > 0 ? (ScrollAreaState)scrollAreaStack.Peek() : null; }

        public static void ScrollIntoView(Rect rect)
        {
            ScrollAreaState state = TopScrollArea();
            if (state != null)
                state.RevealRect(rect);
        }

        public static bool ScrollIntoViewStep(Rect rect, float maxDelta)
        {
            ScrollAreaState state = TopScrollArea();
            return state != null && state.RevealRectStep(rect, maxDelta);
        }
    }
}
