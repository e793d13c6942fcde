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

        void Awake()
        {
            current = this;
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
