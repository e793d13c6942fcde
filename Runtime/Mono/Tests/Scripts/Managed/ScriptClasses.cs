using System.Collections;
using OrvelEngine;

// Script classes for the tests of script classes, their caches and their message methods.
namespace ScriptTests
{
    public class PlainBehaviour : MonoBehaviour
    {
        void Update() { }
        void Start() { }
        public void NotAMessage(int value) { }
    }

    public class CoroutineStart : MonoBehaviour
    {
        IEnumerator Start() { yield return null; }
        IEnumerator Awake() { yield return null; }
    }

    public class UpdateWithParameter : MonoBehaviour
    {
        void Update(int frame) { }
    }

    public class RenderImageOneParameter : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source) { }
    }

    public class RenderImageWrongType : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source, Vector3 destination) { }
    }

    public class RenderImageBaseTypes : MonoBehaviour
    {
        // Parameters of a base type (and core Object) take what the engine passes.
        void OnRenderImage(Texture source, object destination) { }
    }

    public class CollisionMessages : MonoBehaviour
    {
        void OnCollisionEnter(Collision collision) { }
        void OnCollisionExit(Vector3 wrong) { }
        void OnCollisionStay(object anything) { }
    }

    public class ValueMessages : MonoBehaviour
    {
        void OnApplicationPause(bool paused) { }
        void OnApplicationFocus(int wrong) { }
        void OnLevelWasLoaded(int level) { }
        void OnJointBreak(float force, int extra) { }
        void OnBecameVisible(int nothingExpected) { }
        void OnApplicationQuit() { }
    }

    public class BaseWithAwake : MonoBehaviour
    {
        void Awake() { }
        public virtual void Shared() { }
    }

    public class DerivedFromBase : BaseWithAwake
    {
        // A static method of a message's name is no message method.
        static void Update() { }
        public override void Shared() { }
    }

    public abstract class AbstractBehaviour : MonoBehaviour
    {
        void Update() { }
    }

    public class GenericBehaviour<T> : MonoBehaviour
    {
        void Update() { }
    }

    // Its field's type is an instantiated generic class.
    public class GenericHolder
    {
        public GenericBehaviour<int> closed;
    }

    public interface IDancing
    {
    }

    public class InterfaceDancer : MonoBehaviour, IDancing
    {
    }

    public class NotAScript
    {
    }

    public class ScriptableThing : ScriptableObject
    {
        public int made;
    }
}

// A script class of the global namespace.
public class GlobalBehaviour : MonoBehaviour
{
}

namespace ScriptTests
{
    // A managed record a native holder reaches through its first field.
    public class HandleTarget
    {
        public System.IntPtr holder;
        public int other;
    }

    public class NoAddressField
    {
        public int first;
    }
}
