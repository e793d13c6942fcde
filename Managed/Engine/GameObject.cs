using System;
using System.Runtime.CompilerServices;

namespace OrvelEngine
{
    // Creation, layers, tags, activation, search by name and tag, and components added by name or
    // type.
    public sealed partial class GameObject : Object
    {
        public GameObject() { Internal_CreateGameObject(this, null); }
        public GameObject(string name) { Internal_CreateGameObject(this, name); }
        // Adds one component per listed type, in list order (repeats included).
        public GameObject(string name, params Type[] components)
        {
            Internal_CreateGameObject(this, name);
            foreach (Type type in components)
                AddComponent(type);
        }

        public GameObject gameObject { get { return this; } }

        public extern Transform transform
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int layer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool activeSelf
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool activeInHierarchy
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool active
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool isStatic
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern string tag
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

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

        public extern Light light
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
        public extern Component rigidbody2D
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern Component constantForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern Component audio
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern Component guiText
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern Component networkView
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern Collider collider
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern Component collider2D
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern Component hingeJoint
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
        // Always false: the player does not batch static geometry.
        public extern bool isStaticBatchable
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Not supported any more: each reports an error (use the Animation component).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayAnimation(Object animation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAnimation();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActive(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActiveRecursively(bool state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject FindGameObjectWithTag(string tag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject[] FindGameObjectsWithTag(string tag);
        public static GameObject FindWithTag(string tag) { return FindGameObjectWithTag(tag); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject Find(string name);
        // A sphere, capsule, cylinder, cube, plane or quad with its mesh, collider and renderer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject CreatePrimitive(PrimitiveType type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component AddComponent(string className);
        public Component AddComponent(Type componentType) { return Internal_AddComponentWithType(componentType); }
        public T AddComponent<T>() where T : Component { return AddComponent(typeof(T)) as T; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Component Internal_AddComponentWithType(Type componentType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateGameObject(GameObject mono, string name);
    }
}
