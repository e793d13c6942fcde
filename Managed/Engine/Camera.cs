namespace OrvelEngine
{
    public sealed partial class Camera : Behaviour
    {
    }
}
