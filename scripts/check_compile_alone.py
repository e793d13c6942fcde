#!/usr/bin/env python3
"""Checks that every source of a unity batch compiles by itself.

    python3 scripts/check_compile_alone.py build/default [-j N] [--no-cache]

A unity batch (cmake/Orvel.cmake) compiles its sources as one translation unit, so a source may
use a name that only an earlier source of its batch declared or included, and still build. This
compiles each source of every batch of the build alone, with its batch's own command (from the
build's compile_commands.json) turned into a syntax check: -fsyntax-only in place of the object,
without the compiler launcher and the dependency-file flags, with the batch's definitions, include
folders and options. Sources that are not batched are translation units of the build already, and
so is, in effect, the first source of each batch, which has nothing before it.
For every source that fails it prints the file and the compiler's first errors, and exits 1;
it exits 2 when the build tree is not configured.

A full run costs 14 minutes on two cores, so a source's pass is remembered under a key of what decides
it: the source's path and text, its command with the project root made relative (so that a clone
in another folder shares the key), the compiler's version, and the text of every file its batch's
object depends on (the build's dependency list, `ninja -t deps`). A source whose key matches a
stored pass is not compiled again. The store is one file per pass, named by the key and holding
only that key, under ${XDG_CACHE_HOME:-~/.cache}/orvel/compile-alone; a file that does not hold
exactly its own key, or cannot be read, counts as no pass. A batch whose object is missing or
older than a file it depends on (its list may then lack a file) gives no key: its sources are
compiled. --no-cache ignores the store and writes nothing to it. Passes unused for PRUNE_DAYS days
are removed.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

FORMAT = 'orvel compile-alone pass v1'
PRUNE_DAYS = 30
ERROR_LINES = 3
BATCH = re.compile(r'/OrvelUnity/([^/]+)/batch\d+\.cpp$')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
KEY = re.compile(r'^[0-9a-f]{64}$')
ENV_SETTING = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*=')
LAUNCHERS = {'ccache', 'sccache', 'distcc'}
# Flags of the build's command that produce an object or a dependency file, with a value or not.
DROP_WITH_VALUE = {'-o', '-MF', '-MT', '-MQ'}
DROP = {'-c', '-MD', '-MMD', '-MP'}


def usage(message):
    print('check_compile_alone: ' + message, file=sys.stderr)
    return 2


def project_root(build):
    """The source folder the build was configured from (CMakeCache.txt)."""
    with open(os.path.join(build, 'CMakeCache.txt'), errors='replace') as f:
        for line in f:
            if line.startswith('CMAKE_HOME_DIRECTORY:'):
                return os.path.realpath(line.split('=', 1)[1].strip())
    raise ValueError('CMakeCache.txt names no source folder')


def batch_sources(path):
    with open(path, errors='replace') as f:
        return [m.group(1) for m in (INCLUDE.match(line) for line in f) if m]


def syntax_command(arguments, batch_file):
    """The batch's command as a syntax check of one source: (arguments, position of the input)."""
    # The launcher before the compiler: `cmake -E env VAR=value... ccache`, `env ...`, `ccache`.
    start = 0
    if os.path.basename(arguments[0]) == 'cmake' and arguments[1:3] == ['-E', 'env']:
        start = 3
    elif os.path.basename(arguments[0]) == 'env':
        start = 1
    if start:
        while start < len(arguments) and (ENV_SETTING.match(arguments[start]) or arguments[start].startswith('--unset')):
            start += 1
    if start < len(arguments) and os.path.basename(arguments[start]) in LAUNCHERS:
        start += 1
    kept, skip, source = [], False, None
    for arg in arguments[start:]:
        if skip:
            skip = False
        elif arg in DROP_WITH_VALUE:
            skip = True
        elif arg in DROP or any(arg.startswith(flag) for flag in ('-MF', '-MT', '-MQ', '-o')):
            pass
        elif os.path.realpath(arg) == batch_file:
            source = len(kept)
            kept.append(arg)
        else:
            kept.append(arg)
    if source is None:
        return None
    kept.insert(1, '-fsyntax-only')
    return kept, source + 1


