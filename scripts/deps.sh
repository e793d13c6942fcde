#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, only those missing,
# so that a second run costs about a second. Later subsystems add their packages to PACKAGES.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  mold                              # the linker (several times faster than the default one)
  python3                           # the layering check (scripts/check_layers.py)
  bsdextrautils                     # CI's table of phase times (column, in .ci/run)
  clang libclang-rt-14-dev          # the fuzz preset (libFuzzer)
  libgtest-dev libgmock-dev libbenchmark-dev
  libsparsehash-dev
  libcurl4-openssl-dev              # URL loading (Platform/Net)
  lzma-dev                          # the LZMA SDK's C sources, compiled into the build
  liblzma-dev                       # benchmark peer only
  libmimalloc-dev libglm-dev libtbb-dev   # benchmark peers only
  libeigen3-dev libsquish-dev             # benchmark peers only (skinning, DXT decoding)
  libbullet-dev                           # build dependency: the physics kit (Platform/Physics); also culling's benchmark peer
  flex                              # benchmark peer only (the shader-language scanner's peer)
  libabsl-dev                       # benchmark peer only (the property sheet's hash-map peer)
  libboost-dev                      # benchmark peer only (the render-entry sort: pdqsort, header only)
  libmeshoptimizer-dev              # the meshes' simplified index lists; the stripifier's benchmark peer
  libpixman-1-dev libswscale-dev    # benchmark peers only (the pixel-format blitter)
  libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri   # headless OpenGL ES (Platform/Display)
  libmonoboehm-2.0-dev libmono-2.0-dev mono-mcs          # the embedded managed runtime (Runtime/Mono)
  libmono-corlib4.5-cil libmono-system4.0-cil libmono-system-core4.0-cil   # its class library
  libmono-system-numerics-vectors4.0-cil   # benchmark peer only (the managed maths: System.Numerics.Vectors)
  libpng-dev                        # screenshots (Classes/Screenshot/Screenshot.cpp), PNG images (Runtime/Textures)
  libjpeg62-turbo-dev               # JPEG images (Runtime/Textures/ImageDecoding.cpp)
  libsdl2-dev                       # the player's --window (Platform/Window)
  xdg-utils                         # the web view's http(s) addresses in the system's browser with --window (Classes/WebView)
  zlib1g-dev                        # the standard CRC-32 of animated blend-shape names (Runtime/Meshes)
  libglu1-mesa-dev                  # the polygon tessellator (Platform/Tessellation)
  libopencv-dev                     # benchmark peer only (sprite outlines: findContours, approxPolyDP)
  libcairo2-dev libpango1.0-dev     # the user-interface kit's drawing and text (Platform/UI)
  libplist-dev                      # property lists: the information list, settings, preferences (Platform/Foundation)
  libxml2-dev                       # the catalogue's announcement pages: their close links, over the HTML parser (App/Selection/Catalogue)
  librecast-dev                     # the data builder's navigation bake (Tools) and the path-search benchmark peer
  nlohmann-json3-dev                # the local services' outbox requests (Platform/Services), notification payloads (Classes/Notifications)
  libssl-dev                        # MD5 digests through libcrypto (Platform/Foundation/Digest.h)
  libfreetype-dev                   # the font rasteriser (Runtime/Fonts)
  fonts-liberation2                 # the built-in "Arial.ttf" (Liberation Sans) and the metric-compatible families (Runtime/Fonts)
  fonts-dejavu-core                 # the wide-coverage fallback face (Runtime/Fonts)
  libstb-dev                        # benchmark peer only (glyph packing: stb_rect_pack; gradient noise: stb_perlin)
  libopenal-dev                     # the sound kit (Platform/Sound): OpenAL Soft, its loopback device renders the frames headless
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev   # media files: video and audio decoding (Platform/Media)
  libfftw3-dev                      # spectrum data of the rendered samples (Platform/DSP)
  libkissfft-dev                    # benchmark peer only (the music spectrum's real FFT: kiss_fftr)
  libbox2d-dev                      # the 2D physics world (Runtime/Physics2D): Box2D 2.4, used unchanged
  libimgui-dev                      # benchmark peer only (the immediate-mode GUI's layout and drawing of widgets)
  valgrind                          # profiling benchmark rows by hand (callgrind; perf is not available here)
  ffmpeg                            # tests only: ffprobe checks the main screen's recorded movies (App/Main); libx264 and AAC come with libavcodec
)

missing=()
for p in "${PACKAGES[@]}"; do
  # dpkg-query answers "install ok installed" only for a package that is fully there.
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
