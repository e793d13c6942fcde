using OrvelEngine;

namespace DanceFloor
{
    // Dresses the stage at run time from the booth camera: a ribbon mesh that waves over the
    // stage, the show's logo decoded from the PNG bytes of a text resource, the lamps coloured from
    // a gradient that runs round with the music's time, and a line drawn over the finished frame.
    // Everything goes through the engine's script API; nothing of it is in the stored level.
    public class StageDressing : MonoBehaviour
    {
        const string logoResource = "stage/logo";
        const int ribbonSegments = 24;
        const float ribbonLength = 4.8f;
        const float ribbonWidth = 0.22f;
        const float ribbonHeight = 1.9f;
        const float ribbonDepth = 7.5f;

        Mesh ribbon;
        Vector3[] ribbonVertices;
        Light[] lamps;
        float[] lampIntensities;
        Gradient lampColours;
        Material lineMaterial;

        static void Log(string text) { Debug.Log("StageDressing: " + text); }

        void Start()
        {
            lampColours = MakeLampColours();
            BuildRibbon();
            LoadLogo();
            Object[] found = FindObjectsOfType(typeof(Light));
            lamps = new Light[found.Length];
            lampIntensities = new float[found.Length];
            for (int i = 0; i < found.Length; ++i)
            {
                lamps[i] = (Light)found[i];
                lampIntensities[i] = lamps[i].intensity;
            }
            ColourLamps(0.0f);
            Shader lineShader = Shader.Find("Sprites/Default");
            if (lineShader != null)
                lineMaterial = new Material(lineShader);
            Log("a ribbon of " + ribbon.vertexCount + " vertices and " + ribbon.triangles.Length / 3 + " triangles, " +
                lamps.Length + " lamps coloured from a gradient of " + lampColours.colorKeys.Length + " keys");
        }

        void Update()
        {
            float t = Time.time;
            WaveRibbon(t);
            ColourLamps(t);
        }

        // Warm to violet to cyan and back to warm, so that the colours run round without a jump.
        static Gradient MakeLampColours()
        {
            Gradient gradient = new Gradient();
            GradientColorKey[] colours = new GradientColorKey[] {
                new GradientColorKey(new Color(1.0f, 0.55f, 0.2f), 0.0f),
                new GradientColorKey(new Color(0.75f, 0.3f, 1.0f), 0.35f),
                new GradientColorKey(new Color(0.25f, 0.9f, 1.0f), 0.7f),
                new GradientColorKey(new Color(1.0f, 0.55f, 0.2f), 1.0f),
            };
            GradientAlphaKey[] alphas = new GradientAlphaKey[] { new GradientAlphaKey(1.0f, 0.0f), new GradientAlphaKey(1.0f, 1.0f) };
            gradient.SetKeys(colours, alphas);
            return gradient;
        }

        // Each lamp takes the gradient a step further round than the one before, a full turn every
        // eight seconds; the lamps keep their own intensities.
        void ColourLamps(float t)
        {
            for (int i = 0; i < lamps.Length; ++i)
            {
                if (lamps[i] == null)
                    continue;
                float phase = t * 0.125f + (float)i / lamps.Length;
                lamps[i].color = lampColours.Evaluate(phase - Mathf.Floor(phase));
                lamps[i].intensity = lampIntensities[i];
            }
        }

        // Two rows of vertices along the ribbon, a quad between each pair of columns, coloured
        // along its length from the lamps' gradient; drawn lit by the stage's Diffuse material.
        void BuildRibbon()
        {
            int columns = ribbonSegments + 1;
            ribbonVertices = new Vector3[columns * 2];
            Vector2[] uv = new Vector2[columns * 2];
            Color[] colours = new Color[columns * 2];
            int[] triangles = new int[ribbonSegments * 6];
            for (int c = 0; c < columns; ++c)
            {
                float u = (float)c / ribbonSegments;
                uv[c * 2] = new Vector2(u, 0.0f);
                uv[c * 2 + 1] = new Vector2(u, 1.0f);
                colours[c * 2] = colours[c * 2 + 1] = lampColours.Evaluate(u);
            }
            for (int s = 0; s < ribbonSegments; ++s)
            {
                int v = s * 2;
                int k = s * 6;
                // Wound so that the face turned to the camera (toward -z) is the front.
                triangles[k] = v;
                triangles[k + 1] = v + 1;
                triangles[k + 2] = v + 2;
                triangles[k + 3] = v + 2;
                triangles[k + 4] = v + 1;
                triangles[k + 5] = v + 3;
            }
            ribbon = new Mesh();
            ribbon.name = "Stage Ribbon";
            FillRibbonVertices(0.0f);
            ribbon.vertices = ribbonVertices;
            ribbon.uv = uv;
            ribbon.colors = colours;
            ribbon.triangles = triangles;
            ribbon.RecalculateNormals();
            ribbon.RecalculateBounds();

            GameObject holder = new GameObject("Stage Ribbon");
            MeshFilter filter = holder.AddComponent<MeshFilter>();
            filter.mesh = ribbon;
            MeshRenderer drawer = holder.AddComponent<MeshRenderer>();
            Shader lit = Shader.Find("Diffuse");
            if (lit != null)
            {
                Material material = new Material(lit);
                material.color = new Color(1.0f, 0.85f, 0.95f);
                drawer.material = material;
            }
        }

