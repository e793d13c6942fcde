// The terrain's waving grass (detail render mode 2): patch meshes in terrain space whose
// vertices sway with the wave values the detail renderer hands each patch, lit by the main light
// and the ambient, cut out by the texture's alpha and faded out towards the detail distance.
Shader "Hidden/TerrainEngine/Details/WavingDoublePass" {
    Properties {
        _WavingTint ("Fade Color", Color) = (0.7, 0.6, 0.5, 0)
        _MainTex ("Base (RGB) Alpha (A)", 2D) = "white" {}
        _WaveAndDistance ("Wave and distance", Vector) = (12, 3.6, 1, 1)
        _Cutoff ("Cutoff", float) = 0.5
    }
    SubShader {
        Tags { "Queue" = "Geometry+200" "IgnoreProjector" = "True" "RenderType" = "Grass" }
        Pass {
            Tags { "LightMode" = "ForwardBase" }
            Cull Off
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform highp mat4 _Object2World;
uniform highp vec4 _WaveAndDistance;
uniform mediump vec4 _WavingTint;
uniform highp vec4 _CameraPosition;
varying mediump vec2 uv;
varying lowp vec4 color;
varying mediump vec3 light;
mediump vec3 Lighting(highp vec3 worldNormal)
{
    highp vec4 n = vec4(worldNormal, 1.0);
    mediump vec3 ambient = vec3(dot(orvel_SHAr, n), dot(orvel_SHAg, n), dot(orvel_SHAb, n));
    highp float lambert = max(0.0, dot(worldNormal, _WorldSpaceLightPos0.xyz));
    return max(ambient, vec3(0.0)) + _LightColor0.rgb * (lambert * 2.0);
}
void WaveGrass(inout highp vec4 vertex, inout mediump vec4 color, highp float waveAmount)
{
    highp vec4 phase = vec4(1.975, 0.793, 0.375, 0.193) * (vertex.x * 0.1) + vec4(0.6, 1.0, 0.7, 1.5) * (vertex.z * 0.1);
    phase = fract(phase + _WaveAndDistance.x * vec4(1.2, 2.0, 1.6, 4.8));
    highp vec4 s = sin((phase * 2.0 - 1.0) * 3.14159);
    s = s * s * waveAmount;
    highp float strength = dot(s, vec4(0.674, 0.269, 0.134, 0.0)) * _WaveAndDistance.y * 2.5;
    vertex.x -= strength * color.a * 0.5;
    vertex.z -= strength * color.a * 0.3;
    color.rgb = mix(color.rgb, color.rgb * _WavingTint.rgb * 2.0, strength * 0.5);
    highp vec3 offset = vertex.xyz - _CameraPosition.xyz;
    color.a = clamp(2.0 * (_WaveAndDistance.w - dot(offset, offset)) * _CameraPosition.w, 0.0, 1.0);
}
void main()
{
    highp vec4 vertex = _glesVertex;
    mediump vec4 c = _glesColor;
    WaveGrass(vertex, c, _WaveAndDistance.z);
    gl_Position = glstate_matrix_mvp * vertex;
    uv = _glesMultiTexCoord0.xy;
    color = c;
    light = Lighting(normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz));
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp float _Cutoff;
varying mediump vec2 uv;
varying lowp vec4 color;
varying mediump vec3 light;
void main()
{
    lowp vec4 c = texture2D(_MainTex, uv) * color;
    if (c.a < _Cutoff)
        discard;
    gl_FragColor = vec4(c.rgb * light, c.a);
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesColor;
in vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform highp mat4 _Object2World;
uniform highp vec4 _WaveAndDistance;
uniform mediump vec4 _WavingTint;
uniform highp vec4 _CameraPosition;
out mediump vec2 uv;
out lowp vec4 color;
out mediump vec3 light;
mediump vec3 Lighting(highp vec3 worldNormal)
{
    highp vec4 n = vec4(worldNormal, 1.0);
    mediump vec3 ambient = vec3(dot(orvel_SHAr, n), dot(orvel_SHAg, n), dot(orvel_SHAb, n));
    highp float lambert = max(0.0, dot(worldNormal, _WorldSpaceLightPos0.xyz));
    return max(ambient, vec3(0.0)) + _LightColor0.rgb * (lambert * 2.0);
}
void WaveGrass(inout highp vec4 vertex, inout mediump vec4 color, highp float waveAmount)
{
    highp vec4 phase = vec4(1.975, 0.793, 0.375, 0.193) * (vertex.x * 0.1) + vec4(0.6, 1.0, 0.7, 1.5) * (vertex.z * 0.1);
    phase = fract(phase + _WaveAndDistance.x * vec4(1.2, 2.0, 1.6, 4.8));
    highp vec4 s = sin((phase * 2.0 - 1.0) * 3.14159);
    s = s * s * waveAmount;
    highp float strength = dot(s, vec4(0.674, 0.269, 0.134, 0.0)) * _WaveAndDistance.y * 2.5;
    vertex.x -= strength * color.a * 0.5;
    vertex.z -= strength * color.a * 0.3;
    color.rgb = mix(color.rgb, color.rgb * _WavingTint.rgb * 2.0, strength * 0.5);
    highp vec3 offset = vertex.xyz - _CameraPosition.xyz;
    color.a = clamp(2.0 * (_WaveAndDistance.w - dot(offset, offset)) * _CameraPosition.w, 0.0, 1.0);
}
void main()
{
    highp vec4 vertex = _glesVertex;
    mediump vec4 c = _glesColor;
    WaveGrass(vertex, c, _WaveAndDistance.z);
    gl_Position = glstate_matrix_mvp * vertex;
    uv = _glesMultiTexCoord0.xy;
    color = c;
    light = Lighting(normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz));
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp float _Cutoff;
in mediump vec2 uv;
in lowp vec4 color;
in mediump vec3 light;
void main()
{
    lowp vec4 c = texture(_MainTex, uv) * color;
    if (c.a < _Cutoff)
        discard;
    fragColor = vec4(c.rgb * light, c.a);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
