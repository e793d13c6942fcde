using OrvelEngine;

namespace DanceFloor
{
    // Shows the device camera's picture on a small screen high over the stage's left: the first camera of
    // WebCamTexture.devices, asked for 160 x 120 at 10 frames a second, on a quad drawn with the
    // built-in "Unlit/Texture" shader. The camera delivers on its own capture thread; each frame
    // with a new picture is counted, and the first is logged. The screen is the level's: made again
    // after a level load took it. Without a camera the screen is not made.
    public class CameraScreen : MonoBehaviour
    {
        static readonly Vector3 ScreenPosition = new Vector3(-0.65f, 1.98f, 4.0f);
        static readonly Vector3 ScreenSize = new Vector3(0.5f, 0.375f, 1.0f);

        WebCamTexture cameraTexture;
        GameObject screen;
        int picturesShown;

        void Start()
        {
            WebCamDevice[] devices = WebCamTexture.devices;
            if (devices == null || devices.Length == 0)
            {
                Debug.Log("CameraScreen: no camera; no screen");
                enabled = false;
                return;
            }
            cameraTexture = new WebCamTexture(devices[0].name, 160, 120, 10);
            cameraTexture.Play();
        }

        void MakeScreen()
        {
            screen = GameObject.CreatePrimitive(PrimitiveType.Quad);
            if (screen == null)
                return;
            screen.name = "Camera Screen";
            Transform t = screen.GetComponent<Transform>();
            t.position = ScreenPosition;
            t.localScale = ScreenSize;
            Renderer renderer = screen.GetComponent<Renderer>();
            Shader unlit = Shader.Find("Unlit/Texture");
            if (renderer != null && unlit != null)
            {
                Material material = new Material(unlit);
                material.mainTexture = cameraTexture;
                renderer.material = material;
            }
        }

        void LateUpdate()
        {
            if (cameraTexture == null)
                return;
            if (screen == null)
                MakeScreen();
            if (!cameraTexture.didUpdateThisFrame)
                return;
            if (++picturesShown == 1)
                Debug.Log("CameraScreen: the camera's first picture is on the screen");
        }
    }
}