def entries(build, root):
    """Each batched source: its target, batch file, project-relative path, syntax-check command (with
    the position of its input), the command's folder, the batch's object and whether it comes first
    in its batch."""
    with open(os.path.join(build, 'compile_commands.json')) as f:
        commands = json.load(f)
    found = []
    for entry in commands:
        directory = entry.get('directory', build)
        batch_file = os.path.realpath(os.path.join(directory, entry['file']))
        match = BATCH.search(batch_file)
        if not match:
            continue
        arguments = entry.get('arguments') or shlex.split(entry['command'])
        obj = None
        for i, arg in enumerate(arguments[:-1]):
            if arg == '-o':
                obj = arguments[i + 1]
        command = syntax_command(arguments, batch_file)
        if command is None:
            raise ValueError('the command of %s does not name it' % batch_file)
        for position, source in enumerate(batch_sources(batch_file)):
            found.append({'target': match.group(1), 'batch': batch_file, 'source': source,
                          'command': command[0], 'input': command[1], 'directory': directory,
                          'object': obj, 'first': position == 0})
    return found


def batch_dependencies(build, objects):
    """The dependency list of each batch object that ninja's log holds for its current object."""
    listed = {}
    if not objects:
        return listed
    try:
        result = subprocess.run(['ninja', '-C', build, '-t', 'deps', *objects], capture_output=True, text=True)
    except OSError:
        return listed
    current = None
    for line in result.stdout.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(' '):
            name, _, rest = line.partition(': #deps ')
            current = name if rest.endswith('(VALID)') else None
            if current is not None:
                listed[current] = []
        elif current is not None:
            listed[current].append(line.strip())
    return listed


class Keys:
    """Content keys of the sources' passes (None where the build gives no current dependency list)."""

    def __init__(self, root):
        self.root = root
        self.digests = {}
        self.compilers = {}

    def relative(self, path):
        if path == self.root:
            return '.'
        if path.startswith(self.root + os.sep):
            return path[len(self.root) + 1:]
        return path

    def digest(self, path):
        if path not in self.digests:
            try:
                with open(path, 'rb') as f:
                    self.digests[path] = hashlib.sha256(f.read()).hexdigest()
            except OSError:
                self.digests[path] = None
        return self.digests[path]

    def compiler(self, name, directory):
        if name not in self.compilers:
            try:
                version = subprocess.run([name, '--version'], cwd=directory, capture_output=True, text=True).stdout
            except OSError:
                version = None
            self.compilers[name] = version
        return self.compilers[name]

    def batch_part(self, entry, dependencies):
        """The files the batch depends on (less the batch file itself), relative, with their digests;
        None when the object is missing or older than one of them (its list may lack a file)."""
        if dependencies is None or not entry['object']:
            return None
        try:
            built = os.stat(os.path.join(entry['directory'], entry['object'])).st_mtime_ns
        except OSError:
            return None
        files = []
        for dependency in dependencies:
            path = os.path.realpath(os.path.join(entry['directory'], dependency))
            try:
                if os.stat(path).st_mtime_ns > built:
                    return None
            except OSError:
                return None
            if path == entry['batch']:
                continue
            digest = self.digest(path)
            if digest is None:
                return None
            files.append('%s %s' % (self.relative(path), digest))
        return '\n'.join(sorted(files))

    def key(self, entry, batch_part):
        if batch_part is None:
            return None
        version = self.compiler(entry['command'][0], entry['directory'])
        source_digest = self.digest(os.path.join(self.root, entry['source']))
        if not version or source_digest is None:
            return None
        command = [arg.replace(self.root + os.sep, '').replace(self.root, '.') for arg in entry['command']]
        command[entry['input']] = '<source>'
        text = '\n'.join([FORMAT, version, entry['source'], source_digest, shlex.join(command),
                          self.relative(os.path.realpath(entry['directory'])), batch_part])
        return hashlib.sha256(text.encode()).hexdigest()


def pass_keys(build, root, batched):
    """The key of each batched source's pass, in the order of batched (None where there is none)."""
    dependencies = batch_dependencies(build, sorted({e['object'] for e in batched if e['object']}))
    hasher = Keys(root)
    parts, keys = {}, []
    for entry in batched:
        if entry['batch'] not in parts:
            parts[entry['batch']] = hasher.batch_part(entry, dependencies.get(entry['object']))
        keys.append(hasher.key(entry, parts[entry['batch']]))
    return keys


