namespace OrvelEngine
{
    // Turns the mouse into messages to the game objects under it. Each frame the player loop calls
    // DoSendMouseEvents; for two layers (0: the GUI elements a camera's GUI layer hit-tests, 1: the
    // scene's 3D colliders, failing those its 2D colliders) it finds the object under the pointer
    // and the camera that sees it, and sends it enter, over, exit, down, drag, up and click.
    static partial class SendMouseEvents
    {
        struct HitInfo
        {
            public GameObject target;
            public Camera camera;

            // A missing receiver is not an error.
            public void SendMessage(string name) { target.SendMessage(name, null, SendMessageOptions.DontRequireReceiver); }

            public static bool Compare(HitInfo lhs, HitInfo rhs) { return lhs.target == rhs.target && lhs.camera == rhs.camera; }

            public static implicit operator bool(HitInfo exists) { return exists.target != null && exists.camera != null; }
        }

        const int kIgnoreRaycastMask = 4; // layer 2 never takes mouse events

        // The game scripts' receiving methods carry these names.
        const string kMouseDown = "OnMouseDown";
        const string kMouseUpAsButton = "OnMouseUpAsButton";
        const string kMouseUp = "OnMouseUp";
        const string kMouseDrag = "OnMouseDrag";
        const string kMouseOver = "OnMouseOver";
        const string kMouseExit = "OnMouseExit";
        const string kMouseEnter = "OnMouseEnter";

        static readonly HitInfo[] m_LastHit = { new HitInfo(), new HitInfo() };
        static readonly HitInfo[] m_MouseDownHit = { new HitInfo(), new HitInfo() };
        static readonly HitInfo[] m_CurrentHit = { new HitInfo(), new HitInfo() };
        static readonly RaycastHit2D[] m_Hit2D = new RaycastHit2D[1];
        static Camera[] m_Cameras;

        // mouseUsed: the GUI took the mouse this frame (no new hit tests; the last hits are sent
        // again). skipRTCameras: cameras that render into a texture are not looked through.
        static void DoSendMouseEvents(int mouseUsed, int skipRTCameras)
        {
            Vector3 mousePosition = Input.mousePosition;
            int cameraCount = Camera.allCamerasCount;
            if (m_Cameras == null || m_Cameras.Length != cameraCount)
                m_Cameras = new Camera[cameraCount];
            Camera.GetAllCameras(m_Cameras);

            if (mouseUsed == 0)
            {
                foreach (Camera camera in m_Cameras)
                {
                    if (skipRTCameras != 0 && camera.targetTexture != null)
                        continue;
                    if (!camera.pixelRect.Contains(mousePosition))
                        continue;

                    GUILayer layer = camera.GetComponent<GUILayer>();
                    if (layer != null)
                    {
                        GUIElement element = layer.HitTest(mousePosition);
                        if (element != null)
                        {
                            m_CurrentHit[0].target = element.gameObject;
                            m_CurrentHit[0].camera = camera;
                        }
                        else
                        {
                            m_CurrentHit[0].target = null;
                            m_CurrentHit[0].camera = null;
                        }
                    }

                    if (camera.eventMask == 0)
                        continue;
                    int mask = camera.cullingMask & camera.eventMask & ~kIgnoreRaycastMask;
                    float distance = camera.farClipPlane;

                    if (distance > 0)
                    {
                        Ray ray = camera.ScreenPointToRay(mousePosition);
                        RaycastHit hit;
                        if (Physics.Raycast(ray, out hit, distance, mask))
                        {
                            Rigidbody body = hit.rigidbody;
                            m_CurrentHit[1].target = body != null ? body.gameObject : hit.collider.gameObject;
                            m_CurrentHit[1].camera = camera;
                            continue;
                        }
                    }
                    if (distance > 0)
                    {
                        Ray ray = camera.ScreenPointToRay(mousePosition);
                        if (Physics2D.GetRayIntersectionNonAlloc(ray, m_Hit2D, distance, mask) == 1)
                        {
                            Rigidbody2D body = m_Hit2D[0].rigidbody;
                            m_CurrentHit[1].target = body != null ? body.gameObject : m_Hit2D[0].collider.gameObject;
                            m_CurrentHit[1].camera = camera;
                            continue;
                        }
                    }
                    // A camera that paints its own background hides what earlier cameras saw.
                    CameraClearFlags clear = camera.clearFlags;
                    if (clear == CameraClearFlags.Skybox || clear == CameraClearFlags.SolidColor)
                    {
                        m_CurrentHit[1].target = null;
                        m_CurrentHit[1].camera = null;
                    }
                }
            }

            for (int i = 0; i < m_CurrentHit.Length; i++)
                SendEvents(i, m_CurrentHit[i]);
        }

        // A press belongs to the object pressed: drag and up go to it wherever the pointer is, and
        // the click only when the release is over the same object through the same camera.
        static void SendEvents(int i, HitInfo hit)
        {
            bool down = Input.GetMouseButtonDown(0);
            bool held = Input.GetMouseButton(0);

            if (down)
            {
                if (hit)
                {
                    m_MouseDownHit[i] = hit;
                    m_MouseDownHit[i].SendMessage(kMouseDown);
                }
            }
            else if (!held)
            {
                if (m_MouseDownHit[i])
                {
                    if (HitInfo.Compare(hit, m_MouseDownHit[i]))
                        m_MouseDownHit[i].SendMessage(kMouseUpAsButton);
                    m_MouseDownHit[i].SendMessage(kMouseUp);
                    m_MouseDownHit[i] = new HitInfo();
                }
            }
            else if (m_MouseDownHit[i])
            {
                m_MouseDownHit[i].SendMessage(kMouseDrag);
            }

            if (HitInfo.Compare(hit, m_LastHit[i]))
            {
                if (hit)
                    hit.SendMessage(kMouseOver);
            }
            else
            {
                if (m_LastHit[i])
                    m_LastHit[i].SendMessage(kMouseExit);
                if (hit)
                {
                    hit.SendMessage(kMouseEnter);
                    hit.SendMessage(kMouseOver);
                }
            }
            m_LastHit[i] = hit;
        }
    }
}
