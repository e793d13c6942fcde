#!/usr/bin/env python3
"""Writes the lit built-in shaders whose keyword variants are too many to keep by hand.

    python3 scripts/make_lit_shaders.py          writes the files
    python3 scripts/make_lit_shaders.py --check  fails when a written file differs from its output

Every variant of a program is a whole program text of its own (the shader language has no
includes), and every text of one pass is the same body behind the "#define" lines of its keywords,
once in OpenGL ES 2.0 and once in OpenGL ES 3.0 form. This script holds each body once, in a form
that names the dialect's words through a few placeholders, and writes:

- Resources/Shaders/Diffuse.shader: the forward base and additive passes with their light and
  shadow-receiving variants, the deferred base (normals) and final passes, and the shadow caster;
- the shadow-caster pass inside Resources/Shaders/VertexLit.shader (between its marker lines);
- Resources/Shaders/Shadow-ScreenBlur.shader and Shadow-ScreenBlurRotated.shader.

Placeholders of the bodies: ATTRIBUTE (a vertex input), VARYING_OUT (a vertex output), VARYING_IN
(a fragment input), FRAGMENT_OUTPUT (the fragment's output declaration, ES 3.0 only),
FRAGMENT_COLOR (the fragment's output), tex2D / texCUBE / shadow2D (the sampling calls).
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SHADERS = ROOT / "Resources" / "Shaders"

GLES2 = "gles "
GLES3 = "gles3"


def dialect(body, device, output_precision="lowp"):
    """The body in the device's GLSL ES dialect."""
    es3 = device == GLES3
    words = [
        ("ATTRIBUTE", "in" if es3 else "attribute"),
        ("VARYING_OUT", "out" if es3 else "varying"),
        ("VARYING_IN", "in" if es3 else "varying"),
        ("FRAGMENT_COLOR", "fragColor" if es3 else "gl_FragColor"),
        ("tex2D(", "texture(" if es3 else "texture2D("),
        ("texCUBE(", "texture(" if es3 else "textureCube("),
        ("shadow2D(", "texture(" if es3 else "shadow2DEXT("),
    ]
    lines = []
    for line in body.split("\n"):
        if line.strip() == "FRAGMENT_OUTPUT":
            if es3:
                lines.append("out %s vec4 fragColor;" % output_precision)
            continue
        for word, replacement in words:
            line = line.replace(word, replacement)
        lines.append(line)
    return "\n".join(lines)


def sub_program(device, keywords, body, output_precision="lowp"):
    head = "!!GLES3#version 300 es\n" if device == GLES3 else "!!GLES\n"
    defines = "".join("#define %s\n" % keyword for keyword in keywords)
    text = head + defines + dialect(body, device, output_precision).strip("\n") + "\n"
    out = '                SubProgram "%s" {\n' % device
    if keywords:
        out += "                    Keywords { %s }\n" % " ".join('"%s"' % k for k in keywords)
    out += '                    "' + text + '"\n'
    out += "                }\n"
    return out


def program(variants, body, output_precision="lowp"):
    """variants: per device, the keyword lists of its sub-programs."""
    out = '            Program "vp" {\n'
    for device in (GLES2, GLES3):
        for keywords in variants[device]:
            out += sub_program(device, keywords, body, output_precision)
    out += "            }\n"
    return out


def pass_block(states, variants, body, output_precision="lowp"):
    out = "        Pass {\n"
    for state in states:
        out += "            %s\n" % state
    out += program(variants, body, output_precision)
    out += "        }\n"
    return out


# --- Shadow receiving, shared by the forward passes -------------------------------------------------

# Which lookup the keywords ask for. SHADOWS_SCREEN reaches these passes only from the main (or an
# additional) directional light on a device that does not collect screen-space shadows itself (the
# OpenGL ES devices): the pass then looks the shadow map up on its own, as for SHADOWS_DEPTH.
SHADOW_SELECTION = """
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
#define SHADOW_MAP_LOOKUP
#endif
#if defined(SHADOW_MAP_LOOKUP) || defined(SHADOWS_CUBE)
#define RECEIVES_SHADOWS
#endif
"""

