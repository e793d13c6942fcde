// The deferred path's lighting: one light's diffuse term over the pixels of its volume, from the
// normals buffer and the depth buffer (the surface point rebuilt along the camera ray). Pass 0
// multiplies exp2(-light) into a white light buffer, pass 1 (HDR) adds the light into a black one.
// One variant per light kind and shadow kind (the light's and the shadow keywords).
// The depth texture is read through a highp sampler: a sampler without a precision is lowp in a
// fragment shader, and Mesa then hands its texels back at half precision (a 10-bit mantissa), which
// at a few metres puts the rebuilt surface several centimetres nearer the camera than it was drawn.
Shader "Hidden/Internal-PrePassLighting" {
    SubShader {
        Pass {
            ZWrite Off
            Fog { Mode Off }
            Blend DstColor Zero
            Program "vp" {
                SubProgram "gles " {
                    Keywords { "POINT" }
                    "!!GLES
#define POINT
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "POINT_COOKIE" }
                    "!!GLES
#define POINT_COOKIE
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform samplerCube _LightTexture0;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    atten *= textureCube(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SPOT" }
                    "!!GLES
#define SPOT
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture2D(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL" }
                    "!!GLES
#define DIRECTIONAL
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL_COOKIE" }
                    "!!GLES
#define DIRECTIONAL_COOKIE
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTexture0;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "POINT" "SHADOWS_CUBE" }
                    "!!GLES
#define POINT
#define SHADOWS_CUBE
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float lit = float(length(fromLight) * _LightPositionRange.w - 0.01 <= stored);
    atten *= mix(_LightShadowData.x, 1.0, lit);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "POINT_COOKIE" "SHADOWS_CUBE" }
                    "!!GLES
#define POINT_COOKIE
#define SHADOWS_CUBE
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform samplerCube _LightTexture0;
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    atten *= textureCube(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).a;
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float lit = float(length(fromLight) * _LightPositionRange.w - 0.01 <= stored);
    atten *= mix(_LightShadowData.x, 1.0, lit);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SPOT" "SHADOWS_DEPTH" }
                    "!!GLES
#define SPOT
#define SHADOWS_DEPTH
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2D _ShadowMapTexture;
varying highp vec4 screenPos;
varying highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return float(c.z <= texture2D(_ShadowMapTexture, c.xy + offset).r);
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture2D(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
                    "!!GLES
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_SOFT
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2D _ShadowMapTexture;
varying highp vec4 screenPos;
varying highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return float(c.z <= texture2D(_ShadowMapTexture, c.xy + offset).r);
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture2D(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
                    "!!GLES
#define DIRECTIONAL
#define SHADOWS_SCREEN
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _ShadowMapTexture;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture2D(_ShadowMapTexture, uv).r;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
                    "!!GLES
#define DIRECTIONAL_COOKIE
#define SHADOWS_SCREEN
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTexture0;
uniform sampler2D _ShadowMapTexture;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
    atten *= texture2D(_ShadowMapTexture, uv).r;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    gl_FragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT" }
                    "!!GLES3#version 300 es
#define POINT
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT_COOKIE" }
                    "!!GLES3#version 300 es
#define POINT_COOKIE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform samplerCube _LightTexture0;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    atten *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" }
                    "!!GLES3#version 300 es
#define SPOT
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL_COOKIE" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL_COOKIE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTexture0;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT" "SHADOWS_CUBE" }
                    "!!GLES3#version 300 es
#define POINT
#define SHADOWS_CUBE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp float stored = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float lit = float(length(fromLight) * _LightPositionRange.w - 0.01 <= stored);
    atten *= mix(_LightShadowData.x, 1.0, lit);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT_COOKIE" "SHADOWS_CUBE" }
                    "!!GLES3#version 300 es
#define POINT_COOKIE
#define SHADOWS_CUBE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform samplerCube _LightTexture0;
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    atten *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).a;
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp float stored = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float lit = float(length(fromLight) * _LightPositionRange.w - 0.01 <= stored);
    atten *= mix(_LightShadowData.x, 1.0, lit);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2D _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return float(c.z <= texture(_ShadowMapTexture, c.xy + offset).r);
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_SOFT
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2D _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return float(c.z <= texture(_ShadowMapTexture, c.xy + offset).r);
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2DShadow _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return texture(_ShadowMapTexture, vec3(c.xy + offset, c.z));
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#define SHADOWS_SOFT
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2DShadow _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return texture(_ShadowMapTexture, vec3(c.xy + offset, c.z));
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL
#define SHADOWS_SCREEN
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture(_ShadowMapTexture, uv).r;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL_COOKIE
#define SHADOWS_SCREEN
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTexture0;
uniform sampler2D _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
    atten *= texture(_ShadowMapTexture, uv).r;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    // The light buffer multiplies: each light multiplies in exp2(-light), the final pass takes
    // -log2 of the product.
    fragColor = vec4(exp2(-light), 1.0);
}
#endif
"
                }
            }
        }
        Pass {
            ZWrite Off
            Fog { Mode Off }
            Blend One One
            Program "vp" {
                SubProgram "gles " {
                    Keywords { "POINT" }
                    "!!GLES
#define POINT
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    gl_FragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "POINT_COOKIE" }
                    "!!GLES
#define POINT_COOKIE
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform samplerCube _LightTexture0;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    atten *= textureCube(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    gl_FragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SPOT" }
                    "!!GLES
#define SPOT
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture2D(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    gl_FragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL" }
                    "!!GLES
#define DIRECTIONAL
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    gl_FragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL_COOKIE" }
                    "!!GLES
#define DIRECTIONAL_COOKIE
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTexture0;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    gl_FragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "POINT" "SHADOWS_CUBE" }
                    "!!GLES
#define POINT
#define SHADOWS_CUBE
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float lit = float(length(fromLight) * _LightPositionRange.w - 0.01 <= stored);
    atten *= mix(_LightShadowData.x, 1.0, lit);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    gl_FragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "POINT_COOKIE" "SHADOWS_CUBE" }
                    "!!GLES
#define POINT_COOKIE
#define SHADOWS_CUBE
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform samplerCube _LightTexture0;
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    atten *= textureCube(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).a;
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp float stored = dot(textureCube(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float lit = float(length(fromLight) * _LightPositionRange.w - 0.01 <= stored);
    atten *= mix(_LightShadowData.x, 1.0, lit);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    gl_FragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SPOT" "SHADOWS_DEPTH" }
                    "!!GLES
#define SPOT
#define SHADOWS_DEPTH
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2D _ShadowMapTexture;
varying highp vec4 screenPos;
varying highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return float(c.z <= texture2D(_ShadowMapTexture, c.xy + offset).r);
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture2D(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    gl_FragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
                    "!!GLES
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_SOFT
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2D _ShadowMapTexture;
varying highp vec4 screenPos;
varying highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return float(c.z <= texture2D(_ShadowMapTexture, c.xy + offset).r);
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture2D(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture2D(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    gl_FragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
                    "!!GLES
#define DIRECTIONAL
#define SHADOWS_SCREEN
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _ShadowMapTexture;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture2D(_ShadowMapTexture, uv).r;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    gl_FragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
                    "!!GLES
#define DIRECTIONAL_COOKIE
#define SHADOWS_SCREEN
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTexture0;
uniform sampler2D _ShadowMapTexture;
varying highp vec4 screenPos;
varying highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
    atten *= texture2D(_ShadowMapTexture, uv).r;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    gl_FragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT" }
                    "!!GLES3#version 300 es
#define POINT
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT_COOKIE" }
                    "!!GLES3#version 300 es
#define POINT_COOKIE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform samplerCube _LightTexture0;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    atten *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" }
                    "!!GLES3#version 300 es
#define SPOT
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL_COOKIE" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL_COOKIE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTexture0;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT" "SHADOWS_CUBE" }
                    "!!GLES3#version 300 es
#define POINT
#define SHADOWS_CUBE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp float stored = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float lit = float(length(fromLight) * _LightPositionRange.w - 0.01 <= stored);
    atten *= mix(_LightShadowData.x, 1.0, lit);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "POINT_COOKIE" "SHADOWS_CUBE" }
                    "!!GLES3#version 300 es
#define POINT_COOKIE
#define SHADOWS_CUBE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform samplerCube _LightTexture0;
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    atten *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).a;
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp float stored = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float lit = float(length(fromLight) * _LightPositionRange.w - 0.01 <= stored);
    atten *= mix(_LightShadowData.x, 1.0, lit);
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2D _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return float(c.z <= texture(_ShadowMapTexture, c.xy + offset).r);
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_SOFT
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2D _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return float(c.z <= texture(_ShadowMapTexture, c.xy + offset).r);
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2DShadow _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return texture(_ShadowMapTexture, vec3(c.xy + offset, c.z));
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "SHADOWS_SOFT" }
                    "!!GLES3#version 300 es
#define SPOT
#define SHADOWS_DEPTH
#define SHADOWS_NATIVE
#define SHADOWS_SOFT
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTextureB0;
uniform sampler2D _LightTexture0;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _ShadowOffsets0;
uniform highp vec4 _ShadowOffsets1;
uniform highp vec4 _ShadowOffsets2;
uniform highp vec4 _ShadowOffsets3;
uniform highp sampler2DShadow _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
highp float ShadowTap(highp vec3 c, highp vec2 offset)
{
    return texture(_ShadowMapTexture, vec3(c.xy + offset, c.z));
}
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = _LightPos.xyz - world;
    highp float distSq = dot(toLight, toLight);
    highp float att = distSq * _LightPos.w;
    highp float atten = texture(_LightTextureB0, vec2(att, att)).a;
    toLight = normalize(toLight);
    highp vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    atten *= float(cookie.w < 0.0) * texture(_LightTexture0, cookie.xy / cookie.w).a;
    highp vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    highp vec3 c = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    highp float lit = 0.25 * (ShadowTap(c, _ShadowOffsets0.xy) + ShadowTap(c, _ShadowOffsets1.xy) +
                              ShadowTap(c, _ShadowOffsets2.xy) + ShadowTap(c, _ShadowOffsets3.xy));
#else
    highp float lit = ShadowTap(c, vec2(0.0));
#endif
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(local.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    atten *= shadow;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL
#define SHADOWS_SCREEN
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture(_ShadowMapTexture, uv).r;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3" {
                    Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
                    "!!GLES3#version 300 es
#define DIRECTIONAL_COOKIE
#define SHADOWS_SCREEN
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 screenPos;
out highp vec3 ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    screenPos = gl_Position;
    // The ray towards the pixel in the camera's own space (z forward): a volume's vertex in view
    // space with z turned round, a quad's corner from its normal.
    highp vec3 viewPos = (glstate_matrix_modelview0 * _glesVertex).xyz;
    ray = mix(vec3(viewPos.xy, -viewPos.z), _glesNormal, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
out lowp vec4 fragColor;
uniform highp sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform sampler2D _LightTexture0;
uniform sampler2D _ShadowMapTexture;
in highp vec4 screenPos;
in highp vec3 ray;
void main()
{
    highp vec2 uv = screenPos.xy / screenPos.w * 0.5 + 0.5;
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    // The surface point: the ray scaled to the far plane, times the linear depth.
    highp vec3 local = ray * (_ProjectionParams.z / ray.z) * depth;
    highp vec3 world = (_CameraToWorld * vec4(local, 1.0)).xyz;
    highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);
    highp vec3 toLight = -_LightDir.xyz;
    highp float atten = 1.0;
    atten *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
    atten *= texture(_ShadowMapTexture, uv).r;
    highp vec3 light = _LightColor.rgb * (max(0.0, dot(normal, toLight)) * atten);
    fragColor = vec4(light, 0.0);
}
#endif
"
                }
            }
        }
    }
    Fallback Off
}
