namespace OrvelEngine
{
    // What an animator plays: an animator controller or an override of one.
    public partial class RuntimeAnimatorController : Object
    {
    }
}
