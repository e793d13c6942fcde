using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public sealed partial class Coroutine
    {
        // The engine keeps a finished coroutine's record while this object lives; it frees the record
        // once the object is gone (or, while the coroutine still runs, when it ends).
        ~Coroutine()
        {
            ReleaseCoroutine();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseCoroutine();
    }
}
