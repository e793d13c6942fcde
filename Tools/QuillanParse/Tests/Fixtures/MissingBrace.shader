// A shader whose first Pass lost its closing brace: the second Pass then stands inside it.
Shader "Broken/MissingBrace" {
    SubShader {
        Pass {
            Fog { Mode Off }
            Color (1, 1, 1, 1)

        Pass {
            Cull Off
        }
    }
}
