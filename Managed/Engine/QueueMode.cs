namespace OrvelEngine
{
    // When a queued state starts: once the states it would stop are about to end, or at once.
    public enum QueueMode
    {
        CompleteOthers = 0,
        PlayNow = 2,
    }
}
