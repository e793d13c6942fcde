using OrvelEngine;

namespace DanceFloor
{
    // Takes the show's opening photo: in its third frame (the stage has been drawn twice by then)
    // it asks for a screenshot at twice the frame's size, stored as "dancefloor.png" in the
    // documents folder; the player reports the file once it is written.
    public class PhotoBooth : MonoBehaviour
    {
        const string fileName = "dancefloor.png";
        const int superSize = 2;
        const int captureFrame = 3;

        int frames;
        bool taken;

        // The booth of the loaded level, for the dancers that look at it (null before it starts).
        public static PhotoBooth current;

        // The device's tilt leans the camera about its view axis, up to 30 degrees either way: each
        // frame by the change of the lean since the last, so that a camera rig that moves the
        // camera meanwhile keeps its pose (a steady tilt then leaves the camera alone).
        const double maxTilt = 0.5235988;
        double appliedRoll;
        int taps;

        void Awake()
        {
            current = this;
            // How many times the demo ran: the previous run's count, read back, plus this run.
            int runs = PlayerPrefs.GetInt("OrvelDemo@runs", 0) + 1;
            PlayerPrefs.SetInt("OrvelDemo@runs", runs);
            PlayerPrefs.Save();
            Debug.Log("PhotoBooth: run " + runs + " of the demo (the previous runs saved " + (runs - 1) + ")");
        }

        void LateUpdate()
        {
            for (int i = 0; i < Input.touchCount; ++i)
            {
                Touch touch = Input.GetTouch(i);
                if (touch.phase == TouchPhase.Began)
                    Debug.Log("PhotoBooth: tap " + (++taps) + " at " + (int)touch.position.x + ", " + (int)touch.position.y);
            }
            Vector3 a = Input.acceleration;
            if (a.x == 0.0f && a.y == 0.0f)
                return;
            // Held upright the device reads (0, -1, 0): the roll is the angle of x against -y.
            double roll = System.Math.Atan2(a.x, -a.y);
            roll = System.Math.Max(-maxTilt, System.Math.Min(maxTilt, roll));
            double change = roll - appliedRoll;
            appliedRoll = roll;
            if (change != 0.0)
            {
                float s = (float)System.Math.Sin(change * 0.5);
                float c = (float)System.Math.Cos(change * 0.5);
                Quaternion b = GetComponent<Transform>().localRotation;
                GetComponent<Transform>().localRotation = new Quaternion(b.x * c + b.y * s, b.y * c - b.x * s, b.w * s + b.z * c, b.w * c - b.z * s);
            }
            if (Input.accelerationEventCount > 0 && frames % 5 == 0)
                Debug.Log("PhotoBooth: the device tilts the camera by " + (int)System.Math.Round(roll * 57.29578) + " degrees");
        }

        void OnDestroy()
        {
            if (current == this)
                current = null;
        }

        void Update()
        {
            ++frames;
            if (taken || frames < captureFrame)
                return;
            taken = true;
            Debug.Log("PhotoBooth: capturing " + fileName + " at super size " + superSize + " in frame " + frames);
            Application.CaptureScreenshot(fileName, superSize);
        }
    }
}
