namespace OrvelEngine
{
    public sealed partial class Mesh : Object
    {
    }
}
