using System.Globalization;
using OrvelEngine;

namespace DanceFloor
{
    // A lamp globe on the floor, right of the stage, whose colour follows the device: a finger on
    // the screen sets red and green by where it rests (left to right, bottom to top), and the way
    // the device leans (the gyroscope's attitude) sets blue by how far down its back faces. The
    // globe keeps the last colour once the finger lifts. The touch and the tilt it saw are kept in
    // the preference "OrvelDemo@touch" for the run's summary (the last finger's).
    public class TouchLamp : MonoBehaviour
    {
        const string PreferenceKey = "OrvelDemo@touch";
        // On the floor (y -1) at the right, 3.5 m ahead of the camera.
        static readonly Vector3 GlobePosition = new Vector3(1.875f, -0.8f, 3.5f);
        const float GlobeSize = 0.4f;

        GameObject globe;
        Material lampMaterial;
        int touchesSeen;

        static string F(float value) { return value.ToString("0.00", CultureInfo.InvariantCulture); }

        void Awake()
        {
            PlayerPrefs.DeleteKey(PreferenceKey);
        }

        // The globe is the level's: made again after a level load took it.
        void MakeGlobe()
        {
            globe = GameObject.CreatePrimitive(PrimitiveType.Sphere);
            if (globe == null)
                return;
            globe.name = "Touch Lamp";
            Transform t = globe.GetComponent<Transform>();
            t.position = GlobePosition;
            t.localScale = new Vector3(GlobeSize, GlobeSize, GlobeSize);
            Renderer renderer = globe.GetComponent<Renderer>();
            lampMaterial = renderer != null ? renderer.material : null;
            if (lampMaterial != null)
                lampMaterial.color = new Color(0.9f, 0.9f, 0.9f, 1f);
        }

        // The device's down, in the device's own axes: the attitude turns the device into the
        // world, so its inverse turns the world's down into the device.
        static Vector3 Tilt()
        {
            Quaternion attitude = Input.mainGyro.attitude;
            return Quaternion.Inverse(attitude) * new Vector3(0f, 0f, -1f);
        }

        void LateUpdate()
        {
            if (globe == null)
                MakeGlobe();
            if (Input.touchCount == 0 || lampMaterial == null)
                return;
            Touch touch = Input.GetTouch(0);
            Vector3 tilt = Tilt();
            float red = Mathf.ClampToUnit(touch.position.x / Screen.width);
            float green = Mathf.ClampToUnit(touch.position.y / Screen.height);
            float blue = Mathf.ClampToUnit(-tilt.z);
            lampMaterial.color = new Color(red, green, blue, 1f);
            // Each new finger is reported; the summary names the last.
            if (touch.phase != TouchPhase.Began)
                return;
            ++touchesSeen;
            string seen = Input.touchCount + (Input.touchCount == 1 ? " touch" : " touches") + " at (" + (int)touch.position.x + ", " +
                          (int)touch.position.y + "), tilt (" + F(tilt.x) + ", " + F(tilt.y) + ", " + F(tilt.z) + ")";
            PlayerPrefs.SetString(PreferenceKey, seen);
            Debug.Log("TouchLamp: finger " + touchesSeen + ": " + seen + "; the globe turns (" + F(red) + ", " + F(green) + ", " + F(blue) + ")");
        }
    }
}
