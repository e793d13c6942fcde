namespace OrvelEngine
{
    // The base of script classes whose instances are assets rather than components.
    public partial class ScriptableObject : Object
    {
    }
}