SHADOW_VERTEX = """
#ifdef SHADOW_MAP_LOOKUP
uniform highp mat4 _World2Shadow;
VARYING_OUT highp vec4 shadowCoord;
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
VARYING_OUT highp vec3 fromLight;
#endif
#ifdef RECEIVES_SHADOWS
uniform highp mat4 glstate_matrix_modelview0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvel_ShadowFadeCenterAndType;
VARYING_OUT highp float shadowFade;
void TransferShadow(highp vec4 world)
{
#ifdef SHADOW_MAP_LOOKUP
    shadowCoord = _World2Shadow * world;
#endif
#ifdef SHADOWS_CUBE
    fromLight = world.xyz - _LightPositionRange.xyz;
#endif
    // Shadows fade out over the last fifth of the shadow distance, measured along the view axis or
    // (w = 1) from the centre of the shadow sphere.
    highp float viewDepth = -(glstate_matrix_modelview0 * _glesVertex).z;
    highp float fadeDistance = mix(viewDepth, distance(world.xyz, orvel_ShadowFadeCenterAndType.xyz),
                                   orvel_ShadowFadeCenterAndType.w);
    shadowFade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
}
#endif
"""

# The fragment part. _LightShadowData.x is the darkness of a shadowed point (1 - strength).
SHADOW_FRAGMENT = """
#ifdef RECEIVES_SHADOWS
uniform highp vec4 _LightShadowData;
VARYING_IN highp float shadowFade;
#endif
#ifdef SHADOW_MAP_LOOKUP
#ifdef NATIVE_SHADOW_SAMPLER
uniform lowp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
#ifdef SHADOWS_SOFT
uniform highp vec4 _ShadowOffsets[4];
#endif
VARYING_IN highp vec4 shadowCoord;
// 1 where the point is nearer the light than the map's occluder.
mediump float ShadowTap(highp vec3 coord)
{
#ifdef NATIVE_SHADOW_SAMPLER
    return shadow2D(_ShadowMapTexture, coord);
#else
    return float(coord.z <= tex2D(_ShadowMapTexture, coord.xy).r);
#endif
}
mediump float ShadowAttenuation()
{
    // w is 1 for a directional light's orthographic map, the depth for a spot light's.
    highp vec3 coord = shadowCoord.xyz / shadowCoord.w;
#ifdef SHADOWS_SOFT
    mediump float lit = 0.25 * (ShadowTap(coord + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                ShadowTap(coord + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float lit = ShadowTap(coord);
#endif
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp samplerCube _ShadowMapTexture;
VARYING_IN highp vec3 fromLight;
mediump float ShadowAttenuation()
{
    // The caster's distance to the light over the range, spread over the four 8-bit channels.
    highp float occluder = dot(texCUBE(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float own = length(fromLight) * _LightPositionRange.w - 0.01;
    return own <= occluder ? 1.0 : _LightShadowData.x;
}
#endif
#ifdef RECEIVES_SHADOWS
#define SHADOW_ATTENUATION mix(ShadowAttenuation(), 1.0, shadowFade)
#endif
"""

# The comparison sampler of native shadow maps: core in ES 3.0, an extension in ES 2.0 (where the
# plain depth comparison stands in when the device lacks it).
NATIVE_SAMPLER_ES = """
#if defined(SHADOWS_NATIVE) && (__VERSION__ >= 300 || defined(GL_EXT_shadow_samplers))
#if __VERSION__ < 300
#extension GL_EXT_shadow_samplers : enable
#endif
#define NATIVE_SHADOW_SAMPLER
#endif
"""

