using System;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // A camera's image effect: before the camera renders, a hidden mask camera renders the same
    // view through a replacement shader into a full-size mask; when the image is finished, mask and
    // image are reduced to a quarter of their size and a composite shader mixes the image with the
    // two reduced textures, so that what the replacement shader draws gets a soft treatment (a glow).
    public class ReplacementMaskEffect : MonoBehaviour
    {
        public const string ReplacementTag = "RenderType";
        public const string ReducedImageProperty = "_ReducedTex";
        public const string ReducedMaskProperty = "_MaskTex";
        public const string ReduceSourceProperty = "_ReduceSource";
        const string MaskCameraName = "Mask Camera";

        // Copies its input texture (the reduce source) onto a quad: with point sampling into a smaller
        // target, one texel of each block.
        static readonly string ReduceShaderSource =
@"Shader ""Hidden/Mask Reduce"" {
    SubShader {
        Pass {
            ZTest Always
            Cull Off
            ZWrite Off
            Fog { Mode Off }
            Program ""vp"" {
                SubProgram ""gles "" {
                    ""!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying mediump vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _ReduceSource;
varying mediump vec2 uv;
void main()
{
    gl_FragColor = texture2D(_ReduceSource, uv);
}
#endif
""
                }
                SubProgram ""gles3"" {
                    ""!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out mediump vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _ReduceSource;
in mediump vec2 uv;
void main()
{
    fragColor = texture(_ReduceSource, uv);
}
#endif
""
                }
            }
        }
    }
    SubShader {
        Pass {
            ZTest Always
            Cull Off
            ZWrite Off
            Fog { Mode Off }
            SetTexture [_ReduceSource] { combine texture }
        }
    }
    Fallback Off
}";

        public Shader compositeShader;
        public Shader replacementShader;
        Material reduceMaterial;
        Material compositeMaterial;
        RenderTexture maskTexture;
        GameObject maskCameraObject;
        public int reduction = 4;

        public Material ReduceMaterial
        {
            get
            {
                if (reduceMaterial == null)
                {
                    reduceMaterial = new Material(ReduceShaderSource);
                    reduceMaterial.hideFlags = 13;
                    if (reduceMaterial.shader != null)
                        reduceMaterial.shader.hideFlags = 13;
                }
                return reduceMaterial;
            }
        }

        Material CompositeMaterial
        {
            get
            {
                if (compositeMaterial == null && compositeShader != null)
                {
                    compositeMaterial = new Material(compositeShader);
                    compositeMaterial.hideFlags = 13;
                }
                return compositeMaterial;
            }
        }

        public bool HasMaskTexture { get { return maskTexture != null; } }
        // Frames composited with a mask so far.
        public int Composited { get; private set; }
        public GameObject MaskCameraObject { get { return maskCameraObject; } }

        void Start()
        {
            if (!SystemInfo.supportsImageEffects)
            {
                enabled = false;
                return;
            }
            Shader reduce = ReduceMaterial.shader;
            if (reduce == null || !reduce.isSupported)
                enabled = false;
        }

        void OnPreRender()
        {
            if (!enabled || !gameObject.activeInHierarchy)
                return;
            ReleaseMask();
            Camera own = camera;
            if (own == null)
                return;
            maskTexture = RenderTexture.GetTemporary((int)own.pixelWidth, (int)own.pixelHeight, 16);
            maskTexture.filterMode = FilterMode.Point;
            if (maskCameraObject == null)
            {
                maskCameraObject = new GameObject(MaskCameraName, typeof(Camera));
                maskCameraObject.camera.enabled = false;
                maskCameraObject.hideFlags = 13;
            }
            Camera mask = maskCameraObject.camera;
            mask.CopyFrom(own);
            mask.backgroundColor = new Color(0f, 0f, 0f, 0f);
            mask.clearFlags = CameraClearFlags.Color;
            mask.targetTexture = maskTexture;
            if (replacementShader != null)
                mask.RenderWithShader(replacementShader, ReplacementTag);
        }

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Material composite = CompositeMaterial;
            if (maskTexture == null || composite == null)
            {
                // Nothing to composite with this frame: the image goes through unchanged.
                Graphics.Blit(source, destination);
                ReleaseMask();
                return;
            }
            int w, h;
            ReducedSize(source.width, source.height, reduction, out w, out h);
            RenderTexture reducedMask = RenderTexture.GetTemporary(w, h, 0);
            RenderTexture reducedImage = RenderTexture.GetTemporary(w, h, 0);
            reducedMask.filterMode = FilterMode.Point;
            reducedImage.filterMode = FilterMode.Point;
            ReducePass(maskTexture, reducedMask);
            ReducePass(source, reducedImage);
            composite.SetTexture(ReducedImageProperty, reducedImage);
            composite.SetTexture(ReducedMaskProperty, reducedMask);
            Graphics.Blit(source, destination, composite);
            ++Composited;
            RenderTexture.ReleaseTemporary(reducedMask);
            RenderTexture.ReleaseTemporary(reducedImage);
            ReleaseMask();
        }

        void OnDisable()
        {
            if (reduceMaterial != null)
            {
                if (reduceMaterial.shader != null)
                    Object.DestroyImmediate(reduceMaterial.shader);
                Object.DestroyImmediate(reduceMaterial);
                reduceMaterial = null;
            }
            if (compositeMaterial != null)
                Object.DestroyImmediate(compositeMaterial);
            compositeMaterial = null;
            if (maskCameraObject != null)
                Object.DestroyImmediate(maskCameraObject);
            maskCameraObject = null;
            ReleaseMask();
        }

        void ReleaseMask()
        {
            if (maskTexture != null)
                RenderTexture.ReleaseTemporary(maskTexture);
            maskTexture = null;
        }

        // The reduced textures' size: a divisor below 1 counts as 1, and neither side drops to 0.
        public static void ReducedSize(int width, int height, int reduction, out int w, out int h)
        {
            int divisor = Math.Max(1, reduction);
            w = Math.Max(1, width / divisor);
            h = Math.Max(1, height / divisor);
        }

        public void ReducePass(Texture source, RenderTexture destination)
        {
            RenderTexture.active = destination;
            RenderTexture sourceTexture = source as RenderTexture;
            if (sourceTexture != null)
                sourceTexture.SetGlobalShaderProperty(ReduceSourceProperty);
            else
                Shader.SetGlobalTexture(ReduceSourceProperty, source);
            GL.PushMatrix();
            GL.LoadOrtho();
            Material reduce = ReduceMaterial;
            int passes = reduce.passCount;
            for (int pass = 0; pass == 0 || pass < passes; ++pass)
            {
                reduce.SetPass(pass);
                DrawQuad(destination);
            }
            GL.PopMatrix();
        }

        public static void DrawQuad(RenderTexture destination)
        {
            GL.Begin(GL.QUADS);
            Vector2 offset = destination != null ? destination.GetTexelOffset() : new Vector2(0f, 0f);
            float[] corners = { 0f, 0f, 1f, 0f, 1f, 1f, 0f, 1f };
            for (int i = 0; i < 8; i += 2)
            {
                GL.MultiTexCoord2(0, corners[i] + offset.x, corners[i + 1] + offset.y);
                GL.Vertex3(corners[i], corners[i + 1], 0.1f);
            }
            GL.End();
        }
    }
}
