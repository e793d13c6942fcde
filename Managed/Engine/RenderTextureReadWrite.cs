namespace OrvelEngine
{
    // How a render texture's colours are read and written: as the project's colour space has it,
    // linear, or sRGB.
    public enum RenderTextureReadWrite
    {
        Default = 0,
        Linear = 1,
        sRGB = 2
    }
}
