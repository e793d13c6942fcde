#!/usr/bin/env python3
"""Runs every test program of a configured build tree once, whole, as one process.

ctest runs each test case in a process of its own; a test that leaves state behind (a pending
request, a registered class, a changed folder) then passes there and breaks the next test only
when the program runs whole. This runs each program the way a developer does, with the
environment ctest gives it, and fails when one of them fails.

    python3 scripts/run_test_programs.py build/default [-j N] [--with-plain-tests]

With --with-plain-tests it also runs, through ctest, the tests that are no gtest case (a tool's
self-test), so that together with the programs it runs the whole suite once.
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import time


def programs(build, plain):
    listing = subprocess.run(['ctest', '--show-only=json-v1'], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    found = {}
    for test in json.loads(listing).get('tests', []):
        command = test.get('command') or []
        if not command:
            continue
        executable = command[0]
        # A gtest case is the program with a --gtest_filter; the other tests (a tool's self-test)
        # already run whole under ctest.
        if not any(arg.startswith('--gtest_filter=') for arg in command[1:]):
            plain.append(test['name'])
            continue
        env = {}
        for prop in test.get('properties', []):
            if prop.get('name') == 'ENVIRONMENT':
                for item in prop.get('value', []):
                    key, _, value = item.partition('=')
                    env[key] = value
        found.setdefault(executable, env)
    return found


def run(executable, env):
    started = time.monotonic()
    merged = dict(os.environ)
    merged.update(env)
    result = subprocess.run([executable, '--gtest_brief=1'], cwd=os.path.dirname(executable),
                            env=merged, capture_output=True, text=True, timeout=900)
    return executable, result.returncode, result.stdout + result.stderr, time.monotonic() - started


def failure_report(build, name, output):
    """What the console shows of a failed program: the lines gtest marks as failures and where the
    crash handlers say what happened (a runtime's crash dump can fill the tail with every thread's
    stack), then the tail; the whole output is kept under the build tree's Testing folder."""
    folder = os.path.join(build, 'Testing', 'programs-whole')
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name.replace(os.sep, '_') + '.log')
    with open(path, 'w') as log:
        log.write(output)
    marks = ('Failure', '[  FAILED  ]', 'Got a SIG', 'ERROR: AddressSanitizer', 'runtime error:', 'Segmentation fault')
    marked = [line for line in output.splitlines() if any(mark in line for mark in marks)][:40]
    head = '\n'.join(marked)
    return (f'its whole output: {path}\n' + (f'{head}\n...\n' if head else '') + output[-6000:])


def main():
    args = sys.argv[1:]
    jobs = os.cpu_count() or 2
    if '-j' in args:
        jobs = int(args[args.index('-j') + 1])
        del args[args.index('-j'):args.index('-j') + 2]
    with_plain = '--with-plain-tests' in args
    args = [a for a in args if a != '--with-plain-tests']
    build = os.path.abspath(args[0] if args else 'build/default')
    plain = []
    found = programs(build, plain)
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for executable, code, output, seconds in pool.map(lambda item: run(*item), found.items()):
            name = os.path.relpath(executable, build)
            if code != 0:
                failed.append(name)
                print(f'FAILED {name} (exit status {code}, {seconds:.1f} s)\n{failure_report(build, name, output)}')
            else:
                print(f'passed {name} ({seconds:.1f} s)')
    print(f'{len(found) - len(failed)} of {len(found)} test programs passed run whole')
    if with_plain and plain:
        pattern = '|'.join('^' + re.escape(name) + '$' for name in plain)
        result = subprocess.run(['ctest', '--output-on-failure', '-R', pattern], cwd=build)
        if result.returncode != 0:
            failed.append('the tests that are no gtest case')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
