// The terrain's trees drawn as meshes: the prototype mesh scaled per tree, bent about its foot
// by the tree renderer's bend matrix (the wind's lean and gust), swaying with the wind's fourth
// component, and squashed towards the plane through the tree that faces the camera while it fades
// into its billboard. Lit by up to four terrain tree lights over the scene's ambient; cut out by alpha.
// Far trees use the "BillboardShader" to draw their picture into the imposter texture.
Shader "Nature/Terrain Tree" {
    Properties {
        _Color ("Main Color", Color) = (1, 1, 1, 1)
        _MainTex ("Base (RGB) Alpha (A)", 2D) = "white" {}
        _Cutoff ("Alpha cutoff", Range(0, 1)) = 0.3
    }
    SubShader {
        Tags { "Queue" = "AlphaTest" "IgnoreProjector" = "True" "RenderType" = "TreeOpaque" }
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
uniform highp vec4 _Scale;
uniform highp vec4 _SquashPlaneNormal;
uniform highp float _SquashAmount;
uniform highp vec4 _Wind;
uniform highp vec4 _Time;
uniform lowp vec4 _Color;
uniform mediump vec4 _TerrainTreeLightDirections0;
uniform mediump vec4 _TerrainTreeLightDirections1;
uniform mediump vec4 _TerrainTreeLightDirections2;
uniform mediump vec4 _TerrainTreeLightDirections3;
uniform mediump vec4 _TerrainTreeLightColors0;
uniform mediump vec4 _TerrainTreeLightColors1;
uniform mediump vec4 _TerrainTreeLightColors2;
uniform mediump vec4 _TerrainTreeLightColors3;
uniform lowp vec4 glstate_lightmodel_ambient;
// The scene's ambient (the device holds half of it) and the terrain's tree lights, doubled as the
// engine's other lit shaders double theirs. The pass is not a forward-base one: the light probes'
// values would be whatever an earlier draw left.
mediump vec3 TreeLighting(highp vec3 n)
{
    mediump vec3 light = glstate_lightmodel_ambient.rgb;
    light += _TerrainTreeLightColors0.rgb * max(0.0, dot(n, _TerrainTreeLightDirections0.xyz));
    light += _TerrainTreeLightColors1.rgb * max(0.0, dot(n, _TerrainTreeLightDirections1.xyz));
    light += _TerrainTreeLightColors2.rgb * max(0.0, dot(n, _TerrainTreeLightDirections2.xyz));
    light += _TerrainTreeLightColors3.rgb * max(0.0, dot(n, _TerrainTreeLightDirections3.xyz));
    return light * 2.0;
}
varying mediump vec2 uv;
varying lowp vec4 color;
varying mediump vec3 light;
void main()
{
    highp vec3 v = _glesVertex.xyz * _Scale.xyz;
    // The higher a vertex, the more the bend and the sway move it.
    highp float weight = clamp(v.y * 0.25, 0.0, 1.0);
    highp vec3 bent = (_TerrainEngineBendTree * vec4(v, 0.0)).xyz;
    v = mix(v, bent, weight);
    highp float sway = sin(_Time.y * 1.7 + v.x * 0.6 + v.z * 0.4) * 0.5 + sin(_Time.y * 3.1 + v.y) * 0.25;
    v.xz += _Wind.xz * (sway * _Wind.w * 0.05 * weight);
    // Squash towards the plane facing the camera while fading into the billboard.
    highp float planeDistance = dot(_SquashPlaneNormal.xyz, v);
    v = mix(v - _SquashPlaneNormal.xyz * planeDistance, v, _SquashAmount);
    gl_Position = glstate_matrix_mvp * vec4(v, 1.0);
    uv = _glesMultiTexCoord0.xy;
    color = _Color;
    highp vec3 n = normalize((_TerrainEngineBendTree * vec4(_glesNormal, 0.0)).xyz);
    light = TreeLighting(n);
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
uniform highp vec4 _Scale;
uniform highp vec4 _SquashPlaneNormal;
uniform highp float _SquashAmount;
uniform highp vec4 _Wind;
uniform highp vec4 _Time;
uniform lowp vec4 _Color;
uniform mediump vec4 _TerrainTreeLightDirections0;
uniform mediump vec4 _TerrainTreeLightDirections1;
uniform mediump vec4 _TerrainTreeLightDirections2;
uniform mediump vec4 _TerrainTreeLightDirections3;
uniform mediump vec4 _TerrainTreeLightColors0;
uniform mediump vec4 _TerrainTreeLightColors1;
uniform mediump vec4 _TerrainTreeLightColors2;
uniform mediump vec4 _TerrainTreeLightColors3;
uniform lowp vec4 glstate_lightmodel_ambient;
// The scene's ambient (the device holds half of it) and the terrain's tree lights, doubled as the
// engine's other lit shaders double theirs. The pass is not a forward-base one: the light probes'
// values would be whatever an earlier draw left.
mediump vec3 TreeLighting(highp vec3 n)
{
    mediump vec3 light = glstate_lightmodel_ambient.rgb;
    light += _TerrainTreeLightColors0.rgb * max(0.0, dot(n, _TerrainTreeLightDirections0.xyz));
    light += _TerrainTreeLightColors1.rgb * max(0.0, dot(n, _TerrainTreeLightDirections1.xyz));
    light += _TerrainTreeLightColors2.rgb * max(0.0, dot(n, _TerrainTreeLightDirections2.xyz));
    light += _TerrainTreeLightColors3.rgb * max(0.0, dot(n, _TerrainTreeLightDirections3.xyz));
    return light * 2.0;
}
out mediump vec2 uv;
out lowp vec4 color;
out mediump vec3 light;
void main()
{
    highp vec3 v = _glesVertex.xyz * _Scale.xyz;
    // The higher a vertex, the more the bend and the sway move it.
    highp float weight = clamp(v.y * 0.25, 0.0, 1.0);
    highp vec3 bent = (_TerrainEngineBendTree * vec4(v, 0.0)).xyz;
    v = mix(v, bent, weight);
    highp float sway = sin(_Time.y * 1.7 + v.x * 0.6 + v.z * 0.4) * 0.5 + sin(_Time.y * 3.1 + v.y) * 0.25;
    v.xz += _Wind.xz * (sway * _Wind.w * 0.05 * weight);
    // Squash towards the plane facing the camera while fading into the billboard.
    highp float planeDistance = dot(_SquashPlaneNormal.xyz, v);
    v = mix(v - _SquashPlaneNormal.xyz * planeDistance, v, _SquashAmount);
    gl_Position = glstate_matrix_mvp * vec4(v, 1.0);
    uv = _glesMultiTexCoord0.xy;
    color = _Color;
    highp vec3 n = normalize((_TerrainEngineBendTree * vec4(_glesNormal, 0.0)).xyz);
    light = TreeLighting(n);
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
    fragColor = vec4(c.rgb * light, 1.0);
}
#endif
"
                }
            }
        }
    }
    Dependency "BillboardShader" = "Hidden/TerrainEngine/Tree Imposter"
    Fallback "VertexLit"
}
