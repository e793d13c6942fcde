// Collects a directional light's shadow into a screen-space texture: each pixel's depth is turned
// back into a world position along the view ray, looked up in the shadow map and answered with
// the attenuation (1 lit, 1 - strength in shadow, faded out towards the shadow distance).
// The depth texture is read through a highp sampler: a sampler without a precision is lowp in a
// fragment shader, and Mesa then hands its texels back at half precision (a 10-bit mantissa), which
// at a few metres puts the rebuilt surface several centimetres nearer the camera than it was drawn.
Shader "Hidden/Internal-PrePassCollectShadows" {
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
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying highp vec2 uv;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
    ray = _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _ShadowMapTexture;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightShadowData;
varying highp vec2 uv;
varying highp vec3 ray;
void main()
{
    // The quad's normals carry the ray to the far plane in the camera's own space.
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    highp vec3 local = ray * depth;
    highp vec4 world = _CameraToWorld * vec4(local, 1.0);
    highp vec4 coord = _World2Shadow * world;
    highp float lit = float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    gl_FragColor = vec4(shadow);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SHADOWS_DEPTH" }
                    "!!GLES
#define SHADOWS_DEPTH
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying highp vec2 uv;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
    ray = _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _ShadowMapTexture;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightShadowData;
varying highp vec2 uv;
varying highp vec3 ray;
void main()
{
    // The quad's normals carry the ray to the far plane in the camera's own space.
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    highp vec3 local = ray * depth;
    highp vec4 world = _CameraToWorld * vec4(local, 1.0);
    highp vec4 coord = _World2Shadow * world;
    highp float lit = float(coord.z <= texture2D(_ShadowMapTexture, coord.xy).r);
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    gl_FragColor = vec4(shadow);
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 uv;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
    ray = _glesNormal;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _ShadowMapTexture;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightShadowData;
in highp vec2 uv;
in highp vec3 ray;
void main()
{
    // The quad's normals carry the ray to the far plane in the camera's own space.
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    highp vec3 local = ray * depth;
    highp vec4 world = _CameraToWorld * vec4(local, 1.0);
    highp vec4 coord = _World2Shadow * world;
    highp float lit = float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    fragColor = vec4(shadow);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SHADOWS_DEPTH" }
                    "!!GLES3#version 300 es
#define SHADOWS_DEPTH
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 uv;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
    ray = _glesNormal;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _ShadowMapTexture;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightShadowData;
in highp vec2 uv;
in highp vec3 ray;
void main()
{
    // The quad's normals carry the ray to the far plane in the camera's own space.
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    highp vec3 local = ray * depth;
    highp vec4 world = _CameraToWorld * vec4(local, 1.0);
    highp vec4 coord = _World2Shadow * world;
    highp float lit = float(coord.z <= texture(_ShadowMapTexture, coord.xy).r);
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    fragColor = vec4(shadow);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
                    "!!GLES3#version 300 es
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 uv;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
    ray = _glesNormal;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightShadowData;
in highp vec2 uv;
in highp vec3 ray;
void main()
{
    // The quad's normals carry the ray to the far plane in the camera's own space.
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    highp vec3 local = ray * depth;
    highp vec4 world = _CameraToWorld * vec4(local, 1.0);
    highp vec4 coord = _World2Shadow * world;
    highp float lit = texture(_ShadowMapTexture, coord.xyz);
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    fragColor = vec4(shadow);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
