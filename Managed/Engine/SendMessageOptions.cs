namespace OrvelEngine
{
    // Whether a SendMessage that no script receives should be an error. The engine accepts both and
    // reports nothing either way.
    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    }
}
