using System;
using System.Collections.Generic;

namespace OrvelEngine
{
    // The engine of the automatic layout. A GUI pass runs the same GUI code once per event: in the
    // layout event every request for a rectangle adds an item to the tree and gets the
    // placeholder, and at the end of that event the tree is measured and placed (Resolve); in the
    // events after it the code runs once more and every request fetches, in the same order, the
    // item the layout event made and gets its placed rectangle. Each object id and each window id
    // keeps its own tree (a LayoutCache) for the process; `current` is the state in use.
    public partial class GUILayoutUtility
    {
        internal sealed class LayoutCache
        {
            // Receives new items: the root, or the innermost open container.
            internal GUILayoutContainer activeContainer;
            // The open containers, the root at the bottom.
            internal Stack<GUILayoutContainer> openContainers;
            // Holds free-standing top-level containers, each resolved on its own.
            internal GUILayoutContainer floating;

            internal LayoutCache()
            {
                activeContainer = new GUILayoutContainer();
                openContainers = new Stack<GUILayoutContainer>();
                floating = new GUILayoutContainer();
                openContainers.Push(activeContainer);
            }

            internal void CopyFrom(LayoutCache other)
            {
                activeContainer = other.activeContainer;
                openContainers = other.openContainers;
                floating = other.floating;
            }
        }

        static readonly Dictionary<int, LayoutCache> layoutCaches = new Dictionary<int, LayoutCache>();
        static readonly Dictionary<int, LayoutCache> windowCaches = new Dictionary<int, LayoutCache>();
        internal static LayoutCache current = new LayoutCache();
        internal static readonly Rect placeholderRect = new Rect(0f, 0f, 1f, 1f);
        static GUIStyle s_SpacerStyle;

        // The style that marks gap items; it never stretches in width, whatever a caller set.
        internal static GUIStyle spacerStyle
        {
            get
            {
                if (s_SpacerStyle == null)
                    s_SpacerStyle = new GUIStyle();
                s_SpacerStyle.stretchWidth = false;
                return s_SpacerStyle;
            }
        }

        internal static bool IsSpacerStyle(GUIStyle style)
        {
            return s_SpacerStyle != null && (object)style == (object)s_SpacerStyle;
        }

        static EventType CurrentEventType()
        {
            Event evt = Event.current;
            if (evt == null)
                throw new ArgumentException("The automatic layout needs a current GUI event.");
            return evt.type;
        }

        static bool IsLayoutOrUsed(EventType type)
        {
            return type == EventType.Layout || type == EventType.Used;
        }

        internal static LayoutCache SelectCache(int id, bool isWindow)
        {
            Dictionary<int, LayoutCache> caches = isWindow ? windowCaches : layoutCaches;
            LayoutCache cache;
            if (!caches.TryGetValue(id, out cache))
            {
                cache = new LayoutCache();
                caches[id] = cache;
            }
            current.CopyFrom(cache);
            return cache;
        }

        // The layout event starts a new tree; the other events read the one it left (the root is
        // not rewound: each of them relies on a layout event of the same id before it).
        internal static void BeginFrame(int id)
        {
            LayoutCache cache = SelectCache(id, false);
            if (CurrentEventType() == EventType.Layout)
                StartTree(cache);
            else
                current.CopyFrom(cache);
        }

        internal static void BeginWindowFrame(int windowID, GUIStyle style, GUILayoutHint[] hints)
        {
            LayoutCache cache = SelectCache(windowID, true);
            if (CurrentEventType() == EventType.Layout)
            {
                StartTree(cache);
                GUILayoutContainer root = cache.activeContainer;
                root.style = style;
                root.windowID = windowID;
                if (hints != null)
                    root.TakeHints(hints);
            }
            else
            {
                current.CopyFrom(cache);
            }
        }

        static void StartTree(LayoutCache cache)
        {
            cache.activeContainer = new GUILayoutContainer();
            cache.openContainers.Clear();
            cache.openContainers.Push(cache.activeContainer);
            cache.floating = new GUILayoutContainer();
            current.CopyFrom(cache);
        }

        // Lays out the active container (the root when every opened container was closed) within
        // the screen, a window root within its window, then the free-standing containers.
        internal static void Resolve()
        {
            GUILayoutContainer root = current.activeContainer;
            if (root.windowID == -1)
            {
                root.MeasureWidth();
                root.PlaceHorizontally(0f, Mathf.Min(Screen.width, root.maxWidth));
                root.MeasureHeight();
                root.PlaceVertically(0f, Mathf.Min(Screen.height, root.maxHeight));
            }
            else
            {
                ResolveContainer(root);
            }
            ResolveFloating(current.floating);
        }

