using System;
using System.Collections.Generic;
using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace GameScriptTests
{
    // A stub font for the title ring: every glyph is 10 units wide and advances 12; 'x' is missing.
    public class StubFontTextMesh : CurvedTextMesh
    {
        protected override bool Glyph(char ch, out CharacterInfo info)
        {
            info = new CharacterInfo();
            if (ch == 'x')
                return false;
            info.vert = new Rect(0f, 0f, 10f, 10f);
            info.uv = new Rect(0.25f, 0.5f, 0.125f, 0.25f);
            info.width = 12f;
            return true;
        }
    }

    // Gradient noise, weighted choices, the attractors' pull, the atlas cells, the reflection's
    // geometry, the title ring, the follow behaviours and the camera feed's placement.
    public static class VisualCases
    {
        static void NearVector(Cases c, string name, Vector3 got, Vector3 expected, float tolerance)
        {
            c.Near(name + ".x", got.x, expected.x, tolerance);
            c.Near(name + ".y", got.y, expected.y, tolerance);
            c.Near(name + ".z", got.z, expected.z, tolerance);
        }

        public static string Noise()
        {
            Cases c = new Cases();
            float[] integers = { 0f, 1f, 7f, 255f, 256f, -3f, 1000f };
            foreach (float x in integers)
            {
                c.Near("1D at " + x, GradientNoise.Noise(x), 0f, 0f);
                c.Near("2D at " + x, GradientNoise.Noise(x, x + 2f), 0f, 0f);
                c.Near("3D at " + x, GradientNoise.Noise(x, -x, x + 5f), 0f, 0f);
            }
            float[] samples = { 0.3f, 12.7f, -4.2f, 200.55f };
            foreach (float x in samples)
            {
                c.Near("1D wraps at " + x, GradientNoise.Noise(x + 256f), GradientNoise.Noise(x), 1e-4f);
                c.Near("2D wraps at " + x, GradientNoise.Noise(x + 256f, x * 0.5f - 256f), GradientNoise.Noise(x, x * 0.5f), 1e-4f);
                c.Near("3D wraps at " + x, GradientNoise.Noise(x + 256f, 1.5f, x - 512f), GradientNoise.Noise(x, 1.5f, x), 1e-4f);
            }
            // p[0] = 151 (odd) and p[1] = 160 (even): a set bit keeps the coordinate, a clear bit
            // negates it, so halfway both gradients give +0.5.
            c.Near("sign convention at 0.5", GradientNoise.Noise(0.5f), 0.5f, 1e-6f);
            c.Near("no octaves", GradientNoise.Fractal(0.37f, 0), 0f, 0f);
            c.Near("one octave is half the noise", GradientNoise.Fractal(0.37f, 1), 0.5f * GradientNoise.Noise(0.37f), 1e-7f);
            bool bounded = true;
            bool varies = false;
            for (int i = 0; i < 2000; ++i)
            {
                float x = i * 0.173f - 100f;
                float n = GradientNoise.Noise(x);
                float f = GradientNoise.Fractal(new Vector3(x, x * 0.3f, 1.7f), 4);
                bounded &= Math.Abs(n) <= 0.5f && Math.Abs(GradientNoise.Fractal(x, 5)) <= 0.5f && !float.IsNaN(f);
                varies |= Math.Abs(n) > 0.1f;
            }
            c.True("1D noise and its fractal stay within 0.5", bounded);
            c.True("noise varies", varies);
            // Negative lattice cells and the table's last entry (index 256) are reached.
            c.True("3D near the lattice's end", !float.IsNaN(GradientNoise.Noise(255.5f, 255.5f, 255.5f)));
            return c.Text();
        }

        public static string Choices()
        {
            Cases c = new Cases();
            int[] tens = { 10, 10 };
            int[,] draws = { { 0, 0 }, { 9, 0 }, { 10, 1 }, { 19, 1 }, { 20, -1 } };
            for (int row = 0; row < draws.GetLength(0); ++row)
                c.Same("weights 10, 10 draw " + draws[row, 0], WeightedChoice.Index(tens, w => w, draws[row, 0]), draws[row, 1]);
            int[] withZero = { 0, 3, 0, 2 };
            int[,] zeroDraws = { { 0, 1 }, { 2, 1 }, { 3, 3 }, { 4, 3 } };
            for (int row = 0; row < zeroDraws.GetLength(0); ++row)
                c.Same("weight 0 never chosen, draw " + zeroDraws[row, 0], WeightedChoice.Index(withZero, w => w, zeroDraws[row, 0]), zeroDraws[row, 1]);
            int[] zeros = { 0, 0, 0 };
            c.Same("all-zero weights choose nothing", WeightedChoice.Index(zeros, w => w, 0), -1);
            c.Same("all-zero weights: Choose", WeightedChoice.Choose(new List<string> { "a", "b" }, s => 0), null);
            c.Same("empty list", WeightedChoice.Choose(new List<string>(), s => 1), null);
            c.Same("float 1, 1 drawn 1.0 takes the first", WeightedChoice.Index(new float[] { 1f, 1f }, w => w, 1f), 0);
            c.Same("float leading 0 drawn 0 takes it", WeightedChoice.Index(new float[] { 0f, 1f }, w => w, 0f), 0);
            c.Same("float all zero: Choose", WeightedChoice.Choose(new List<string> { "a" }, s => 0f), null);
            c.Same("one positive weight always wins", WeightedChoice.Choose(new List<string> { "a", "b" }, s => s == "b" ? 5 : 0), "b");
            return c.Text();
        }

        public static string Attractors()
        {
            Cases c = new Cases();
            GameObject owner = new GameObject("Attractors");
            owner.transform.position = new Vector3(4f, 0f, -1f);
            PlaneAttractor plane = owner.AddComponent<PlaneAttractor>();
            PointAttractor point = owner.AddComponent<PointAttractor>();
            NearVector(c, "2 below the plane", plane.Pull(new Vector3(3f, -2f, 1f)), new Vector3(0f, 58.86f, 0f), 1e-3f);
            NearVector(c, "3 above the plane", plane.Pull(new Vector3(-7f, 3f, 2f)), new Vector3(0f, -88.29f, 0f), 1e-3f);
            NearVector(c, "at the point", point.Pull(new Vector3(4f, 0f, -1f)), Vector3.Zero, 0f);
            NearVector(c, "towards the point", point.Pull(new Vector3(4f, 0f, 1f)), new Vector3(0f, 0f, -58.86f), 1e-3f);
            Vector3 v = new Vector3(4f, 0f, 0f);
            float[] settles = { 2f, 1f, 0.5f };
            foreach (float expected in settles)
            {
                v = RigidbodyAttractor.BlendedVelocity(v, Vector3.Zero);
                c.Near("mode 1 settles at " + expected, v.x, expected, 1e-6f);
            }
            Object.DestroyImmediate(owner);
            return c.Text();
        }

        public static string AtlasCells()
        {
            Cases c = new Cases();
            float[] heights = { 0.085f, 0.095f, 0.25f, 0.45f, 0.55f, 0.689f, 0.695f, 5f, -3f };
            Vector2[] cells = { new Vector2(0f, 0f), new Vector2(0f, -0.25f), new Vector2(0f, -0.5f), new Vector2(-0.5f, 0f),
                                new Vector2(-0.5f, -0.25f), new Vector2(-0.5f, -0.5f), new Vector2(-0.5f, -0.75f),
                                new Vector2(-0.5f, -0.75f), new Vector2(0f, 0f) };
            for (int i = 0; i < heights.Length; ++i)
            {
                Vector2 got = HeightAtlasSelector.CellOffset(heights[i]);
                c.Same("cell at y " + heights[i], got.x == cells[i].x && got.y == cells[i].y, true);
            }
            return c.Text();
        }

        // A perspective projection as the engine's cameras make it (OpenGL clip space).
        static Matrix4x4 Perspective(float fovDegrees, float aspect, float near, float far)
        {
            float f = 1f / (float)Math.Tan(fovDegrees * Math.PI / 360.0);
            Matrix4x4 m = Matrix4x4.Zero;
            m.m00 = f / aspect;
            m.m11 = f;
            m.m22 = (far + near) / (near - far);
            m.m23 = 2f * far * near / (near - far);
            m.m32 = -1f;
            return m;
        }

        static float DepthOf(Matrix4x4 viewProjection, Vector3 p)
        {
            Vector4 h = viewProjection * new Vector4(p.x, p.y, p.z, 1f);
            return h.z / h.w;
        }

        public static string Reflection()
        {
            Cases c = new Cases();
            Vector3 up = Vector3.Up;
            Matrix4x4 R = Matrix4x4.Zero;
            PlanarReflection.MakeReflection(ref R, PlanarReflection.SurfacePlane(up, Vector3.Zero));
            NearVector(c, "floor 0, camera (0, 2, -5)", R.ApplyToPoint(new Vector3(0f, 2f, -5f)), new Vector3(0f, -2f, -5f), 1e-5f);
            PlanarReflection.MakeReflection(ref R, PlanarReflection.SurfacePlane(up, new Vector3(3f, 1f, 0f)));
            NearVector(c, "floor 1", R.ApplyToPoint(new Vector3(0f, 2f, -5f)), new Vector3(0f, 0f, -5f), 1e-5f);
            Vector3 slope = Vector3.Normalize(new Vector3(1f, 1f, 0f));
            PlanarReflection.MakeReflection(ref R, PlanarReflection.SurfacePlane(slope, Vector3.Zero));
            NearVector(c, "a 45-degree mirror", R.ApplyToPoint(new Vector3(1f, 0f, 2f)), new Vector3(0f, -1f, 2f), 1e-5f);

            // The camera at (0, 2, -5) looking along +z; its view flips z (it looks down -z).
            Matrix4x4 view = Matrix4x4.Scale(new Vector3(1f, 1f, -1f)) * Matrix4x4.TRS(new Vector3(0f, -2f, 5f), Quaternion.Identity, Vector3.One);
            PlanarReflection.MakeReflection(ref R, PlanarReflection.SurfacePlane(up, Vector3.Zero));
            Matrix4x4 mirroredView = view * R;
            Vector4 clip = PlanarReflection.CameraSpacePlane(mirroredView, Vector3.Zero, up, 1f, 0.07f);
            Matrix4x4 P = Perspective(60f, 1f, 0.3f, 100f);
            PlanarReflection.MakeOblique(ref P, clip);
            Matrix4x4 VP = P * mirroredView;
            float[] onPlaneZ = { 1f, 4f, 12f };
            foreach (float z in onPlaneZ)
                c.Near("near plane 0.07 above the floor at z " + z, DepthOf(VP, new Vector3(0.3f, 0.07f, z)), -1f, 2e-3f);
            float above = DepthOf(VP, new Vector3(0f, 1f, 3f));
            c.True("a point above the floor lies inside", above > -1f && above < 1f);
            c.True("a point under the floor is clipped", DepthOf(VP, new Vector3(0f, -0.5f, 3f)) < -1f);

            // The fitted reflection: the floor's rectangle of the view stretched over the whole
            // texture, and the texture the power of two at or above the rectangle's pixels.
            Matrix4x4 fit = PlanarReflection.RectToFullView(0.2f, -0.6f, 0.6f, -0.1f);
            Vector4 lowCorner = fit * new Vector4(0.2f * 3f, -0.6f * 3f, 0.5f, 3f);
            Vector4 highCorner = fit * new Vector4(0.6f * 2f, -0.1f * 2f, -0.25f, 2f);
            NearVector(c, "the rectangle's low corner to (-1, -1)", new Vector3(lowCorner.x / lowCorner.w, lowCorner.y / lowCorner.w, lowCorner.z / lowCorner.w), new Vector3(-1f, -1f, 0.5f / 3f), 1e-5f);
            NearVector(c, "its high corner to (1, 1)", new Vector3(highCorner.x / highCorner.w, highCorner.y / highCorner.w, highCorner.z / highCorner.w), new Vector3(1f, 1f, -0.125f), 1e-5f);
            int[][] sizes = { new int[] { 0, 256, 16 }, new int[] { 23, 256, 32 }, new int[] { 32, 256, 32 }, new int[] { 33, 256, 64 }, new int[] { 900, 256, 256 }, new int[] { 40, 8, 16 } };
            foreach (int[] size in sizes)
                c.Near("a fitted texture for " + size[0] + " pixels (at most " + size[1] + ")", PlanarReflection.FittedTextureSize(size[0], size[1]), size[2], 0f);

            c.True("camera above the floor faces it", PlanarReflection.Faces(up, Vector3.Zero, new Vector3(0f, 2f, -5f)));
            c.False("camera below the floor", PlanarReflection.Faces(up, Vector3.Zero, new Vector3(0f, -2f, -5f)));
            c.False("camera in the plane", PlanarReflection.Faces(up, Vector3.Zero, new Vector3(0f, 0f, -5f)));

            bool nestedRan = true;
            c.True("a render runs", PlanarReflection.Guarded(delegate { nestedRan = PlanarReflection.Guarded(delegate { }); }));
            c.False("reflections do not nest", nestedRan);
            try
            {
                PlanarReflection.Guarded(delegate { throw new InvalidOperationException("render failed"); });
            }
            catch (InvalidOperationException)
            {
            }
            c.False("a throwing render clears the flag", PlanarReflection.Rendering);
            c.True("later reflections still run", PlanarReflection.Guarded(delegate { }));
            return c.Text();
        }

        public static string TitleRing()
        {
            Cases c = new Cases();
            string title = new string('a', 500);
            c.Same("500 characters show 400", SongInfoText.Cut(title).Length, 400);
            c.Same("short titles whole", SongInfoText.Cut("Night Bus"), "Night Bus");
            c.Same("no title", SongInfoText.Cut(null), "");
            // The main screen's refresh finds no title for the built-in song: the show's title
            // from its notes stands in; a song's own title goes first.
            GameObject info = new GameObject("Song Info");
            SongInfoText songInfo = info.AddComponent<SongInfoText>();
            string savedShow = ShowNotes.ShowTitle, savedSong = MediaPicker.CurrentTitle;
            ShowNotes.ShowTitle = "Midnight Show";
            MediaPicker.CurrentTitle = "";
            c.Same("the show's title without a song's", songInfo.GetSourceText(), "Midnight Show");
            MediaPicker.CurrentTitle = "Night Bus";
            c.Same("the song's title first", songInfo.GetSourceText(), "Night Bus");
            ShowNotes.ShowTitle = savedShow;
            MediaPicker.CurrentTitle = savedSong;
            Object.DestroyImmediate(info);

            GameObject owner = new GameObject("Ring");
            StubFontTextMesh mesh = owner.AddComponent<StubFontTextMesh>();
            mesh.radius = 10f;
            CurvedTextMesh.Quads q = mesh.MakeQuads("abxc");
            c.Same("a missing glyph makes no quad", q.glyphs, 3);
            c.Near("and no advance", q.penX, 30f, 1e-5f);
            NearVector(c, "first corner on the cylinder", q.vertices[0], new Vector3(0f, 0f, 10f), 1e-5f);
            Vector3 corner = q.vertices[2];
            c.Near("corners stay on the radius", (float)Math.Sqrt(corner.x * corner.x + corner.z * corner.z), 10f, 1e-4f);
            c.Same("triangles (v, v+2, v+1), (v, v+3, v+2)", q.triangles[6] + "," + q.triangles[7] + "," + q.triangles[8] + "," + q.triangles[10], "4,6,5,7");
            c.Near("not flipped: v gets (u.x, u.y + u.h)", q.uvs[0].y, 0.75f, 1e-6f);
            // The pen passes 6.1959 radians (619.6 glyph units at radius 10) after 62 glyphs of 10: three
            // dots follow and the rest is dropped.
            q = mesh.MakeQuads(new string('a', 400));
            c.Same("a text over one turn ends in three dots", q.glyphs, 65);
            c.True("past one turn", q.penX / 10f * 0.1f > 6.1959f && q.penX / 10f * 0.1f < 6.9f);
            Object.DestroyImmediate(owner);

            ViewFacingRing.aimRequests = 0;
            GameObject ringOwner = new GameObject("Facing");
            ViewFacingRing ring = ringOwner.AddComponent<ViewFacingRing>();
            ring.SetArcAngle(40f);
            c.True("two aims queued: first", ViewFacingRing.TakeAimRequest());
            c.True("second", ViewFacingRing.TakeAimRequest());
            c.False("then none", ViewFacingRing.TakeAimRequest());
            float[,] rays = { { 0f, 0f }, { 0.5f, 30f }, { -0.5f, -30f }, { 3f, 90f } };
            for (int row = 0; row < rays.GetLength(0); ++row)
            {
                Ray ray = new Ray(new Vector3(rays[row, 0], 0f, -5f), new Vector3(0f, 0f, 1f));
                c.Near("heading of a ray at x " + rays[row, 0], ViewFacingRing.RayHeading(ray, Vector2.Zero, 1f), rays[row, 1], 1e-3f);
            }
            ring.fadeTime = 0f;
            ring.fadeLeft = 0f;
            ring.angle = 0f;
            ring.turnSpeed = 2f;
            ring.Step(0.5f);
            c.Near("fade time 0: the idle turn never pauses", ring.angle, 1f, 1e-6f);
            ring.fadeTime = 1f;
            ring.fadeLeft = 0.9f;
            ring.Step(0.1f);
            c.Near("the turn pauses in the fade's first half", ring.angle, 1f, 1e-6f);
            Object.DestroyImmediate(ringOwner);
            return c.Text();
        }

        public static string Followers()
        {
            Cases c = new Cases();
            GameObject target = new GameObject("Target");
            GameObject chaser = new GameObject("Chaser");
            target.transform.rotation = Quaternion.Euler(0f, 10f, 0f);
            chaser.transform.rotation = Quaternion.Euler(0f, 350f, 0f);
            ChaseCamera chase = chaser.AddComponent<ChaseCamera>();
            chase.target = target.transform;
            chase.rotationDamping = 0.5f;
            chase.heightDamping = 1f;
            chase.Step(1f);
            // Halfway from 350 to 10 the short way is 0: the camera stands 10 behind along -z.
            NearVector(c, "chase turns through 0", chaser.transform.position, new Vector3(0f, 5f, -10f), 1e-3f);

            GameObject orbiter = new GameObject("Orbiter");
            orbiter.transform.position = new Vector3(0f, 0f, -4f);
            OrbitLookAt orbit = orbiter.AddComponent<OrbitLookAt>();
            orbit.target = target.transform;
            target.transform.position = new Vector3(4f, 0f, -4f);
            orbit.Step(1f);
            NearVector(c, "no centre: only turns", orbiter.transform.position, new Vector3(0f, 0f, -4f), 1e-5f);
            NearVector(c, "and faces the target", orbiter.transform.rotation * Vector3.Forward, Vector3.Right, 1e-4f);
            orbit.target = null;
            orbit.center = chaser.transform;
            chaser.transform.position = Vector3.Zero;
            orbit.orbitSpeed = 90f;
            orbit.Step(1f);
            NearVector(c, "with a centre: orbits 90 degrees", orbiter.transform.position, new Vector3(-4f, 0f, 0f), 1e-4f);

            TransformSnapshot snapshot = orbiter.AddComponent<TransformSnapshot>();
            orbiter.transform.position = new Vector3(1f, 2f, 3f);
            snapshot.SaveTransform();
            orbiter.transform.position = new Vector3(9f, 9f, 9f);
            orbiter.transform.localScale = new Vector3(2f, 2f, 2f);
            snapshot.RestoreTransform();
            NearVector(c, "snapshot restores the position", orbiter.transform.position, new Vector3(1f, 2f, 3f), 1e-5f);
            NearVector(c, "but not the scale", orbiter.transform.localScale, new Vector3(2f, 2f, 2f), 0f);

            GameObject cameraObject = new GameObject("Follow");
            cameraObject.transform.position = new Vector3(10f, 1f, 0f);
            FollowCamera follow = cameraObject.AddComponent<FollowCamera>();
            target.transform.position = new Vector3(0f, 3f, 0f);
            target.transform.rotation = Quaternion.Euler(0f, 33f, 0f);
            follow.target = target.transform;
            follow.Follow(1f / 60f);
            NearVector(c, "the target is put back", target.transform.position, new Vector3(0f, 3f, 0f), 1e-5f);
            NearVector(c, "with its heading", target.transform.rotation * Vector3.Forward, Quaternion.Euler(0f, 33f, 0f) * Vector3.Forward, 1e-4f);
            Vector3 p = cameraObject.transform.position;
            c.True("a small step towards (5, 1, 0)", p.x < 10f && p.x > 9.98f);

            GameObject shaker = new GameObject("Shake");
            NoiseShake shake = shaker.AddComponent<NoiseShake>();
            shake.positionAmount = 0f;
            shake.rotationAmount = 90f;
            shake.Shake(3.7f);
            NearVector(c, "no position amount: no move", shaker.transform.localPosition, Vector3.Zero, 0f);
            c.True("but it turns", Math.Abs(shaker.transform.localRotation.w) < 0.9999f);
            foreach (GameObject g in new[] { target, chaser, orbiter, cameraObject, shaker })
                Object.DestroyImmediate(g);
            return c.Text();
        }

        public static string CameraFeed()
        {
            Cases c = new Cases();
            c.Same("only a front camera", CameraFeedBackdrop.BackDevice(new[] { true }), 0);
            c.Same("the first back camera", CameraFeedBackdrop.BackDevice(new[] { true, false, false }), 1);
            Matrix4x4 right = CameraFeedBackdrop.PictureTransform(4);
            NearVector(c, "landscape right: origin", right.ApplyToPoint(Vector3.Zero), new Vector3(1f, 1f, 0f), 1e-5f);
            NearVector(c, "landscape right: turned 180", right.ApplyToPoint(new Vector3(1f, 1f, 0f)), new Vector3(0f, 0.25f, 0f), 1e-5f);
            NearVector(c, "portrait and unknown alike", CameraFeedBackdrop.PictureTransform(0).ApplyToPoint(new Vector3(1f, 0f, 0f)),
                       CameraFeedBackdrop.PictureTransform(1).ApplyToPoint(new Vector3(1f, 0f, 0f)), 0f);
            NearVector(c, "landscape left", CameraFeedBackdrop.PictureTransform(3).ApplyToPoint(new Vector3(1f, 1f, 0f)), new Vector3(1f, 0.75f, 0f), 1e-5f);
            return c.Text();
        }
    }
}
