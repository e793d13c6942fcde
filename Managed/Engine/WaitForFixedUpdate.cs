namespace OrvelEngine
{
    // Resumes the coroutine after the next fixed step.
    public sealed partial class WaitForFixedUpdate : YieldInstruction
    {
    }
}
