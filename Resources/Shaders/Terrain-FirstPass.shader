// The terrain's near patches, first pass: four layers blended through the control texture, lit per
// vertex by the main directional light and the ambient. Terrains with more than four layers draw
// the add pass for each further four; far patches use the base map with "Diffuse".
Shader "Nature/Terrain/Diffuse" {
    Properties {
        _Control ("Control (RGBA)", 2D) = "red" {}
        _Splat3 ("Layer 3 (A)", 2D) = "white" {}
        _Splat2 ("Layer 2 (B)", 2D) = "white" {}
        _Splat1 ("Layer 1 (G)", 2D) = "white" {}
        _Splat0 ("Layer 0 (R)", 2D) = "white" {}
        _MainTex ("BaseMap (RGB)", 2D) = "white" {}
        _Color ("Main Color", Color) = (1, 1, 1, 1)
    }
    SubShader {
        Tags { "SplatCount" = "4" "Queue" = "Geometry-100" "RenderType" = "Opaque" }
        Pass {
            Tags { "LightMode" = "ForwardBase" }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform highp vec4 _Splat0_ST;
uniform highp vec4 _Splat1_ST;
uniform highp vec4 _Splat2_ST;
uniform highp vec4 _Splat3_ST;
varying mediump vec2 controlUV;
varying mediump vec4 splatUV01;
varying mediump vec4 splatUV23;
varying mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    // The control texture spans the terrain once; each layer tiles by its own scale and offset.
    controlUV = _glesMultiTexCoord0.xy;
    splatUV01 = vec4(_glesMultiTexCoord0.xy * _Splat0_ST.xy + _Splat0_ST.zw, _glesMultiTexCoord0.xy * _Splat1_ST.xy + _Splat1_ST.zw);
    splatUV23 = vec4(_glesMultiTexCoord0.xy * _Splat2_ST.xy + _Splat2_ST.zw, _glesMultiTexCoord0.xy * _Splat3_ST.xy + _Splat3_ST.zw);
    highp vec3 normal = normalize((vec4(_glesNormal, 0.0) * _World2Object).xyz);
    // The main directional light (its colour counts twice) over the ambient of the SH's first band.
    highp vec4 n = vec4(normal, 1.0);
    mediump vec3 ambient = vec3(dot(orvel_SHAr, n), dot(orvel_SHAg, n), dot(orvel_SHAb, n));
    highp float lambert = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
    light = max(ambient, vec3(0.0)) + _LightColor0.rgb * (lambert * 2.0);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
varying mediump vec2 controlUV;
varying mediump vec4 splatUV01;
varying mediump vec4 splatUV23;
varying mediump vec3 light;
void main()
{
    // Each layer weighed by its channel of the control texture; an add pass blends its four
    // layers onto the first pass's.
    mediump vec4 control = texture2D(_Control, controlUV);
    mediump vec3 albedo = control.r * texture2D(_Splat0, splatUV01.xy).rgb + control.g * texture2D(_Splat1, splatUV01.zw).rgb +
                          control.b * texture2D(_Splat2, splatUV23.xy).rgb + control.a * texture2D(_Splat3, splatUV23.zw).rgb;
    gl_FragColor = vec4(albedo * light, 0.0);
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
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform highp vec4 _Splat0_ST;
uniform highp vec4 _Splat1_ST;
uniform highp vec4 _Splat2_ST;
uniform highp vec4 _Splat3_ST;
out mediump vec2 controlUV;
out mediump vec4 splatUV01;
out mediump vec4 splatUV23;
out mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    // The control texture spans the terrain once; each layer tiles by its own scale and offset.
    controlUV = _glesMultiTexCoord0.xy;
    splatUV01 = vec4(_glesMultiTexCoord0.xy * _Splat0_ST.xy + _Splat0_ST.zw, _glesMultiTexCoord0.xy * _Splat1_ST.xy + _Splat1_ST.zw);
    splatUV23 = vec4(_glesMultiTexCoord0.xy * _Splat2_ST.xy + _Splat2_ST.zw, _glesMultiTexCoord0.xy * _Splat3_ST.xy + _Splat3_ST.zw);
    highp vec3 normal = normalize((vec4(_glesNormal, 0.0) * _World2Object).xyz);
    // The main directional light (its colour counts twice) over the ambient of the SH's first band.
    highp vec4 n = vec4(normal, 1.0);
    mediump vec3 ambient = vec3(dot(orvel_SHAr, n), dot(orvel_SHAg, n), dot(orvel_SHAb, n));
    highp float lambert = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
    light = max(ambient, vec3(0.0)) + _LightColor0.rgb * (lambert * 2.0);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
in mediump vec2 controlUV;
in mediump vec4 splatUV01;
in mediump vec4 splatUV23;
in mediump vec3 light;
void main()
{
    // Each layer weighed by its channel of the control texture; an add pass blends its four
    // layers onto the first pass's.
    mediump vec4 control = texture(_Control, controlUV);
    mediump vec3 albedo = control.r * texture(_Splat0, splatUV01.xy).rgb + control.g * texture(_Splat1, splatUV01.zw).rgb +
                          control.b * texture(_Splat2, splatUV23.xy).rgb + control.a * texture(_Splat3, splatUV23.zw).rgb;
    fragColor = vec4(albedo * light, 0.0);
}
#endif
"
                }
            }
        }
    }
    Dependency "AddPassShader" = "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"
    Dependency "BaseMapShader" = "Diffuse"
    Fallback "Diffuse"
}
