using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // What a control shows: a text, an image and a tooltip. The engine reads the three fields.
    // Controls called every frame with a plain string or image wrap it in one of the three shared
    // scratch contents instead of allocating; a scratch content is valid until the next call of the
    // same Scratch form, and the end of every GUI pass clears them.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIContent
    {
        string m_Text = "";
        Texture m_Image;
        string m_Tooltip = "";

        public static GUIContent none = new GUIContent("");
        static readonly GUIContent s_ScratchText = new GUIContent();
        static readonly GUIContent s_ScratchImage = new GUIContent();
        static readonly GUIContent s_ScratchTextImage = new GUIContent();

        public GUIContent() { }
        public GUIContent(string text) { m_Text = text; }
        public GUIContent(Texture image) { m_Image = image; }
        public GUIContent(string text, string tooltip) { m_Text = text; m_Tooltip = tooltip; }
        public GUIContent(string text, Texture image, string tooltip) { m_Text = text; m_Image = image; m_Tooltip = tooltip; }
        public GUIContent(GUIContent src) { m_Text = src.m_Text; m_Image = src.m_Image; m_Tooltip = src.m_Tooltip; }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }

        // The hint of the control-id forms that take a content: 0 for no text.
        internal int textHash { get { return string.IsNullOrEmpty(m_Text) ? 0 : 37 * m_Text.GetHashCode(); } }

        internal static GUIContent Scratch(string text)
        {
            s_ScratchText.m_Text = text;
            return s_ScratchText;
        }

        internal static GUIContent Scratch(Texture image)
        {
            s_ScratchImage.m_Image = image;
            return s_ScratchImage;
        }

        internal static GUIContent Scratch(string text, Texture image)
        {
            s_ScratchTextImage.m_Text = text;
            s_ScratchTextImage.m_Image = image;
            return s_ScratchTextImage;
        }

        // Lets go of what the scratch contents refer to (their texts become null, not empty).
        internal static void ClearScratch()
        {
            s_ScratchText.m_Text = null;
            s_ScratchImage.m_Image = null;
            s_ScratchTextImage.m_Text = null;
            s_ScratchTextImage.m_Image = null;
        }

        // New contents, one per text or image (never the scratch ones).
        internal static GUIContent[] ScratchArray(string[] texts)
        {
            GUIContent[] contents = new GUIContent[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                contents[i] = new GUIContent(texts[i]);
            return contents;
        }

        internal static GUIContent[] ScratchArray(Texture[] images)
        {
            GUIContent[] contents = new GUIContent[images.Length];
            for (int i = 0; i < images.Length; ++i)
                contents[i] = new GUIContent(images[i]);
            return contents;
        }
    }
}
