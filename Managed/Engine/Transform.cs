namespace OrvelEngine
{
    public partial class Transform : Component
    {
    }
}
