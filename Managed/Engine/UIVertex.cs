namespace OrvelEngine
{
    // One vertex of laid-out text (24 bytes, as the text generator fills it).
    public partial struct UIVertex
    {
        public Vector3 position;
        public Color32 color;
        public Vector2 uv0;
    }
}
