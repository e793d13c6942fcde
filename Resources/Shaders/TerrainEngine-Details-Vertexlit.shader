// The terrain's detail meshes (detail render mode 1): the prototype meshes placed, turned and
// sized per instance in terrain space, lit per vertex by the main light and the ambient; they do
// not wave. Cut out by the texture's alpha.
Shader "Hidden/TerrainEngine/Details/Vertexlit" {
    Properties {
        _MainTex ("Main Texture", 2D) = "white" {}
        _Cutoff ("Cutoff", float) = 0.5
    }
    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            Tags { "LightMode" = "ForwardBase" }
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
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
    color = vec4(_glesColor.rgb, 1.0);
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
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
    color = vec4(_glesColor.rgb, 1.0);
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
    Fallback "VertexLit"
}
