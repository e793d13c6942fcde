namespace OrvelEngine
{
    // Where one character of generated text starts and how wide it is.
    public partial struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }
}
