// Lit per vertex by up to four lights of the vertex-lit path (in view space, with their distance
// falloff) over the scene's ambient; a texture tinted by a colour. The sum is doubled, as the lit
// shaders double their lights: the device's ambient is half the scene's for this reason, so the
// ambient comes out whole and a light as bright as in the forward passes. A lightmapped object
// draws its baked light instead: the lightmap (orvel_Lightmap, stored at half intensity so that it
// can brighten, hence its doubling too) through its second texture coordinates placed by
// orvel_LightmapST. Its shadow caster writes the depth (with the light's bias), or for a point
// light the distance. The last fallback of the lit shaders.
Shader "VertexLit" {
    Properties {
        _Color ("Main Color", Color) = (1, 1, 1, 1)
        _MainTex ("Base (RGB)", 2D) = "white" {}
    }
    SubShader {
        Tags { "RenderType" = "Opaque" }
        LOD 100
        Pass {
            Name "BASE"
            Tags { "LightMode" = "Vertex" }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 orvel_LightPosition[4];
uniform lowp vec4 orvel_LightColor[4];
uniform highp vec4 orvel_LightAtten[4];
uniform lowp vec4 glstate_lightmodel_ambient;
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    highp vec3 viewPosition = (glstate_matrix_modelview0 * _glesVertex).xyz;
    highp vec3 viewNormal = normalize((glstate_matrix_invtrans_modelview0 * vec4(_glesNormal, 0.0)).xyz);
    mediump vec3 sum = glstate_lightmodel_ambient.rgb;
    for (int i = 0; i < 4; ++i)
    {
        // A directional light has w = 0: its position is the direction towards it.
        highp vec3 toLight = orvel_LightPosition[i].xyz - viewPosition * orvel_LightPosition[i].w;
        highp float distanceSquared = max(dot(toLight, toLight), 0.000001);
        highp float attenuation = 1.0 / (1.0 + distanceSquared * orvel_LightAtten[i].z);
        highp float lambert = max(0.0, dot(viewNormal, toLight * inversesqrt(distanceSquared)));
        sum += orvel_LightColor[i].rgb * (lambert * attenuation);
    }
    light = sum * 2.0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec3 light;
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
    gl_FragColor = vec4(albedo.rgb * light, albedo.a);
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
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 orvel_LightPosition[4];
uniform lowp vec4 orvel_LightColor[4];
uniform highp vec4 orvel_LightAtten[4];
uniform lowp vec4 glstate_lightmodel_ambient;
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    highp vec3 viewPosition = (glstate_matrix_modelview0 * _glesVertex).xyz;
    highp vec3 viewNormal = normalize((glstate_matrix_invtrans_modelview0 * vec4(_glesNormal, 0.0)).xyz);
    mediump vec3 sum = glstate_lightmodel_ambient.rgb;
    for (int i = 0; i < 4; ++i)
    {
        // A directional light has w = 0: its position is the direction towards it.
        highp vec3 toLight = orvel_LightPosition[i].xyz - viewPosition * orvel_LightPosition[i].w;
        highp float distanceSquared = max(dot(toLight, toLight), 0.000001);
        highp float attenuation = 1.0 / (1.0 + distanceSquared * orvel_LightAtten[i].z);
        highp float lambert = max(0.0, dot(viewNormal, toLight * inversesqrt(distanceSquared)));
        sum += orvel_LightColor[i].rgb * (lambert * attenuation);
    }
    light = sum * 2.0;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec3 light;
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
    fragColor = vec4(albedo.rgb * light, albedo.a);
}
#endif
"
                }
            }
        }
        Pass {
            Name "LIGHTMAPPED"
            Tags { "LightMode" = "VertexLM" }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
attribute vec4 _glesMultiTexCoord1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
uniform highp vec4 orvel_LightmapST;
varying mediump vec2 uv;
varying mediump vec2 lightmapUV;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    lightmapUV = _glesMultiTexCoord1.xy * orvel_LightmapST.xy + orvel_LightmapST.zw;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D orvel_Lightmap;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying mediump vec2 lightmapUV;
void main()
{
    lowp vec4 albedo = texture2D(_MainTex, uv) * _Color;
    mediump vec3 baked = 2.0 * texture2D(orvel_Lightmap, lightmapUV).rgb;
    gl_FragColor = vec4(albedo.rgb * baked, albedo.a);
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesMultiTexCoord0;
in vec4 _glesMultiTexCoord1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
uniform highp vec4 orvel_LightmapST;
out mediump vec2 uv;
out mediump vec2 lightmapUV;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    lightmapUV = _glesMultiTexCoord1.xy * orvel_LightmapST.xy + orvel_LightmapST.zw;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform sampler2D orvel_Lightmap;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in mediump vec2 lightmapUV;
void main()
{
    lowp vec4 albedo = texture(_MainTex, uv) * _Color;
    mediump vec3 baked = 2.0 * texture(orvel_Lightmap, lightmapUV).rgb;
    fragColor = vec4(albedo.rgb * baked, albedo.a);
}
#endif
"
                }
            }
        }
        // The shadow caster, written by scripts/make_lit_shaders.py.
        Pass {
            Name "SHADOWCASTER"
            Tags { "LightMode" = "ShadowCaster" }
            ZWrite On
            ZTest LEqual
            Fog { Mode Off }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
#ifdef SHADOWS_CUBE
uniform highp mat4 _Object2World;
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#else
uniform highp vec4 orvel_LightShadowBias;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
#ifdef SHADOWS_CUBE
    fromLight = (_Object2World * _glesVertex).xyz - _LightPositionRange.xyz;
#else
    // The depth bias pushes the caster away from the light, so that lit surfaces do not shadow
    // themselves; a directional light's map (y = 1) also flattens the casters in front of its
    // near plane onto it, so that they still cast.
    gl_Position.z += orvel_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvel_LightShadowBias.y);