SH_EVALUATION = """
    // Ambient, the lights beyond the per-pixel and per-vertex ones, and the probes: the nine SH
    // coefficients evaluated at the normal.
    highp vec4 n = vec4(normal, 1.0);
    mediump vec3 sh;
    sh.r = dot(orvel_SHAr, n);
    sh.g = dot(orvel_SHAg, n);
    sh.b = dot(orvel_SHAb, n);
    highp vec4 quadratic = n.xyzz * n.yzzx;
    sh.r += dot(orvel_SHBr, quadratic);
    sh.g += dot(orvel_SHBg, quadratic);
    sh.b += dot(orvel_SHBb, quadratic);
    sh += orvel_SHC.rgb * (n.x * n.x - n.y * n.y);
"""

SH_UNIFORMS = """uniform mediump vec4 orvel_SHAr;
uniform mediump vec4 orvel_SHAg;
uniform mediump vec4 orvel_SHAb;
uniform mediump vec4 orvel_SHBr;
uniform mediump vec4 orvel_SHBg;
uniform mediump vec4 orvel_SHBb;
uniform mediump vec4 orvel_SHC;"""

# --- Diffuse: forward base --------------------------------------------------------------------------

FORWARD_BASE = SHADOW_SELECTION + """#ifdef VERTEX
ATTRIBUTE vec4 _glesVertex;
ATTRIBUTE vec3 _glesNormal;
ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
""" + SH_UNIFORMS + """
#if defined(VERTEXLIGHT_ON) || defined(RECEIVES_SHADOWS)
uniform highp mat4 _Object2World;
#endif
#ifdef VERTEXLIGHT_ON
uniform highp vec4 orvel_4LightPosX0;
uniform highp vec4 orvel_4LightPosY0;
uniform highp vec4 orvel_4LightPosZ0;
uniform highp vec4 orvel_4LightAtten0;
uniform mediump vec4 orvel_LightColor[4];
#endif
uniform highp vec4 _MainTex_ST;
VARYING_OUT mediump vec2 uv;
VARYING_OUT mediump vec3 light;
#ifdef RECEIVES_SHADOWS
// The main light apart from the rest, so that its shadow darkens it alone.
VARYING_OUT mediump vec3 directLight;
#endif""" + SHADOW_VERTEX + """void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    // The normal reaches world space through the inverse transpose: a row vector times the
    // world-to-object matrix.
    highp vec3 normal = normalize((vec4(_glesNormal, 0.0) * _World2Object).xyz);""" + SH_EVALUATION + """    // The main directional light; _WorldSpaceLightPos0 is the direction towards it.
    highp float lambert = max(0.0, dot(normal, _WorldSpaceLightPos0.xyz));
    mediump vec3 sum = max(sh, vec3(0.0));
#ifdef RECEIVES_SHADOWS
    directLight = _LightColor0.rgb * (lambert * 2.0);
    TransferShadow(_Object2World * _glesVertex);
#else
    sum += _LightColor0.rgb * (lambert * 2.0);
#endif
#ifdef VERTEXLIGHT_ON
    // Four point lights at once, one per component; their colours carry the factor 2 already.
    highp vec3 world = (_Object2World * _glesVertex).xyz;
    highp vec4 toLightX = orvel_4LightPosX0 - world.x;
    highp vec4 toLightY = orvel_4LightPosY0 - world.y;
    highp vec4 toLightZ = orvel_4LightPosZ0 - world.z;
    highp vec4 lengthSq = max(toLightX * toLightX + toLightY * toLightY + toLightZ * toLightZ, vec4(0.000001));
    highp vec4 ndotl = max(vec4(0.0), toLightX * normal.x + toLightY * normal.y + toLightZ * normal.z);
    highp vec4 diffuse = ndotl * inversesqrt(lengthSq) / (1.0 + lengthSq * orvel_4LightAtten0);
    sum += orvel_LightColor[0].rgb * diffuse.x + orvel_LightColor[1].rgb * diffuse.y +
           orvel_LightColor[2].rgb * diffuse.z + orvel_LightColor[3].rgb * diffuse.w;
#endif
    light = sum;
}
#endif
#ifdef FRAGMENT""" + NATIVE_SAMPLER_ES + """FRAGMENT_OUTPUT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
VARYING_IN mediump vec2 uv;
VARYING_IN mediump vec3 light;
#ifdef RECEIVES_SHADOWS
VARYING_IN mediump vec3 directLight;
#endif""" + SHADOW_FRAGMENT + """void main()
{
    lowp vec4 albedo = tex2D(_MainTex, uv) * _Color;
#ifdef RECEIVES_SHADOWS
    FRAGMENT_COLOR = vec4(albedo.rgb * (light + directLight * SHADOW_ATTENUATION), albedo.a);
#else
    FRAGMENT_COLOR = vec4(albedo.rgb * light, albedo.a);
#endif
}
#endif
"""

