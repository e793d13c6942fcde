namespace OrvelEngine
{
    // The body of 2D physics.
    public sealed partial class Rigidbody2D : Component
    {
    }
}
