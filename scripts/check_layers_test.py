#!/usr/bin/env python3
"""Self-test of scripts/check_layers.py on tiny projects configured with the real cmake/Orvel.cmake.

    python3 scripts/check_layers_test.py

Each case writes a small tree of three libraries and a program into a temporary folder,
configures it (the configure writes orvel_targets.txt as the project's does) and runs the check.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(SCRIPTS)
CHECK = os.path.join(SCRIPTS, 'check_layers.py')

# The clean tree: Low < Mid < High < the App, each linking the one beneath it.
CLEAN = {
    'CMakeLists.txt': (
        'cmake_minimum_required(VERSION 3.25)\n'
        'project(LayerFixture LANGUAGES CXX)\n'
        'include(%s/cmake/Orvel.cmake)\n'
        'add_subdirectory(Low)\n'
        'add_subdirectory(Mid)\n'
        'add_subdirectory(High)\n'
        'add_subdirectory(App)\n'
        'orvel_write_target_list(${CMAKE_BINARY_DIR}/orvel_targets.txt)\n' % ROOT),
    'Low/CMakeLists.txt': 'orvel_add_library(fix_low)\n',
    'Low/Low.h': '#pragma once\nint Low();\n',
    'Low/Low.cpp': '#include "Low/Low.h"\n#include <vector>\nint Low() { return 1; }\n',
    'Low/Tests/LowTestSupport.h': '#pragma once\n#include "gtest/gtest.h"\n#include "Low/Low.h"\n',
    'Mid/CMakeLists.txt': 'orvel_add_library(fix_mid DEPS fix_low)\n',
    'Mid/Mid.h': '#pragma once\n#include "Low/Low.h"\nint Mid();\n',
    'Mid/Mid.cpp': '#include "Mid/Mid.h"\nint Mid() { return Low(); }\n',
    'High/CMakeLists.txt': 'orvel_add_library(fix_high DEPS fix_mid)\n',
    'High/High.h': '#pragma once\nint High();\n',
    'High/High.cpp': '#include "High/High.h"\n#include "Mid/Mid.h"\nint High() { return Mid(); }\n',
    'App/CMakeLists.txt': 'add_executable(fix-app main.cpp)\ntarget_link_libraries(fix-app PRIVATE fix_high)\n',
    'App/main.cpp': '#include "High/High.h"\n#include "Low/Tests/LowTestSupport.h"\n#include "LzmaDec.h"\n'
                    'int main() { return High(); }\n',
}

LAYERS = ('# bottom to top\n'
          'fix_low    Low    the bottom\n'
          'fix_mid    Mid    the middle\n'
          'fix_high   High   the top\n'
          'fix-app    App    the program\n')


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='check_layers_test.')
        self.addCleanup(shutil.rmtree, self.folder)

    def configure(self, changes=None):
        files = dict(CLEAN)
        files.update(changes or {})
        source = os.path.join(self.folder, 'src')
        for name, text in files.items():
            path = os.path.join(source, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write(text)
        build = os.path.join(self.folder, 'build')
        generator = ['-G', 'Ninja'] if shutil.which('ninja') else []
        configured = subprocess.run(['cmake', '-S', source, '-B', build] + generator,
                                    capture_output=True, text=True)
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        return build

    def check(self, build, layers=LAYERS):
        path = os.path.join(self.folder, 'src', 'scripts', 'layers.txt')
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(layers)
        return subprocess.run([sys.executable, CHECK, build, '--layers', path], capture_output=True, text=True)

    def test_clean_tree_passes_with_a_summary(self):
        result = self.check(self.configure())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # Project includes only: <vector>, "gtest/gtest.h" and "LzmaDec.h" are not ours.
        self.assertIn('8 includes in 8 files and 3 links of 4 targets follow the 4 layers', result.stdout)

    def test_upward_include_and_upward_link_are_reported(self):
        build = self.configure({
            # An include of a layer it does not link, reached through a header of its own.
            'Low/Low.h': '#pragma once\n\n#include "High/High.h"\nint Low();\n',
            # A link to a layer above.
            'Mid/CMakeLists.txt': '# the middle\norvel_add_library(fix_mid DEPS fix_low\n  fix_high)\n',
        })
        result = self.check(build)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            'Mid/CMakeLists.txt:3: fix_mid links fix_high, which scripts/layers.txt places above it',
            'Low/Low.h:3: fix_low includes High/High.h of fix_high, which it does not link '
            '(fix_high sits above it)',
        ])

    def test_list_faults_are_reported(self):
        build = self.configure({
            'CMakeLists.txt': CLEAN['CMakeLists.txt'].replace('add_subdirectory(App)', 'add_subdirectory(App)\nadd_subdirectory(Extra)'),
            'Extra/CMakeLists.txt': '# not placed\norvel_add_library(fix_extra)\n',
            'Extra/Extra.cpp': 'int Extra() { return 0; }\n',
        })
        layers = LAYERS.replace('fix-app    App', 'fix-app    Apps')
        result = self.check(build, layers + 'fix_low  Low  twice\nlonely\n')
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            'scripts/layers.txt:6: fix_low is listed already on line 2',
            'scripts/layers.txt:7: a layer needs a name and a folder',
            'scripts/layers.txt:5: fix-app is defined in App, not in Apps',
            'Extra/CMakeLists.txt:2: fix_extra is not placed in scripts/layers.txt: list it in its layer',
            'Extra/Extra.cpp:1: fix_extra compiles 1 source(s) that no entry of scripts/layers.txt owns',
        ])

    def test_a_folder_listed_for_a_coming_library(self):
        # High/Part is placed as a library of its own above High, which still compiles it.
        build = self.configure({
            'High/CMakeLists.txt': 'orvel_add_library(fix_high DEPS fix_mid SOURCES High.cpp Part/Part.cpp)\n',
            'High/High.cpp': '#include "High/High.h"\n#include "High/Part/Part.h"\nint High() { return Part(); }\n',
            'High/Part/Part.h': '#pragma once\n#include "High/High.h"\nint Part();\n',
            'High/Part/Part.cpp': '#include "High/Part/Part.h"\nint Part() { return 2; }\n',
        })
        result = self.check(build, LAYERS.replace('fix-app', 'fix_high_part  High/Part  the coming part\nfix-app'))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            'High/Part/Part.cpp:1: fix_high compiles 1 source(s) of High/Part (fix_high_part), which belong to that library',
            'High/High.cpp:2: fix_high includes High/Part/Part.h of fix_high_part, not in this build, which it does '
            'not link (fix_high_part sits above it)',
        ])

    def test_missing_build_tree_is_a_usage_error(self):
        result = self.check(os.path.join(self.folder, 'nowhere'))
        self.assertEqual(result.returncode, 2)
        self.assertIn('configure the build first', result.stderr)


if __name__ == '__main__':
    unittest.main()
