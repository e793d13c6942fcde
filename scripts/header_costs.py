#!/usr/bin/env python3
"""Lists the headers that cost the build most to read.

    python3 scripts/header_costs.py build/default [--top N] [-j N]
    python3 scripts/header_costs.py build/default --headers HEADER...
    python3 scripts/header_costs.py build/default --sources-of HEADER [-j N]
    python3 scripts/header_costs.py build/default --total [-j N]

For every header of the project that a source includes, directly or through other headers (the
quoted includes, followed from the project root), it measures the size of the header's
preprocessed text (the compiler's -E output, with the build's command of a source that includes
it) and counts the sources that include it. It prints the N largest (10 by default) with the count
and the product of the two, what the build pays to read the header in every file. --headers
measures only the named headers. --sources-of adds up the preprocessed size of every source that
includes the header, each with its own command (a batched source with its batch's): what a cut in
the header saves, measured before and after, since a source often gets the same system headers
another way. --total adds up the preprocessed size of every source of the build.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_compile_alone  # noqa: E402  (its reading of the build's batched commands)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def project_files(root, suffix):
    out = subprocess.run(['git', 'ls-files', '*' + suffix], cwd=root, capture_output=True, text=True, check=True).stdout
    return [line for line in out.splitlines() if line.endswith(suffix)]


class Includes:
    """The project headers a file includes, directly and through other headers."""

    def __init__(self, root):
        self.root, self.direct, self.closure = root, {}, {}

    def direct_of(self, path):
        if path not in self.direct:
            try:
                with open(os.path.join(self.root, path), encoding='utf-8', errors='replace') as f:
                    text = f.read()
            except OSError:
                text = ''
            self.direct[path] = [n for n in INCLUDE.findall(text) if os.path.isfile(os.path.join(self.root, n))]
        return self.direct[path]

    def of(self, path):
        if path not in self.closure:
            seen, stack = set(), list(self.direct_of(path))
            while stack:
                header = stack.pop()
                if header not in seen:
                    seen.add(header)
                    stack.extend(self.direct_of(header))
            self.closure[path] = seen
        return self.closure[path]


def source_commands(build, root):
    """Project-relative source -> (its preprocessing command without the input, the command's folder)."""
    commands = {}
    with open(os.path.join(build, 'compile_commands.json')) as f:
        for entry in json.load(f):
            path = os.path.realpath(os.path.join(entry.get('directory', build), entry['file']))
            if not path.startswith(root + os.sep) or '/OrvelUnity/' in path:
                continue
            arguments = entry.get('arguments') or shlex.split(entry['command'])
            command = check_compile_alone.syntax_command(arguments, path)
            if command is not None:
                args, position = command
                commands[os.path.relpath(path, root)] = (args[:position] + args[position + 1:], entry.get('directory', build))
    for entry in check_compile_alone.entries(build, root):
        args, position = entry['command'], entry['input']
        commands[entry['source']] = (args[:position] + args[position + 1:], entry['directory'])
    return {source: ([a for a in args if a != '-fsyntax-only'], folder) for source, (args, folder) in commands.items()}


def preprocessed_size(command, root, path):
    args, folder = command
    result = subprocess.run([*args, '-E', '-P', '-x', 'c++', os.path.join(root, path)], cwd=folder, capture_output=True)
    return len(result.stdout) if result.returncode == 0 else None


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    build, top, jobs = argv[0], 10, 3
    if '--top' in argv:
        top = int(argv[argv.index('--top') + 1])
    if '-j' in argv:
        jobs = int(argv[argv.index('-j') + 1])
    root = check_compile_alone.project_root(build)
    commands = source_commands(build, root)
    includes = Includes(root)
    sources = [s for s in project_files(root, '.cpp') if s in commands]
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)

    if '--sources-of' in argv or '--total' in argv:
        header = argv[argv.index('--sources-of') + 1] if '--sources-of' in argv else None
        including = [s for s in sources if header is None or header in includes.of(s)]
        sizes = list(pool.map(lambda s: preprocessed_size(commands[s], root, s), including))
        failed = [s for s, size in zip(including, sizes) if size is None]
        total = sum(size for size in sizes if size is not None)
        what = f'include {header}' if header is not None else 'in the build'
        print(f'{len(including)} sources {what}: {total / 1048576:.1f} MB preprocessed')
        for source in failed:
            print(f'  not preprocessed: {source}')
        return 1 if failed else 0

    includers = {}
    for source in sources:
        for header in includes.of(source):
            includers.setdefault(header, []).append(source)
    headers = argv[argv.index('--headers') + 1:] if '--headers' in argv else sorted(includers)
    missing = [h for h in headers if h not in includers]
    if missing:
        print('no source includes ' + ', '.join(missing), file=sys.stderr)
        return 2
    sizes = dict(zip(headers, pool.map(lambda h: preprocessed_size(commands[includers[h][0]], root, h), headers)))
    rows = sorted(headers, key=lambda h: -(sizes[h] or 0))
    if '--headers' not in argv:
        rows = rows[:top]
    print(f'{"preprocessed":>12} {"files":>6} {"product":>9}  header')
    for header in rows:
        size, count = sizes[header] or 0, len(includers[header])
        print(f'{size / 1024:9.0f} KB {count:6d} {size * count / 1048576:7.0f} MB  {header}')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