# --- Diffuse: forward add ---------------------------------------------------------------------------

FORWARD_ADD = SHADOW_SELECTION + """#ifdef VERTEX
ATTRIBUTE vec4 _glesVertex;
ATTRIBUTE vec3 _glesNormal;
ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _MainTex_ST;
VARYING_OUT mediump vec2 uv;
VARYING_OUT highp vec3 normal;
VARYING_OUT highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
VARYING_OUT highp vec3 lightCoord;
#endif
#ifdef SPOT
VARYING_OUT highp vec4 lightCoord;
#endif
#ifdef LIGHT1_POINT
// A second point light added by the same draw: its position (w: one over its range).
uniform highp vec4 _WorldSpaceLightPos1;
VARYING_OUT highp vec3 toLight1;
#endif""" + SHADOW_VERTEX + """void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
    highp vec4 world = _Object2World * _glesVertex;
    // w is 0 for a directional light (xyz the direction towards it), 1 for a positioned one.
    toLight = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
    lightCoord = (_LightMatrix0 * world).xyz;
#endif
#ifdef SPOT
    lightCoord = _LightMatrix0 * world;
#endif
#ifdef LIGHT1_POINT
    toLight1 = _WorldSpaceLightPos1.xyz - world.xyz;
#endif
#ifdef RECEIVES_SHADOWS
    TransferShadow(world);
#endif
}
#endif
#ifdef FRAGMENT""" + NATIVE_SAMPLER_ES + """FRAGMENT_OUTPUT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump vec4 _LightColor0;
#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#ifdef POINT_COOKIE
uniform samplerCube _LightTexture0;
#endif
#if defined(SPOT) || defined(POINT_COOKIE)
uniform sampler2D _LightTextureB0;
#endif
VARYING_IN mediump vec2 uv;
VARYING_IN highp vec3 normal;
VARYING_IN highp vec3 toLight;
#if defined(POINT) || defined(POINT_COOKIE) || defined(DIRECTIONAL_COOKIE)
VARYING_IN highp vec3 lightCoord;
#endif
#ifdef SPOT
VARYING_IN highp vec4 lightCoord;
#endif
#ifdef LIGHT1_POINT
uniform highp vec4 _WorldSpaceLightPos1;
uniform mediump vec4 _LightColor1;
uniform sampler2D _LightTexture1;
// The steps of the target's colour channels (255 for 8 bits), 0 for a floating-point target.
uniform highp vec3 orvel_TargetChannelSteps;
VARYING_IN highp vec3 toLight1;
#endif""" + SHADOW_FRAGMENT + """void main()
{
    // The attenuation lookup is laid out along u by the squared distance over the squared range.
#ifdef POINT
    mediump float attenuation = tex2D(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef POINT_COOKIE
    mediump float attenuation = texCUBE(_LightTexture0, lightCoord).a *
                                tex2D(_LightTextureB0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
#endif
#ifdef SPOT
    // The cookie across the cone (only in front of the light), times the distance falloff.
    mediump float attenuation = float(lightCoord.z > 0.0) *
                                tex2D(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a *
                                tex2D(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
#endif
#ifdef DIRECTIONAL
    mediump float attenuation = 1.0;
#endif
#ifdef DIRECTIONAL_COOKIE
    mediump float attenuation = tex2D(_LightTexture0, lightCoord.xy).a;
#endif
#ifdef RECEIVES_SHADOWS
    attenuation *= SHADOW_ATTENUATION;
#endif
    highp float lambert = max(0.0, dot(normalize(normal), normalize(toLight)));
    lowp vec4 albedo = tex2D(_MainTex, uv) * _Color;
#ifdef LIGHT1_POINT
    // The second light unshadowed and without a cookie: its distance falloff alone. Both lights
    // summed here give what two blended draws of one light each would.
    highp vec3 lightCoord1 = toLight1 * _WorldSpaceLightPos1.w;
    mediump float attenuation1 = tex2D(_LightTexture1, vec2(dot(lightCoord1, lightCoord1), 0.5)).a;
    highp float lambert1 = max(0.0, dot(normalize(normal), normalize(toLight1)));
    highp vec3 part0 = albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0);
    highp vec3 part1 = albedo.rgb * _LightColor1.rgb * (lambert1 * attenuation1 * 2.0);
    // Each part rounded to the target's steps as the blending of a draw of its own would round
    // it, so that the one draw writes what two would; a floating-point target has no steps (0).
    if (orvel_TargetChannelSteps.x > 0.0)
    {
        part0 = floor(clamp(part0, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
        part1 = floor(clamp(part1, 0.0, 1.0) * orvel_TargetChannelSteps + 0.5) / orvel_TargetChannelSteps;
    }
    FRAGMENT_COLOR = vec4(part0 + part1, 0.0);
#else
    FRAGMENT_COLOR = vec4(albedo.rgb * _LightColor0.rgb * (lambert * attenuation * 2.0), 0.0);
#endif
}
#endif
"""

