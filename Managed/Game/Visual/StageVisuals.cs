using System.Globalization;
using OrvelEngine;

namespace DanceFloor
{
    // Dresses the lobby's stage with the visual effects: a reflecting patch of floor in front of
    // the dancers (a planar reflection over our reflective floor shader), a ring of the song's
    // title round the column's foot, a gentle noise drift on the stage monitor's camera and the
    // device camera's backdrop (left unstarted: the camera screen shows the device's picture). At
    // the end of the run it leaves what it made and saw in the preference "OrvelDemo@visuals" for
    // the run's summary.
    public class StageVisuals : MonoBehaviour
    {
        const string PreferenceKey = "OrvelDemo@visuals";
        // The patch lies a hair above the floor (y -1) just in front of the dancer (at z 7, radius
        // 0.5): the stage monitor, looking down from above, sees the dancer mirrored in it.
        static readonly Vector3 PatchCentre = new Vector3(0f, -0.995f, 5.975f);
        static readonly Vector2 PatchSize = new Vector2(1.2f, 0.95f);
        static readonly Vector3 RingCentre = new Vector3(1.5f, -0.75f, 6.0f);
        // The floor's layer ("Reflecting Floor"): only the stage monitor's camera draws it, so the
        // floor renders one reflection a frame, for the monitor's view.
        const int FloorLayer = 14;
        // The second stage, the mirror hall (the scene "Hall" of the catalogue's "MirrorHall0000"):
        // its whole floor reflects, on its own layer ("Mirror Hall Floor") that only the main
        // camera draws. The hall's camera rig moves the main camera over the hall's rails (and the
        // visitor's gestures steer it); only a hall without a rig lets the camera drift on noise,
        // which would pull the camera off every pose the rig eases it to. What it made goes to the
        // preference "OrvelDemo@hall".
        const string HallScene = "Hall";
        const string HallPreferenceKey = "OrvelDemo@hall";
        const int HallFloorLayer = 15;
        const string HallCamera = "PhotoBooth";
        const string HallRoot = "MirrorHall0";
        // A hair above the lobby's floor (y -1, x -5..5, z 0..10), below the reflecting patch.
        static readonly Vector3 HallFloorCentre = new Vector3(0f, -0.997f, 5f);
        static readonly Vector2 HallFloorSize = new Vector2(10f, 10f);

        // The font of the title ring's glyphs, set by the scene (the built-in dynamic font); without
        // one the ring is laid out with no glyphs.
        public Font ringFont;

        PlanarReflection reflection;
        PlanarReflection hallReflection;
        NoiseShake hallDrift;
        CameraRig hallRig;
        bool hallDressed;
        CurvedTextMesh ring;
        CameraFeedBackdrop backdrop;
        bool backdropChecked;
        int frames;

        static void Log(string text) { Debug.Log("StageVisuals: " + text); }

        void Awake()
        {
            PlayerPrefs.DeleteKey(PreferenceKey);
            PlayerPrefs.DeleteKey(HallPreferenceKey);
        }

        // Once the mirror hall came in (the start scene's Initializer brings the chosen stage's scene in beside
        // the lobby; its root is there the frame after): its floor reflects the dancer and the main
        // camera drifts.
        void DressHall()
        {
            if (hallDressed || Initializer.LastScene != HallScene || GameObject.Find(HallRoot) == null)
                return;
            hallDressed = true;
            hallReflection = MakeReflectingFloor("Mirror Hall Floor", HallFloorCentre, HallFloorSize, HallFloorLayer);
            hallRig = Object.FindFirstObjectOfType<CameraRig>();
            if (hallRig == null)
                hallDrift = DriftCamera(HallCamera, 0.05f, 0.6f);
            Log("the mirror hall: " + HallSummary());
        }

        string HallSummary()
        {
            string camera = hallRig != null ? RigSummary(hallRig)
                            : "camera drift " + (hallDrift != null ? "on \"" + HallCamera + "\"" : "off (no camera \"" + HallCamera + "\")");
            return ReflectionSummary(hallReflection) + ", " + camera + HallContentSummary();
        }

        // The rig's rails, and those that found no paths of theirs by name (they never move the
        // camera).
        static string RigSummary(CameraRig rig)
        {
            int rails = rig.presets != null ? rig.presets.Length : 0;
            int blind = 0;
            for (int i = 0; i < rails; ++i)
            {
                CameraRail rail = rig.presets[i] != null ? rig.presets[i].rail : null;
                if (rail == null || rail.positionPath == null || rail.lookPath == null)
                    ++blind;
            }
            return "camera on the rig's " + rails + (rails == 1 ? " rail" : " rails") + (blind > 0 ? " (" + blind + " without their paths)" : "");
        }

