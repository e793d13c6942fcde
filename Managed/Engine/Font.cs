namespace OrvelEngine
{
    public sealed partial class Font : Object
    {
        public delegate void FontTextureRebuildCallback();

        FontTextureRebuildCallback m_FontTextureRebuildCallback;

        // Called after the engine rebuilt the font's texture (inside the request that rebuilt it),
        // so that scripts drawing with the font remake their text meshes; += and -= add and remove
        // one handler, a handler added twice runs twice.
        public FontTextureRebuildCallback textureRebuildCallback
        {
            get { return m_FontTextureRebuildCallback; }
            set { m_FontTextureRebuildCallback = value; }
        }

        // Called by the engine after it rebuilt the font's texture.
        void InvokeFontTextureRebuildCallback_Internal()
        {
            if (m_FontTextureRebuildCallback != null)
                m_FontTextureRebuildCallback();
        }

        // The most vertices a text mesh of the text needs: four a character, and four more.
        public static int GetMaxVertsForString(string str)
        {
            return str.Length * 4 + 4;
        }
    }
}
