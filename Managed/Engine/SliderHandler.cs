using System;

namespace OrvelEngine
{
    // The drag state of one slider, kept under its control id between events.
    internal sealed class SliderDragState
    {
        public float dragOrigin;
        public float dragOriginValue;
        public bool dragging;
    }

    // Handles one GUI event for a slider track: a press on the thumb starts a drag, a press on the
    // track pages towards the pointer (when the slider has a page size, as a scroll bar's trough
    // does) or jumps the thumb under the pointer, and a press held on the track repeats the paging,
    // 250 ms after the first step and then every 30 ms. The caller keeps the value.
    internal struct SliderHandler
    {
        readonly Rect area;
        readonly float value;
        readonly float pageSize;
        readonly float startValue;
        readonly float endValue;
        readonly GUIStyle trackStyle;
        readonly GUIStyle thumbStyle;
        readonly bool horizontal;
        readonly int controlId;

        // The smallest extent of the rectangle a press grabs the thumb in.
        const float kMinThumbHitSize = 12;

        public SliderHandler(Rect area, float value, float pageSize, float startValue, float endValue, GUIStyle trackStyle, GUIStyle thumbStyle,
                             bool horizontal, int controlId)
        {
            this.area = area;
            this.value = value;
            this.pageSize = pageSize;
            this.startValue = startValue;
            this.endValue = endValue;
            this.trackStyle = trackStyle;
            this.thumbStyle = thumbStyle;
            this.horizontal = horizontal;
            this.controlId = controlId;
        }

        public float Run()
        {
            if (trackStyle == null || thumbStyle == null)
                return value;
            switch (CurrentEvent.GetTypeForControl(controlId))
            {
            case EventType.MouseDown: return OnPress();
            case EventType.MouseDrag: return OnDrag();
            case EventType.MouseUp: return OnRelease();
            case EventType.Repaint: return OnPaint();
            default: return value;
            }
        }

        static Event CurrentEvent { get { return Event.current; } }
        Vector2 Pointer { get { return CurrentEvent.mousePosition; } }

        float OnPress()
        {
            if (!area.Contains(Pointer) || IsEmptyRange())
                return value;
            GUI.pagingSide = 0;
            GUIUtility.hotControl = controlId;
            CurrentEvent.Use();
            if (ThumbHitRect().Contains(Pointer))
            {
                BeginDrag(ClampedValue());
                return value;
            }
            GUI.changed = true;
            if (AllowsPaging())
            {
                DragState().dragging = false;
                GUI.nextRepeatTime = Clock.Now.AddMilliseconds(250);
                GUI.pagingSide = PointerSideOfThumb();
                return PagedValue();
            }
            float v = ValueAtPointer();
            BeginDrag(v);
            return ClampToRange(v);
        }

        float OnDrag()
        {
            SliderDragState state = DragState();
            if (GUIUtility.hotControl != controlId || !state.dragging)
                return value;
            GUI.changed = true;
            CurrentEvent.Use();
            return ClampToRange(state.dragOriginValue + (PointerOffset() - state.dragOrigin) / PixelsPerUnit());
        }

        float OnRelease()
        {
            if (GUIUtility.hotControl == controlId)
            {
                CurrentEvent.Use();
                GUIUtility.hotControl = 0;
            }
            return value;
        }

        float OnPaint()
        {
            trackStyle.Draw(area, GUIContent.none, controlId);
            thumbStyle.Draw(ThumbArea(), GUIContent.none, controlId);
            if (GUIUtility.hotControl != controlId || !area.Contains(Pointer) || IsEmptyRange())
                return value;
            if (ThumbArea().Contains(Pointer))
            {
                // The thumb reached the pointer: the paging press ends.
                if (GUI.pagingSide != 0)
                    GUIUtility.hotControl = 0;
                return value;
            }
            GUI.InternalRepaintEditorWindow();
            DateTime now = Clock.Now;
            if (now < GUI.nextRepeatTime)
                return value;
            if (PointerSideOfThumb() != GUI.pagingSide)
                return value;
            GUI.nextRepeatTime = now.AddMilliseconds(30);
            if (AllowsPaging())
            {
                DragState().dragging = false;
                GUI.changed = true;
                return PagedValue();
            }
            return ClampedValue();
        }

