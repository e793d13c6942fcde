using System;
using System.Globalization;
using System.Text;
using OrvelEngine;

namespace OrvelMeshTests
{
    // Builds and reads meshes through the managed Mesh and MeshFilter, answering in text, so that
    // the native tests see what a script sees.
    public static class MeshProbe
    {
        static string F(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        static string Join(int[] values)
        {
            if (values == null)
                return "null";
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < values.Length; ++i)
                text.Append(i == 0 ? "" : " ").Append(values[i]);
            return text.ToString();
        }

        static int[] Parse(string text)
        {
            string[] parts = text.Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries);
            int[] values = new int[parts.Length];
            for (int i = 0; i < parts.Length; ++i)
                values[i] = int.Parse(parts[i], CultureInfo.InvariantCulture);
            return values;
        }

        static Vector3[] Points(int count)
        {
            Vector3[] points = new Vector3[count];
            for (int i = 0; i < count; ++i)
                points[i] = new Vector3(i, i % 2, 0);
            return points;
        }

        static string Kind(Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }

        // The triangles the strip gives on a mesh of enough vertices.
        public static string StripTriangles(string strip)
        {
            Mesh mesh = new Mesh();
            mesh.vertices = Points(8);
            mesh.SetTriangleStrip(Parse(strip), 0);
            return Join(mesh.GetTriangles(0));
        }

        // Triangles made into one strip and back again.
        public static string StripRoundTrip(string triangles)
        {
            Mesh mesh = new Mesh();
            mesh.vertices = Points(8);
            mesh.triangles = Parse(triangles);
            int[] strip = mesh.GetTriangleStrip(0);
            mesh.SetTriangleStrip(strip, 0);
            return Join(Canonical(mesh.triangles));
        }

        // Each triangle rotated to start at its smallest index, the triangles in order.
        static int[] Canonical(int[] triangles)
        {
            int count = triangles.Length / 3;
            long[] keys = new long[count];
            for (int t = 0; t < count; ++t)
            {
                int a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
                while (a > b || a > c)
                {
                    int first = a;
                    a = b;
                    b = c;
                    c = first;
                }
                keys[t] = ((long)a << 32) | ((long)b << 16) | (long)c;
            }
            Array.Sort(keys);
            int[] result = new int[3 * count];
            for (int t = 0; t < count; ++t)
            {
                result[3 * t] = (int)(keys[t] >> 32);
                result[3 * t + 1] = (int)((keys[t] >> 16) & 0xFFFF);
                result[3 * t + 2] = (int)(keys[t] & 0xFFFF);
            }
            return result;
        }

