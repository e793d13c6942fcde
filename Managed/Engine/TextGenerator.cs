using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // Lays text out into vertices, characters and lines; m_Ptr is the engine's record, made by the
    // constructor and freed by Dispose (or the finalizer).
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;

        public TextGenerator()
        {
            Init();
        }

        ~TextGenerator()
        {
            Dispose();
        }

        // text in font at fontSize (0: the font's own), coloured, with the anchor inside extents.
        // value: the font style; wrap: word wrap; mode 1: nothing wraps.
        public bool Populate(string text, Font font, Color color, int fontSize, FontStyle style, bool wordWrap, int mode, TextAnchor anchor,
                             Vector2 extents, Vector2 offset)
        {
            return INTERNAL_CALL_Populate_Internal(this, text, font, ref color, fontSize, (int)style, wordWrap, mode, (int)anchor,
                                                   ref extents, ref offset);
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
        static extern bool INTERNAL_CALL_Populate_Internal(TextGenerator self, string text, Font font, ref Color color, int fontSize, int value,
                                                           bool flag, int mode, int anchor, ref Vector2 extents, ref Vector2 offset);
    }
}
