namespace OrvelEngine
{
    public sealed partial class Font : Object
    {
        public delegate void FontTextureRebuildCallback();

        // Set by scripts that draw with the font; called after the engine rebuilt the font's texture.
        public FontTextureRebuildCallback textureRebuildCallback;

        // Called by the engine after it rebuilt the font's texture.
        void InvokeFontTextureRebuildCallback_Internal()
        {
            if (textureRebuildCallback != null)
                textureRebuildCallback();
        }
    }
}
