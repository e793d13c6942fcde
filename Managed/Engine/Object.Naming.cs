using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Names, hide flags, text form, equality by the engine, and copies of engine objects.
    public partial class Object
    {
        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int hideFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public override extern string ToString();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool CompareBaseObjectsInternal(Object lhs, Object rhs);

        // A copy named "<name>(Clone)"; a game object is copied with its hierarchy and components.
        public static Object Instantiate(Object original)
        {
            RequireNonNullArgument(original, "The Object you want to instantiate is null.");
            return Internal_CloneSingle(original);
        }

        // The same, with the copy's root placed at the world position and rotation.
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            RequireNonNullArgument(original, "The Object you want to instantiate is null.");
            return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object Internal_CloneSingle(Object data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object INTERNAL_CALL_Internal_InstantiateSingle(Object data, ref Vector3 pos, ref Quaternion rot);
    }
}
