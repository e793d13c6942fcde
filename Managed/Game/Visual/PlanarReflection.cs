using System;
using System.Collections;
using OrvelEngine;
using Object = OrvelEngine.Object;

namespace DanceFloor
{
    // Makes a flat object (a floor, a mirror) reflect the scene: whenever a camera is about to draw
    // it, the scene is rendered again from that camera mirrored in the object's plane into a
    // square render texture, with an oblique near plane just above the surface so that nothing
    // below it shows in the reflection. The texture and the matrix that projects the surface into
    // it go to the object's materials. Each viewing camera gets its own hidden reflection camera.
    public class PlanarReflection : MonoBehaviour
    {
        public const string TextureProperty = "_ReflectionTex";
        public const string MatrixProperty = "_ReflectionMatrix";
        const string TexturePrefix = "__ReflectionTexture";
        const string CameraPrefix = "__ReflectionCamera";
        const string CameraInfix = " for ";
        // Layer 4 (water) never shows in a reflection.
        const int NeverReflectedLayer = 4;

        public Hashtable cameras = new Hashtable();
        public RenderTexture reflectionTexture;
        public bool disablePixelLights = true;
        public int textureSize = 256;
        public float clipPlaneOffset = 0.07f;
        public int reflectLayers = -1;
        public int createdTextureSize;

        // Set while any instance renders a reflection: reflections do not nest.
        static bool rendering;

        public static bool Rendering { get { return rendering; } }

        // Reflections rendered so far by all instances, for the run's summary.
        public static int RenderedCount;

        void OnWillRenderObject()
        {
            Renderer r = renderer;
            if (!enabled || r == null || r.sharedMaterial == null || !r.enabled)
                return;
            Camera cam = Camera.current;
            if (cam == null || rendering)
                return;
            Vector3 pos = transform.position;
            Vector3 normal = transform.upAxis;
            // A viewer behind the surface sees no reflection in it; the textures keep what they had.
            if (!Faces(normal, pos, cam.transform.position))
                return;
            int savedPixelLights = QualitySettings.pixelLightCount;
            Guarded(delegate
            {
                try
                {
                    RenderReflection(cam, r, pos, normal);
                }
                finally
                {
                    if (disablePixelLights)
                        QualitySettings.pixelLightCount = savedPixelLights;
                }
            });
        }

        // Runs a reflection render unless one is already under way (reflections do not nest); the
        // flag is cleared whatever the render threw, or every later reflection would stop. False
        // when it did not run.
        public static bool Guarded(System.Action render)
        {
            if (rendering)
                return false;
            rendering = true;
            try
            {
                render();
            }
            finally
            {
                rendering = false;
            }
            return true;
        }

        void RenderReflection(Camera cam, Renderer r, Vector3 pos, Vector3 normal)
        {
            // Only the part of the viewer's picture the surface covers is reflected, into a
            // texture of about its size in pixels: a floor a few dozen pixels wide in a small
            // inset needs neither the whole mirrored view nor 256 x 256 texels of it.
            float x0, y0, x1, y1;
            if (!ScreenRectOf(cam, r.bounds, out x0, out y0, out x1, out y1))
                return;
            int width = FittedTextureSize((x1 - x0) * 0.5f * cam.pixelWidth, textureSize);
            int height = FittedTextureSize((y1 - y0) * 0.5f * cam.pixelHeight, textureSize);
            Matrix4x4 fit = RectToFullView(x0, y0, x1, y1);
            Camera rc = CreateMirrorObjects(cam, width, height);
            if (disablePixelLights)
                QualitySettings.pixelLightCount = 0;
            CopyCameraSettings(cam, rc);
            Matrix4x4 R = Matrix4x4.Zero;
            MakeReflection(ref R, SurfacePlane(normal, pos));
            Vector3 oldPos = cam.transform.position;
            Vector3 newPos = R.ApplyToPoint(oldPos);
            rc.worldToCameraMatrix = cam.worldToCameraMatrix * R;
            Vector4 clip = CameraSpacePlane(rc.worldToCameraMatrix, pos, normal, 1f, clipPlaneOffset);
            Matrix4x4 P = cam.projectionMatrix;
            MakeOblique(ref P, clip);
            rc.projectionMatrix = fit * P;
            rc.cullingMask = reflectLayers & ~(1 << NeverReflectedLayer);
            rc.targetTexture = reflectionTexture;
            GL.SetRevertBackfacing(true);
            try
            {
                rc.transform.position = newPos;
                Vector3 e = cam.transform.worldEulerAngles;
                rc.transform.worldEulerAngles = new Vector3(0f, e.y, e.z);
                rc.Render();
                ++RenderedCount;
            }
            finally
            {
                rc.transform.position = oldPos;
                GL.SetRevertBackfacing(false);
            }
            Material[] materials = r.sharedMaterials;
            Matrix4x4 M = ProjectionForMaterials(fit * cam.projectionMatrix, cam.worldToCameraMatrix, transform.localToWorldMatrix, transform.lossyScale);
            if (materials == null)
                return;
            for (int i = 0; i < materials.Length; ++i)
            {
                Material m = materials[i];
                if (m == null)
                    continue;
                if (m.HasProperty(TextureProperty))
                    m.SetTexture(TextureProperty, reflectionTexture);
                m.SetMatrix(MatrixProperty, M);
            }
        }

