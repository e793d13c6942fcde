#!/usr/bin/env python3
"""A damaged driver shader cache never changes a golden scene's outcome.

The test programs share one compiled-shader cache of the OpenGL driver in the build tree
(TestShaderCache). The driver checks its own entries; this test holds it to that: it copies the
shared cache (or, while that is still empty, fills a cache of its own with the scene), damages
every entry (bytes flipped in the middle, the tail cut off, or the file emptied, by turns), and
runs a golden scene on the damaged cache, which must pass as on a whole one.

    python3 scripts/damaged_shader_cache_test.py <orvel_golden_tests> [<shared cache folder>]
"""
import os
import shutil
import subprocess
import sys
import tempfile

SCENES = '*GoldenSceneTest.ShadowForward/gles30'


def run_scenes(program, cache):
    env = dict(os.environ, MESA_SHADER_CACHE_DIR=cache)
    result = subprocess.run([program, '--gtest_brief=1', '--gtest_filter=' + SCENES], env=env,
                            capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout + result.stderr


def copy_cache(shared, folder):
    """Copies the shared cache's entries while other test processes may be writing to it: the
    driver's files being written (".tmp") and files that vanish meanwhile are left out."""
    for root, _, names in os.walk(shared):
        target = os.path.join(folder, os.path.relpath(root, shared))
        os.makedirs(target, exist_ok=True)
        for name in names:
            if name.endswith('.tmp'):
                continue
            try:
                shutil.copy2(os.path.join(root, name), os.path.join(target, name))
            except FileNotFoundError:
                pass


def damage_entries(cache):
    entries = sorted(os.path.join(folder, name) for folder, _, names in os.walk(cache) for name in names)
    for index, path in enumerate(entries):
        with open(path, 'rb') as file:
            data = bytearray(file.read())
        kind = index % 3
        if kind == 0 and data:
            for at in range(len(data) // 2, min(len(data), len(data) // 2 + 16)):
                data[at] ^= 0xA5
        elif kind == 1:
            data = data[:len(data) // 2]
        else:
            data = bytearray()
        with open(path, 'wb') as file:
            file.write(data)
    return len(entries)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    shared = sys.argv[2] if len(sys.argv) == 3 else ''
    folder = tempfile.mkdtemp(prefix='orvel-damaged-shader-cache-')
    try:
        if shared and any(names for _, _, names in os.walk(shared)):
            copy_cache(shared, folder)
        else:
            code, output = run_scenes(program, folder)
            if code != 0:
                print('the scenes fail on a fresh cache:\n' + output[-4000:])
                return 1
        count = damage_entries(folder)
        if count == 0:
            print('the driver wrote no cache entries into ' + folder + ' (is its shader cache off?)')
            return 1
        code, output = run_scenes(program, folder)
        if code != 0:
            print(f'the scenes fail on the cache with {count} damaged entries:\n' + output[-4000:])
            return 1
        print(f'the scenes pass on the cache with {count} damaged entries')
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
