namespace OrvelEngine
{
    public sealed partial class GameObject : Object
    {
    }
}
