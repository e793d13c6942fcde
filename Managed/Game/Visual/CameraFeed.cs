using System.Collections;
using OrvelEngine;

namespace DanceFloor
{
    // Plays a camera texture of a requested size and frame rate on its renderer's material.
    public class CameraFeedTexture : MonoBehaviour
    {
        public WebCamTexture cameraTexture;
        public Material targetMaterial;
        public string propertyName;
        public int requestedWidth = 512;
        public int requestedHeight = 512;
        public int requestedFps = 60;

        void Start()
        {
            Restart(requestedWidth, requestedHeight, requestedFps);
        }

        public void Restart(int width, int height, int fps)
        {
            requestedWidth = width;
            requestedHeight = height;
            requestedFps = fps;
            if (!Application.isPlaying)
                return;
            if (cameraTexture != null)
            {
                cameraTexture.Stop();
                Object.Destroy(cameraTexture);
            }
            cameraTexture = new WebCamTexture(width, height, fps);
            if (targetMaterial == null)
            {
                Renderer r = renderer;
                targetMaterial = r != null ? r.material : null;
            }
            if (targetMaterial != null)
            {
                if (!string.IsNullOrEmpty(propertyName))
                    targetMaterial.SetTexture(propertyName, cameraTexture);
                else
                    targetMaterial.mainTexture = cameraTexture;
            }
            cameraTexture.Play();
        }

        void OnDestroy()
        {
            if (cameraTexture != null)
            {
                cameraTexture.Stop();
                Object.Destroy(cameraTexture);
                cameraTexture = null;
            }
        }
    }

    // Shows the device's back camera behind the stage: on a quad kept in front of the main camera,
    // or composited with the rendered frame in the camera's post-process, fading in over 16
    // frames. Without permission or without a camera device it disables itself.
    public class CameraFeedBackdrop : MonoBehaviour
    {
        const string StartFeedName = "StartFeed";
        const string AlphaProperty = "_FeedAlpha";
        const string MatrixProperty = "_FeedMatrix";

        public Shader feedShader;
        public Shader compositeShader;
        public WebCamTexture cameraTexture;
        public Material feedMaterial;
        public Material compositeMaterial;
        public bool autoStart;
        public float planeDistance = 15f;
        public bool overlayMode;
        public float feedAlpha;
        public bool started;

        // How the last start ended, for the run's summary: "waiting", "on", "no device",
        // "denied", "no authorization".
        public static string LastState = "waiting";
        // The camera devices the last start found.
        public static int LastDeviceCount;

        IEnumerator Start()
        {
            LastState = "waiting";
            int s = MediaPicker.AuthorizationStatusForCameraDevice();
            if (s == 0)
            {
                MediaPicker.RequestAccessForCameraDevice();
                while (!MediaPicker.IsDoneRequestAccessForCameraDevice())
                    yield return null;
                if (!MediaPicker.IsGrantedCameraDevice())
                {
                    LastState = "denied";
                    enabled = false;
                    yield break;
                }
            }
            else if (s == 1 || s == 2)
            {
                MediaPicker.ShowAskPermissionForCameraDevice();
                LastState = "denied";
                enabled = false;
                yield break;
            }
            WebCamDevice[] devices = WebCamTexture.devices;
            LastDeviceCount = devices != null ? devices.Length : 0;
            if (LastDeviceCount == 0)
            {
                LastState = "no device";
                enabled = false;
                yield break;
            }
            if (autoStart)
                StartCoroutine(StartFeedName);
        }

        // The first device that faces away from the user, else the first.
        public static int BackDevice(WebCamDevice[] devices)
        {
            bool[] front = new bool[devices.Length];
            for (int i = 0; i < devices.Length; ++i)
                front[i] = devices[i].isFrontFacing;
            return BackDevice(front);
        }

        public static int BackDevice(bool[] frontFacing)
        {
            for (int i = 0; i < frontFacing.Length; ++i)
                if (!frontFacing[i])
                    return i;
            return 0;
        }