# --- Diffuse: deferred lighting ---------------------------------------------------------------------

PREPASS_BASE = """#ifdef VERTEX
ATTRIBUTE vec4 _glesVertex;
ATTRIBUTE vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
VARYING_OUT highp vec3 normal;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    normal = (vec4(_glesNormal, 0.0) * _World2Object).xyz;
}
#endif
#ifdef FRAGMENT
FRAGMENT_OUTPUT
VARYING_IN highp vec3 normal;
void main()
{
    // The world-space normal mapped into 0..1; alpha 0: no specular.
    FRAGMENT_COLOR = vec4(normalize(normal) * 0.5 + 0.5, 0.0);
}
#endif
"""

PREPASS_FINAL = """#ifdef VERTEX
ATTRIBUTE vec4 _glesVertex;
ATTRIBUTE vec3 _glesNormal;
ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _World2Object;
""" + SH_UNIFORMS + """
uniform highp vec4 _MainTex_ST;
VARYING_OUT mediump vec2 uv;
VARYING_OUT highp vec4 screenPosition;
VARYING_OUT mediump vec3 ambient;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    screenPosition = gl_Position;
    highp vec3 normal = normalize((vec4(_glesNormal, 0.0) * _World2Object).xyz);""" + SH_EVALUATION + """    ambient = max(sh, vec3(0.0));
}
#endif
#ifdef FRAGMENT
FRAGMENT_OUTPUT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform mediump sampler2D _LightBuffer;
VARYING_IN mediump vec2 uv;
VARYING_IN highp vec4 screenPosition;
VARYING_IN mediump vec3 ambient;
void main()
{
    mediump vec4 texel = tex2D(_LightBuffer, screenPosition.xy / screenPosition.w * 0.5 + 0.5);
#ifdef HDR_LIGHT_PREPASS_ON
    // The lights added up.
    mediump vec3 light = texel.rgb;
#else
    // Each light multiplied in exp2(-its light) over white; a texel of 0 (beyond 8-bit range) is
    // held at a bright but finite light.
    mediump vec3 light = -log2(max(texel.rgb, vec3(0.001)));
#endif
    lowp vec4 albedo = tex2D(_MainTex, uv) * _Color;
    FRAGMENT_COLOR = vec4(albedo.rgb * (light + ambient), albedo.a);
}
#endif
"""

