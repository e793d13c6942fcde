// A terrain tree's picture for the imposter texture: the prototype mesh unbent and unscaled, lit
// by a fixed sky light, cut out by alpha (the cutoff from _HalfOverCutoff) and written with
// alpha 1, so that the billboards keep the tree and drop the background.
Shader "Hidden/TerrainEngine/Tree Imposter" {
    Properties {
        _Color ("Main Color", Color) = (1, 1, 1, 1)
        _MainTex ("Base (RGB) Alpha (A)", 2D) = "white" {}
        _HalfOverCutoff ("0.5 / alpha cutoff", Range(0, 1)) = 1.0
    }
    SubShader {
        Tags { "RenderType" = "TreeOpaque" }
        Pass {
            Cull Off
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _TerrainEngineBendTree;
uniform lowp vec4 _Color;
varying mediump vec2 uv;
varying lowp vec4 color;
varying mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * vec4((_TerrainEngineBendTree * vec4(_glesVertex.xyz, 0.0)).xyz, 1.0);
    uv = _glesMultiTexCoord0.xy;
    color = _Color;
    // A fixed sky light: the picture must not depend on which lights the frame set up before it.
    highp vec3 n = normalize(_glesNormal);
    light = vec3(0.55 + 0.5 * max(0.0, n.y) + 0.2 * abs(n.x));
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp float _HalfOverCutoff;
varying mediump vec2 uv;
varying lowp vec4 color;
varying mediump vec3 light;
void main()
{
    lowp vec4 c = texture2D(_MainTex, uv) * color;
    if (c.a < 0.5 / _HalfOverCutoff)
        discard;
    gl_FragColor = vec4(c.rgb * light, 1.0);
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
uniform highp mat4 _TerrainEngineBendTree;
uniform lowp vec4 _Color;
out mediump vec2 uv;
out lowp vec4 color;
out mediump vec3 light;
void main()
{
    gl_Position = glstate_matrix_mvp * vec4((_TerrainEngineBendTree * vec4(_glesVertex.xyz, 0.0)).xyz, 1.0);
    uv = _glesMultiTexCoord0.xy;
    color = _Color;
    // A fixed sky light: the picture must not depend on which lights the frame set up before it.
    highp vec3 n = normalize(_glesNormal);
    light = vec3(0.55 + 0.5 * max(0.0, n.y) + 0.2 * abs(n.x));
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform sampler2D _MainTex;
uniform lowp float _HalfOverCutoff;
in mediump vec2 uv;
in lowp vec4 color;
in mediump vec3 light;
void main()
{
    lowp vec4 c = texture(_MainTex, uv) * color;
    if (c.a < 0.5 / _HalfOverCutoff)
        discard;
    fragColor = vec4(c.rgb * light, 1.0);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
