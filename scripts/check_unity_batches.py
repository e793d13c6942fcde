#!/usr/bin/env python3
"""Lists what the unity batches may have changed, by comparing a batched build with a plain one.

    cmake --preset default -B build/plain -DORVEL_UNITY_BATCH_SIZE=0 && cmake --build build/plain
    python3 scripts/check_unity_batches.py build/default build/plain

A batch compiles several sources as one translation unit (cmake/Orvel.cmake). A clash of names
that would change what a source means mostly fails to compile; what still compiles and may mean
something else is an unqualified call that now finds an overload another source of the batch
defines at file level. For every batch this prints:
  - "new reference": a symbol the batch's object uses that none of its sources' plain objects
    uses or defines (the standard library's own are left out: the batch inlines differently);
  - "shared internal name": a file-level (anonymous-namespace or static) function name that two
    sources of the batch define, taken from the plain objects' debug information, which keeps
    inlined functions too. Overloads of one name for unrelated argument types are harmless; one
    whose parameters a call in the later source converts to is not: rename it, or list the source
    in cmake/UnityAlone.cmake.
It changes nothing and exits 0; it is a review aid for a change that adds sources or names.

    python3 scripts/check_unity_batches.py --names BUILD_DIR

The gate CI runs on a configured batched build (the batch files are written by the configure):
the file-level functions (in an anonymous namespace, or static at namespace scope) that two
sources of one batch define under one name, read from the sources themselves. In a batch those
are overloads of each other, and an unqualified call in one source may bind to the other's (the
one it meant then goes unused, so not even the batch's own debug information still shows two);
under distinct names nothing can. Each is printed as
  "<batch>: file-level function <name> defined by <source>, <source>"
and the exit status is 1 when there is any (rename one, or list the source in
cmake/UnityAlone.cmake), 0 otherwise. Names in capitals are macros (TEST, TEST_F ...) and are
left out, as are the compiler's own (__...) and the printers that the test library finds by their
argument's type (PrintTo).
"""
import glob
import os
import re
import subprocess
import sys
from collections import defaultdict


def nm(obj, *flags):
    return subprocess.run(['nm', *flags, obj], capture_output=True, text=True).stdout.splitlines()


def referenced(obj):
    return {line.split()[-1] for line in nm(obj, '-u') if line.strip()}


def defined(obj):
    return {parts[2] for parts in (line.split() for line in nm(obj, '--defined-only')) if len(parts) >= 3}


def demangle(symbols):
    return subprocess.run(['c++filt'], input='\n'.join(symbols), capture_output=True, text=True).stdout.split('\n')


def internal_functions(obj):
    """File-level functions without external linkage, from the object's debug information."""
    dump = subprocess.run(['readelf', '--debug-dump=info', '--dwarf-depth=3', obj],
                          capture_output=True, text=True).stdout
    names, parents, die = set(), {}, None

    def finish(die):
        if not die or die['tag'] != 'DW_TAG_subprogram' or not die['name'] or die['refers']:
            return
        parent = parents.get(die['depth'] - 1)
        if die['depth'] == 1 and not die['external']:
            names.add(die['name'])
        elif die['depth'] == 2 and parent and parent['tag'] == 'DW_TAG_namespace' and parent['name'] is None:
            names.add(die['name'])

    for line in dump.splitlines():
        start = re.match(r'\s*<(\d+)><[0-9a-f]+>: Abbrev Number: \d+ \((DW_TAG_\w+)\)', line)
        if start:
            finish(die)
            die = {'depth': int(start.group(1)), 'tag': start.group(2), 'name': None,
                   'external': False, 'refers': False}
            parents[die['depth']] = die
        elif die is not None:
            if 'DW_AT_name' in line and die['name'] is None:
                die['name'] = line.split(':')[-1].strip()
            elif 'DW_AT_external' in line:
                die['external'] = True
            elif 'DW_AT_specification' in line or 'DW_AT_abstract_origin' in line:
                die['refers'] = True
    finish(die)
    return names


def strip_code(text):
    """The text with comments, string and character literals and preprocessor lines blanked (line
    breaks kept)."""
    out, i, n = [], 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == '#':
            while i < n and text[i] != '\n':
                if text[i] == '\\' and i + 1 < n and text[i + 1] == '\n':
                    i += 1
                i += 1
            continue
        if c == '/' and text.startswith('//', i):
            while i < n and text[i] != '\n':
                i += 1
            continue
        if c == '/' and text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append('\n' * text.count('\n', i, end))
            i = end
            continue
        if c == 'R' and text.startswith('R"', i):
            delimiter = text[i + 2:text.find('(', i + 2)]
            end = text.find(')' + delimiter + '"', i)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append('""' + '\n' * text.count('\n', i, end))
            i = end
            continue
        if c in '"\'' and not (c == '\'' and i > 0 and (text[i - 1].isalnum())):  # not a digit separator
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        at_line_start = c == '\n' or (at_line_start and c in ' \t')
        i += 1
    return ''.join(out)


# Names that are meant to be overloaded across sources: customisation points found by argument type.
ALLOWED_SHARED_NAMES = {'PrintTo'}

FUNCTION = re.compile(r'(operator\s*(?:\(\)|[^\s(]+)|[A-Za-z_]\w*)\s*\($')