# --- The shadow caster ------------------------------------------------------------------------------

SHADOW_CASTER = """#ifdef VERTEX
ATTRIBUTE vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
#ifdef SHADOWS_CUBE
uniform highp mat4 _Object2World;
uniform highp vec4 _LightPositionRange;
VARYING_OUT highp vec3 fromLight;
#else
uniform highp vec4 orvel_LightShadowBias;
#endif
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
#ifdef SHADOWS_CUBE
    fromLight = (_Object2World * _glesVertex).xyz - _LightPositionRange.xyz;
#else
    // The depth bias pushes the caster away from the light, so that lit surfaces do not shadow
    // themselves; a directional light's map (y = 1) also flattens the casters in front of its
    // near plane onto it, so that they still cast.
    gl_Position.z += orvel_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), orvel_LightShadowBias.y);
#endif
}
#endif
#ifdef FRAGMENT
FRAGMENT_OUTPUT
// Declared first and unconditionally: the fog edit puts its declarations behind the leading
// preprocessor lines, which therefore must not open a conditional.
uniform highp vec4 _LightPositionRange;
#ifdef SHADOWS_CUBE
VARYING_IN highp vec3 fromLight;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    // The distance to the light over its range, spread over the four 8-bit channels (each keeps
    // the fraction the one before cannot hold).
    highp float distance01 = min(length(fromLight) * _LightPositionRange.w, 0.999999);
    highp vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance01);
    bytes -= bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    FRAGMENT_COLOR = bytes;
#else
    // Only the depth counts.
    FRAGMENT_COLOR = vec4(0.0);
#endif
}
#endif
"""

SHADOW_CASTER_STATES = ['Name "SHADOWCASTER"', 'Tags { "LightMode" = "ShadowCaster" }', "ZWrite On", "ZTest LEqual",
                        "Fog { Mode Off }"]
SHADOW_CASTER_VARIANTS = {GLES2: [[], ["SHADOWS_CUBE"]], GLES3: [[], ["SHADOWS_CUBE"]]}


def shadow_caster_pass():
    return pass_block(SHADOW_CASTER_STATES, SHADOW_CASTER_VARIANTS, SHADOW_CASTER, "highp")


# The shadow variants. Soft shadows are refused on OpenGL ES 2.0, so its texts have none.
def base_shadow_variants(device):
    variants = [[], ["SHADOWS_DEPTH"], ["SHADOWS_DEPTH", "SHADOWS_NATIVE"], ["SHADOWS_SCREEN"],
                ["SHADOWS_SCREEN", "SHADOWS_NATIVE"]]
    if device == GLES3:
        variants += [["SHADOWS_DEPTH", "SHADOWS_SOFT"], ["SHADOWS_DEPTH", "SHADOWS_NATIVE", "SHADOWS_SOFT"],
                     ["SHADOWS_SCREEN", "SHADOWS_NATIVE", "SHADOWS_SOFT"]]
    return variants


def add_variants(device):
    # Every light kind unshadowed; spot lights with their depth maps, point lights with their cube
    # maps and directional lights with the map looked up directly. Cookie lights draw unshadowed.
    # LIGHT1_POINT adds a second, unshadowed point light without a cookie to an unshadowed point or
    # spot light, so that an object lit by both takes one additive draw instead of two.
    variants = [["POINT"], ["SPOT"], ["DIRECTIONAL"], ["POINT_COOKIE"], ["DIRECTIONAL_COOKIE"],
                ["POINT", "LIGHT1_POINT"], ["SPOT", "LIGHT1_POINT"]]
    variants += [["SPOT", "SHADOWS_DEPTH"], ["SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE"], ["POINT", "SHADOWS_CUBE"],
                 ["DIRECTIONAL", "SHADOWS_SCREEN"], ["DIRECTIONAL", "SHADOWS_SCREEN", "SHADOWS_NATIVE"]]
    if device == GLES3:
        variants += [["SPOT", "SHADOWS_DEPTH", "SHADOWS_SOFT"], ["SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE", "SHADOWS_SOFT"],
                     ["DIRECTIONAL", "SHADOWS_SCREEN", "SHADOWS_NATIVE", "SHADOWS_SOFT"]]
    return variants


