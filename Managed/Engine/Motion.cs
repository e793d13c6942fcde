namespace OrvelEngine
{
    // What the animator's state machines play; the animation clip is the one kind.
    public partial class Motion : Object
    {
    }
}
