using System;
using OrvelEngine;

namespace DanceFloor
{
    // A ring of flat-topped panels standing round the object's vertical axis, one panel (and one
    // sub-mesh) per material of its renderer, so that a stage shows several images round the dancers.
    public class PanelRingMesh : MonoBehaviour
    {
        public MeshFilter meshFilter;
        public Vector2 panelSize;
        public Vector2 altPanelSize;
        public float baseHeight = 1.0f;
        public float radius = 10.0f;

        void Start()
        {
            meshFilter = GetComponent<MeshFilter>();
            if (meshFilter == null)
                return;
            meshFilter.mesh = new Mesh();
            BuildPanels();
        }

        void Update() { }

        public Vector3 RingPoint(float angle, float height)
        {
            return new Vector3(radius * Mathf.Sin(angle), baseHeight + height, radius * Mathf.Cos(angle));
        }

        public void BuildPanels()
        {
            if (meshFilter == null || renderer == null)
                return;
            Material[] materials = renderer.sharedMaterials;
            int n = materials != null ? materials.Length : 0;
            if (n == 0)
                return;
            Mesh mesh = meshFilter.mesh;
            Vector3[] vertices;
            Vector2[] uv;
            Color[] colours;
            int[][] triangles;
            Build(n, out vertices, out uv, out colours, out triangles);
            mesh.Clear();
            mesh.vertices = vertices;
            mesh.uv = uv;
            mesh.colors = colours;
            mesh.subMeshCount = n;
            for (int i = 0; i < n; ++i)
                mesh.SetTriangles(triangles[i], i);
            mesh.RecalculateNormals();
        }

        // The ring's geometry for n panels: four corners each, centred at 2 pi i / n.
        public void Build(int n, out Vector3[] vertices, out Vector2[] uv, out Color[] colours, out int[][] triangles)
        {
            vertices = new Vector3[4 * n];
            uv = new Vector2[4 * n];
            colours = new Color[4 * n];
            triangles = new int[n][];
            float w = panelSize.x / radius;
            float h = panelSize.y;
            for (int i = 0; i < n; ++i)
            {
                float c = 2f * (float)Math.PI / n * i;
                int b = 4 * i;
                vertices[b] = RingPoint(c - w, -h);
                vertices[b + 1] = RingPoint(c - w, h);
                vertices[b + 2] = RingPoint(c + w, h);
                vertices[b + 3] = RingPoint(c + w, -h);
                uv[b] = new Vector2(0f, 0f);
                uv[b + 1] = new Vector2(0f, 1f);
                uv[b + 2] = new Vector2(1f, 1f);
                uv[b + 3] = new Vector2(1f, 0f);
                for (int k = 0; k < 4; ++k)
                    colours[b + k] = new Color(1f, 1f, 1f, 1f);
                triangles[i] = new int[] { b, b + 2, b + 1, b, b + 3, b + 2 };
            }
        }
    }
}