        IEnumerator StartFeed()
        {
            yield return Application.RequestUserAuthorization(UserAuthorization.WebCam);
            if (!Application.HasUserAuthorization(UserAuthorization.WebCam))
            {
                LastState = "no authorization";
                yield break;
            }
            WebCamDevice[] devices = WebCamTexture.devices;
            if (devices == null || devices.Length == 0)
            {
                LastState = "no device";
                yield break;
            }
            int i = BackDevice(devices);
            cameraTexture = new WebCamTexture(devices[i].name, 512, 512, 12);
            cameraTexture.Play();
            // The texture has run once it delivered its first picture.
            while (cameraTexture != null && !cameraTexture.didUpdateThisFrame)
                yield return null;
            feedAlpha = 0f;
            started = true;
            LastState = "on";
            if (!overlayMode)
            {
                Renderer r = renderer;
                Material m = r != null ? r.material : null;
                if (m != null)
                    m.mainTexture = cameraTexture;
                for (int n = 0; n <= 15; ++n)
                {
                    if (m != null)
                        m.color = new Color(1f, 1f, 1f, n / 15f);
                    yield return null;
                }
            }
            else
            {
                for (int n = 0; n <= 15; ++n)
                {
                    feedAlpha = n / 15f;
                    yield return null;
                }
            }
        }

        void Update()
        {
            if (overlayMode)
                return;
            Camera main = Camera.main;
            if (main == null)
                return;
            Transform c = main.transform;
            Vector3 f = c.rotation * Vector3.Forward;
            transform.position = c.position + f * planeDistance;
            transform.LookAt(c.position + f * 2f);
            transform.TurnBy(0f, 0f, -90f);
        }

        // The picture's placement on the screen for an orientation.
        public static Matrix4x4 PictureTransform(int orientation)
        {
            if (orientation == 3)
                return Matrix4x4.TRS(Vector3.Zero, Quaternion.Euler(0f, 0f, 0f), new Vector3(1f, 0.75f, 1f));
            if (orientation == 4)
                return Matrix4x4.TRS(new Vector3(1f, 1f, 0f), Quaternion.Euler(0f, 0f, 180f), new Vector3(1f, 0.75f, 1f));
            return Matrix4x4.TRS(new Vector3(1f, 0f, 0f), Quaternion.Euler(0f, 0f, 90f), new Vector3(0.75f, 1f, 1f));
        }

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            if (!enabled || !gameObject.activeInHierarchy || (cameraTexture == null && !started))
            {
                Graphics.Blit(source, destination);
                return;
            }
            // A device without image effects, or shaders it cannot draw: the effect steps aside and
            // the frame passes through unchanged.
            if (!overlayMode || !SystemInfo.supportsImageEffects || !Supported(feedShader) || !Supported(compositeShader))
            {
                Graphics.Blit(source, destination);
                if (overlayMode)
                    enabled = false;
                return;
            }
            Material m = GetFeedMaterial();
            Material composite = GetCompositeMaterial();
            if (m == null || composite == null)
            {
                Graphics.Blit(source, destination);
                enabled = false;
                return;
            }
            m.SetColor(AlphaProperty, new Color(feedAlpha, feedAlpha, feedAlpha, feedAlpha));
            m.SetMatrix(MatrixProperty, PictureTransform((int)Screen.orientation));
            if (feedAlpha == 0f)
            {
                Graphics.Blit(source, destination);
                return;
            }
            Graphics.Blit(cameraTexture, destination, m);
            Graphics.Blit(source, destination, composite);
        }

        static bool Supported(Shader shader) { return shader != null && shader.isSupported; }

        public Material GetFeedMaterial()
        {
            if (feedMaterial == null && feedShader != null)
            {
                feedMaterial = new Material(feedShader);
                feedMaterial.hideFlags = 13;
            }
            return feedMaterial;
        }

        public Material GetCompositeMaterial()
        {
            if (compositeMaterial == null && compositeShader != null)
            {
                compositeMaterial = new Material(compositeShader);
                compositeMaterial.hideFlags = 13;
            }
            return compositeMaterial;
        }

        void OnDestroy()
        {
            if (cameraTexture != null)
            {
                cameraTexture.Stop();
                Object.Destroy(cameraTexture);
                cameraTexture = null;
            }
            if (feedMaterial != null)
                Object.DestroyImmediate(feedMaterial);
            if (compositeMaterial != null)
                Object.DestroyImmediate(compositeMaterial);
            feedMaterial = null;
            compositeMaterial = null;
        }
    }
}
