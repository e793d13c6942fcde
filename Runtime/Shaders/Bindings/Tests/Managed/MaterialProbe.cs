using System;
using System.Globalization;
using OrvelEngine;

namespace OrvelMaterialTests
{
    // Drives gradients, materials and shaders as a script does and answers in text, so that the
    // native tests see what a script sees.
    public static class GradientProbe
    {
        static string F(float value)
        {
            return value.ToString("0.######", CultureInfo.InvariantCulture);
        }

        static string C(Color c)
        {
            return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a);
        }

        public static Gradient BlackToWhite()
        {
            Gradient gradient = new Gradient();
            gradient.SetKeys(new[] { new GradientColorKey(new Color(0f, 0f, 0f, 1f), 0f), new GradientColorKey(new Color(1f, 1f, 1f, 1f), 1f) },
                             new[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(1f, 1f) });
            return gradient;
        }

        public static string Keys(Gradient gradient)
        {
            string text = "";
            foreach (GradientColorKey key in gradient.colorKeys)
                text += "c(" + C(key.color) + " @" + F(key.time) + ")";
            foreach (GradientAlphaKey key in gradient.alphaKeys)
                text += "a(" + F(key.alpha) + " @" + F(key.time) + ")";
            return text;
        }

        public static string NewKeys()
        {
            return Keys(new Gradient());
        }

        // The stage lamps' path: keys set, colours evaluated along the way.
        public static string Evaluate(float time)
        {
            return C(BlackToWhite().Evaluate(time));
        }

        public static string NineColorKeys()
        {
            Gradient gradient = BlackToWhite();
            GradientColorKey[] keys = new GradientColorKey[9];
            for (int i = 0; i < keys.Length; ++i)
                keys[i] = new GradientColorKey(new Color(1f, 0f, 0f, 1f), i / 8f);
            gradient.colorKeys = keys;
            return Keys(gradient);
        }

        public static string NullAlphaKeys()
        {
            Gradient gradient = BlackToWhite();
            gradient.SetKeys(new[] { new GradientColorKey(new Color(1f, 0f, 0f, 1f), 0f), new GradientColorKey(new Color(0f, 0f, 1f, 1f), 1f) }, null);
            return Keys(gradient);
        }

