namespace OrvelEngine
{
    public sealed partial class RenderTexture : Texture
    {
    }
}
