// A sky from a cube map: the sky cube gives each vertex its position as the three-component
// texture coordinate, the direction from the camera, which looks the cube map up directly; the
// tint scales it (grey leaves it as it is, twice the grey of the tint's half). Drawn behind the
// scene: no depth writes, no culling (the camera sits inside the cube), no fog.
Shader "Skybox/Cubemap" {
    Properties {
        _Tint ("Tint Color", Color) = (0.5, 0.5, 0.5, 0.5)
        _Tex ("Cubemap", CUBE) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Background" "RenderType" = "Background" }
        Pass {
            ZWrite Off
            Cull Off
            Fog { Mode Off }
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying mediump vec3 direction;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    direction = _glesMultiTexCoord0.xyz;
}
#endif
#ifdef FRAGMENT
uniform samplerCube _Tex;
uniform lowp vec4 _Tint;
varying mediump vec3 direction;
void main()
{
    gl_FragColor = textureCube(_Tex, direction) * _Tint * 2.0;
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
out mediump vec3 direction;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    direction = _glesMultiTexCoord0.xyz;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform samplerCube _Tex;
uniform lowp vec4 _Tint;
in mediump vec3 direction;
void main()
{
    fragColor = texture(_Tex, direction) * _Tint * 2.0;
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
