namespace OrvelEngine
{
    // What an animator plays: an animator controller or an override controller. Engine controller
    // classes without a managed class of their own are wrapped by this one.
    public partial class RuntimeAnimatorController : Object
    {
    }
}