        internal float PointerOffset() { return horizontal ? Pointer.x - area.x : Pointer.y - area.y; }

        internal float ThumbLength()
        {
            if (horizontal)
                return thumbStyle.fixedWidth != 0 ? thumbStyle.fixedWidth : thumbStyle.padding.horizontal;
            return thumbStyle.fixedHeight != 0 ? thumbStyle.fixedHeight : thumbStyle.padding.vertical;
        }

        internal float PixelsPerUnit()
        {
            if (horizontal)
                return (area.width - trackStyle.padding.horizontal - ThumbLength()) / (endValue - startValue);
            return (area.height - trackStyle.padding.vertical - ThumbLength()) / (endValue - startValue);
        }

        float LowestValue() { return Math.Min(startValue, endValue); }
        float HighestValue() { return Math.Max(startValue, endValue) - pageSize; }
        float ClampToRange(float v) { return Mathf.Clamp(v, LowestValue(), HighestValue()); }
        float ClampedValue() { return ClampToRange(value); }
        bool IsEmptyRange() { return startValue == endValue; }
        bool AllowsPaging() { return pageSize != 0 && GUI.usePageScrollbars; }

        internal Rect ThumbArea()
        {
            float ppu = PixelsPerUnit();
            RectOffset p = trackStyle.padding;
            float c = ClampedValue();
            float along = startValue < endValue ? (c - startValue) * ppu : (c + pageSize - startValue) * ppu;
            float extent = (startValue < endValue ? pageSize * ppu : pageSize * -ppu) + ThumbLength();
            if (horizontal)
                return new Rect(along + area.x + p.left, area.y + p.top, extent, area.height - p.vertical);
            return new Rect(area.x + p.left, along + area.y + p.top, area.width - p.horizontal, extent);
        }

        // The thumb area grown about its centre to at least 12 by 12 pixels.
        internal Rect ThumbHitRect()
        {
            Rect r = ThumbArea();
            if (r.width < kMinThumbHitSize)
            {
                r.x -= (kMinThumbHitSize - r.width) / 2;
                r.width = kMinThumbHitSize;
            }
            if (r.height < kMinThumbHitSize)
            {
                r.y -= (kMinThumbHitSize - r.height) / 2;
                r.height = kMinThumbHitSize;
            }
            return r;
        }

        int PointerSideOfThumb()
        {
            Rect thumb = ThumbArea();
            return (horizontal ? Pointer.x > thumb.x : Pointer.y > thumb.y) ? 1 : -1;
        }

        float PageBoundary() { return horizontal ? ThumbArea().xMax - area.x : ThumbArea().yMax - area.y; }

        float ValueAtPointer()
        {
            Rect thumb = ThumbArea();
            float half = (horizontal ? thumb.width : thumb.height) * 0.5f;
            return (PointerOffset() - half) / PixelsPerUnit() + startValue - pageSize * 0.5f;
        }

        float PagedValue()
        {
            float sign = endValue >= startValue ? 1 : -1;
            float v = PointerOffset() > PageBoundary() ? value + pageSize * sign * 0.9f : value - pageSize * sign * 0.9f;
            return ClampToRange(v);
        }

        SliderDragState DragState() { return (SliderDragState)GUIUtility.GetStateObject(typeof(SliderDragState), controlId); }

        void BeginDrag(float v)
        {
            SliderDragState state = DragState();
            state.dragOrigin = PointerOffset();
            state.dragOriginValue = v;
            state.dragging = true;
        }
    }
}
