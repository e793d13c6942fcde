namespace OrvelEngine
{
    // The glyph of one character of a font.
    public partial struct CharacterInfo
    {
        public int index;
        public Rect uv;
        public Rect vert;
        public float width;
        public int size;
        public FontStyle style;
        public bool flipped;
    }
}