        // The ribbon's centre line waves up and down and leans toward and away from the camera.
        void FillRibbonVertices(float t)
        {
            for (int c = 0; c <= ribbonSegments; ++c)
            {
                float u = (float)c / ribbonSegments;
                float x = (u - 0.5f) * ribbonLength;
                float y = ribbonHeight + 0.25f * Mathf.Sin(u * 9.0f + t * 2.5f);
                float z = ribbonDepth + 0.4f * Mathf.Cos(u * 5.0f + t * 1.5f);
                ribbonVertices[c * 2] = new Vector3(x, y - ribbonWidth * 0.5f, z);
                ribbonVertices[c * 2 + 1] = new Vector3(x, y + ribbonWidth * 0.5f, z);
            }
        }

        void WaveRibbon(float t)
        {
            if (ribbon == null)
                return;
            FillRibbonVertices(t);
            ribbon.vertices = ribbonVertices;
            ribbon.RecalculateNormals();
            ribbon.RecalculateBounds();
        }

        // The logo's PNG bytes, decoded into a new texture shown on a quad of its own, blended over
        // the stage by its alpha. A missing or damaged logo is reported and the show goes on.
        void LoadLogo()
        {
            TextAsset bytes = Resources.Load(logoResource, typeof(TextAsset)) as TextAsset;
            if (bytes == null)
            {
                Log("no logo: the resource '" + logoResource + "' is missing");
                return;
            }
            Texture2D logo = new Texture2D(2, 2);
            if (!logo.LoadImage(bytes.bytes))
            {
                Log("the logo's " + bytes.bytes.Length + " bytes are no image; the logo is left out");
                return;
            }
            logo.name = "Stage Logo";
            Mesh quad = new Mesh();
            quad.name = "Stage Logo";
            quad.vertices = new Vector3[] {
                new Vector3(-0.5f, -0.5f, 0.0f), new Vector3(-0.5f, 0.5f, 0.0f), new Vector3(0.5f, -0.5f, 0.0f), new Vector3(0.5f, 0.5f, 0.0f)
            };
            quad.uv = new Vector2[] { new Vector2(0, 0), new Vector2(0, 1), new Vector2(1, 0), new Vector2(1, 1) };
            quad.colors = new Color[] { Color.white, Color.white, Color.white, Color.white };
            quad.triangles = new int[] { 0, 1, 2, 2, 1, 3 };
            quad.RecalculateBounds();

            GameObject holder = new GameObject("Stage Logo");
            holder.transform.position = new Vector3(-1.9f, 2.75f, 9.0f);
            holder.transform.localScale = new Vector3(1.1f, 1.1f, 1.1f);
            holder.AddComponent<MeshFilter>().mesh = quad;
            MeshRenderer drawer = holder.AddComponent<MeshRenderer>();
            Shader blended = Shader.Find("Sprites/Default");
            if (blended != null)
            {
                Material material = new Material(blended);
                material.mainTexture = logo;
                drawer.material = material;
            }
            Log("logo " + logo.width + "x" + logo.height + " decoded from " + bytes.bytes.Length + " PNG bytes");
        }

        // Over the finished frame: a thin frame line near the bottom of the screen and, above it, a
        // zigzag whose peaks move with the music's time, in the lamps' current colour.
        void OnPostRender()
        {
            if (lineMaterial == null || !lineMaterial.SetPass(0))
                return;
            float t = Time.time;
            Color colour = lampColours.Evaluate(t * 0.125f - Mathf.Floor(t * 0.125f));
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.LINES);
            GL.Color(colour);
            GL.Vertex3(0.04f, 0.06f, 0.0f);
            GL.Vertex3(0.84f, 0.06f, 0.0f);
            const int peaks = 16;
            for (int i = 0; i < peaks; ++i)
            {
                float x0 = 0.04f + 0.8f * i / peaks;
                float x1 = 0.04f + 0.8f * (i + 1) / peaks;
                float h0 = 0.03f * (1.0f + Mathf.Sin(i * 0.9f + t * 4.0f));
                float h1 = 0.03f * (1.0f + Mathf.Sin((i + 1) * 0.9f + t * 4.0f));
                GL.Vertex3(x0, 0.07f + h0, 0.0f);
                GL.Vertex3(x1, 0.07f + h1, 0.0f);
            }
            GL.End();
            GL.PopMatrix();
        }
    }
}