class Store:
    """Passes by key, one file each, holding exactly its key; anything else is no pass."""

    def __init__(self, folder):
        self.folder = folder

    @staticmethod
    def default_folder():
        base = os.environ.get('XDG_CACHE_HOME') or os.path.join(os.path.expanduser('~'), '.cache')
        return os.path.join(base, 'orvel', 'compile-alone')

    @staticmethod
    def text(key):
        return '%s %s\n' % (FORMAT, key)

    def passed(self, key):
        if not key or not KEY.match(key):
            return False
        path = os.path.join(self.folder, key)
        try:
            if not os.path.isfile(path) or os.path.islink(path) or os.path.getsize(path) > 256:
                return False
            with open(path, 'rb') as f:
                stored = f.read(257).decode('ascii')
        except (OSError, UnicodeDecodeError):
            return False
        if stored != self.text(key):
            return False
        try:
            os.utime(path)
        except OSError:
            pass
        return True

    def record(self, key):
        if not key or not KEY.match(key):
            return
        try:
            os.makedirs(self.folder, exist_ok=True)
            handle, temporary = tempfile.mkstemp(dir=self.folder, prefix='.pass.')
            with os.fdopen(handle, 'w') as f:
                f.write(self.text(key))
            os.replace(temporary, os.path.join(self.folder, key))
        except OSError:
            pass

    def prune(self):
        limit = time.time() - PRUNE_DAYS * 86400
        try:
            names = os.listdir(self.folder)
        except OSError:
            return
        for name in names:
            path = os.path.join(self.folder, name)
            try:
                if (KEY.match(name) or name.startswith('.pass.')) and os.lstat(path).st_mtime < limit:
                    os.remove(path)
            except OSError:
                pass


def first_errors(output, root):
    """The compiler's first error lines (with the line of source each names), project-relative."""
    lines = [line.replace(root + os.sep, '') for line in output.splitlines()]
    picked = []
    for i, line in enumerate(lines):
        if ' error: ' in line or ' fatal error: ' in line:
            picked.append(line)
            if i + 1 < len(lines) and re.match(r'^\s+\d* \|', lines[i + 1]):
                picked.append(lines[i + 1])
            if sum(' error: ' in p for p in picked) >= ERROR_LINES:
                break
    return picked or lines[:ERROR_LINES]


def compile_alone(entry, root):
    command = list(entry['command'])
    command[entry['input']] = os.path.join(root, entry['source'])
    result = subprocess.run(command, cwd=entry['directory'], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main(argv):
    args = list(argv)
    jobs = len(os.sched_getaffinity(0)) if hasattr(os, 'sched_getaffinity') else (os.cpu_count() or 2)
    use_cache = True
    build = None
    while args:
        arg = args.pop(0)
        if arg == '-j' and args:
            try:
                jobs = max(1, int(args.pop(0)))
            except ValueError:
                return usage('-j needs a number')
        elif arg.startswith('-j') and arg[2:].isdigit():
            jobs = max(1, int(arg[2:]))
        elif arg == '--no-cache':
            use_cache = False
        elif arg.startswith('-') or build is not None:
            return usage('usage: check_compile_alone.py BUILD_DIR [-j N] [--no-cache]')
        else:
            build = arg
    if build is None:
        return usage('usage: check_compile_alone.py BUILD_DIR [-j N] [--no-cache]')
    build = os.path.realpath(build)
    if not os.path.isfile(os.path.join(build, 'compile_commands.json')) or \
            not os.path.isfile(os.path.join(build, 'CMakeCache.txt')):
        return usage('%s has no compile_commands.json: configure the build first' % build)
    try:
        root = project_root(build)
        batched = entries(build, root)
    except (OSError, ValueError, KeyError) as error:
        return usage('cannot read the build\'s commands: %s' % error)

    started = time.monotonic()
    store = Store(Store.default_folder()) if use_cache else None
    keys = pass_keys(build, root, batched) if store else [None] * len(batched)
    # The first source of a batch has nothing before it: the build compiled it alone already.
    firsts = sum(e['first'] for e in batched)
    todo = [i for i, e in enumerate(batched) if not e['first'] and not (store and store.passed(keys[i]))]

    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = pool.map(lambda i: (i, *compile_alone(batched[i], root)), todo)
        for index, status, output in results:
            if status == 0:
                if store:
                    store.record(keys[index])
            else:
                failures.append((batched[index], output))
    if store:
        store.prune()

    seconds = time.monotonic() - started
    batches = len({e['batch'] for e in batched})
    for entry, output in sorted(failures, key=lambda f: f[0]['source']):
        print('%s does not compile alone (a source of %s, in %s):' % (
            entry['source'], entry['target'], os.path.relpath(entry['batch'], build)))
        for line in first_errors(output, root):
            print('    ' + line)
    summary = '%d sources of %d unity batches' % (len(batched), batches)
    counts = '%d first in their batch, %d compiled alone, %d passes from the cache, %.1f s' % (
        firsts, len(todo), len(batched) - firsts - len(todo), seconds)
    if failures:
        print('%d of the %s do not compile alone (%s): include what each uses.' % (len(failures), summary, counts))
        return 1
    print('The %s compile alone (%s).' % (summary, counts))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