        // Every channel set on three vertices and read back.
        public static string Channels()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new[] { new Vector3(0, 0, 0), new Vector3(2, 0, 0), new Vector3(0, 4, 1) };
            mesh.normals = new[] { new Vector3(0, 0, 1), new Vector3(0, 1, 0), new Vector3(1, 0, 0) };
            mesh.tangents = new[] { new Vector4(1, 0, 0, -1), new Vector4(0, 1, 0, 1), new Vector4(0, 0, 1, 1) };
            mesh.uv = new[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0.25f, 1) };
            mesh.uv2 = new[] { new Vector2(0.5f, 0.5f), new Vector2(1, 1), new Vector2(0, 0.75f) };
            mesh.colors = new[] { new Color(1, 0, 0, 1), new Color(0.5f, 2, -1, 1), new Color(0, 0, 1, 0) };
            mesh.Optimize();
            StringBuilder text = new StringBuilder();
            Vector3 v = mesh.vertices[2];
            Vector3 n = mesh.normals[1];
            Vector4 t = mesh.tangents[0];
            Vector2 uv = mesh.uv[2];
            Vector2 uv2 = mesh.uv2[2];
            Color c = mesh.colors[1];
            Color32 c32 = mesh.colors32[1];
            text.Append("count ").Append(mesh.vertexCount);
            text.Append(" v ").Append(F(v.x)).Append(",").Append(F(v.y)).Append(",").Append(F(v.z));
            text.Append(" n ").Append(F(n.x)).Append(",").Append(F(n.y)).Append(",").Append(F(n.z));
            text.Append(" t ").Append(F(t.x)).Append(",").Append(F(t.w));
            text.Append(" uv ").Append(F(uv.x)).Append(",").Append(F(uv.y));
            text.Append(" uv2 ").Append(F(uv2.x)).Append(",").Append(F(uv2.y));
            text.Append(" color ").Append(F(c.r)).Append(",").Append(F(c.g)).Append(",").Append(F(c.b));
            text.Append(" color32 ").Append(c32.r).Append(",").Append(c32.g).Append(",").Append(c32.b).Append(",").Append(c32.a);
            mesh.colors32 = new[] { new Color32(1, 2, 3, 4), new Color32(5, 6, 7, 8), new Color32(9, 10, 11, 12) };
            text.Append(" back ").Append(mesh.colors32[2].b);
            // A null array removes the channel.
            mesh.uv2 = null;
            text.Append(" uv2 after null ").Append(mesh.uv2.Length);
            Bounds b = mesh.bounds;
            text.Append(" bounds ").Append(F(b.center.y)).Append(",").Append(F(b.extents.y));
            mesh.bounds = new Bounds(new Vector3(1, 1, 1), new Vector3(4, 4, 4));
            text.Append(" set ").Append(F(mesh.bounds.extents.x));
            return text.ToString();
        }

        // uv1 is a second name of uv2; Clear () keeps the channels the mesh had (they come back
        // zeroed with new vertices), Clear (false) drops them.
        public static string SecondUVAndClear()
        {
            Vector3[] three = new[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0) };
            Mesh mesh = new Mesh();
            mesh.vertices = three;
            mesh.uv1 = new[] { new Vector2(0.5f, 0.25f), new Vector2(1, 1), new Vector2(0, 0) };
            mesh.normals = new[] { new Vector3(0, 0, 1), new Vector3(0, 0, 1), new Vector3(0, 0, 1) };
            StringBuilder text = new StringBuilder();
            text.Append("uv2 ").Append(F(mesh.uv2[0].x)).Append(",").Append(F(mesh.uv2[0].y));
            mesh.Clear();
            text.Append(" cleared ").Append(mesh.vertexCount);
            mesh.vertices = three;
            text.Append(" normals ").Append(mesh.normals.Length).Append(" z ").Append(F(mesh.normals[0].z)).Append(" uv1 ").Append(mesh.uv1.Length);
            mesh.Clear(false);
            mesh.vertices = three;
            text.Append(" after Clear(false) ").Append(mesh.normals.Length).Append(" ").Append(mesh.uv2.Length);
            return text.ToString();
        }

        // Skin records and bind poses as stored, byte for byte.
        public static string Skin()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = Points(2);
            BoneWeight w = new BoneWeight();
            w.weight0 = 0.75f;
            w.weight1 = 0.25f;
            w.boneIndex0 = 3;
            w.boneIndex1 = 1;
            string empty = "empty " + mesh.boneWeights.Length + "/" + mesh.bindposes.Length;
            mesh.boneWeights = new[] { w, w };
            Matrix4x4 pose = Matrix4x4.identity;
            pose.m03 = 5;
            mesh.bindposes = new[] { Matrix4x4.identity, pose };
            BoneWeight back = mesh.boneWeights[1];
            Matrix4x4 backPose = mesh.bindposes[1];
            return empty + " weights " + mesh.boneWeights.Length + " " + F(back.weight0) + "/" + back.boneIndex0 + " " +
                   F(back.weight1) + "/" + back.boneIndex1 + " poses " + mesh.bindposes.Length + " m03 " + F(backPose.m03);
        }

        // Sub-mesh bookkeeping on a mesh of three sub-meshes.
        public static string SubMeshes()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = Points(6);
            mesh.subMeshCount = 3;
            mesh.SetTriangles(new[] { 0, 1, 2 }, 0);
            mesh.SetIndices(new[] { 3, 4 }, MeshTopology.Lines, 1);
            mesh.SetTriangles(new[] { 3, 4, 5 }, 2);
            StringBuilder text = new StringBuilder();
            text.Append("count ").Append(mesh.subMeshCount);
            text.Append(" topology ").Append((int)mesh.GetTopology(1)).Append(" ").Append((int)mesh.GetTopology(-1));
            text.Append(" indices ").Append(Join(mesh.GetIndices(1)));
            text.Append(" all ").Append(Join(mesh.triangles));
            mesh.subMeshCount = -1;
            text.Append(" after negative ").Append(mesh.subMeshCount);
            // Refused indices change nothing; good ones on sub-mesh 2 keep the count.
            mesh.triangles = new[] { 0, 1, 6 };
            mesh.SetIndices(new[] { 0, 1, 2 }, (MeshTopology)9, 0);
            text.Append(" after refused ").Append(mesh.subMeshCount).Append(" ").Append((int)mesh.GetTopology(0));
            mesh.SetTriangles(new[] { 5, 4, 3 }, 2);
            text.Append(" after sub-mesh 2 ").Append(mesh.subMeshCount).Append(" ").Append(Join(mesh.GetTriangles(2)));
            mesh.triangles = new[] { 2, 1, 0 };
            text.Append(" after set ").Append(mesh.subMeshCount).Append(" ").Append(Join(mesh.triangles));
            return text.ToString();
        }

        // Channel arrays that do not fit, and more vertices than a mesh may hold.
        public static string BadSizes()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = Points(3);
            mesh.triangles = new[] { 0, 1, 2 };
            mesh.normals = new Vector3[2];
            mesh.colors32 = new Color32[4];
            mesh.boneWeights = new BoneWeight[1];
            mesh.vertices = Points(65536);
            mesh.vertices = Points(2);
            return "vertices " + mesh.vertexCount + " normals " + mesh.normals.Length + " colors " + mesh.colors32.Length +
                   " weights " + mesh.boneWeights.Length;
        }

        public static string BlendShapes(Mesh mesh, string name)
        {
            string text = "count " + mesh.blendShapeCount + " index " + mesh.GetBlendShapeIndex(name);
            for (int i = -1; i <= mesh.blendShapeCount; ++i)
            {
                try
                {
                    text += " [" + mesh.GetBlendShapeName(i) + "]";
                }
                catch (Exception e)
                {
                    text += " " + Kind(e);
                }
            }
            return text;
        }

        // What a script reads from a mesh it may not touch; the calls without a guard still work.
        public static string Unreadable(Mesh mesh)
        {
            string text = "readable " + mesh.isReadable + " vertices " + mesh.vertices.Length + " colors " + mesh.colors.Length +
                          " triangles " + mesh.triangles.Length + " sub-mesh " + mesh.GetTriangles(0).Length;
            mesh.vertices = Points(1);
            mesh.triangles = new int[0];
            mesh.RecalculateNormals();
            return text + " count " + mesh.vertexCount + " strip " + mesh.GetTriangleStrip(0).Length;
        }

        public static void MarkAndUpload(Mesh mesh)
        {
            mesh.MarkDynamic();
            mesh.UploadMeshData(false);
        }

        // Three triangles on one edge make no strip.
        public static string NoStrip()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = Points(5);
            mesh.triangles = new[] { 0, 1, 2, 1, 0, 3, 0, 1, 4 };
            return "strip " + mesh.GetTriangleStrip(0).Length;
        }

        public static Mesh NewMesh()
        {
            return new Mesh();
        }

        // The creation call given no wrapper, as reflection can make it.
        public static string CreateWithoutWrapper()
        {
            try
            {
                typeof(Mesh).GetMethod("Internal_Create", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static)
                    .Invoke(null, new object[] { null });
                return "made";
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                return Kind(e.InnerException);
            }
        }

        public static string Vertices(Mesh mesh)
        {
            return mesh.vertexCount + " " + mesh.vertices.Length + " " + mesh.normals.Length;
        }

        public static string Call(Mesh mesh)
        {
            try
            {
                return "count " + mesh.vertexCount;
            }
            catch (Exception e)
            {
                return Kind(e);
            }
        }

        // A ribbon of quads along x, waving in y, built at run time and handed to the filter.
        public static Mesh Ribbon(MeshFilter filter, int segments)
        {
            Vector3[] vertices = new Vector3[2 * (segments + 1)];
            Vector2[] uv = new Vector2[vertices.Length];
            Color[] colors = new Color[vertices.Length];
            for (int i = 0; i <= segments; ++i)
            {
                float x = i / (float)segments;
                float y = (float)Math.Sin(x * 6.28318f) * 0.25f;
                vertices[2 * i] = new Vector3(x, y, 0);
                vertices[2 * i + 1] = new Vector3(x, y + 0.2f, 0);
                uv[2 * i] = new Vector2(x, 0);
                uv[2 * i + 1] = new Vector2(x, 1);
                colors[2 * i] = new Color(x, 0.5f, 1 - x, 1);
                colors[2 * i + 1] = colors[2 * i];
            }
            int[] triangles = new int[6 * segments];
            for (int i = 0; i < segments; ++i)
            {
                int a = 2 * i;
                triangles[6 * i] = a;
                triangles[6 * i + 1] = a + 1;
                triangles[6 * i + 2] = a + 2;
                triangles[6 * i + 3] = a + 2;
                triangles[6 * i + 4] = a + 1;
                triangles[6 * i + 5] = a + 3;
            }
            Mesh mesh = new Mesh();
            mesh.vertices = vertices;
            mesh.uv = uv;
            mesh.colors = colors;
            mesh.triangles = triangles;
            mesh.RecalculateNormals();
            filter.mesh = mesh;
            return mesh;
        }
    }
}
