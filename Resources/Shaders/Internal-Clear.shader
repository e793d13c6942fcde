// Clears a camera's rectangle by drawing a quad in the vertex colour: pass 0 colour and depth,
// pass 1 depth only, pass 2 colour only.
Shader "Hidden/Internal-Clear" {
    SubShader {
        ZTest Always
        Cull Off
        Fog { Mode Off }
        Pass {
            Name "COLORDEPTH"
            ZWrite On
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 color;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    color = _glesColor;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 color;
void main()
{
    gl_FragColor = color;
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 color;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    color = _glesColor;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
in lowp vec4 color;
void main()
{
    fragColor = color;
}
#endif
"
                }
            }
        }
        Pass {
            Name "DEPTH"
            ZWrite On
            ColorMask 0
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 color;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    color = _glesColor;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 color;
void main()
{
    gl_FragColor = color;
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 color;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    color = _glesColor;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
in lowp vec4 color;
void main()
{
    fragColor = color;
}
#endif
"
                }
            }
        }
        Pass {
            Name "COLOR"
            ZWrite Off
            Program "vp" {
                SubProgram "gles " {
                    "!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 color;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    color = _glesColor;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 color;
void main()
{
    gl_FragColor = color;
}
#endif
"
                }
                SubProgram "gles3" {
                    "!!GLES3#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 color;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    color = _glesColor;
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
in lowp vec4 color;
void main()
{
    fragColor = color;
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