def diffuse():
    base = {d: [v + s for v in ([], ["VERTEXLIGHT_ON"]) for s in base_shadow_variants(d)] for d in (GLES2, GLES3)}
    add = {d: add_variants(d) for d in (GLES2, GLES3)}
    out = """// The plain lit surface of the stage's props and the default of new materials: a texture tinted by
// a colour. Written by scripts/make_lit_shaders.py: edit the script, not this file.
//
// Forward path: the base pass lights it per vertex by the main directional light, the SH (ambient,
// the lights left to SH and the light probes) and, with VERTEXLIGHT_ON, four point lights; the
// additive pass adds one more light per draw, per pixel, for each light kind (LIGHT1_POINT: and a
// second point light in the same draw). Light colours count
// twice, the convention of the light set-up (the vertex lights' colours carry the factor already).
// Both receive the shadow of their light through the shadow keywords: SHADOWS_DEPTH (a depth map,
// compared by the sampler with SHADOWS_NATIVE, averaged over four taps with SHADOWS_SOFT),
// SHADOWS_SCREEN (a directional light's map, looked up directly on these devices) and SHADOWS_CUBE
// (a point light's distances).
// Deferred path: the base pass writes the world-space normals, the final pass the albedo lit by
// the light buffer and the SH.
// The shadow caster writes the depth (with the light's bias), or for a point light the distance.
// The vertex-lit path takes the subshaders of "VertexLit".
Shader "Diffuse" {
    Properties {
        _Color ("Main Color", Color) = (1, 1, 1, 1)
        _MainTex ("Base (RGB)", 2D) = "white" {}
    }
    SubShader {
        Tags { "RenderType" = "Opaque" }
        LOD 200
"""
    out += pass_block(['Name "FORWARD"', 'Tags { "LightMode" = "ForwardBase" }'], base, FORWARD_BASE)
    out += pass_block(['Name "FORWARD"', 'Tags { "LightMode" = "ForwardAdd" }', "ZWrite Off", "ZTest LEqual",
                       "Blend One One", "Fog { Color (0, 0, 0, 0) }"], add, FORWARD_ADD)
    out += pass_block(['Name "PREPASS"', 'Tags { "LightMode" = "PrePassBase" }', "Fog { Mode Off }"],
                      {GLES2: [[]], GLES3: [[]]}, PREPASS_BASE)
    out += pass_block(['Name "PREPASS"', 'Tags { "LightMode" = "PrePassFinal" }', "ZWrite Off", "ZTest LEqual"],
                      {GLES2: [[], ["HDR_LIGHT_PREPASS_ON"]], GLES3: [[], ["HDR_LIGHT_PREPASS_ON"]]}, PREPASS_FINAL,
                      "mediump")
    out += shadow_caster_pass()
    out += """    }
    Fallback "VertexLit"
}
"""
    return out


# --- VertexLit's shadow caster ----------------------------------------------------------------------

CASTER_BEGIN = "        // The shadow caster, written by scripts/make_lit_shaders.py.\n"
CASTER_END = "        // (end of the shadow caster)\n"


def vertex_lit(current):
    begin = current.find(CASTER_BEGIN)
    end = current.find(CASTER_END)
    if begin < 0 or end < begin:
        raise SystemExit("VertexLit.shader: the shadow caster's marker lines are missing")
    return current[:begin] + CASTER_BEGIN + shadow_caster_pass() + current[end:]


# --- The screen-space shadow blurs ------------------------------------------------------------------

