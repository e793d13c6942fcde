namespace OrvelEngine
{
    public partial class Component : Object
    {
    }
}