        void OnDisable()
        {
            if (reflectionTexture != null)
            {
                Object.DestroyImmediate(reflectionTexture);
                reflectionTexture = null;
            }
            foreach (DictionaryEntry entry in cameras)
            {
                Camera rc = entry.Value as Camera;
                if (rc != null)
                    Object.DestroyImmediate(rc.gameObject);
            }
            cameras.Clear();
        }

        // The viewer lies on the side the normal points to.
        public static bool Faces(Vector3 normal, Vector3 surfacePoint, Vector3 viewer)
        {
            return Vector3.Dot(normal, viewer - surfacePoint) > 0f;
        }

        // The plane the scene is mirrored in: the surface itself. The clip plane offset lifts only
        // the oblique near plane; offsetting the mirror too would shift the reflection off the
        // objects standing on the surface by twice the offset.
        public static Vector4 SurfacePlane(Vector3 normal, Vector3 pos)
        {
            return new Vector4(normal.x, normal.y, normal.z, -Vector3.Dot(normal, pos));
        }

        // The part of the viewer's picture that a box covers, in normalized device coordinates
        // (-1 to 1), widened by a pixel on each side for the texture filter and kept inside the
        // view. The whole view when a corner lies behind the viewer; false when none of it is in
        // view.
        public static bool ScreenRectOf(Camera viewer, Bounds box, out float x0, out float y0, out float x1, out float y1)
        {
            Matrix4x4 toClip = viewer.projectionMatrix * viewer.worldToCameraMatrix;
            x0 = y0 = float.MaxValue;
            x1 = y1 = -float.MaxValue;
            bool behind = false;
            Vector3 min = box.min;
            Vector3 max = box.max;
            for (int corner = 0; corner < 8; ++corner)
            {
                Vector4 p = toClip * new Vector4((corner & 1) != 0 ? max.x : min.x, (corner & 2) != 0 ? max.y : min.y,
                                                 (corner & 4) != 0 ? max.z : min.z, 1f);
                if (p.w <= 1e-5f)
                {
                    behind = true;
                    break;
                }
                x0 = Math.Min(x0, p.x / p.w);
                x1 = Math.Max(x1, p.x / p.w);
                y0 = Math.Min(y0, p.y / p.w);
                y1 = Math.Max(y1, p.y / p.w);
            }
            if (behind)
            {
                x0 = y0 = -1f;
                x1 = y1 = 1f;
                return true;
            }
            float padX = 2f / Math.Max(1f, viewer.pixelWidth);
            float padY = 2f / Math.Max(1f, viewer.pixelHeight);
            x0 = Math.Max(-1f, x0 - padX);
            y0 = Math.Max(-1f, y0 - padY);
            x1 = Math.Min(1f, x1 + padX);
            y1 = Math.Min(1f, y1 + padY);
            return x1 > x0 && y1 > y0;
        }

        // The power of two at or above a size in pixels, from 16 up to the largest size allowed.
        public static int FittedTextureSize(float pixels, int largest)
        {
            int size = 16;
            while (size < pixels && size < largest)
                size *= 2;
            return Math.Min(size, Math.Max(16, largest));
        }

        // The clip-space transform that stretches a rectangle of normalized device coordinates
        // over the whole view (depth untouched, so an oblique near plane stays where it was).
        public static Matrix4x4 RectToFullView(float x0, float y0, float x1, float y1)
        {
            Matrix4x4 m = Matrix4x4.Identity;
            float sx = 2f / (x1 - x0);
            float sy = 2f / (y1 - y0);
            m.m00 = sx;
            m.m03 = -sx * (x0 + x1) * 0.5f;
            m.m11 = sy;
            m.m13 = -sy * (y0 + y1) * 0.5f;
            return m;
        }

        // The texture (remade when its size changed) and the reflection camera of a viewer.
        public Camera CreateMirrorObjects(Camera viewer)
        {
            return CreateMirrorObjects(viewer, textureSize, textureSize);
        }