#endif
}
#endif
#ifdef FRAGMENT
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    // The distance to the light over its range, spread over the four 8-bit channels (each keeps
    // the fraction the one before cannot hold).
    highp float distance01 = min(length(fromLight) * _LightPositionRange.w, 0.999999);
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance01);
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    gl_FragColor = bytes;
#else
    // Only the depth counts.
    gl_FragColor = vec4(0.0);
#endif
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SHADOWS_CUBE" }
                    "!!GLES
#define SHADOWS_CUBE
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
#ifdef SHADOWS_CUBE
uniform highp mat4 _Object2World;
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#else
uniform highp vec4 orvel_LightShadowBias;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
#ifdef SHADOWS_CUBE
    fromLight = (_Object2World * _glesVertex).xyz - _LightPositionRange.xyz;
#else
    // The depth bias pushes the caster away from the light, so that lit surfaces do not shadow
    // themselves; a directional light's map (y = 1) also flattens the casters in front of its
    // near plane onto it, so that they still cast.
    gl_Position.z += orvel_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvel_LightShadowBias.y);
#endif
}
#endif
#ifdef FRAGMENT
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
varying highp vec3 fromLight;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    // The distance to the light over its range, spread over the four 8-bit channels (each keeps
    // the fraction the one before cannot hold).
    highp float distance01 = min(length(fromLight) * _LightPositionRange.w, 0.999999);
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance01);
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    gl_FragColor = bytes;
#else
    // Only the depth counts.
    gl_FragColor = vec4(0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
#ifdef SHADOWS_CUBE
uniform highp mat4 _Object2World;
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#else
uniform highp vec4 orvel_LightShadowBias;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
#ifdef SHADOWS_CUBE
    fromLight = (_Object2World * _glesVertex).xyz - _LightPositionRange.xyz;
#else
    // The depth bias pushes the caster away from the light, so that lit surfaces do not shadow
    // themselves; a directional light's map (y = 1) also flattens the casters in front of its
    // near plane onto it, so that they still cast.
    gl_Position.z += orvel_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvel_LightShadowBias.y);
#endif
}
#endif
#ifdef FRAGMENT
out highp vec4 fragColor;
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
in highp vec3 fromLight;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    // The distance to the light over its range, spread over the four 8-bit channels (each keeps
    // the fraction the one before cannot hold).
    highp float distance01 = min(length(fromLight) * _LightPositionRange.w, 0.999999);
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance01);
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    fragColor = bytes;
#else
    // Only the depth counts.
    fragColor = vec4(0.0);
#endif
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SHADOWS_CUBE" }
                    "!!GLES3#version 300 es
#define SHADOWS_CUBE
#ifdef VERTEX
in vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
#ifdef SHADOWS_CUBE
uniform highp mat4 _Object2World;
uniform highp vec4 _LightPositionRange;
out highp vec3 fromLight;
#else
uniform highp vec4 orvel_LightShadowBias;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
#ifdef SHADOWS_CUBE
    fromLight = (_Object2World * _glesVertex).xyz - _LightPositionRange.xyz;
#else
    // The depth bias pushes the caster away from the light, so that lit surfaces do not shadow
    // themselves; a directional light's map (y = 1) also flattens the casters in front of its
    // near plane onto it, so that they still cast.
    gl_Position.z += orvel_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvel_LightShadowBias.y);
#endif
}
#endif
#ifdef FRAGMENT
out highp vec4 fragColor;
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
in highp vec3 fromLight;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    // The distance to the light over its range, spread over the four 8-bit channels (each keeps
    // the fraction the one before cannot hold).
    highp float distance01 = min(length(fromLight) * _LightPositionRange.w, 0.999999);
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance01);
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    fragColor = bytes;
#else
    // Only the depth counts.
    fragColor = vec4(0.0);
#endif
}
#endif
"
                }
            }
        }
        // (end of the shadow caster)
    }
    Fallback Off
}
