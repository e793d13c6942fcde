using OrvelEngine;

namespace AnimationBindingTests
{
    // The fields an animation clip may drive on a script: floats and bools bind, an int does not,
    // the components of a vector bind by their dotted paths.
    public class AnimatedScript : MonoBehaviour
    {
        public float speed = 1.5f;
        public bool glowing;
        public int count = 3;
        public Vector3 offset;
        public float[] samples;
    }

    // The same script after an edit: "speed" is an int now, a float "weight" is new.
    public class EditedScript : MonoBehaviour
    {
        public int speed = 7;
        public float weight = 2.0f;
    }
}