        public Camera CreateMirrorObjects(Camera viewer, int width, int height)
        {
            if (reflectionTexture == null || reflectionTexture.width != width || reflectionTexture.height != height)
            {
                if (reflectionTexture != null)
                    Object.DestroyImmediate(reflectionTexture);
                reflectionTexture = new RenderTexture(width, height, 16);
                reflectionTexture.name = TexturePrefix + GetInstanceID().ToString(System.Globalization.CultureInfo.InvariantCulture);
                reflectionTexture.isPowerOfTwo = true;
                reflectionTexture.hideFlags = 4;
                createdTextureSize = Math.Max(width, height);
            }
            Camera rc = viewer != null ? cameras[viewer] as Camera : null;
            if (rc != null)
                return rc;
            string name = CameraPrefix + GetInstanceID().ToString(System.Globalization.CultureInfo.InvariantCulture) + CameraInfix +
                          (viewer != null ? viewer.GetInstanceID() : 0).ToString(System.Globalization.CultureInfo.InvariantCulture);
            GameObject go = new GameObject(name, typeof(Camera), typeof(Skybox));
            rc = go.camera;
            rc.enabled = false;
            go.transform.position = transform.position;
            go.transform.rotation = transform.rotation;
            go.hideFlags = 13;
            if (viewer != null)
                cameras[viewer] = rc;
            return rc;
        }

        public static void CopyCameraSettings(Camera from, Camera to)
        {
            if (to == null || from == null)
                return;
            to.clearFlags = from.clearFlags;
            to.backgroundColor = from.backgroundColor;
            if ((int)from.clearFlags == 1)
            {
                Skybox sky = from.GetComponent<Skybox>();
                Skybox mine = to.GetComponent<Skybox>();
                if (mine != null)
                {
                    if (sky == null || sky.material == null)
                        mine.enabled = false;
                    else
                    {
                        mine.enabled = true;
                        mine.material = sky.material;
                    }
                }
            }
            to.farClipPlane = from.farClipPlane;
            to.nearClipPlane = from.nearClipPlane;
            to.orthographic = from.orthographic;
            to.fieldOfView = from.fieldOfView;
            to.aspect = from.aspect;
            to.orthographicSize = from.orthographicSize;
        }

        public static float Sign(float a)
        {
            if (a > 0f)
                return 1f;
            if (a < 0f)
                return -1f;
            return 0f;
        }

        // A world plane through p with normal n, lifted by the offset, in a camera's space.
        public static Vector4 CameraSpacePlane(Matrix4x4 worldToCamera, Vector3 p, Vector3 n, float side, float offset)
        {
            Vector3 q = p + n * offset;
            Vector3 cp = worldToCamera.ApplyToPoint(q);
            Vector3 cn = Vector3.Normalize(worldToCamera.ApplyToVector(n)) * side;
            return new Vector4(cn.x, cn.y, cn.z, -Vector3.Dot(cp, cn));
        }

        public Vector4 CameraSpacePlane(Camera cam, Vector3 p, Vector3 n, float side)
        {
            return CameraSpacePlane(cam.worldToCameraMatrix, p, n, side, clipPlaneOffset);
        }

        // Replaces the projection's near plane by the clip plane (in camera space), keeping the far
        // plane's corner: the third row becomes the scaled plane minus the fourth row.
        public static void MakeOblique(ref Matrix4x4 P, Vector4 c)
        {
            Vector4 q = P.Inverted * new Vector4(Sign(c.x), Sign(c.y), 1f, 1f);
            Vector4 s = c * (2f / Vector4.Dot(c, q));
            P[2] = s.x - P[3];
            P[6] = s.y - P[7];
            P[10] = s.z - P[11];
            P[14] = s.w - P[15];
        }

        // The reflection in the plane (a, b, c, d) with a unit normal.
        public static void MakeReflection(ref Matrix4x4 m, Vector4 plane)
        {
            float a = plane.x, b = plane.y, c = plane.z, d = plane.w;
            m.m00 = 1f - 2f * a * a;
            m.m01 = -2f * a * b;
            m.m02 = -2f * a * c;
            m.m03 = -2f * d * a;
            m.m10 = -2f * b * a;
            m.m11 = 1f - 2f * b * b;
            m.m12 = -2f * b * c;
            m.m13 = -2f * d * b;
            m.m20 = -2f * c * a;
            m.m21 = -2f * c * b;
            m.m22 = 1f - 2f * c * c;
            m.m23 = -2f * d * c;
            m.m30 = 0f;
            m.m31 = 0f;
            m.m32 = 0f;
            m.m33 = 1f;
        }

        // From the surface's unscaled local space to the texture's [0, 1] coordinates as the
        // viewing camera projects it.
        public static Matrix4x4 ProjectionForMaterials(Matrix4x4 projection, Matrix4x4 worldToCamera, Matrix4x4 localToWorld, Vector3 lossyScale)
        {
            Matrix4x4 S = Matrix4x4.TRS(new Vector3(0.5f, 0.5f, 0.5f), Quaternion.Identity, new Vector3(0.5f, 0.5f, 0.5f));
            Matrix4x4 unscale = Matrix4x4.Scale(new Vector3(1f / lossyScale.x, 1f / lossyScale.y, 1f / lossyScale.z));
            return S * projection * worldToCamera * (localToWorld * unscale);
        }
    }
}
