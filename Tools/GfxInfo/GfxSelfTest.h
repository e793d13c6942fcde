#pragma once
// orvel-gfxinfo --selftest: on each OpenGL ES device (2.0, then 3.0) draws one quad through the
// device's dynamic vertex buffer into a 64x64 render texture, reads four pixels back, prints them
// with the expected values, and answers whether every pixel matched on every device. The OpenGL ES
// back end is registered first (RegisterGfxBackEndGLES).

int RunGfxSelfTest();
