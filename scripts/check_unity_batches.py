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

The gate CI runs on a batched build alone: from each batch object's debug information, the
file-level (anonymous-namespace or static) functions that two sources of the batch define under
one name. In a batch those are overloads of each other, and an unqualified call in one source may
bind to the other's; under distinct names nothing can. Each is printed as
  "<batch>: file-level function <name> defined by <source>, <source>"
and the exit status is 1 when there is any (rename one, or list the source in
cmake/UnityAlone.cmake), 0 otherwise.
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


def internal_functions_by_file(obj):
    """File-level functions without external linkage with the files that declare them: the
    object's debug information, the file table of each unit read from its line program."""
    dump = subprocess.run(['readelf', '--debug-dump=info', '--dwarf-depth=2', obj],
                          capture_output=True, text=True).stdout
    found, parents, die = defaultdict(set), {}, None

    def finish(die):
        if not die or die['tag'] != 'DW_TAG_subprogram' or not die['name'] or die['refers'] or die['file'] is None:
            return
        parent = parents.get(die['depth'] - 1)
        if (die['depth'] == 1 and not die['external']) or (
                die['depth'] == 2 and parent and parent['tag'] == 'DW_TAG_namespace' and parent['name'] is None):
            found[die['name']].add(die['file'])

    for line in dump.splitlines():
        start = re.match(r'\s*<(\d+)><[0-9a-f]+>: Abbrev Number: \d+ \((DW_TAG_\w+)\)', line)
        if start:
            finish(die)
            die = {'depth': int(start.group(1)), 'tag': start.group(2), 'name': None,
                   'external': False, 'refers': False, 'file': None}
            parents[die['depth']] = die
        elif die is not None:
            if 'DW_AT_name' in line and die['name'] is None:
                die['name'] = line.split(':')[-1].strip()
            elif 'DW_AT_decl_file' in line:
                die['file'] = line.split(':')[-1].strip()
            elif 'DW_AT_external' in line:
                die['external'] = True
            elif 'DW_AT_specification' in line or 'DW_AT_abstract_origin' in line:
                die['refers'] = True
    finish(die)
    return found


def file_names(obj):
    """The line program's file table: decl_file numbers to paths (directory, then name, as the
    compiler wrote them: relative to the build folder, or absolute)."""
    dump = subprocess.run(['readelf', '--debug-dump=rawline', obj], capture_output=True, text=True).stdout
    directories, table, section = {}, {}, None
    for line in dump.splitlines():
        if 'The Directory Table' in line:
            section = 'directories'
            continue
        if 'The File Name Table' in line:
            section = 'files'
            continue
        entry = re.match(r'\s*(\d+)\s+(?:(\d+)\s+)?(?:\(indirect line string, offset: 0x[0-9a-f]+\): )?(\S.*)$', line)
        if section == 'directories' and entry and entry.group(2) is None:
            directories[entry.group(1)] = entry.group(3).strip()
        elif section == 'files' and entry and entry.group(2) is not None:
            table[entry.group(1)] = os.path.join(directories.get(entry.group(2), ''), entry.group(3).strip())
        elif line.strip() and not line.strip().startswith('Entry'):
            section = None
    return table


def check_names(batched):
    findings = 0
    for batch in sorted(glob.glob(os.path.join(batched, '**/OrvelUnity/*/batch*.cpp'), recursive=True)):
        relative = os.path.relpath(batch, batched)
        folder = relative[:relative.index('OrvelUnity/')].rstrip('/')
        target, name = relative.split('/')[-2:]
        batch_object = os.path.join(batched, folder, 'CMakeFiles', target + '.dir', 'OrvelUnity', target, name + '.o')
        if not os.path.exists(batch_object):
            print('%s: not built (%s)' % (relative, batch_object))
            findings += 1
            continue
        sources = re.findall(r'#include "([^"]+)"', open(batch).read())
        files = file_names(batch_object)
        for function, declared in sorted(internal_functions_by_file(batch_object).items()):
            if function.startswith('__'):  # the compiler's own (static initialisation, ...)
                continue
            owners = sorted({source for source in sources for number in declared
                             if os.path.normpath(files.get(number, '')).endswith('/' + source)})
            if len(owners) > 1:
                findings += 1
                print('%s: file-level function %s defined by %s' % (relative, function, ', '.join(owners)))
    print('check_unity_batches: %d file-level name(s) shared within a batch' % findings)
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
