namespace OrvelEngine
{
    // Which other states a played state stops: those of its own layer, or all.
    public enum PlayMode
    {
        StopSameLayer = 0,
        StopAll = 4,
    }
}
