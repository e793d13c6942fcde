using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // A part of a game object: its game object, its transform and the common shortcuts.
    public partial class Component : Object
    {
        public Transform transform { get { return InternalGetTransform(); } }
        public GameObject gameObject { get { return InternalGetGameObject(); } }

        public extern Animation animation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern Camera camera
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern Renderer renderer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Classes this module does not declare come back as Component.
        public extern Component rigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern Component audio
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern Collider collider
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern Component particleEmitter
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern Component particleSystem
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public string tag
        {
            get { return gameObject.tag; }
            set { gameObject.tag = value; }
        }

        public bool CompareTag(string tag) { return gameObject.CompareTag(tag); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern Transform InternalGetTransform();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern GameObject InternalGetGameObject();
    }
}
