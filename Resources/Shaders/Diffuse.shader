// The plain lit surface of the stage's props and the default of new materials: a texture tinted by
// a colour, lit by the main directional light (Lambert, per vertex) over the scene's ambient. The
// vertex-lit path takes the subshaders of "VertexLit".
Shader "Diffuse" {
    Properties {
        _Color ("Main Color", Color) = (1, 1, 1, 1)
        _MainTex ("Base (RGB)", 2D) = "white" {}
    }
    SubShader {
        Tags { "RenderType" = "Opaque" }
        LOD 200
        Pass {
            Name "FORWARD"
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
uniform lowp vec4 _LightColor0;
uniform lowp vec4 glstate_lightmodel_ambient;
uniform highp vec4 _MainTex_ST;
varying mediump vec2 uv;
varying mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    // The normal reaches world space through the inverse transpose: a row vector times the
    // world-to-object matrix.
    highp vec3 normal = normalize((vec4(_glesNormal, 0.0) * _World2Object).xyz);
    highp float lambert = max(0.0, dot(normal, normalize(_WorldSpaceLightPos0.xyz)));
    light = glstate_lightmodel_ambient.rgb + _LightColor0.rgb * lambert;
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
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform lowp vec4 glstate_lightmodel_ambient;
uniform highp vec4 _MainTex_ST;
out mediump vec2 uv;
out mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    // The normal reaches world space through the inverse transpose: a row vector times the
    // world-to-object matrix.
    highp vec3 normal = normalize((vec4(_glesNormal, 0.0) * _World2Object).xyz);
    highp float lambert = max(0.0, dot(normal, normalize(_WorldSpaceLightPos0.xyz)));
    light = glstate_lightmodel_ambient.rgb + _LightColor0.rgb * lambert;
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
    }
    Fallback "VertexLit"
}
