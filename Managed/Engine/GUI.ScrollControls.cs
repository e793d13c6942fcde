using System;

namespace OrvelEngine
{
    // Scroll bars: a trough with a thumb whose length shows the visible part of a larger range (a
    // slider with a page size) and an arrow button at each end that steps the value by
    // scrollStepSize, once at once, again 250 ms later and then every 30 ms while held.
    public partial class GUI
    {
        // The thumb and arrow styles of a bar drawn with a given trough style are named after it,
        // e.g. "mytrack thumb" and "mytrack left" for the trough "mytrack"; the skin's own troughs
        // take the skin's own thumbs and arrows.
        const string kScrollThumbSuffix = " thumb";
        const string kScrollLeftSuffix = " left";
        const string kScrollRightSuffix = " right";
        const string kScrollUpSuffix = " up";
        const string kScrollDownSuffix = " down";

        public static float HorizontalScrollControl(Rect position, float value, float size, float leftValue, float rightValue)
        {
            GUISkin skin = currentSkin;
            return ScrollControl(position, value, size, leftValue, rightValue, skin.hScrollTrackStyle, skin.hScrollThumbStyle, skin.hScrollLeftArrowStyle,
                                 skin.hScrollRightArrowStyle, true);
        }

        public static float HorizontalScrollControl(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle style)
        {
            GUISkin skin = currentSkin;
            if ((object)style == (object)skin.hScrollTrackStyle)
                return HorizontalScrollControl(position, value, size, leftValue, rightValue);
            string name = style.name;
            return ScrollControl(position, value, size, leftValue, rightValue, style, skin.RequireStyle(name + kScrollThumbSuffix),
                                 skin.RequireStyle(name + kScrollLeftSuffix), skin.RequireStyle(name + kScrollRightSuffix), true);
        }

        public static float VerticalScrollControl(Rect position, float value, float size, float topValue, float bottomValue)
        {
            GUISkin skin = currentSkin;
            return ScrollControl(position, value, size, topValue, bottomValue, skin.vScrollTrackStyle, skin.vScrollThumbStyle, skin.vScrollUpArrowStyle,
                                 skin.vScrollDownArrowStyle, false);
        }

        public static float VerticalScrollControl(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle style)
        {
            GUISkin skin = currentSkin;
            if ((object)style == (object)skin.vScrollTrackStyle)
                return VerticalScrollControl(position, value, size, topValue, bottomValue);
            string name = style.name;
            return ScrollControl(position, value, size, topValue, bottomValue, style, skin.RequireStyle(name + kScrollThumbSuffix),
                                 skin.RequireStyle(name + kScrollUpSuffix), skin.RequireStyle(name + kScrollDownSuffix), false);
        }

        internal static float ScrollControl(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle track, GUIStyle thumb,
                                            GUIStyle startArrow, GUIStyle endArrow, bool horizontal)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(sliderHint, FocusType.Passive, position);
            float x = position.x, y = position.y, w = position.width, h = position.height;
            Rect trough, start, end;
            if (horizontal)
            {
                trough = new Rect(x + startArrow.fixedWidth, y, w - startArrow.fixedWidth - endArrow.fixedWidth, h);
                start = new Rect(x, y, startArrow.fixedWidth, h);
                end = new Rect(x + w - endArrow.fixedWidth, y, endArrow.fixedWidth, h);
            }
            else
            {
                trough = new Rect(x, y + startArrow.fixedHeight, w, h - startArrow.fixedHeight - endArrow.fixedHeight);
                start = new Rect(x, y, w, startArrow.fixedHeight);
                end = new Rect(x, y + h - endArrow.fixedHeight, w, endArrow.fixedHeight);
            }
            value = ValueSlider(trough, value, size, leftValue, rightValue, track, thumb, horizontal, id);
            bool wasRelease = Event.current.type == EventType.MouseUp;
            float direction = leftValue < rightValue ? 1 : -1;
            if (ScrollArrowButton(id, start, startArrow))
                value -= scrollStepSize * direction;
            if (ScrollArrowButton(id, end, endArrow))
                value += scrollStepSize * direction;
            // The release the bar used ends the arrows' repeat: the next press steps at once.
            if (wasRelease && Event.current.type == EventType.Used)
                scrollRepeatOwner = 0;
            if (leftValue < rightValue)
                return Mathf.Clamp(value, leftValue, rightValue - size);
            return Mathf.Clamp(value, rightValue, leftValue - size);
        }

        // Both arrows of one bar pass the bar's id, so they share one repeat.
        internal static bool ScrollArrowButton(int scrollerId, Rect rect, GUIStyle style)
        {
            bool result = false;
            if (DoHoldButton(rect, GUIContent.none, style, FocusType.Passive))
            {
                bool firstStep = scrollRepeatOwner != scrollerId;
                scrollRepeatOwner = scrollerId;
                DateTime now = Clock.Now;
                if (firstStep)
                {
                    result = true;
                    nextRepeatTime = now.AddMilliseconds(250);
                }
                else if (now >= nextRepeatTime)
                {
                    result = true;
                    nextRepeatTime = now.AddMilliseconds(30);
                }
                if (Event.current.type == EventType.Repaint)
                    InternalRepaintEditorWindow();
            }
            return result;
        }
    }
}