        public static string NullColorKeys()
        {
            Gradient gradient = BlackToWhite();
            gradient.colorKeys = null;
            return Keys(gradient);
        }
    }

    // Every method but FromSource takes a shader that the native test made and bound.
    public static class MaterialProbe
    {
        // A script tints a renderer's own material (renderer.material, the copy of the shared one
        // the renderer draws with); the shared material keeps its colour until it is tinted itself.
        public static string TintThroughRenderer(Renderer renderer, Material shared)
        {
            Material own = renderer.material;
            own.color = new Color(0.25f, 0.5f, 0.75f, 1f);
            string text = (own != shared) + " " + (renderer.material == own) + " " + (renderer.sharedMaterial == own) + " " +
                          F(own.color.b) + " " + F(shared.color.b);
            renderer.sharedMaterial = shared;
            renderer.sharedMaterial.SetColor("_Color", new Color(0f, 1f, 0f, 0.5f));
            return text + " | " + (renderer.sharedMaterial == shared) + " " + F(shared.GetColor("_Color").g) + " " +
                   F(own.GetColor(Shader.PropertyToID("_Color")).g);
        }

        static string F(float value)
        {
            return value.ToString("0.######", CultureInfo.InvariantCulture);
        }

        // The shader the native test makes: a tint, a float and a texture.
        public const string kSource = "Shader \"Test/Probe\" { Properties { _Color (\"Tint\", Color) = (1, 0.5, 0.25, 1) _Shine (\"Shine\", Float) = 0.5 _MainTex (\"Base\", 2D) = \"white\" { } } SubShader { Pass { Color [_Color] } } }";

        // A material of a new shader made from the source text, with the shader's defaults.
        public static string FromSource(string source)
        {
            Material material = new Material(source);
            return F(material.GetFloat("_Shine")) + " " + F(material.color.g) + " " + material.HasProperty("_MainTex");
        }

        // By name and by the id of the same name: the same property; unknown names read as nothing.
        public static string NameAndId(Shader shader)
        {
            Material material = new Material(shader);
            int id = Shader.PropertyToID("_Color");
            material.SetColor(id, new Color(0.25f, 0.5f, 0.75f, 1f));
            Color byName = material.GetColor("_Color");
            material.color = new Color(0.125f, 0.25f, 0.5f, 1f);
            Color byId = material.GetColor(id);
            material.SetFloat("_Shine", 2f);
            return F(byName.b) + " " + F(byId.r) + " " + F(material.GetFloat(Shader.PropertyToID("_Shine"))) + " " +
                   material.HasProperty("_Shine") + " " + material.HasProperty("_NoSuch") + " " + F(material.GetFloat("_NoSuch")) +
                   " " + F(material.GetColor("_NoSuch").a) + " " + (Shader.PropertyToID("_Color") == id) + " " +
                   (material.shader == shader);
        }

        public static string TextureOffsetAndScale(Shader shader)
        {
            Material material = new Material(shader);
            material.mainTextureOffset = new Vector2(0.25f, 0.5f);
            material.SetTextureScale("_MainTex", new Vector2(2f, 3f));
            Vector2 offset = material.GetTextureOffset("_MainTex");
            Vector2 scale = material.mainTextureScale;
            Vector2 noOffset = material.GetTextureOffset("_NoSuchTex");
            Vector2 noScale = material.GetTextureScale("_NoSuchTex");
            return F(offset.x) + "," + F(offset.y) + " " + F(scale.x) + "," + F(scale.y) + " " + F(noOffset.x) + "," +
                   F(noOffset.y) + " " + F(noScale.x) + "," + F(noScale.y);
        }

        // Two materials of one shader, a third blended between them at t.
        public static string Lerp(Shader shader, float t)
        {
            Material a = new Material(shader);
            Material b = new Material(a);
            a.SetFloat("_Shine", 0f);
            b.SetFloat("_Shine", 4f);
            a.color = new Color(0f, 0f, 0f, 0f);
            b.color = new Color(1f, 1f, 1f, 1f);
            Material blended = new Material(shader);
            blended.Lerp(a, b, t);
            return F(blended.GetFloat("_Shine")) + " " + F(blended.GetColor("_Color").g);
        }

        public static string Copies(Shader shader)
        {
            Material a = new Material(shader);
            a.name = "Lamp";
            a.SetFloat("_Shine", 3f);
            Material copy = new Material(a);
            Material other = new Material(shader);
            other.CopyPropertiesFromMaterial(a);
            return F(copy.GetFloat("_Shine")) + " " + F(other.GetFloat("_Shine")) + " " + (copy.shader == shader) + " " +
                   copy.name;
        }

        public static string Passes(Shader shader)
        {
            Material material = new Material(shader);
            material.name = "Probe";
            return material.passCount + " " + material.SetPass(material.passCount) + " " + material.SetPass(-1);
        }

        public static string Keywords(Shader shader)
        {
            Material material = new Material(shader);
            material.EnableKeyword("PROBE_ON");
            material.EnableKeyword("PROBE_ON");
            material.EnableKeyword("PROBE_TWO");
            material.DisableKeyword("PROBE_TWO");
            string text = string.Join(",", material.shaderKeywords) + " " + material.IsKeywordEnabled("PROBE_ON") + " " +
                          material.IsKeywordEnabled("PROBE_TWO");
            Shader.EnableKeyword("PROBE_GLOBAL");
            text += " " + Shader.IsKeywordEnabled("PROBE_GLOBAL");
            Shader.DisableKeyword("PROBE_GLOBAL");
            return text + " " + Shader.IsKeywordEnabled("PROBE_GLOBAL");
        }

        public static string FindAndSupport(Shader shader)
        {
            return (Shader.Find("Test/Probe") == shader) + " " + shader.isSupported + " " + (Shader.Find("No/Such") == null) +
                   " " + shader.maximumLOD;
        }

        // The active subshader's pass count as the limits change: the shader's own, then the global.
        public static string LevelsOfDetail(Shader shader)
        {
            Material material = new Material(shader);
            string text = material.passCount.ToString();
            shader.maximumLOD = 150;
            text += " " + material.passCount + " " + shader.maximumLOD;
            shader.maximumLOD = -1;
            Shader.globalMaximumLOD = 150;
            text += " " + material.passCount + " " + Shader.globalMaximumLOD;
            Shader.globalMaximumLOD = int.MaxValue;
            return text + " " + material.passCount;
        }

        // Values of the global sheet, by name and by id.
        public static void Globals()
        {
            Shader.SetGlobalFloat("_ProbeGlobalFloat", 2.5f);
            Shader.SetGlobalVector(Shader.PropertyToID("_ProbeGlobalVector"), new Vector4(1f, 2f, 3f, 4f));
            Shader.SetGlobalColor("_ProbeGlobalColor", new Color(0.5f, 0.25f, 1f, 0.75f));
        }

        public static string NullArguments(Shader shader)
        {
            string text = "";
            try
            {
                new Material((Shader)null);
                text += "none";
            }
            catch (NullReferenceException)
            {
                text += "NullReferenceException";
            }
            try
            {
                new Material(shader).Lerp(null, new Material(shader), 0.5f);
                text += " none";
            }
            catch (NullReferenceException)
            {
                text += " NullReferenceException";
            }
            return text;
        }
    }
}