        // What the hall's own data brings (its level's follow cameras, attractor props, the chase
        // camera's mask glow, title ring and camera backdrop), as they stand now.
        static string HallContentSummary()
        {
            int followers = 0;
            foreach (string name in new string[] { "Hall Follow Camera", "Hall Chase Camera" })
            {
                GameObject camera = GameObject.Find(name);
                if (camera != null && camera.GetComponent<Camera>() != null &&
                    (camera.GetComponent<FollowCamera>() != null || camera.GetComponent<ChaseCamera>() != null))
                    ++followers;
            }
            int props = 0;
            for (int i = 0;; ++i)
            {
                GameObject prop = GameObject.Find("Hall Prop " + i.ToString(CultureInfo.InvariantCulture));
                if (prop == null)
                    break;
                if (prop.GetComponent<Rigidbody>() != null)
                    ++props;
            }
            int attractors = 0;
            GameObject plane = GameObject.Find("Hall Plane Attractor");
            GameObject point = GameObject.Find("Hall Point Attractor");
            if (plane != null && plane.GetComponent<PlaneAttractor>() != null)
                ++attractors;
            if (point != null && point.GetComponent<PointAttractor>() != null)
                ++attractors;
            GameObject ringObject = GameObject.Find("Hall Title Ring");
            CurvedTextMesh hallRing = ringObject != null ? ringObject.GetComponent<CurvedTextMesh>() : null;
            GameObject chase = GameObject.Find("Hall Chase Camera");
            ReplacementMaskEffect glow = chase != null ? chase.GetComponent<ReplacementMaskEffect>() : null;
            GameObject backdropObject = GameObject.Find("Hall Camera Backdrop");
            CameraFeedBackdrop hallBackdrop = backdropObject != null ? backdropObject.GetComponent<CameraFeedBackdrop>() : null;
            return ", " + followers + " follow camera" + (followers == 1 ? "" : "s") +
                   ", " + props + " attractor prop" + (props == 1 ? "" : "s") + " (" + attractors + " attractor" + (attractors == 1 ? "" : "s") + ")" +
                   ", chase camera glow " + (glow == null ? "none" : glow.enabled ? "on (" + glow.Composited + " frames composited)" : "off (no image effects)") +
                   ", title ring " + (hallRing != null ? "\"" + hallRing.builtText + "\" (" + hallRing.GlyphCount + " glyphs)" : "none") +
                   ", camera backdrop " + (hallBackdrop == null ? "none" : hallBackdrop.started ? "on" : hallBackdrop.enabled ? "off (not started)" : "off (no device)");
        }

        void Start()
        {
            MakeFloor();
            MakeRing();
            ShakeMonitor();
        }

        void MakeFloor()
        {
            reflection = MakeReflectingFloor("Reflecting Floor", PatchCentre, PatchSize, FloorLayer);
        }

        // A flat quad facing up, on its own layer, that reflects the scene (null without the shader).
        static PlanarReflection MakeReflectingFloor(string name, Vector3 centre, Vector2 size, int layer)
        {
            Shader shader = Shader.Find("FX/Reflective Floor");
            if (shader == null)
            {
                Log("no reflective floor shader; the floor \"" + name + "\" does not reflect");
                return null;
            }
            float hx = size.x * 0.5f;
            float hz = size.y * 0.5f;
            Mesh quad = new Mesh();
            quad.name = name;
            quad.vertices = new Vector3[] { new Vector3(-hx, 0f, -hz), new Vector3(-hx, 0f, hz), new Vector3(hx, 0f, -hz), new Vector3(hx, 0f, hz) };
            quad.uv = new Vector2[] { new Vector2(0, 0), new Vector2(0, 1), new Vector2(1, 0), new Vector2(1, 1) };
            quad.triangles = new int[] { 0, 1, 2, 2, 1, 3 };
            quad.RecalculateNormals();
            quad.RecalculateBounds();
            GameObject floor = new GameObject(name);
            floor.layer = layer;
            floor.transform.position = centre;
            floor.AddComponent<MeshFilter>().mesh = quad;
            MeshRenderer drawer = floor.AddComponent<MeshRenderer>();
            drawer.material = new Material(shader);
            return floor.AddComponent<PlanarReflection>();
        }

