namespace OrvelEngine
{
    // One state of a style (normal, hover, ...): a view of that state in the style's record, which
    // it keeps alive. A state made on its own has a style of its own behind it.
    public sealed partial class GUIStyleState
    {
        readonly GUIStyle m_SourceStyle;
        readonly int m_Index;

        public GUIStyleState() : this(new GUIStyle(), 0)
        {
        }

        internal GUIStyleState(GUIStyle style, int index)
        {
            m_SourceStyle = style;
            m_Index = index;
        }

        public Color textColor
        {
            get { Color value; m_SourceStyle.Internal_GetTextColor(m_Index, out value); return value; }
            set { m_SourceStyle.Internal_SetTextColor(m_Index, ref value); }
        }

        public Texture background
        {
            get { return m_SourceStyle.Internal_GetBackground(m_Index); }
            set { m_SourceStyle.Internal_SetBackground(m_Index, value); }
        }
    }
}
