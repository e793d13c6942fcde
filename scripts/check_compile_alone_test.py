#!/usr/bin/env python3
"""Self-test of scripts/check_compile_alone.py on a tiny project batched by the real cmake/Orvel.cmake.

    python3 scripts/check_compile_alone_test.py

Each case writes a library of three sources (one unity batch) into a temporary folder, configures
and builds it with Ninja, and runs the check with its pass cache in a temporary folder.
"""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(SCRIPTS)
CHECK = os.path.join(SCRIPTS, 'check_compile_alone.py')
spec = importlib.util.spec_from_file_location('check_compile_alone', CHECK)
check_compile_alone = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_compile_alone)

# Every source stands alone: each includes the header of what it uses. The first of the batch is
# compiled alone by the build itself; the check compiles the other two.
GOOD = {
    'CMakeLists.txt': (
        'cmake_minimum_required(VERSION 3.25)\n'
        'project(AloneFixture LANGUAGES CXX)\n'
        'set(CMAKE_EXPORT_COMPILE_COMMANDS ON)\n'
        'include(%s/cmake/Orvel.cmake)\n'
        'add_subdirectory(Lib)\n'
        'orvel_unity_build_all()\n' % ROOT),
    'Lib/CMakeLists.txt': 'orvel_add_library(fix_lib)\n',
    'Lib/Shared.h': '#pragma once\ninline constexpr int kShared = 3;\n',
    'Lib/First.cpp': '#include "Lib/Shared.h"\nint First() { return kShared; }\n',
    'Lib/Second.cpp': '#include "Lib/Shared.h"\nint Second() { return kShared * 2; }\n',
    'Lib/Third.cpp': '#include "Lib/Shared.h"\nint Third() { return kShared * 3; }\n',
}
# The second source uses the first's file-level constant: the batch compiles, the source alone does not.
LEANING = dict(GOOD, **{
    'Lib/First.cpp': 'namespace\n{\nconstexpr int kFirstOnly = 3;\n}\nint First() { return kFirstOnly; }\n',
    'Lib/Second.cpp': 'int Second()\n{\n    return kFirstOnly * 2;\n}\n',
})


class CheckCompileAloneTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='check_compile_alone_test.')
        self.addCleanup(shutil.rmtree, self.folder)
        self.cache = os.path.join(self.folder, 'xdg-cache')
        self.store = os.path.join(self.cache, 'orvel', 'compile-alone')

    def write(self, files, name='src'):
        source = os.path.join(self.folder, name)
        for name, text in files.items():
            path = os.path.join(source, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write(text)
        return source

    def build(self, files, name='src'):
        """Configures and builds the project; the batch object and its dependency list exist after."""
        source = self.write(files, name)
        build = os.path.join(source, 'build')
        configured = subprocess.run(['cmake', '-S', source, '-B', build, '-G', 'Ninja'], capture_output=True, text=True)
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        built = subprocess.run(['ninja', '-C', build], capture_output=True, text=True)
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        with open(os.path.join(build, 'Lib', 'OrvelUnity', 'fix_lib', 'batch0.cpp')) as f:
            self.assertIn('#include "Lib/Second.cpp"', f.read())
        return build

    def check(self, build, *options):
        env = dict(os.environ, XDG_CACHE_HOME=self.cache)
        return subprocess.run([sys.executable, CHECK, build, '-j', '2', *options], capture_output=True, text=True, env=env)

    def second_source_key(self, build):
        build = os.path.realpath(build)
        root = check_compile_alone.project_root(build)
        batched = check_compile_alone.entries(build, root)
        keys = check_compile_alone.pass_keys(build, root, batched)
        key = dict(zip((e['source'] for e in batched), keys))['Lib/Second.cpp']
        self.assertRegex(key or '', '^[0-9a-f]{64}$')
        return key

    def test_a_source_leaning_on_its_batch_fails_naming_the_file_and_the_name(self):
        build = self.build(LEANING)
        result = self.check(build, '--no-cache')
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        lines = result.stdout.splitlines()
        self.assertTrue(lines[0].startswith('Lib/Second.cpp does not compile alone (a source of fix_lib'), lines)
        self.assertRegex(lines[1], r"^    Lib/Second\.cpp:3:\d+: error: .kFirstOnly. was not declared")
        self.assertEqual([l for l in lines if 'does not compile alone (' in l], lines[:1], 'only Second.cpp fails')
        self.assertIn('1 of the 3 sources of 1 unity batches do not compile alone', lines[-1])
        self.assertFalse(os.path.exists(self.store), '--no-cache writes nothing')

    def test_passes_are_remembered_until_a_file_the_batch_depends_on_changes(self):
        build = self.build(GOOD)
        for expected in ('1 first in their batch, 2 compiled alone, 0 passes from the cache',
                         '1 first in their batch, 0 compiled alone, 2 passes from the cache'):
            result = self.check(build)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn(expected, result.stdout)
        self.assertIn('2 compiled alone', self.check(build, '--no-cache').stdout)

        # A header's new text, built: both keys change. Before the build the batch's dependency
        # list is older than its inputs, so there are no keys and both compile as well.
        self.write({'Lib/Shared.h': '#pragma once\ninline constexpr int kShared = 4;\n'})
        self.assertIn('2 compiled alone', self.check(build).stdout)
        subprocess.run(['ninja', '-C', build], check=True, capture_output=True)
        self.assertIn('2 compiled alone, 0 passes', self.check(build).stdout)
        self.assertIn('0 compiled alone, 2 passes', self.check(build).stdout)

        # A clone of the same text in another folder shares the passes.
        clone = self.build(dict(GOOD, **{'Lib/Shared.h': '#pragma once\ninline constexpr int kShared = 4;\n'}), 'clone')
        self.assertIn('0 compiled alone, 2 passes', self.check(clone).stdout)

    def test_a_damaged_or_foreign_cache_entry_does_not_pass_a_failing_source(self):
        build = self.build(LEANING)
        result = self.check(build)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        stored = os.listdir(self.store)
        self.assertEqual(len(stored), 1, 'the pass of Third.cpp only')
        key = self.second_source_key(build)
        self.assertNotIn(key, stored)
        with open(os.path.join(self.store, stored[0]), 'rb') as f:
            foreign = f.read()
        right = check_compile_alone.Store.text(key).encode()
        entry = os.path.join(self.store, key)
        damaged = {
            'empty': b'',
            'another key\'s pass': foreign,
            'cut short': right[:-2],
            'with more after it': right + b'pass\n',
            'another format': right.replace(b'v1', b'v0'),
            'not text': b'\xff\xfe' + right,
            'a folder': None,
        }
        for name, content in damaged.items():
            with self.subTest(name):
                if content is None:
                    os.mkdir(entry)
                else:
                    with open(entry, 'wb') as f:
                        f.write(content)
                result = self.check(build)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn('Lib/Second.cpp does not compile alone', result.stdout)
                if content is None:
                    os.rmdir(entry)
                else:
                    os.remove(entry)
        # The control: the entry holding exactly its key is a pass (so the cases above failed on
        # their damage, not for want of a key).
        with open(entry, 'wb') as f:
            f.write(right)
        result = self.check(build)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn('1 first in their batch, 0 compiled alone, 2 passes from the cache', result.stdout)

    def test_the_batch_command_becomes_a_syntax_check(self):
        batch = '/b/Lib/OrvelUnity/fix_lib/batch0.cpp'
        cases = [
            (['/usr/bin/c++', '-DX=1', '-I/r', '-O2', '-o', 'o.o', '-c', batch],
             ['/usr/bin/c++', '-fsyntax-only', '-DX=1', '-I/r', '-O2', batch]),
            (['/usr/bin/cmake', '-E', 'env', 'CCACHE_BASEDIR=/r', 'CCACHE_NOHASHDIR=1', '/usr/bin/ccache', '/usr/bin/c++',
              '-Wall', '-MD', '-MT', 'o.o', '-MF', 'o.o.d', '-oo.o', '-c', batch],
             ['/usr/bin/c++', '-fsyntax-only', '-Wall', batch]),
            (['ccache', 'g++', '-MMD', '-MP', '-MFo.d', '-std=c++20', '-c', batch, '-o', 'o.o'],
             ['g++', '-fsyntax-only', '-std=c++20', batch]),
        ]
        for command, expected in cases:
            with self.subTest(command[0]):
                arguments, position = check_compile_alone.syntax_command(command, batch)
                self.assertEqual(arguments, expected)
                self.assertEqual(arguments[position], batch)
        self.assertIsNone(check_compile_alone.syntax_command(['c++', '-c', '/b/other.cpp'], batch))

    def test_an_unconfigured_build_is_a_usage_error(self):
        result = self.check(os.path.join(self.folder, 'nowhere'))
        self.assertEqual(result.returncode, 2)
        self.assertIn('configure the build first', result.stderr)


if __name__ == '__main__':
    unittest.main()
