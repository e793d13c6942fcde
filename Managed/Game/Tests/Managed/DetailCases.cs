using System;
using DanceFloor;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace GameScriptTests
{
    // The character detail: weighted looks, faces, swing bones, the beat swing, chains, the panel
    // ring, the input helpers, the scene settings' tables and the mask effect's sizes.
    public static class DetailCases
    {
        static void NearVector(Cases c, string name, Vector3 got, Vector3 expected, float tolerance)
        {
            c.Near(name + ".x", got.x, expected.x, tolerance);
            c.Near(name + ".y", got.y, expected.y, tolerance);
            c.Near(name + ".z", got.z, expected.z, tolerance);
        }

        static bool Finite(Vector3 v)
        {
            return !float.IsNaN(v.x) && !float.IsNaN(v.y) && !float.IsNaN(v.z) && !float.IsInfinity(v.x) &&
                   !float.IsInfinity(v.y) && !float.IsInfinity(v.z);
        }

        public static string Looks()
        {
            Cases c = new Cases();
            // Weights 1 and 3: r = truncate(u x 4); r 0 picks the first, 1 to 3 the second.
            HairTypeData[] presets = { new HairTypeData { weight = 1 }, new HairTypeData { weight = 3, useSecond = true } };
            int[] expected = { 0, 1, 1, 1 };
            for (int r = 0; r < 4; ++r)
                c.Same("weights 1, 3 at r " + r, WeightedChoice.IndexForUnit(presets, p => p.weight, (r + 0.5f) / 4f), expected[r]);
            c.Same("records are created with weight 10", new TextureSet().weight + new TextureSet1().weight + new TextureSetDouble().weight +
                                                             new TextureSetWithMark().weight + new BodyTypeData().weight, 50);
            // All weights 0: nothing passes, the pick fails.
            BodyTypeData[] none = { new BodyTypeData { weight = 0 }, new BodyTypeData { weight = 0 } };
            c.Same("all weights 0", WeightedChoice.IndexForUnit(none, b => b.weight, 0.5f), -1);
            c.Same("no records", WeightedChoice.IndexForUnit(new TextureSet[0], s => s.weight, 0.5f), -1);

            // The hair bead: a closed unit-diameter sphere of 120 triangles, normals out, every
            // triangle wound as the built-in sphere's (its edge cross product points outwards).
            Vector3[] beadVertices, beadNormals;
            Vector2[] beadUV;
            int[] beadTriangles;
            DancerDetail.BeadGeometry(out beadVertices, out beadNormals, out beadUV, out beadTriangles);
            c.Same("bead triangles", beadTriangles.Length / 3, 120);
            bool onSphere = beadVertices.Length == beadNormals.Length;
            for (int i = 0; onSphere && i < beadVertices.Length; ++i)
                onSphere = Math.Abs(beadVertices[i].length - 0.5f) < 1e-5f && (beadNormals[i] * 0.5f - beadVertices[i]).length < 1e-5f;
            c.True("bead vertices on the sphere with outward normals", onSphere);
            int outward = 0;
            for (int t = 0; t < beadTriangles.Length; t += 3)
            {
                Vector3 a = beadVertices[beadTriangles[t]], b = beadVertices[beadTriangles[t + 1]], d = beadVertices[beadTriangles[t + 2]];
                Vector3 edges = Vector3.Cross(b - a, d - a);
                if (edges.length > 1e-6f && Vector3.Dot(edges, a + b + d) > 0f)
                    ++outward;
            }
            c.Same("bead triangles wound as the built-in sphere's", outward, beadTriangles.Length / 3);
            // Weights 10, 10, 0: the third is never drawn, however close to 1 the draw comes.
            TextureSet[] sets = { new TextureSet(), new TextureSet(), new TextureSet { weight = 0 } };
            int[] counts = new int[3];
            for (int i = 0; i < 200; ++i)
                ++counts[WeightedChoice.IndexForUnit(sets, s => s.weight, i / 200f)];
            c.Same("weights 10, 10, 0 give the first half", counts[0], 100);
            c.Same("and the second half", counts[1], 100);
            c.Same("never the third", counts[2], 0);
            c.Same("a draw just below 1 stays in the list", WeightedChoice.IndexForUnit(sets, s => s.weight, 0.99999f), 1);
            ShowEvent[] events = { new ShowEvent(), new ShowEvent() };
            c.Same("show events 1, 1 at 1.0 take the first", WeightedChoice.Index(events, e => e.weight, 1.0f), 0);
            return c.Text();
        }

        public static string Faces()
        {
            Cases c = new Cases();
            // (inCurrent, inNext, inTransition, transition time) -> how far toward "to".
            object[,] mixes = {
                { "outside the state", false, false, false, 0.4f, 0f },
                { "inside the state", true, false, false, 0.4f, 1f },
                { "fading in", false, true, true, 0.25f, 0.25f },
                { "fading out", true, false, true, 0.25f, 0.75f },
                { "between two other states", false, false, true, 0.25f, 0f },
                { "from the state to itself", true, true, true, 0.25f, 0.75f },
            };
            for (int row = 0; row < mixes.GetLength(0); ++row)
                c.Near((string)mixes[row, 0], StateBlendShapeFace.Mix((bool)mixes[row, 1], (bool)mixes[row, 2], (bool)mixes[row, 3], (float)mixes[row, 4]),
                       (float)mixes[row, 5], 1e-6f);
            FaceWeightPair pair = new FaceWeightPair { fromWeight = 10f, toWeight = 90f, alternateFromWeight = 0f, alternateToWeight = 40f };
            c.Near("plain weights halfway", StateBlendShapeFace.Weight(pair, false, 0.5f), 50f, 1e-4f);
            c.Near("alternate weights inside", StateBlendShapeFace.Weight(pair, true, 1f), 40f, 1e-4f);
            c.Near("a time past 1 is clamped", StateBlendShapeFace.Weight(pair, false, 1.5f), 90f, 1e-4f);

            // Blink: equal speeds of 0.5 halve the distance each frame; reaching the target closes
            // and starts opening in the same frame.
            bool closed = false;
            float w = RandomBlink.Step(0f, 80f, ref closed, 0.5f, 0.5f);
            c.Near("closing halves the way", w, 40f, 1e-4f);
            c.False("not closed yet", closed);
            w = RandomBlink.Step(79.9f, 80f, ref closed, 0.5f, 0.5f);
            c.True("reaching the target closes", closed);
            c.Near("and opens at once", w, 40f, 1e-4f);
            w = RandomBlink.Step(0.2f, 80f, ref closed, 0.5f, 0.5f);
            c.Near("nearly open snaps to 0", w, 0f, 0f);
            c.Near("above the height the goal is 0", HeightDrivenShape.Goal(2f, 1f, 50f), 0f, 0f);
            c.Near("at the height too", HeightDrivenShape.Goal(1f, 1f, 50f), 0f, 0f);
            c.Near("below it the depth times the factor", HeightDrivenShape.Goal(0.5f, 1f, 50f), 25f, 1e-4f);
            c.Near("clamped at 100", HeightDrivenShape.Goal(-10f, 1f, 50f), 100f, 0f);
            return c.Text();
        }

        // A bone at the origin with its child one unit along -x (the default bone axis).
        static SwingBone MakeBone<T>(GameObject root, Vector3 at) where T : SwingBone
        {
            root.transform.position = at;
            GameObject tip = new GameObject("Tip");
            tip.transform.parent = root.transform;
            tip.transform.position = at + new Vector3(-1f, 0f, 0f);
            SwingBone bone = root.AddComponent<T>();
            bone.child = tip.transform;
            bone.Settle();
            return bone;
        }

        public static string SwingBones()
        {
            Cases c = new Cases();
            GameObject root = new GameObject("Swing");
            SwingBone bone = MakeBone<SwingBone>(root, new Vector3(0f, 2f, 0f));
            c.Near("the length is the child's distance", bone.springLength, 1f, 1e-5f);
            // A paused frame changes nothing and makes no NaN.
            bone.prevTipPos = bone.currTipPos + new Vector3(0f, 0.1f, 0f);
            Vector3 tipBefore = bone.currTipPos;
            Quaternion rotationBefore = root.transform.rotation;
            root.transform.localRotation = Quaternion.Euler(0f, 0f, 30f);
            bone.UpdateSpring(false, 0f);
            NearVector(c, "dt 0 keeps the tip", bone.currTipPos, tipBefore, 0f);
            c.Near("dt 0 keeps the turn", Quaternion.Angle(root.transform.localRotation, Quaternion.Euler(0f, 0f, 30f)), 0f, 1e-3f);
            bone.UpdateSpring(false, -0.01f);
            c.True("a negative dt leaves the tip finite", Finite(bone.currTipPos) && Finite(bone.prevTipPos));
            root.transform.rotation = rotationBefore;

            // No forces: the tip keeps moving at the same speed over the sphere of its length.
            bone.stiffnessForce = 0f;
            bone.dragForce = 0f;
            bone.springForce = new Vector3(0f, 0f, 0f);
            bone.currTipPos = new Vector3(-1f, 2f, 0f);
            bone.prevTipPos = new Vector3(-1f, 2f, -0.01f);
            float[] steps = new float[3];
            for (int i = 0; i < 3; ++i)
            {
                Vector3 previous = bone.currTipPos;
                bone.UpdateSpring(false, 1f / 60f);
                steps[i] = Vector3.Distance(previous, bone.currTipPos);
                c.Near("the tip stays at the length, step " + i, Vector3.Distance(bone.currTipPos, root.transform.position), 1f, 1e-4f);
            }
            c.Near("constant speed", steps[2], steps[0], 1e-4f);
            c.True("and it moves", steps[0] > 0.009f);

            // followRatio 1 turns the bone fully onto the tip.
            bone.followRatio = 1f;
            bone.currTipPos = bone.prevTipPos = new Vector3(0f, 1f, 0f);
            bone.UpdateSpring(false, 1f / 60f);
            NearVector(c, "followRatio 1 aims at the tip", root.transform.TransformDirection(bone.boneAxis), new Vector3(0f, -1f, 0f), 1e-3f);
            bone.followRatio = 0f;
            bone.currTipPos = bone.prevTipPos = new Vector3(0f, 3f, 0f);
            bone.UpdateSpring(false, 1f / 60f);
            NearVector(c, "followRatio 0 keeps the rest turn", root.transform.TransformDirection(bone.boneAxis), new Vector3(-1f, 0f, 0f), 1e-3f);

            // A collider sphere on the tip pushes it to its surface.
            GameObject ball = new GameObject("Ball");
            ball.transform.position = new Vector3(-1f, 2f, 0f);
            SwingCollider sphere = ball.AddComponent<SwingCollider>();
            sphere.radius = 0.3f;
            bone.colliders = new SwingCollider[] { null, sphere };
            bone.currTipPos = bone.prevTipPos = new Vector3(-1f, 2.01f, 0f);
            bone.UpdateSpring(false, 1f / 60f);
            c.True("the tip is pushed out of the sphere", Vector3.Distance(bone.currTipPos, ball.transform.position) > 0.3f);
            c.Near("and keeps its length", Vector3.Distance(bone.currTipPos, root.transform.position), 1f, 1e-4f);

            Vector3 tip = new Vector3(2f, 0f, 0f);
            c.True("outside the inner sphere is pulled in", SwingBone.PullIn(ref tip, new Vector3(0f, 0f, 0f), 1f));
            NearVector(c, "onto its surface", tip, new Vector3(1f, 0f, 0f), 1e-5f);
            tip = new Vector3(0.5f, 0f, 0f);
            c.False("inside it stays", SwingBone.PullIn(ref tip, new Vector3(0f, 0f, 0f), 1f));

            // The floor: SwingBone keeps its radius above y 0; ScaledSwingBone with floor radius 0 ignores it.
            GameObject low = new GameObject("Low");
            SwingBone plain = MakeBone<SwingBone>(low, new Vector3(0f, 0.5f, 0f));
            plain.floorRadius = 0f;
            plain.springForce = new Vector3(0f, -0.005f, 0f);
            plain.stiffnessForce = 0f;
            GameObject lowScaled = new GameObject("LowScaled");
            SwingBone scaled = MakeBone<ScaledSwingBone>(lowScaled, new Vector3(0f, 0.5f, 0f));
            scaled.floorRadius = 0f;
            scaled.springForce = new Vector3(0f, -0.005f, 0f);
            scaled.stiffnessForce = 0f;
            for (int i = 0; i < 200; ++i)
            {
                plain.UpdateSpring(false, 1f / 60f);
                scaled.UpdateSpring(false, 1f / 60f);
            }
            c.True("SwingBone stays on the floor: " + plain.currTipPos.y, plain.currTipPos.y > 0.03f);
            c.True("ScaledSwingBone without a floor sinks through it", scaled.currTipPos.y < -0.4f);
            foreach (GameObject o in new GameObject[] { root, ball, low, lowScaled })
                Object.DestroyImmediate(o);
            return c.Text();
        }

        public static string BeatAndChains()
        {
            Cases c = new Cases();
            float phase = 0.33f;
            c.False("a third of the cycle is closed", BeatSwing.Open(ref phase, 1f));
            phase = 0.331f;
            c.True("just above it is open", BeatSwing.Open(ref phase, 1f));
            phase = 2.5f;
            c.True("the phase wraps", BeatSwing.Open(ref phase, 1f));
            c.Near("into the cycle", phase, 0.5f, 1e-5f);
            foreach (float cycle in new float[] { 0f, -1f })
            {
                phase = 0.5f;
                c.False("cycle " + cycle + " gives no swing", BeatSwing.Open(ref phase, cycle));
                c.True("and a finite phase", !float.IsNaN(phase));
            }

            GameObject owner = new GameObject("Swing Pair");
            GameObject left = new GameObject("Left");
            GameObject right = new GameObject("Right");
            BeatSwing swing = owner.AddComponent<BeatSwing>();
            swing.enabled = false;
            swing.leftPart = left.transform;
            swing.rightPart = right.transform;
            for (int i = 0; i < 16; ++i)
                swing.speedHistory[i] = 1f;
            swing.phase = 0.5f;
            for (int i = 0; i < 20; ++i)
                swing.Step(true, 1f, 0f, 1f);
            c.Near("in the open phase the parts open", swing.angle, 5f, 0f);
            c.Near("the left part turns by minus the angle", Quaternion.Angle(left.transform.localRotation, Quaternion.Euler(0f, -5f, 0f)), 0f, 1e-2f);
            c.Near("the right by plus", Quaternion.Angle(right.transform.localRotation, Quaternion.Euler(0f, 5f, 0f)), 0f, 1e-2f);
            for (int i = 0; i < 20; ++i)
                swing.Step(false, 1f, 0.1f, 1f);
            c.Near("outside the state the parts close", swing.angle, 0f, 0f);
            c.Near("and the phase keeps its value", swing.phase, 0.5f, 0f);
            swing.cycleLength = 0f;
            for (int i = 0; i < 5; ++i)
                swing.Step(true, 1f, 0.1f, 1f);
            c.Near("a zero cycle never opens", swing.angle, 0f, 0f);
            foreach (GameObject o in new GameObject[] { owner, left, right })
                Object.DestroyImmediate(o);

            NearVector(c, "axis mode 4", ChainRotationRetarget.Remap(new Vector3(1f, 2f, 3f), 4, 0), new Vector3(3f, 1f, 2f), 0f);
            NearVector(c, "axis mode 5", ChainRotationRetarget.Remap(new Vector3(1f, 2f, 3f), 5, 0), new Vector3(2f, 3f, 1f), 0f);
            NearVector(c, "axis mode 2 with flips x and z", ChainRotationRetarget.Remap(new Vector3(1f, 2f, 3f), 2, 5), new Vector3(-1f, 3f, -2f), 0f);
            NearVector(c, "an unknown mode", ChainRotationRetarget.Remap(new Vector3(1f, 2f, 3f), 9, 2), new Vector3(1f, -2f, 3f), 0f);

            GameObject spinnerObject = new GameObject("Spinner");
            LaggingSpinner spinner = spinnerObject.AddComponent<LaggingSpinner>();
            float speed = 0.7f;
            for (int i = 0; i < 20; ++i)
                speed = spinner.NextSpeed(speed, 0f, 1f / 60f);
            c.Near("a still spinner settles at the least speed", speed, spinner.minSpeed, 0f);
            c.Near("a moved one speeds up to at most the most", spinner.NextSpeed(0.5f, 1e6f, 1f), spinner.maxSpeed, 0f);
            Object.DestroyImmediate(spinnerObject);
            return c.Text();
        }

        public static string RingAndInput()
        {
            Cases c = new Cases();
            GameObject ringObject = new GameObject("Ring");
            PanelRingMesh ring = ringObject.AddComponent<PanelRingMesh>();
            ring.panelSize = new Vector2(1f, 0.5f);
            Vector3[] vertices;
            Vector2[] uv;
            Color[] colours;
            int[][] triangles;
            ring.Build(1, out vertices, out uv, out colours, out triangles);
            c.Same("one panel has four corners", vertices.Length, 4);
            c.Near("centred at angle 0: left edge", vertices[0].x, -10f * (float)Math.Sin(0.1), 1e-4f);
            c.Near("right edge", vertices[3].x, 10f * (float)Math.Sin(0.1), 1e-4f);
            c.True("on the +z side", vertices[0].z > 9.9f && vertices[2].z > 9.9f);
            c.Near("bottom at base minus half height", vertices[0].y, 0.5f, 1e-5f);
            c.Near("top at base plus half height", vertices[1].y, 1.5f, 1e-5f);
            c.Same("its triangles", string.Join(",", Array.ConvertAll(triangles[0], i => i.ToString())), "0,2,1,0,3,2");
            ring.Build(4, out vertices, out uv, out colours, out triangles);
            c.Same("four panels, four sub-meshes", triangles.Length, 4);
            c.Same("the last sub-mesh's first index", triangles[3][0], 12);
            NearVector(c, "the second panel faces +x", (vertices[4] + vertices[7]) * 0.5f, new Vector3(10f * (float)Math.Cos(0.1), 0.5f, 0f), 1e-3f);
            Object.DestroyImmediate(ringObject);

            // Shakes: (frames of (dt, event, x)) -> state after the last.
            GameObject shakeObject = new GameObject("Shake");
            ShakeDetector shake = shakeObject.AddComponent<ShakeDetector>();
            object[][] runs = {
                new object[] { "left, right, centre", 3, 0.1f, true, -0.9f, 0.1f, true, 0.9f, 0.1f, true, 0f },
                new object[] { "a right tilt alone does nothing", 0, 0.1f, true, 0.9f },
                new object[] { "too slow resets before the centre", 0, 0.1f, true, -0.9f, 0.5f, true, 0.9f, 0.6f, true, 0f },
                new object[] { "frames without events keep the state", 2, 0.1f, true, -0.9f, 0.1f, true, 0.9f, 0.1f, false, 0f, 0.1f, false, 0f },
                new object[] { "the next event after a shake", 0, 0.1f, true, -0.9f, 0.1f, true, 0.9f, 0.1f, true, 0f, 0.1f, true, 0.9f },
            };
            foreach (object[] run in runs)
            {
                shake.shakeState = 0;
                shake.shakeTimer = 0f;
                for (int i = 2; i + 2 < run.Length; i += 3)
                    shake.Step((float)run[i], (bool)run[i + 1], (float)run[i + 2]);
                c.Same((string)run[0], shake.shakeState, (int)run[1]);
            }
            Object.DestroyImmediate(shakeObject);
            NearVector(c, "opposite arrows cancel", ArrowKeyMover.Move(new Vector3(1f, 2f, 3f), 0.1f, true, true, true, true), new Vector3(1f, 2f, 3f), 1e-6f);
            NearVector(c, "up and left", ArrowKeyMover.Move(new Vector3(0f, 0f, 0f), 0.1f, true, false, false, true), new Vector3(-0.1f, 0f, 0.1f), 1e-6f);
            return c.Text();
        }

        public static string SettingsAndMask()
        {
            Cases c = new Cases();
            CatalogueTables tables = new CatalogueTables();
            SceneDefaults defaults = new SceneDefaults();
            c.Same("14 dancers", tables.dancers.Length, 14);
            c.Same("3 stages", tables.stages.Length, 3);
            c.Same("the first dancer is the default", tables.dancers[0].key, defaults.dancerKey);
            c.Same("the first stage is the default", tables.stages[0].key, defaults.stageKey);
            c.Same("the default stage", defaults.stageKey, "EqualizerW0000");
            c.True("the default dancer key is short", defaults.dancerKey.Length <= 11);
            c.Same("six reserved references", defaults.reserved.Length, 6);
            SceneSettingsAsset asset = new SceneSettingsAsset();
            if (asset == null)
                c.True("a settings asset can be made", false);
            else
            {
                asset.BuildMaps();
                c.Same("names by dancer", asset.nameByDancer.Count, 14);
                c.Same("the scene of the second stage", asset.sceneByStage["Hall0000"], "Hall");
                c.Same("a kind by its member name", asset.kindByDancer["Tamsin0000"], "Humanoid");
                c.Same("the variant's member name", asset.variantByDancer["Egg0000"], "Standard");
                c.Same("the empty group", asset.groupByDancer["Rook0000"], "---");
                Object.DestroyImmediate(asset);
            }
            PlayerPrefs.SetString(SceneSettingsAsset.DancerPreference, "Otter0000");
            c.Same("the default dancer unless forced", defaults.CurrentDancerKey, defaults.dancerKey);
            defaults.forceDancer = true;
            c.Same("the saved dancer when forced", defaults.CurrentDancerKey, "Otter0000");

            // The reduced textures' size.
            int[,] sizes = { { 1024, 768, 4, 256, 192 }, { 1023, 768, 4, 255, 192 }, { 3, 2, 4, 1, 1 }, { 640, 480, 0, 640, 480 } };
            for (int row = 0; row < sizes.GetLength(0); ++row)
            {
                int w, h;
                ReplacementMaskEffect.ReducedSize(sizes[row, 0], sizes[row, 1], sizes[row, 2], out w, out h);
                c.Same(sizes[row, 0] + "x" + sizes[row, 1] + " by " + sizes[row, 2], w + "x" + h, sizes[row, 3] + "x" + sizes[row, 4]);
            }
            return c.Text();
        }
    }
}
