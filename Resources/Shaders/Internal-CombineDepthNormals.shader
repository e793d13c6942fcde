// Combines the deferred path's depth buffer and its world-space normals into the camera's
// depth-and-normals texture (view-space normal folded into RG, linear depth in BA).
// The depth texture is read through a highp sampler: a sampler without a precision is lowp in a
// fragment shader, and Mesa then hands its texels back at half precision (a 10-bit mantissa), which
// at a few metres puts the rebuilt surface several centimetres nearer the camera than it was drawn.
Shader "Hidden/Internal-CombineDepthNormals" {
    SubShader {
        Pass {
            ZTest Always
            Cull Off
            ZWrite Off
            Fog { Mode Off }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying highp vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp mat4 orvel_MatrixV;
uniform highp vec4 _ZBufferParams;
varying highp vec2 uv;
void main()
{
    highp float rawDepth = texture2D(_CameraDepthTexture, uv).r;
    highp float depth = 1.0 / (_ZBufferParams.x * rawDepth + _ZBufferParams.y);
    // The world normal into view space (z towards the viewer), folded into two components the
    // way the camera's depth-normals shader stores it.
    highp vec3 worldNormal = texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0;
    highp vec3 normal = normalize((orvel_MatrixV * vec4(worldNormal, 0.0)).xyz);
    highp vec2 folded = normal.xy / max(1.0 + normal.z, 0.01) * 0.5 + 0.5;
    // The linear depth in two bytes; the far plane (nothing drawn) stays at 1.
    highp vec2 packedDepth = fract(vec2(1.0, 255.0) * min(depth, 0.999999));
    packedDepth.x -= packedDepth.y / 255.0;
    gl_FragColor = rawDepth >= 1.0 ? vec4(0.5, 0.5, 1.0, 1.0) : vec4(folded, packedDepth);
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp mat4 orvel_MatrixV;
uniform highp vec4 _ZBufferParams;
in highp vec2 uv;
void main()
{
    highp float rawDepth = texture(_CameraDepthTexture, uv).r;
    highp float depth = 1.0 / (_ZBufferParams.x * rawDepth + _ZBufferParams.y);
    // The world normal into view space (z towards the viewer), folded into two components the
    // way the camera's depth-normals shader stores it.
    highp vec3 worldNormal = texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0;
    highp vec3 normal = normalize((orvel_MatrixV * vec4(worldNormal, 0.0)).xyz);
    highp vec2 folded = normal.xy / max(1.0 + normal.z, 0.01) * 0.5 + 0.5;
    // The linear depth in two bytes; the far plane (nothing drawn) stays at 1.
    highp vec2 packedDepth = fract(vec2(1.0, 255.0) * min(depth, 0.999999));
    packedDepth.x -= packedDepth.y / 255.0;
    fragColor = rawDepth >= 1.0 ? vec4(0.5, 0.5, 1.0, 1.0) : vec4(folded, packedDepth);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
