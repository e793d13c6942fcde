namespace OrvelEngine
{
    // The shader as Camera.RenderWithShader takes it (the shader's own members are elsewhere).
    public partial class Shader : Object
    {
    }
}
