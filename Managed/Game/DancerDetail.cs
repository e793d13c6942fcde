using System;
using System.Collections.Generic;
using System.Globalization;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // Dresses a lobby dancer with its character detail when it starts: the face behaviours on its
    // head's blend shapes (the smile that follows the dance state or a preset drawn by weight, the
    // blink), four hair strands of swing bones hanging round sphere colliders on the head and
    // the body, a hat whose look is drawn by weight with a spinning ornament that lags behind it,
    // and, on the humanoid, ears that swing to the beat and a ribbon chain that copies the left
    // arm's turn. At the end of the run it leaves what the dancers showed in the preference
    // "OrvelDemo@detail" for the run's summary.
    public class DancerDetail : MonoBehaviour
    {
        const string PreferenceKey = "OrvelDemo@detail";
        const int Strands = 4;
        const int LinksPerStrand = 6;
        // A hair bead is a few centimetres across, a few pixels on screen: a sphere of 12 sides and 6
        // bands (120 triangles) has the built-in sphere's outline and shading there at a sixth of
        // its triangles, which every camera and shadow map of the stage draws.
        const int BeadSides = 12;
        const int BeadBands = 6;
        // The layer of the beads and of what is smaller than a bead (the hat's ornament, the chest
        // ribbon's links), "Fine Detail": the small cameras (the monitor feed and the two insets),
        // whose pictures show them a pixel or two across, leave it out; the other cameras draw it.
        const int FineDetailLayer = 16;

        static int s_Faces;
        static int s_SwingBones;
        static int s_Dressed;
        static int s_Quit;
        static int s_Frames;
        static readonly List<RandomBlink> s_Blinks = new List<RandomBlink>();
        static readonly List<SwingBone> s_Bones = new List<SwingBone>();
        static readonly List<BeatSwing> s_Swings = new List<BeatSwing>();
        static readonly List<string> s_Looks = new List<string>();
        static float s_TipTravel;
        static float s_MaxTipSpeed;
        static int s_HopEntries;
        static int s_EarOpenings;
        static float s_MaxSmile;

        Animator animator;
        SkinnedMeshRenderer body;
        Renderer hat;
        Material[] hatLooks;
        bool wasInHop;
        bool earsWereOpen;
        int smileShape = -1;
        readonly List<Vector3> lastTips = new List<Vector3>();
        readonly List<SwingBone> ownBones = new List<SwingBone>();
        int frames;
        int dressedIndex;
        bool shakeWasDone;
        static PanelRingMesh ring;
        static Vector3 ringStart;
        static ShakeDetector shake;
        static int s_Shakes;
        static GameObject flash;
        static bool s_FlashSeen;

        static void Log(string text) { Debug.Log("DancerDetail: " + text); }

        // The unit-diameter bead sphere: rings of BeadSides + 1 vertices (the seam doubled for its
        // texture coordinates) from the south pole to the north, normals pointing out.
        public static void BeadGeometry(out Vector3[] vertices, out Vector3[] normals, out Vector2[] uv, out int[] triangles)
        {
            int columns = BeadSides + 1;
            vertices = new Vector3[columns * (BeadBands + 1)];
            normals = new Vector3[vertices.Length];
            uv = new Vector2[vertices.Length];
            for (int ring = 0; ring <= BeadBands; ++ring)
            {
                float latitude = (float)Math.PI * ((float)ring / BeadBands - 0.5f);
                for (int side = 0; side < columns; ++side)
                {
                    float longitude = 2f * (float)Math.PI * side / BeadSides;
                    Vector3 normal = new Vector3(Mathf.Cos(latitude) * Mathf.Cos(longitude), Mathf.Sin(latitude), Mathf.Cos(latitude) * Mathf.Sin(longitude));
                    int at = ring * columns + side;
                    normals[at] = normal;
                    vertices[at] = normal * 0.5f;
                    uv[at] = new Vector2((float)side / BeadSides, (float)ring / BeadBands);
                }
            }
            // One triangle per side at each pole, two per side in the bands between; wound as the
            // built-in sphere is.
            List<int> indices = new List<int>();
            for (int ring = 0; ring < BeadBands; ++ring)
                for (int side = 0; side < BeadSides; ++side)
                {
                    int a = ring * columns + side;
                    int b = a + 1;
                    int c = a + columns;
                    int d = c + 1;
                    if (ring != 0)
                        indices.AddRange(new int[] { a, d, b });
                    if (ring != BeadBands - 1)
                        indices.AddRange(new int[] { a, c, d });
                }
            triangles = indices.ToArray();
        }

        static Mesh MakeBeadMesh()
        {
            Vector3[] vertices, normals;
            Vector2[] uv;
            int[] triangles;
            BeadGeometry(out vertices, out normals, out uv, out triangles);
            Mesh mesh = new Mesh();
            mesh.name = "Hair Bead";
            mesh.vertices = vertices;
            mesh.normals = normals;
            mesh.uv = uv;
            mesh.triangles = triangles;
            mesh.RecalculateBounds();
            return mesh;
        }

        void Awake()
        {
            if (s_Dressed == 0)
                PlayerPrefs.DeleteKey(PreferenceKey);
        }

        void Start()
        {
            dressedIndex = ++s_Dressed;
            animator = GetComponent<Animator>();
            body = GetComponent<SkinnedMeshRenderer>();
            Transform head = FindBone(transform, "Head");
            if (body == null || head == null)
            {
                Log("\"" + name + "\" has no skinned head; it stays plain");
                return;
            }
            float scale = transform.lossyScale.x;
            bool humanoid = FindBone(transform, "LeftUpperArm") != null;
            // The head's size in world units: the stand-in's head is 0.06 of its height, the humanoid's 0.11.
            float headRadius = (humanoid ? 0.11f : 0.06f) * scale;
            Vector3 headCentre = head.position + Vector3.Normalize(head.TransformDirection(new Vector3(0f, 1f, 0f))) * (humanoid ? 0.5f : 1f) * headRadius;
            Shader diffuse = Shader.Find("Diffuse");
            DressFace(humanoid);
            MakeHair(head, headCentre, headRadius, diffuse, humanoid);
            MakeHat(head, headCentre, headRadius, diffuse);
            if (dressedIndex == 1)
                DressStage(diffuse);
            if (humanoid)
            {
                MakeEars(head, headCentre, headRadius, diffuse);
                MakeRibbon(FindBone(transform, "Chest"), FindBone(transform, "LeftUpperArm"), headRadius, diffuse);
            }
        }

        // Over the first dancer: a ring of three panels that the arrow keys move and that watches
        // for a wrist shake, and a flash that removes itself after a second.
        void DressStage(Shader diffuse)
        {
            GameObject ringObject = new GameObject("Panel Ring");
            ringObject.transform.position = transform.position;
            ringObject.AddComponent<MeshFilter>();
            MeshRenderer ringRenderer = ringObject.AddComponent<MeshRenderer>();
            ringRenderer.materials = new Material[] { Tinted(diffuse, new Color(0.9f, 0.3f, 0.3f, 1f)), Tinted(diffuse, new Color(0.3f, 0.9f, 0.3f, 1f)),
                                                            Tinted(diffuse, new Color(0.3f, 0.3f, 0.9f, 1f)) };
            ring = ringObject.AddComponent<PanelRingMesh>();
            // A crown of panels over the dancer's head.
            ring.radius = 0.55f;
            ring.baseHeight = 1.75f;
            ring.panelSize = new Vector2(0.2f, 0.1f);
            ringStart = ringObject.transform.position;
            ringObject.AddComponent<ArrowKeyMover>().step = 0.02f;
            shake = ringObject.AddComponent<ShakeDetector>();
            flash = GameObject.CreatePrimitive(PrimitiveType.Sphere);
            flash.name = "Detail Flash";
            Collider solid = flash.GetComponent<Collider>();
            if (solid != null)
                Object.Destroy(solid);
            flash.transform.position = transform.position + new Vector3(0f, 1.6f, 0f);
            flash.transform.localScale = new Vector3(0.15f, 0.15f, 0.15f);
            flash.renderer.sharedMaterial = Tinted(diffuse, new Color(1f, 1f, 0.6f, 1f));
            flash.AddComponent<DestroyAfterDelay>().delay = 1.0f;
        }

        static Transform FindBone(Transform at, string boneName)
        {
            if (at.name == boneName)
                return at;
            for (int i = 0; i < at.childCount; ++i)
            {
                Transform found = FindBone(at.GetChild(i), boneName);
                if (found != null)
                    return found;
            }
            return null;
        }

        int ShapeCount
        {
            get { Mesh mesh = body.sharedMesh; return mesh != null ? mesh.blendShapeCount : 0; }
        }

        // The stand-in's head has Puff, Stretch, Smile and Blink: its smile follows the dance
        // state. The humanoid's has Smile and Blink: a resting smile drawn by weight.
        void DressFace(bool humanoid)
        {
            int shapes = ShapeCount;
            if (shapes < 2)
            {
                Log("\"" + name + "\" has no face shapes to drive");
                return;
            }
            smileShape = shapes - 2;
            int blinkShape = shapes - 1;
            if (!humanoid && animator != null)
            {
                StateBlendShapeFace face = gameObject.AddComponent<StateBlendShapeFace>();
                face.faceRenderer = body;
                face.bodyTypes = new BodyTypeData[] { new BodyTypeData { weight = 3 }, new BodyTypeData { weight = 1, alternateFace = true } };
                // The dance's own shapes keep what the dance gives them; only the smile is the face's.
                face.faceWeights = new FaceWeightPair[smileShape + 1];
                for (int i = 0; i < smileShape; ++i)
                    face.faceWeights[i] = null;
                face.faceWeights[smileShape] = new FaceWeightPair { fromWeight = 0f, toWeight = 100f, alternateFromWeight = 30f, alternateToWeight = 80f };
            }
            else
            {
                ShapePresetPicker picker = gameObject.AddComponent<ShapePresetPicker>();
                picker.face = body;
                picker.choices = new HairTypeData[] { new HairTypeData { weight = 1 }, new HairTypeData { weight = 3, useSecond = true } };
                picker.shapes = new ShapePair[smileShape + 1];
                for (int i = 0; i < smileShape; ++i)
                    picker.shapes[i] = null;
                picker.shapes[smileShape] = new ShapePair { first = 20f, second = 60f };
            }
            RandomBlink blink = gameObject.AddComponent<RandomBlink>();
            blink.face = body;
            blink.shapeIndices = new int[] { blinkShape };
            blink.minWeight = 85f;
            blink.maxWeight = 100f;
            blink.minInterval = 1.2f;
            blink.maxInterval = 3.0f;
            blink.closeSpeed = 0.6f;
            blink.openSpeed = 0.35f;
            blink.spinAngle = 0f;
            s_Blinks.Add(blink);
            ++s_Faces;
        }

        static GameObject Part(string partName, PrimitiveType shape, Transform parent, Vector3 position, Vector3 size, Material material)
        {
            GameObject part = new GameObject(partName);
            part.transform.parent = parent;
            part.transform.position = position;
            GameObject look = GameObject.CreatePrimitive(shape);
            look.name = partName + " Look";
            Collider solid = look.GetComponent<Collider>();
            if (solid != null)
                Object.Destroy(solid);
            look.transform.parent = part.transform;
            look.transform.localPosition = new Vector3(0f, 0f, 0f);
            look.transform.localScale = size;
            if (material != null && look.renderer != null)
                look.renderer.sharedMaterial = material;
            return part;
        }

        static Material Tinted(Shader shader, Color colour)
        {
            if (shader == null)
                return null;
            Material material = new Material(shader);
            material.color = colour;
            material.hideFlags = 13;
            return material;
        }

        // Four strands hanging from the back of the head, each six swing bones long, kept out of
        // the head and the body by sphere colliders.
        void MakeHair(Transform head, Vector3 centre, float r, Shader diffuse, bool humanoid)
        {
            Transform root = transform;
            Vector3 up = Vector3.Normalize(root.TransformDirection(new Vector3(0f, 1f, 0f)));
            Vector3 back = Vector3.Normalize(root.TransformDirection(new Vector3(0f, 0f, -1f)));
            Vector3 side = Vector3.Normalize(root.TransformDirection(new Vector3(1f, 0f, 0f)));
            GameObject headBall = new GameObject("Head Collider");
            headBall.transform.parent = head;
            headBall.transform.position = centre;
            SwingCollider headCollider = headBall.AddComponent<SwingCollider>();
            headCollider.radius = r * 0.9f / headBall.transform.lossyScale.x;
            GameObject bodyBall = new GameObject("Body Collider");
            bodyBall.transform.parent = head;
            bodyBall.transform.position = centre - up * (r * 3.2f) + back * (r * 0.2f);
            SwingCollider bodyCollider = bodyBall.AddComponent<SwingCollider>();
            bodyCollider.radius = r * 1.6f / bodyBall.transform.lossyScale.x;
            SwingCollider[] colliders = { headCollider, bodyCollider };
            Material hairColour = Tinted(diffuse, humanoid ? new Color(0.95f, 0.75f, 0.2f, 1f) : new Color(0.2f, 0.9f, 0.85f, 1f));
            float link = r * 0.55f;
            Mesh bead = MakeBeadMesh();
            for (int s = 0; s < Strands; ++s)
            {
                float across = (s - (Strands - 1) * 0.5f) / Strands;
                Vector3 anchor = centre + back * (r * 1.25f) + up * (r * 0.5f) + side * (across * r * 1.3f);
                Vector3 down = Vector3.Normalize(back * 0.35f - up + side * across * 0.4f);
                Transform parent = head;
                SwingBone previous = null;
                for (int k = 0; k <= LinksPerStrand; ++k)
                {
                    Vector3 at = anchor + down * (link * k);
                    // Every other link shows a bead of hair (half the draws, the same swing).
                    GameObject piece = k < LinksPerStrand && k % 2 == 1
                                           ? Part("Hair " + s + "." + k, PrimitiveType.Sphere, parent, at, new Vector3(1f, 1f, 1f) * (link * 1.6f / Math.Max(1e-4f, parent.lossyScale.x)), hairColour)
                                           : new GameObject(k < LinksPerStrand ? "Hair " + s + "." + k : "Hair " + s + " End");
                    if (k < LinksPerStrand && k % 2 == 1)
                    {
                        MeshFilter beadFilter = piece.transform.GetChild(0).GetComponent<MeshFilter>();
                        if (beadFilter != null)
                        {
                            beadFilter.sharedMesh = bead;
                            beadFilter.gameObject.layer = FineDetailLayer;
                        }
                    }
                    if (k == LinksPerStrand || k % 2 == 0)
                    {
                        piece.transform.parent = parent;
                        piece.transform.position = at;
                    }
                    if (previous != null)
                        previous.child = piece.transform;
                    if (k < LinksPerStrand)
                    {
                        SwingBone bone = piece.AddComponent<SwingBone>();
                        bone.colliders = colliders;
                        bone.radius = link * 0.45f / Math.Max(1e-4f, piece.transform.lossyScale.x);
                        bone.floorRadius = 0.02f;
                        bone.stiffnessForce = 0.0015f;
                        bone.dragForce = 0.25f;
                        bone.springForce = new Vector3(0f, -0.0006f, 0f);
                        bone.followRatio = 0.35f;
                        previous = bone;
                        ownBones.Add(bone);
                    }
                    parent = piece.transform;
                }
            }
            foreach (SwingBone bone in ownBones)
            {
                Vector3 toChild = bone.child.position - bone.transform.position;
                bone.boneAxis = Vector3.Normalize(bone.transform.InverseTransformDirection(toChild));
                bone.Settle();
                lastTips.Add(bone.currTipPos);
            }
            SwingBoneDriver driver = gameObject.AddComponent<SwingBoneDriver>();
            driver.bones = ownBones.ToArray();
            s_SwingBones += ownBones.Count;
            s_Bones.AddRange(ownBones);
        }

        // A hat of one of two looks (weights 1 and 3), with an ornament on top that trails and spins.
        void MakeHat(Transform head, Vector3 centre, float r, Shader diffuse)
        {
            Vector3 up = Vector3.Normalize(head.TransformDirection(new Vector3(0f, 1f, 0f)));
            GameObject hatPart = Part("Hat", PrimitiveType.Cylinder, head, centre + up * (r * 1.05f), new Vector3(1.5f, 0.25f, 1.5f) * (r / Math.Max(1e-4f, head.lossyScale.x)), null);
            Transform look = hatPart.transform.GetChild(0);
            hat = look.renderer;
            MaterialSetSelector selector = look.gameObject.AddComponent<MaterialSetSelector>();
            hatLooks = new Material[] { Tinted(diffuse, new Color(0.95f, 0.35f, 0.6f, 1f)), Tinted(diffuse, new Color(0.35f, 0.45f, 0.95f, 1f)) };
            selector.sets = new TextureSet[] { new TextureSet { material = hatLooks[0], weight = 1 }, new TextureSet { material = hatLooks[1], weight = 3 } };
            GameObject ornament = Part("Hat Ornament", PrimitiveType.Cube, hatPart.transform, centre + up * (r * 1.6f), new Vector3(0.5f, 0.5f, 0.5f) * (r / Math.Max(1e-4f, hatPart.transform.lossyScale.x)), Tinted(diffuse, new Color(1f, 0.85f, 0.1f, 1f)));
            ornament.transform.GetChild(0).gameObject.layer = FineDetailLayer;
            LaggingSpinner spinner = ornament.AddComponent<LaggingSpinner>();
            spinner.axis = new Vector3(0f, 1f, 0f);
            spinner.minSpeed = 2f;
            spinner.maxSpeed = 15f;
            spinner.impulseFactor = 4e6f;
            spinner.decay = 0.2f;
            spinner.lag = 0.6f;
        }

        // Two ears that open to the beat of the humanoid's "Reach".
        void MakeEars(Transform head, Vector3 centre, float r, Shader diffuse)
        {
            Vector3 up = Vector3.Normalize(head.TransformDirection(new Vector3(0f, 1f, 0f)));
            Vector3 side = Vector3.Normalize(transform.TransformDirection(new Vector3(1f, 0f, 0f)));
            Material ear = Tinted(diffuse, new Color(0.95f, 0.6f, 0.45f, 1f));
            Vector3 size = new Vector3(0.25f, 1.2f, 0.5f) * (r / Math.Max(1e-4f, head.lossyScale.x));
            GameObject left = Part("Left Ear", PrimitiveType.Cube, head, centre - side * (r * 0.95f) + up * (r * 0.6f), size, ear);
            GameObject right = Part("Right Ear", PrimitiveType.Cube, head, centre + side * (r * 0.95f) + up * (r * 0.6f), size, ear);
            // The ear's look stands up from its pivot.
            left.transform.GetChild(0).localPosition = new Vector3(0f, size.y * 0.5f, 0f);
            right.transform.GetChild(0).localPosition = new Vector3(0f, size.y * 0.5f, 0f);
            BeatSwing swing = gameObject.AddComponent<BeatSwing>();
            swing.leftPart = left.transform;
            swing.rightPart = right.transform;
            swing.amplitude = 30f;
            swing.cycleLength = 2.0f;
            s_Swings.Add(swing);
        }

        // A ribbon of three links hanging from the chest that copies the left arm's turn, smoothed.
        void MakeRibbon(Transform chest, Transform arm, float r, Shader diffuse)
        {
            if (chest == null || arm == null)
                return;
            Vector3 front = Vector3.Normalize(transform.TransformDirection(new Vector3(0f, 0f, 1f)));
            Vector3 down = Vector3.Normalize(transform.TransformDirection(new Vector3(0f, -1f, 0f)));
            Material colour = Tinted(diffuse, new Color(0.9f, 0.15f, 0.2f, 1f));
            Vector3 at = chest.position + front * (r * 1.4f) + down * (r * 0.5f) + Vector3.Normalize(transform.TransformDirection(new Vector3(-1f, 0f, 0f))) * (r * 0.6f);
            Transform parent = chest;
            GameObject first = null;
            for (int k = 0; k < 3; ++k)
            {
                // Each link's next link is its first child (made before its look).
                GameObject link = new GameObject("Ribbon " + k);
                link.transform.parent = parent;
                link.transform.position = at + down * (r * 0.9f * k);
                if (parent != chest)
                {
                    GameObject look = GameObject.CreatePrimitive(PrimitiveType.Cube);
                    Collider solid = look.GetComponent<Collider>();
                    if (solid != null)
                        Object.Destroy(solid);
                    look.name = "Ribbon Look " + (k - 1);
                    look.layer = FineDetailLayer;
                    look.transform.parent = parent;
                    look.transform.position = (parent.position + link.transform.position) * 0.5f;
                    look.transform.localScale = new Vector3(0.3f, 0.9f, 0.15f) * (r / Math.Max(1e-4f, parent.lossyScale.x));
                    if (colour != null)
                        look.renderer.sharedMaterial = colour;
                }
                if (first == null)
                    first = link;
                parent = link.transform;
            }
            ChainRotationRetarget ribbon = first.AddComponent<ChainRotationRetarget>();
            ribbon.source = arm;
            ribbon.linkCount = 3;
            ribbon.smoothing = 0.25f;
        }

        void Update()
        {
            ++frames;
            if (dressedIndex == 1)
                ++s_Frames;
            for (int i = 0; i < ownBones.Count && i < lastTips.Count; ++i)
            {
                float moved = Vector3.Distance(lastTips[i], ownBones[i].currTipPos);
                s_TipTravel += moved;
                if (frames > 2)
                    s_MaxTipSpeed = Math.Max(s_MaxTipSpeed, moved / Math.Max(1e-4f, Time.deltaTime));
                lastTips[i] = ownBones[i].currTipPos;
            }
            if (animator != null)
            {
                bool inHop = animator.GetCurrentAnimatorStateInfo(0).IsName(StateBlendShapeFace.FaceState);
                if (inHop && !wasInHop)
                    ++s_HopEntries;
                wasInHop = inHop;
            }
            if (smileShape >= 0)
                s_MaxSmile = Math.Max(s_MaxSmile, body.GetBlendShapeWeight(smileShape));
            foreach (BeatSwing swing in s_Swings)
                if (swing != null && swing.gameObject == gameObject)
                {
                    bool open = swing.angle > swing.amplitude * 0.5f;
                    if (open && !earsWereOpen)
                        ++s_EarOpenings;
                    earsWereOpen = open;
                }
            if (hat != null && frames == 2 && hat.sharedMaterial != null)
                s_Looks.Add(hat.sharedMaterial == hatLooks[0] ? "pink" : "blue");
            if (dressedIndex == 1)
            {
                if (shake != null && shake.shakeState == 3 && !shakeWasDone)
                    ++s_Shakes;
                shakeWasDone = shake != null && shake.shakeState == 3;
                s_FlashSeen |= flash != null;
            }
            if (frames % 30 == 0 && dressedIndex == s_Dressed)
                Report(false);
        }

        void OnApplicationQuit() { Report(true); }

        // The summary's line, refreshed every 30 frames of the last dressed dancer and at the end.
        static void Report(bool last)
        {
            int blinks = 0;
            foreach (RandomBlink blink in s_Blinks)
                if (blink != null)
                    blinks += blink.blinks;
            string summary = string.Format(CultureInfo.InvariantCulture,
                                           "{0} faces, {1} swing bones; {2} blinks, {3} smile{10} in \"{4}\" (up to {5:0}), the hair tips swung {6:0.0} m each (up to {7:0.00} m/s), {8} ear swings to the beat, hats {9}",
                                           s_Faces, s_SwingBones, blinks, s_HopEntries, StateBlendShapeFace.FaceState, s_MaxSmile,
                                           s_TipTravel / Math.Max(1, s_SwingBones), s_MaxTipSpeed, s_EarOpenings,
                                           s_Looks.Count > 0 ? string.Join(" and ", s_Looks.ToArray()) : "none", s_HopEntries == 1 ? "" : "s");
            Mesh ringMesh = ring != null && ring.meshFilter != null ? ring.meshFilter.sharedMesh : null;
            summary += string.Format(CultureInfo.InvariantCulture, "; panel ring of {0} panels moved {1:0.00} by the arrow keys, {2} wrist shake{4}, flash {3}",
                                     ringMesh != null ? ringMesh.subMeshCount : 0, ring != null ? Vector3.Distance(ring.transform.position, ringStart) : 0f, s_Shakes,
                                     !s_FlashSeen ? "never made" : flash == null ? "gone after its delay" : "still there", s_Shakes == 1 ? "" : "s");
            PlayerPrefs.SetString(PreferenceKey, summary);
            if (last && ++s_Quit == s_Dressed)
                Log(summary + "; " + s_Frames + " frames, " + Time.time.ToString("0.0", CultureInfo.InvariantCulture) + " s");
        }
    }
}
