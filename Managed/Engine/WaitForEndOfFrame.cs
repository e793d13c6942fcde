namespace OrvelEngine
{
    // Resumes the coroutine once the frame has been rendered.
    public sealed partial class WaitForEndOfFrame : YieldInstruction
    {
    }
}
