namespace OrvelEngine
{
    // One line of generated text: its first character and its height.
    public partial struct UILineInfo
    {
        public int startCharIdx;
        public int height;
    }
}
