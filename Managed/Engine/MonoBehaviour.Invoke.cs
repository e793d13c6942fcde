using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public partial class MonoBehaviour
    {
        // Calls the method of that name (no parameters) once, after time seconds of game time.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Invoke(string methodName, float time);

        // Calls the method after time seconds, then every repeatRate seconds until cancelled or the
        // behaviour is destroyed. A repeat rate must be 0 or larger than 0.00001.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InvokeRepeating(string methodName, float time, float repeatRate);

        // Cancels every pending Invoke of this behaviour.
        public void CancelInvoke()
        {
            Internal_CancelInvokeAll();
        }

        // Cancels the pending Invoke calls of that method.
        public void CancelInvoke(string methodName)
        {
            Internal_CancelInvoke(methodName);
        }

        // Whether any Invoke of this behaviour is pending.
        public bool IsInvoking()
        {
            return Internal_IsInvokingAll();
        }

        // Whether an Invoke of that method is pending.
        public bool IsInvoking(string methodName)
        {
            return Internal_IsInvoking(methodName);
        }

        // Each internal call has a name of its own: the runtime binds internal calls by name, and
        // the public names are overloaded.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_CancelInvoke(string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_IsInvoking(string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_CancelInvokeAll();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_IsInvokingAll();
    }
}
