// Collects the main directional light's shadow into a screen-space texture: each pixel's depth is
// turned back into a world position along the view ray (the quad's normals carry the ray to the
// far plane in view space), looked up in the shadow map, and answered 1 (lit) or the light's
// shadow darkness (_LightShadowData.x).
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
varying mediump vec2 uv;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
    ray = _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _ShadowMapTexture;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightShadowData;
varying mediump vec2 uv;
varying highp vec3 ray;
highp float LinearDepth01(highp float z)
{
    return 1.0 / (_ZBufferParams.x * z + _ZBufferParams.y);
}
void main()
{
    highp float depth = LinearDepth01(texture2D(_CameraDepthTexture, uv).r);
    highp vec4 world = _CameraToWorld * vec4(ray * depth, 1.0);
    highp vec4 shadowPosition = _World2Shadow * world;
    highp float occluder = texture2D(_ShadowMapTexture, shadowPosition.xy).r;
    highp float lit = occluder < shadowPosition.z ? _LightShadowData.x : 1.0;
    gl_FragColor = vec4(lit);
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
out mediump vec2 uv;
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
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _ShadowMapTexture;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _LightShadowData;
in mediump vec2 uv;
in highp vec3 ray;
highp float LinearDepth01(highp float z)
{
    return 1.0 / (_ZBufferParams.x * z + _ZBufferParams.y);
}
void main()
{
    highp float depth = LinearDepth01(texture(_CameraDepthTexture, uv).r);
    highp vec4 world = _CameraToWorld * vec4(ray * depth, 1.0);
    highp vec4 shadowPosition = _World2Shadow * world;
    highp float occluder = texture(_ShadowMapTexture, shadowPosition.xy).r;
    highp float lit = occluder < shadowPosition.z ? _LightShadowData.x : 1.0;
    fragColor = vec4(lit);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
