using System;
using System.Collections;
using System.Collections.Generic;

namespace OrvelEngine
{
    // A skin: a font, the twenty built-in styles of the controls, extra styles and the text-editing
    // settings. Styles are found by name without regard to case; the table is rebuilt whenever a
    // style, the font or the extra styles change, never updated in place.
    [System.Serializable]
    public sealed partial class GUISkin : ScriptableObject
    {
        [SerializeField] Font m_Font;
        [SerializeField] GUIStyle m_PanelStyle;
        [SerializeField] GUIStyle m_ButtonStyle;
        [SerializeField] GUIStyle m_ToggleStyle;
        [SerializeField] GUIStyle m_LabelStyle;
        [SerializeField] GUIStyle m_TextInputStyle;
        [SerializeField] GUIStyle m_MultilineInputStyle;
        [SerializeField] GUIStyle m_WindowStyle;
        [SerializeField] GUIStyle m_HSliderTrackStyle;
        [SerializeField] GUIStyle m_HSliderThumbStyle;
        [SerializeField] GUIStyle m_VSliderTrackStyle;
        [SerializeField] GUIStyle m_VSliderThumbStyle;
        [SerializeField] GUIStyle m_HScrollTrackStyle;
        [SerializeField] GUIStyle m_HScrollThumbStyle;
        [SerializeField] GUIStyle m_HScrollLeftArrowStyle;
        [SerializeField] GUIStyle m_HScrollRightArrowStyle;
        [SerializeField] GUIStyle m_VScrollTrackStyle;
        [SerializeField] GUIStyle m_VScrollThumbStyle;
        [SerializeField] GUIStyle m_VScrollUpArrowStyle;
        [SerializeField] GUIStyle m_VScrollDownArrowStyle;
        [SerializeField] GUIStyle m_ScrollAreaStyle;
        // A new skin has one empty slot (set before the engine object is made, which enables the skin).
        [SerializeField] GUIStyle[] m_CustomStyles = new GUIStyle[1];
        [SerializeField] GUISettings m_Settings = new GUISettings();
        [NonSerialized] Dictionary<string, GUIStyle> m_Styles;

        public delegate void SkinChangedHandler();
        internal static SkinChangedHandler skinChanged;
        internal static GUISkin active;
        static GUIStyle s_MissingStyle;

        public GUISkin()
        {
        }

        // Sent by the engine when the skin object is enabled.
        internal void OnEnable()
        {
            RebuildStyleTable();
        }

        public Font font
        {
            get { return m_Font; }
            set
            {
                m_Font = value;
                if (active == this)
                    GUIStyle.SetDefaultFont(m_Font);
                RebuildStyleTable();
            }
        }

