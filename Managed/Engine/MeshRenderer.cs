namespace OrvelEngine
{
    // Draws the mesh of the game object's MeshFilter.
    public sealed partial class MeshRenderer : Renderer
    {
    }
}
