// Drawn in place of every shader that cannot run on the device: flat magenta, unlit, both faces,
// so that a broken material stands out on the stage instead of vanishing.
Shader "Hidden/InternalErrorShader" {
    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            Cull Off
            Fog { Mode Off }
            Program "vp" {
                SubProgram "gles " {
                    Bind "vertex" Vertex
                    Matrix 0 [glstate_matrix_mvp]
                    "attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}"
                }
            }
            Program "fp" {
                SubProgram "gles " {
                    "void main ()
{
    gl_FragData[0] = vec4 (1.0, 0.0, 1.0, 1.0);
}"
                }
            }
        }
    }
    // Devices that read no program of ours get the same colour through the fixed-function state.
    SubShader {
        Pass {
            Cull Off
            Fog { Mode Off }
            Color (1, 0, 1, 1)
        }
    }
    Fallback Off
}
