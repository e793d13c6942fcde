using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // Lays text out into vertices, characters and lines. m_Ptr is the engine's generator, made by
    // Init and freed by Dispose (or the finalizer). Generate skips the layout when the text and the
    // settings match the last ones, and each result list is copied from the engine at most once
    // per layout, when first asked for.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;
        string m_LastString;
        TextGenerationSettings m_LastSettings;
        bool m_HasGenerated;
        readonly ExposedList<UIVertex> m_Verts;
        readonly ExposedList<UICharInfo> m_Characters;
        readonly ExposedList<UILineInfo> m_Lines;
        bool m_CachedVerts;
        bool m_CachedCharacters;
        bool m_CachedLines;

        public TextGenerator() : this(50) {}

        public TextGenerator(int initialCapacity)
        {
            m_Verts = new ExposedList<UIVertex>((initialCapacity + 1) * 4);
            m_Characters = new ExposedList<UICharInfo>(initialCapacity + 1);
            m_Lines = new ExposedList<UILineInfo>(20);
            Init();
        }

        ~TextGenerator()
        {
            Dispose();
        }

        // A font without dynamic glyphs renders at its own size and style and cannot fit text:
        // those options are dropped with a warning.
        TextGenerationSettings SanitizeSettings(TextGenerationSettings settings)
        {
            if (settings.typeface != null && settings.typeface.dynamic)
                return settings;
            if (settings.pixelSize != 0 || settings.styleMask != 0)
            {
                Debug.LogWarning("Font size and style overrides are only supported for dynamic fonts.");
                settings.pixelSize = 0;
                settings.styleMask = 0;
            }
            if (settings.fitMode == 3 || settings.fitMode == 2 || settings.fitMode == 4)
            {
                Debug.LogWarning("Fitting text to its box is only supported for dynamic fonts.");
                settings.fitMode = 0;
            }
            return settings;
        }

        // The next Generate lays the text out again even when nothing changed.
        public void MarkStale() { m_HasGenerated = false; }

        public void Generate(string str, TextGenerationSettings settings)
        {
            if (m_HasGenerated && str == m_LastString && settings.Matches(m_LastSettings))
                return;
            ForceGenerate(str, settings);
        }

        public void ForceGenerate(string str, TextGenerationSettings settings)
        {
            m_LastString = str;
            m_HasGenerated = true;
            m_CachedVerts = false;
            m_CachedCharacters = false;
            m_CachedLines = false;
            m_LastSettings = settings;
            TextGenerationSettings s = SanitizeSettings(settings);
            Populate_Internal(str, s.typeface, s.textColor, s.pixelSize, s.styleMask, s.markupEnabled, s.fitMode, s.anchor, s.boxSize,
                              s.pivotPoint);
        }

        internal void Populate_Internal(string str, Font font, Color color, int fontSize, int fontStyle, bool richText, int fitMode,
                                        int anchor, Vector2 extents, Vector2 pivot)
        {
            INTERNAL_CALL_Populate_Internal(this, str, font, ref color, fontSize, fontStyle, richText, fitMode, anchor, ref extents,
                                            ref pivot);
        }

        public ExposedList<UIVertex> Vertices
        {
            get
            {
                if (!m_CachedVerts)
                {
                    m_Verts.Resize(vertexCount);
                    GetVerts(m_Verts.buffer);
                    m_CachedVerts = true;
                }
                return m_Verts;
            }
        }

        public ExposedList<UICharInfo> Characters
        {
            get
            {
                if (!m_CachedCharacters)
                {
                    m_Characters.Resize(characterCount);
                    GetCharacters(m_Characters.buffer);
                    m_CachedCharacters = true;
                }
                return m_Characters;
            }
        }

        public ExposedList<UILineInfo> Lines
        {
            get
            {
                if (!m_CachedLines)
                {
                    m_Lines.Resize(lineCount);
                    GetLines(m_Lines.buffer);
                    m_CachedLines = true;
                }
                return m_Lines;
            }
        }

        public Vector2 ExtentsSize
        {
            get
            {
                Rect extents = rectExtents;
                return new Vector2(extents.width, extents.height);
            }
        }

        public extern Rect rectExtents { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int characterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetVerts(UIVertex[] vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetCharacters(UICharInfo[] characters);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetLines(UILineInfo[] lines);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Populate_Internal(TextGenerator self, string text, Font font, ref Color color, int fontSize, int fontStyle,
                                                           bool richText, int fitMode, int anchor, ref Vector2 extents, ref Vector2 pivot);
    }
}
