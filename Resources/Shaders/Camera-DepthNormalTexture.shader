// The camera's view-space normals and linear depth in one colour target: the normal's direction
// folded into red and green, the depth (0 at the eye, 1 at the far plane) packed into blue and
// alpha.
Shader "Hidden/Camera-DepthNormalTexture" {
    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            Fog { Mode Off }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
varying highp vec4 normalAndDepth;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    normalAndDepth.xyz = (glstate_matrix_invtrans_modelview0 * vec4(_glesNormal, 0.0)).xyz;
    normalAndDepth.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
varying highp vec4 normalAndDepth;
void main()
{
    highp vec3 normal = normalize(normalAndDepth.xyz);
    // The normal is projected from the pole behind the surface onto the plane z = 0; the
    // normals a camera sees land inside the unit square.
    highp vec2 folded = normal.xy / max(1.0 + normal.z, 0.01) * 0.5 + 0.5;
    highp vec2 depth = fract(vec2(1.0, 255.0) * clamp(normalAndDepth.w, 0.0, 0.999999));
    depth.x -= depth.y / 255.0;
    gl_FragColor = vec4(folded, depth);
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
out highp vec4 normalAndDepth;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    normalAndDepth.xyz = (glstate_matrix_invtrans_modelview0 * vec4(_glesNormal, 0.0)).xyz;
    normalAndDepth.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
in highp vec4 normalAndDepth;
void main()
{
    highp vec3 normal = normalize(normalAndDepth.xyz);
    // The normal is projected from the pole behind the surface onto the plane z = 0; the
    // normals a camera sees land inside the unit square.
    highp vec2 folded = normal.xy / max(1.0 + normal.z, 0.01) * 0.5 + 0.5;
    highp vec2 depth = fract(vec2(1.0, 255.0) * clamp(normalAndDepth.w, 0.0, 0.999999));
    depth.x -= depth.y / 255.0;
    fragColor = vec4(folded, depth);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
