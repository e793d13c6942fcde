using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    public partial class ScriptableObject
    {
        // A scriptable object made with new (rather than by the engine) gets its engine object here,
        // with a warning; one the engine made already has it and is left alone.
        public ScriptableObject()
        {
            Internal_CreateScriptableObject(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateScriptableObject(ScriptableObject self);
    }
}