BLUR = """#ifdef VERTEX
ATTRIBUTE vec4 _glesVertex;
ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
VARYING_OUT highp vec2 uv;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
FRAGMENT_OUTPUT
uniform sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 orvel_ShadowBlurParams;
uniform highp vec4 _BlurOffsets[8];
VARYING_IN highp vec2 uv;
// The depth of the surface at a screen position: 0 at the eye, 1 at the far plane.
highp float LinearDepth01(highp vec2 at)
{
    return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, at).r + _ZBufferParams.y);
}
void main()
{
    highp float centre = LinearDepth01(uv);
    // orvel_ShadowBlurParams is (0.2 / far, 4 x softness fade / far): a tap counts fully on the
    // same surface and not at all once its depth differs from the centre's by 0.2 units plus
    // 4 x fade units per far distance of depth, so shadows do not bleed across silhouettes.
    highp float tolerance = orvel_ShadowBlurParams.x + orvel_ShadowBlurParams.y * centre;
#ifdef ROTATED
    // A rotation of the taps per pixel trades the pattern's banding for noise.
    highp float angle = 6.2831853 * fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
    highp vec2 turn = vec2(cos(angle), sin(angle));
#endif
    mediump float sum = tex2D(_MainTex, uv).r;
    mediump float total = 1.0;
    for (int i = 0; i < 8; ++i)
    {
        highp vec2 offset = _BlurOffsets[i].xy;
#ifdef ROTATED
        offset = vec2(offset.x * turn.x - offset.y * turn.y, offset.x * turn.y + offset.y * turn.x);
#endif
        highp vec2 at = uv + offset;
        mediump float weight = clamp(1.0 - abs(LinearDepth01(at) - centre) / tolerance, 0.0, 1.0);
        sum += tex2D(_MainTex, at).r * weight;
        total += weight;
    }
    FRAGMENT_COLOR = vec4(sum / total);
}
#endif
"""


def blur(name, rotated):
    comment = {
        False: "// Softens the collected screen-space shadow of the main directional light: eight taps at\n"
               "// _BlurOffsets0..7 around each pixel, each weighted by how near its surface's depth is to the\n"
               "// pixel's. Written by scripts/make_lit_shaders.py: edit the script, not this file.\n",
        True: "// The screen-space shadow blur of Hidden/Shadow-ScreenBlur with its eight taps turned by an angle\n"
              "// of its own at every pixel. Written by scripts/make_lit_shaders.py: edit the script, not this\n"
              "// file.\n",
    }[rotated]
    body = ("#define ROTATED\n" if rotated else "") + BLUR
    out = comment + 'Shader "%s" {\n' % name
    out += """    Properties {
        _MainTex ("Collected shadow", 2D) = "white" {}
    }
    SubShader {
"""
    out += pass_block(["ZTest Always", "Cull Off", "ZWrite Off", "Fog { Mode Off }"], {GLES2: [[]], GLES3: [[]]}, body)
    out += """    }
    Fallback Off
}
"""
    return out


def outputs():
    vertex_lit_path = SHADERS / "VertexLit.shader"
    return {
        SHADERS / "Diffuse.shader": diffuse(),
        vertex_lit_path: vertex_lit(vertex_lit_path.read_text()),
        SHADERS / "Shadow-ScreenBlur.shader": blur("Hidden/Shadow-ScreenBlur", False),
        SHADERS / "Shadow-ScreenBlurRotated.shader": blur("Hidden/Shadow-ScreenBlurRotated", True),
    }


def main(argv):
    check = "--check" in argv[1:]
    stale = []
    for path, text in outputs().items():
        current = path.read_text() if path.exists() else None
        if current == text:
            continue
        if check:
            stale.append(path.relative_to(ROOT))
        else:
            path.write_text(text)
            print("wrote %s" % path.relative_to(ROOT))
    if stale:
        print("not as scripts/make_lit_shaders.py writes them: %s" % ", ".join(map(str, stale)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