        public GUIStyle panelStyle { get { return m_PanelStyle; } set { m_PanelStyle = value; RebuildStyleTable(); } }
        public GUIStyle buttonStyle { get { return m_ButtonStyle; } set { m_ButtonStyle = value; RebuildStyleTable(); } }
        public GUIStyle toggleStyle { get { return m_ToggleStyle; } set { m_ToggleStyle = value; RebuildStyleTable(); } }
        public GUIStyle labelStyle { get { return m_LabelStyle; } set { m_LabelStyle = value; RebuildStyleTable(); } }
        public GUIStyle textInputStyle { get { return m_TextInputStyle; } set { m_TextInputStyle = value; RebuildStyleTable(); } }
        public GUIStyle multilineInputStyle { get { return m_MultilineInputStyle; } set { m_MultilineInputStyle = value; RebuildStyleTable(); } }
        public GUIStyle windowStyle { get { return m_WindowStyle; } set { m_WindowStyle = value; RebuildStyleTable(); } }
        public GUIStyle hSliderTrackStyle { get { return m_HSliderTrackStyle; } set { m_HSliderTrackStyle = value; RebuildStyleTable(); } }
        public GUIStyle hSliderThumbStyle { get { return m_HSliderThumbStyle; } set { m_HSliderThumbStyle = value; RebuildStyleTable(); } }
        public GUIStyle vSliderTrackStyle { get { return m_VSliderTrackStyle; } set { m_VSliderTrackStyle = value; RebuildStyleTable(); } }
        public GUIStyle vSliderThumbStyle { get { return m_VSliderThumbStyle; } set { m_VSliderThumbStyle = value; RebuildStyleTable(); } }
        public GUIStyle hScrollTrackStyle { get { return m_HScrollTrackStyle; } set { m_HScrollTrackStyle = value; RebuildStyleTable(); } }
        public GUIStyle hScrollThumbStyle { get { return m_HScrollThumbStyle; } set { m_HScrollThumbStyle = value; RebuildStyleTable(); } }
        public GUIStyle hScrollLeftArrowStyle { get { return m_HScrollLeftArrowStyle; } set { m_HScrollLeftArrowStyle = value; RebuildStyleTable(); } }
        public GUIStyle hScrollRightArrowStyle { get { return m_HScrollRightArrowStyle; } set { m_HScrollRightArrowStyle = value; RebuildStyleTable(); } }
        public GUIStyle vScrollTrackStyle { get { return m_VScrollTrackStyle; } set { m_VScrollTrackStyle = value; RebuildStyleTable(); } }
        public GUIStyle vScrollThumbStyle { get { return m_VScrollThumbStyle; } set { m_VScrollThumbStyle = value; RebuildStyleTable(); } }
        public GUIStyle vScrollUpArrowStyle { get { return m_VScrollUpArrowStyle; } set { m_VScrollUpArrowStyle = value; RebuildStyleTable(); } }
        public GUIStyle vScrollDownArrowStyle { get { return m_VScrollDownArrowStyle; } set { m_VScrollDownArrowStyle = value; RebuildStyleTable(); } }
        public GUIStyle scrollAreaStyle { get { return m_ScrollAreaStyle; } set { m_ScrollAreaStyle = value; RebuildStyleTable(); } }

        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; RebuildStyleTable(); } }
        public GUISettings settings { get { return m_Settings; } }

        // The red style handed out for a name the skin does not have.
        internal static GUIStyle missingStyle
        {
            get
            {
                if (s_MissingStyle == null)
                    s_MissingStyle = new GUIStyle();
                return s_MissingStyle;
            }
        }

        internal void RebuildStyleTable()
        {
            if (m_CustomStyles == null)
                Debug.Log("The skin's custom styles are null; they count as none.");
            BuildStyleTable();
        }

        void BuildStyleTable()
        {
            if (m_PanelStyle == null) m_PanelStyle = new GUIStyle();
            if (m_ButtonStyle == null) m_ButtonStyle = new GUIStyle();
            if (m_ToggleStyle == null) m_ToggleStyle = new GUIStyle();
            if (m_LabelStyle == null) m_LabelStyle = new GUIStyle();
            if (m_TextInputStyle == null) m_TextInputStyle = new GUIStyle();
            if (m_MultilineInputStyle == null) m_MultilineInputStyle = new GUIStyle();
            if (m_WindowStyle == null) m_WindowStyle = new GUIStyle();
            if (m_HSliderTrackStyle == null) m_HSliderTrackStyle = new GUIStyle();
            if (m_HSliderThumbStyle == null) m_HSliderThumbStyle = new GUIStyle();
            if (m_VSliderTrackStyle == null) m_VSliderTrackStyle = new GUIStyle();
            if (m_VSliderThumbStyle == null) m_VSliderThumbStyle = new GUIStyle();
            if (m_HScrollTrackStyle == null) m_HScrollTrackStyle = new GUIStyle();
            if (m_HScrollThumbStyle == null) m_HScrollThumbStyle = new GUIStyle();
            if (m_HScrollLeftArrowStyle == null) m_HScrollLeftArrowStyle = new GUIStyle();
            if (m_HScrollRightArrowStyle == null) m_HScrollRightArrowStyle = new GUIStyle();
            if (m_VScrollTrackStyle == null) m_VScrollTrackStyle = new GUIStyle();
            if (m_VScrollThumbStyle == null) m_VScrollThumbStyle = new GUIStyle();
            if (m_VScrollUpArrowStyle == null) m_VScrollUpArrowStyle = new GUIStyle();
            if (m_VScrollDownArrowStyle == null) m_VScrollDownArrowStyle = new GUIStyle();
            if (m_ScrollAreaStyle == null) m_ScrollAreaStyle = new GUIStyle();
            m_Styles = new Dictionary<string, GUIStyle>(StringComparer.OrdinalIgnoreCase);
            Register("panel", m_PanelStyle);
            Register("button", m_ButtonStyle);
            Register("toggle", m_ToggleStyle);
            Register("label", m_LabelStyle);
            Register("textinput", m_TextInputStyle);
            Register("multilineinput", m_MultilineInputStyle);
            Register("window", m_WindowStyle);
            Register("hslidertrack", m_HSliderTrackStyle);
            Register("hsliderthumb", m_HSliderThumbStyle);
            Register("vslidertrack", m_VSliderTrackStyle);
            Register("vsliderthumb", m_VSliderThumbStyle);
            Register("hscrolltrack", m_HScrollTrackStyle);
            Register("hscrollthumb", m_HScrollThumbStyle);
            Register("hscrollleftarrow", m_HScrollLeftArrowStyle);
            Register("hscrollrightarrow", m_HScrollRightArrowStyle);
            Register("vscrolltrack", m_VScrollTrackStyle);
            Register("vscrollthumb", m_VScrollThumbStyle);
            Register("vscrolluparrow", m_VScrollUpArrowStyle);
            Register("vscrolldownarrow", m_VScrollDownArrowStyle);
            Register("scrollarea", m_ScrollAreaStyle);
            if (m_CustomStyles != null)
            {
                for (int i = 0; i < m_CustomStyles.Length; ++i)
                {
                    GUIStyle custom = m_CustomStyles[i];
                    if (custom != null)
                        m_Styles[custom.name] = custom;
                }
            }
            missingStyle.stretchHeight = true;
            missingStyle.normal.textColor = new Color(1, 0, 0, 1);
        }

        void Register(string name, GUIStyle style)
        {
            m_Styles[name] = style;
            style.name = name;
        }

        // The style of that name (case ignored), or null; null with an error for a destroyed skin.
        public GUIStyle LookupStyle(string styleName)
        {
            if (this == null)
            {
                Debug.LogError("The GUI skin has been destroyed; it has no styles.");
                return null;
            }
            if (m_Styles == null)
                BuildStyleTable();
            GUIStyle style;
            return styleName != null && m_Styles.TryGetValue(styleName, out style) ? style : null;
        }

        // The style of that name, or the red missing style with a warning.
        public GUIStyle RequireStyle(string styleName)
        {
            GUIStyle style = LookupStyle(styleName);
            if (style != null)
                return style;
            Debug.LogWarning("Unable to find style '" + styleName + "' in skin '" + name + "' " +
                             (Event.current != null ? Event.current.type.ToString() : "<no event>"));
            return missingStyle;
        }

        // Makes this the skin the style system draws with.
        internal void Activate()
        {
            active = this;
            GUIStyle.SetDefaultFont(m_Font);
            if (skinChanged != null)
                skinChanged();
        }

        public IEnumerator GetEnumerator()
        {
            if (m_Styles == null)
                BuildStyleTable();
            return m_Styles.Values.GetEnumerator();
        }
    }
}
