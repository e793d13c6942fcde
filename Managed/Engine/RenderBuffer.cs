namespace OrvelEngine
{
    // A colour or depth buffer of a display or render texture: the render texture's instance id
    // (0 for a display) and the native buffer handle.
    public partial struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal int m_BufferPtr;
    }
}
