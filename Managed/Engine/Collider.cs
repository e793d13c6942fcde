namespace OrvelEngine
{
    public partial class Collider : Component
    {
    }
}