        void MakeRing()
        {
            // The title as the main screen has it now (it is asked again when the music starts).
            MediaPicker.RefreshTitleAndArtist();
            GameObject holder = new GameObject("Title Ring");
            holder.transform.position = RingCentre;
            holder.AddComponent<MeshFilter>();
            holder.AddComponent<MeshRenderer>();
            holder.AddComponent<ViewFacingRing>().aimMode = 2;
            ring = holder.AddComponent<CurvedTextMesh>();
            // Letters about 0.2 high on a ring a little wider than the column (radius 0.5).
            ring.radius = 0.7f;
            ring.characterSize = 0.1f;
            ring.fontSize = 20;
            ring.spacing = 1f;
            holder.AddComponent<SongInfoText>();
            GiveRingFont();
        }

        // The ring draws with the scene's font through a material of the font's own (its glyph
        // texture); the ring's start-up builds the text with it.
        void GiveRingFont()
        {
            if (ringFont == null)
            {
                Log("no font for the title ring; it shows no glyphs");
                return;
            }
            ring.font = ringFont;
            Renderer r = ring.renderer;
            if (r != null && ringFont.material != null)
                r.material = new Material(ringFont.material);
        }

        // The monitor's camera drifts on noise about where the data put it.
        void ShakeMonitor()
        {
            DriftCamera("StageMonitor", 0.08f, 1f);
        }

        // Puts the named object under a rig at its place and lets it drift on noise about it (null
        // when there is no such object).
        static NoiseShake DriftCamera(string name, float positionAmount, float rotationAmount)
        {
            GameObject camera = GameObject.Find(name);
            if (camera == null)
                return null;
            GameObject rig = new GameObject(name + " Rig");
            rig.transform.position = camera.transform.position;
            rig.transform.rotation = camera.transform.rotation;
            camera.transform.parent = rig.transform;
            NoiseShake shake = camera.AddComponent<NoiseShake>();
            shake.positionAmount = positionAmount;
            shake.rotationAmount = rotationAmount;
            return shake;
        }

        // After the camera screen's start: it lists the devices first, and without a device (it
        // disables itself) the backdrop is not made, so that the missing capture facility is
        // reported once.
        void MakeBackdrop()
        {
            if (backdropChecked)
                return;
            backdropChecked = true;
            CameraScreen screen = GetComponent<CameraScreen>();
            if (screen == null || !screen.enabled)
                return;
            GameObject holder = new GameObject("Camera Backdrop");
            backdrop = holder.AddComponent<CameraFeedBackdrop>();
        }

        void LateUpdate()
        {
            MakeBackdrop();
            DressHall();
            if (++frames <= 10 || frames % 10 == 0)
                Report(false);
        }

        void OnApplicationQuit()
        {
            Report(true);
        }

        static string ReflectionSummary(PlanarReflection floor)
        {
            return floor != null ? "1 reflecting floor (" + floor.textureSize + "\u00b2, " + floor.cameras.Count + " reflection camera" +
                                       (floor.cameras.Count == 1 ? "" : "s") + ")"
                                 : "no reflecting floor";
        }

        void Report(bool last)
        {
            if (hallDressed)
                PlayerPrefs.SetString(HallPreferenceKey, HallSummary());
            string summary = ReflectionSummary(reflection) +
                             ", title ring \"" + (ring != null ? ring.builtText : "") + "\" (" + (ring != null ? ring.GlyphCount : 0) + " glyphs)" +
                             ", camera backdrop " + BackdropState();
            PlayerPrefs.SetString(PreferenceKey, summary);
            if (last)
                Log(summary + "; " + PlanarReflection.RenderedCount + " reflections rendered in " + frames + " frames" + Viewers());
        }

        // The cameras the floor was drawn by, each with its own reflection camera.
        string Viewers()
        {
            if (reflection == null || reflection.cameras.Count == 0)
                return "";
            string names = "";
            foreach (object viewer in reflection.cameras.Keys)
            {
                Camera cam = viewer as Camera;
                names += (names.Length == 0 ? " for " : ", ") + (cam != null ? cam.name : "a destroyed camera");
            }
            return names;
        }

        string BackdropState()
        {
            if (backdrop == null)
                return "off (no device)";
            // The last state is shared by every backdrop (the mirror hall has one of its own): this
            // one is on only when it started.
            if (backdrop.started)
                return "on";
            string state = CameraFeedBackdrop.LastState == "on" ? "waiting" : CameraFeedBackdrop.LastState;
            if (state == "waiting")
                return CameraFeedBackdrop.LastDeviceCount == 0
                           ? "off (waiting)"
                           : "off (" + CameraFeedBackdrop.LastDeviceCount.ToString(CultureInfo.InvariantCulture) + " device, not started)";
            return "off (" + state + ")";
        }
    }
}
