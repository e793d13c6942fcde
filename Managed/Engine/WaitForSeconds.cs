using System.Runtime.InteropServices;

namespace OrvelEngine
{
    // Resumes the coroutine after the given time (scaled time) has passed.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }
}
