namespace OrvelEngine
{
    // The base of every renderer component.
    public partial class Renderer : Component
    {
    }
}
