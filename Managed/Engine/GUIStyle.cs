using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // How a GUI control is drawn. The values live in the engine's style record: m_Ptr, the first
    // field (the engine finds the record there), points at it, the constructors make it and the
    // finalizer frees it. Every property reads or writes that record; offsets come back as copies,
    // states as views that write through to this style.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
        [NonSerialized] internal IntPtr m_Ptr;
        [NonSerialized] GUIStyleState[] m_States;
        [NonSerialized] RectOffset[] m_Offsets;

        // The selectors of the grouped internal calls; the engine uses the same numbers.
        const int kFontSize = 0, kFontStyle = 1, kAlignment = 2, kWordWrap = 3, kRichText = 4, kClipping = 5,
                  kImagePosition = 6, kStretchWidth = 7, kStretchHeight = 8;
        const int kFixedWidth = 0, kFixedHeight = 1;
        const int kBorder = 0, kMargin = 1, kPadding = 2, kOverflow = 3;
        const int kStateCount = 8;

        public GUIStyle()
        {
            Init();
            RegisterObjectForAssetGarbageCollection(this);
        }

        public GUIStyle(GUIStyle other)
        {
            if (other == null)
            {
                Debug.LogError("The style to copy is null; the new style has the default values.");
                Init();
                return;
            }
            InitCopy(other);
            RegisterObjectForAssetGarbageCollection(this);
        }

        ~GUIStyle()
        {
            Cleanup();
        }

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public GUIStyleState normal { get { return State(0); } set { SetState(0, value); } }
        public GUIStyleState hover { get { return State(1); } set { SetState(1, value); } }
        public GUIStyleState active { get { return State(2); } set { SetState(2, value); } }
        public GUIStyleState focused { get { return State(3); } set { SetState(3, value); } }
        public GUIStyleState onNormal { get { return State(4); } set { SetState(4, value); } }
        public GUIStyleState onHover { get { return State(5); } set { SetState(5, value); } }
        public GUIStyleState onActive { get { return State(6); } set { SetState(6, value); } }
        public GUIStyleState onFocused { get { return State(7); } set { SetState(7, value); } }

        public RectOffset border { get { return Offset(kBorder); } set { Internal_SetRectOffset(kBorder, value); } }
        public RectOffset margin { get { return Offset(kMargin); } set { Internal_SetRectOffset(kMargin, value); } }
        public RectOffset padding { get { return Offset(kPadding); } set { Internal_SetRectOffset(kPadding, value); } }
        public RectOffset overflow { get { return Offset(kOverflow); } set { Internal_SetRectOffset(kOverflow, value); } }

        public Font font { get { return Internal_GetFont(); } set { Internal_SetFont(value); } }
        public int fontSize { get { return Internal_GetInt(kFontSize); } set { Internal_SetInt(kFontSize, value); } }
        public FontStyle fontStyle { get { return (FontStyle)Internal_GetInt(kFontStyle); } set { Internal_SetInt(kFontStyle, (int)value); } }
        public TextAnchor alignment { get { return (TextAnchor)Internal_GetInt(kAlignment); } set { Internal_SetInt(kAlignment, (int)value); } }
        public extern bool wordWrap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public bool richText { get { return Internal_GetInt(kRichText) != 0; } set { Internal_SetInt(kRichText, value ? 1 : 0); } }
        public TextClipping clipping { get { return (TextClipping)Internal_GetInt(kClipping); } set { Internal_SetInt(kClipping, (int)value); } }
        public extern ImagePosition imagePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector2 contentOffset
        {
            get { Vector2 value; INTERNAL_get_contentOffset(out value); return value; }
            set { INTERNAL_set_contentOffset(ref value); }
        }

        public override string ToString() { return "GUIStyle '" + name + "'"; }

        GUIStyleState State(int index)
        {
            if (m_States == null)
                m_States = new GUIStyleState[kStateCount];
            if (m_States[index] == null)
                m_States[index] = new GUIStyleState(this, GetStyleStatePtr(index));
            return m_States[index];
        }

        // Assigning a state copies its values; null gives the default state.
        void SetState(int index, GUIStyleState value)
        {
            GUIStyleState target = State(index);
            if (value == null)
            {
                target.textColor = new Color(0, 0, 0, 1);
                target.background = null;
                return;
            }
            if (value == target)
                return;
            target.textColor = value.textColor;
            target.background = value.background;
        }

        // The style's own offset: changing it changes the style.
        RectOffset Offset(int which)
        {
            if (m_Offsets == null)
                m_Offsets = new RectOffset[4];
            if (m_Offsets[which] == null)
                m_Offsets[which] = new RectOffset(this, GetRectOffsetPtr(which));
            return m_Offsets[which];
        }

        internal void Internal_SetClipOffset(Vector2 value) { INTERNAL_set_Internal_clipOffset(ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern IntPtr GetStyleStatePtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern IntPtr GetRectOffsetPtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_contentOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_contentOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_Internal_clipOffset(ref Vector2 value);

        // Lets the unload of unused assets see the textures and fonts the style names.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void RegisterObjectForAssetGarbageCollection(object obj);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string Internal_GetName();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetName(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int Internal_GetInt(int which);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetInt(int which, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float Internal_GetFloat(int which);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetFloat(int which, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetContentOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetContentOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetRectOffset(int which, RectOffset target);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetRectOffset(int which, RectOffset value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Font Internal_GetFont();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetFont(Font value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Internal_GetTextColor(int state, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Internal_SetTextColor(int state, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Texture Internal_GetBackground(int state);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Internal_SetBackground(int state, Texture value);
    }
}