        // The root takes the whole screen, whatever its content wants.
        internal static void ResolveUnbounded()
        {
            GUILayoutContainer root = current.activeContainer;
            root.MeasureWidth();
            root.PlaceHorizontally(0f, Screen.width);
            root.MeasureHeight();
            root.PlaceVertically(0f, Screen.height);
            ResolveFloating(current.floating);
        }

        internal static void ResolveFloating(GUILayoutContainer holder)
        {
            foreach (GUILayoutItem item in holder.items)
                ResolveContainer((GUILayoutContainer)item);
            holder.Rewind();
        }

        // A free-standing container keeps to the range its hints gave (none: size 0); a window root
        // takes the window's rectangle within its measured range and resizes the window to it.
        internal static void ResolveContainer(GUILayoutContainer container)
        {
            if (!container.isWindow)
            {
                float minW = container.minWidth, maxW = container.maxWidth;
                container.MeasureWidth();
                container.PlaceHorizontally(container.rect.x, Mathf.Clamp(container.maxWidth, minW, maxW));
                float minH = container.minHeight, maxH = container.maxHeight;
                container.MeasureHeight();
                container.PlaceVertically(container.rect.y, Mathf.Clamp(container.maxHeight, minH, maxH));
                return;
            }
            container.MeasureWidth();
            Rect window = GetWindowRect(container.windowID);
            container.PlaceHorizontally(window.x, Mathf.Clamp(window.width, container.minWidth, container.maxWidth));
            container.MeasureHeight();
            container.PlaceVertically(window.y, Mathf.Clamp(window.height, container.minHeight, container.maxHeight));
            MoveWindow(container.windowID, container.rect);
        }

        internal static GUILayoutContainer NewContainer(Type type)
        {
            if (type == null || !typeof(GUILayoutContainer).IsAssignableFrom(type))
                throw new ArgumentException("The type of a layout container must be GUILayoutContainer or a class derived from it.");
            return (GUILayoutContainer)Activator.CreateInstance(type, true);
        }

        // The layout (and used) event makes the container; the others fetch the one the layout
        // event made, which must be a container (the code took the same branch), and rewind it.
        internal static GUILayoutContainer OpenContainer(GUIStyle style, GUILayoutHint[] hints, Type type)
        {
            EventType eventType = CurrentEventType();
            GUILayoutContainer container;
            if (IsLayoutOrUsed(eventType))
            {
                container = NewContainer(type);
                container.style = style;
                if (hints != null)
                    container.TakeHints(hints);
                current.activeContainer.AddItem(container);
            }
            else
            {
                container = current.activeContainer.NextItem() as GUILayoutContainer;
                if (container == null)
                    throw new ArgumentException("GUILayout: Mismatched LayoutGroup." + Event.current.rawType);
                container.Rewind();
            }
            current.openContainers.Push(container);
            current.activeContainer = container;
            return container;
        }

        // More closes than opens raise the stack's InvalidOperationException (empty stack).
        internal static void CloseContainer()
        {
            current.openContainers.Pop();
            current.activeContainer = current.openContainers.Peek();
        }

        internal static Rect ReserveRect(GUIContent content, GUIStyle style, GUILayoutHint[] hints)
        {
            GUIUtility.CheckOnGUI();
            EventType eventType = CurrentEventType();
            if (eventType == EventType.Layout)
            {
                if (style.heightDependsOnWidth)
                {
                    current.activeContainer.AddItem(new GUIWrappingItem(style, content, hints));
                }
                else
                {
                    Vector2 size = style.CalcSize(content);
                    current.activeContainer.AddItem(new GUILayoutItem(size.x, size.x, size.y, size.y, style, hints));
                }
                return placeholderRect;
            }
            if (eventType == EventType.Used)
                return placeholderRect;
            return current.activeContainer.NextItem().rect;
        }

        internal static Rect ReserveRect(float width, float height, GUIStyle style, GUILayoutHint[] hints)
        {
            return ReserveRectRange(width, width, height, height, style, hints);
        }

        internal static Rect ReserveRectRange(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style,
                                              GUILayoutHint[] hints)
        {
            EventType eventType = CurrentEventType();
            if (eventType == EventType.Layout)
            {
                current.activeContainer.AddItem(new GUILayoutItem(minWidth, maxWidth, minHeight, maxHeight, style, hints));
                return placeholderRect;
            }
            if (eventType == EventType.Used)
                return placeholderRect;
            return current.activeContainer.NextItem().rect;
        }

        // The rectangle of the last request, in the events after the layout event.
        internal static Rect LastRect()
        {
            if (IsLayoutOrUsed(CurrentEventType()))
                return placeholderRect;
            return current.activeContainer.LastItemRect();
        }
    }
}