def internal_function_names(path):
    """The names of the functions a source defines at file level without external linkage: in an
    anonymous namespace (at any depth of named namespaces), or declared static at namespace scope."""
    text = strip_code(open(path, encoding='utf-8', errors='replace').read())
    names, scopes, pending = set(), [], ''
    for c in text:
        if c == '{':
            if all(kind != 'block' for kind in scopes):
                head = ' '.join(pending.split())
                anonymous = re.fullmatch(r'(?:inline\s+)?namespace', head) is not None
                if re.fullmatch(r'(?:inline\s+)?namespace(?:\s+[\w:]+)?', head):
                    scopes.append('anonymous' if anonymous else 'namespace')
                    pending = ''
                    continue
                if re.match(r'extern\s*""$', head):
                    scopes.append('namespace')
                    pending = ''
                    continue
                # A function definition: a name, its parameters, then qualifiers; no '=' before
                # the parameters (an initialiser) and no class, struct, union or enum head.
                depth, first = 0, -1
                for k, ch in enumerate(head):
                    if ch == '(' and depth == 0:
                        first = k
                        break
                    if ch == '<':
                        depth += 1
                    elif ch == '>' and depth > 0:
                        depth -= 1
                if first > 0 and '=' not in head[:first].replace('operator=', '').replace('operator==', '') and \
                        not re.match(r'(template\s*<.*>\s*)?(class|struct|union|enum)\b', head):
                    match = FUNCTION.search(head[:first + 1])
                    if match:
                        name = re.sub(r'\s+', '', match.group(1))
                        internal = 'anonymous' in scopes or re.match(r'(template\s*<.*>\s*)?(static|inline\s+static)\b', head)
                        if internal and '::' not in head[:first].split()[-1] and not re.fullmatch(r'[A-Z0-9_]+', name) \
                                and not name.startswith('__') and name not in ALLOWED_SHARED_NAMES:
                            names.add(name)
            scopes.append('block')
            pending = ''
        elif c == '}':
            if scopes:
                scopes.pop()
            pending = ''
        elif c == ';':
            if all(kind != 'block' for kind in scopes):
                pending = ''
        elif all(kind != 'block' for kind in scopes):
            pending += c
    return names


def check_names(batched):
    findings, batches = 0, 0
    root = None
    for batch in sorted(glob.glob(os.path.join(batched, '**/OrvelUnity/*/batch*.cpp'), recursive=True)):
        batches += 1
        relative = os.path.relpath(batch, batched)
        sources = re.findall(r'#include "([^"]+)"', open(batch).read())
        if root is None:
            root = os.path.dirname(os.path.abspath(__file__)) + '/..'
        owners = defaultdict(list)
        for source in sources:
            for name in internal_function_names(os.path.join(root, source)):
                owners[name].append(source)
        for name, files in sorted(owners.items()):
            if len(files) > 1:
                findings += 1
                print('%s: file-level function %s defined by %s' % (relative, name, ', '.join(files)))
    print('check_unity_batches: %d file-level name(s) shared within a batch, in %d batches' % (findings, batches))
    return 1 if findings else 0

def plain_object(plain, folder, target, source):
    base = os.path.join(plain, folder, 'CMakeFiles', target + '.dir')
    relative = source[len(folder) + 1:] if folder and source.startswith(folder + '/') else source
    obj = os.path.join(base, relative + '.o')
    if not os.path.exists(obj):  # a source from another folder ("__/..." in the object's path)
        found = glob.glob(os.path.join(base, '**', os.path.basename(source) + '.o'), recursive=True)
        obj = found[0] if found else obj
    return obj


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--names':
        return check_names(sys.argv[2])
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    batched, plain = sys.argv[1], sys.argv[2]
    findings = 0
    for batch in sorted(glob.glob(os.path.join(batched, '**/OrvelUnity/*/batch*.cpp'), recursive=True)):
        relative = os.path.relpath(batch, batched)
        folder = relative[:relative.index('OrvelUnity/')].rstrip('/')
        target, name = relative.split('/')[-2:]
        batch_object = os.path.join(batched, folder, 'CMakeFiles', target + '.dir', 'OrvelUnity', target, name + '.o')
        sources = re.findall(r'#include "([^"]+)"', open(batch).read())
        objects = [plain_object(plain, folder, target, source) for source in sources]
        missing = [obj for obj in [batch_object] + objects if not os.path.exists(obj)]
        if missing:
            print('%s: not built (%s)' % (relative, missing[0]))
            continue
        known = set()
        for obj in objects:
            known |= referenced(obj) | defined(obj)
        new = [symbol for symbol in demangle(referenced(batch_object) - known)
               if symbol and not symbol.startswith(('std::', '__'))]
        for symbol in sorted(new):
            findings += 1
            print('%s: new reference %s' % (relative, symbol))
        owners = defaultdict(list)
        for source, obj in zip(sources, objects):
            for function in internal_functions(obj):
                if not function.startswith('__'):  # the compiler's own (static initialisation, ...)
                    owners[function].append(source)
        for function, files in sorted(owners.items()):
            if len(files) > 1:
                findings += 1
                print('%s: shared internal name %s in %s' % (relative, function, ', '.join(files)))
    print('check_unity_batches: %d finding(s) to review' % findings)
    return 0


if __name__ == '__main__':
    sys.exit(main())
