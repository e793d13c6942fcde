#!/usr/bin/env python3
"""Damage campaign: the player on the demo data with one thing damaged at a time.

Builds the demo data with the build tree's data builder, lists every way of damaging it one field
at a time, and runs the build tree's player (the sanitizer build in CI) for a few frames on each
damaged copy. A case fails on a sanitizer report, the memory manager's report of a bad free, a
signal, a hang (a time limit per case) or a data file the run changed; a clean error exit (status
1 with a message) is a pass: damaged data may be refused, never crash the player.

What is damaged, in each file the player reads:
  serialized files ("mainData", the levels, the built-in resources, the files inside the plain
      bundle): the header words, the metadata (build target, flags, object count, every column
      of one table row of each class, the externals), every stored field of one object of each
      class as orvel-datamap finds it (ids, counts, offsets, lengths, enum and flag values,
      floats, references to other objects and files, string contents), truncations;
  bundles (plain and compressed): the header words, the level table, the directory, the LZMA
      header, truncations;
  managed modules: the metadata root and stream headers, the table stream's heap sizes, present
      tables and row counts, and the words of the first and last row of each table;
  and every file replaced by a special file: a folder, a FIFO, a link to /dev/zero, a link loop,
      an empty file.

The full list is the same for the same data; --cases N picks N of it spread over every file and
object kind (a seeded round robin, --seed), so a failure reproduces. --case KEY runs one case
alone (its key is printed with every finding and by --list), --keep DIR leaves its damaged data
folder there.

    python3 scripts/damage_campaign.py build/asan [--cases N | --all] [--seed S] [-j N]
        [--timeout S] [--leaks on|off] [--list] [--case KEY] [--keep DIR]

The player runs with the environment CTest gives the build's tests (ASAN_OPTIONS, LSAN_OPTIONS,
UBSAN_OPTIONS, the shader cache), in a folder of its own for its preferences and bundle cache.
Leak detection is on when LSAN_OPTIONS names a suppression file that exists, off otherwise;
--leaks on|off (or ORVEL_DAMAGE_LEAKS=1|0) decides instead. A case whose only sanitizer output is
the leak checker's own fatal error (its tracer caught a signal while stopping the threads at exit,
which reports nothing about the player) runs again without the leak check; the summary counts them.
"""
import argparse
import concurrent.futures
import hashlib
import json
import lzma
import math
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

# What a clean run never prints.
FAULT_REPORTS = (
    'ERROR: AddressSanitizer',
    'ERROR: LeakSanitizer',
    'runtime error:',
    'UndefinedBehaviorSanitizer',
    'Freeing a pointer that no allocator owns',
    'still running at exit',
    'Got a SIGSEGV',
    'Got a SIGABRT',
    'Got a SIGILL',
    'Got a SIGBUS',
    'Got a SIGFPE',
)
SANITIZER_EXIT = 86
# The managed modules the player loads from its data folder's Managed folder.
PLAYER_MODULES = ('OrvelEngine.dll', 'OrvelGame.dll')

I32_MIN, I32_MAX = -2 ** 31, 2 ** 31 - 1


def u32(value):
    return value & 0xFFFFFFFF


def pack32(value, big=False):
    return struct.pack('>I' if big else '<I', u32(value))


# ----------------------------------------------------------------------------------------------
# Cases


class Case:
    """One damaged data folder: a file changed by patches, cut to a length, or replaced by a
    special file. group spreads the sample over files and object kinds."""

    def __init__(self, key, file, group, what, patches=None, length=None, special=None):
        self.key = key
        self.file = file
        self.group = group
        self.what = what
        self.patches = patches or []
        self.length = length
        self.special = special

    def describe(self):
        return f'{self.file}: {self.what}'


class CaseList:
    def __init__(self):
        self.cases = []
        self.keys = set()

    def add(self, case):
        if case.key in self.keys:
            return
        self.keys.add(case.key)
        self.cases.append(case)


def word_values(value, bits=32, count=False):
    """Damaged values of an integer word: the extremes, one off, and for counts zero and a
    quarter of the address space."""
    mask = (1 << bits) - 1
    top = (1 << (bits - 1)) - 1
    values = [mask, top, value + 1]
    if count:
        values += [value - 1 if value > 0 else None, 0 if value != 0 else None, 1 << (bits - 2)]
    out = []
    for v in values:
        if v is None:
            continue
        v &= mask
        if v != value & mask and v not in out:
            out.append(v)
    return out


def fmt(v):
    return f'{v:#x}' if isinstance(v, int) else str(v)


def patch_word(cases, file, group, key, what, at, old, values, size=4, big=False):
    for v in values:
        data = v.to_bytes(size, 'big' if big else 'little')
        cases.add(Case(f'{key}={fmt(v)}', file, group, f'{what} at byte {at}: {fmt(old)} -> {fmt(v)}',
                       patches=[(at, data)]))


def read_u32(data, at, big=False):
    return struct.unpack_from('>I' if big else '<I', data, at)[0]


def read_i32(data, at):
    return struct.unpack_from('<i', data, at)[0]


def read_cstring(data, at):
    end = data.index(b'\0', at)
    return data[at:end], end + 1


def parse_serialized_file(data, base):
    """The header, metadata and table of a version 9 little-endian serialized file at base, as
    the engine reads them, with the byte position of every word."""
    info = {'base': base}
    info['metadataSize'] = read_u32(data, base, True)
    info['fileSize'] = read_u32(data, base + 4, True)
    info['version'] = read_u32(data, base + 8, True)
    info['dataOffset'] = read_u32(data, base + 12, True)
    if info['version'] != 9 or data[base + 16] != 0:
        return None
    at = base + 20
    info['engineVersionAt'] = at
    info['engineVersion'], at = read_cstring(data, at)
    info['buildTargetAt'] = at
    info['typeTreeFlagAt'] = at + 4
    info['bigIDFlagAt'] = at + 8
    bigID = read_i32(data, at + 8)
    info['objectCountAt'] = at + 12
    count = read_i32(data, at + 12)
    at += 16
    rows = []
    for _ in range(count):
        row = {'at': at, 'localID': read_i32(data, at)}
        at += 8 if bigID else 4
        row['byteStartAt'] = at
        row['byteStart'] = read_i32(data, at)
        row['byteSize'] = read_i32(data, at + 4)
        row['typeID'] = read_i32(data, at + 8)
        row['classID'] = struct.unpack_from('<h', data, at + 12)[0]
        row['isDestroyedAt'] = at + 14
        at += 16
        rows.append(row)
    info['rows'] = rows
    info['externalCountAt'] = at
    externals = []
    count = read_i32(data, at)
    at += 4
    for _ in range(count):
        external = {'at': at}
        _, at = read_cstring(data, at)
        external['guidAt'] = at
        external['typeAt'] = at + 16
        at += 20
        external['pathAt'] = at
        external['path'], at = read_cstring(data, at)
        externals.append(external)
    info['externals'] = externals
    return info


def serialized_file_cases(cases, file, data, base, objects, label):
    """Header, metadata, table rows (one row per class) and object fields (one object per class)."""
    info = parse_serialized_file(data, base)
    if info is None:
        return
    g = f'{label} header'
    k = f'{label}:header'
    header = [('metadataSize', 0, [0, 0xFFFFFFFF, info['metadataSize'] + 1, info['metadataSize'] - 1, info['fileSize']]),
              ('fileSize', 4, [0, info['fileSize'] - 1, info['fileSize'] + 1, 0xFFFFFFFF]),
              ('version', 8, [0, 1, 8, 10, 0xFFFFFFFF]),
              ('dataOffset', 12, [0, info['dataOffset'] - 16, info['dataOffset'] + 16, info['fileSize'], 0xFFFFFFFF])]
    for name, offset, values in header:
        old = read_u32(data, base + offset, True)
        patch_word(cases, file, g, f'{k}.{name}', f'header {name}', base + offset, old,
                   [u32(v) for v in values if u32(v) != old], big=True)
    patch_word(cases, file, g, f'{k}.endianness', 'header endianness byte', base + 16, 0, [1, 2, 0xFF], size=1)

    g = f'{label} metadata'
    k = f'{label}:metadata'
    version = info['engineVersion']
    if version:
        cases.add(Case(f'{k}.engineVersion=X', file, g, f'engine version text at byte {info["engineVersionAt"]}: '
                       f'{version.decode(errors="replace")!r} -> {"X" * len(version)!r}',
                       patches=[(info['engineVersionAt'], b'X' * len(version))]))
    for name, at, count in (('buildTarget', info['buildTargetAt'], False), ('typeTreeFlag', info['typeTreeFlagAt'], False),
                            ('bigIDFlag', info['bigIDFlagAt'], False), ('objectCount', info['objectCountAt'], True),
                            ('externalCount', info['externalCountAt'], True)):
        old = read_u32(data, at)
        patch_word(cases, file, g, f'{k}.{name}', f'metadata {name}', at, old, word_values(old, count=count))

    rows = info['rows']
    ids_by_class = {}
    for row in rows:
        ids_by_class.setdefault(row['classID'], []).append(row['localID'])
    data_end = info['fileSize']
    for class_id, ids in sorted(ids_by_class.items()):
        row = next(r for r in rows if r['localID'] == ids[0])
        index = rows.index(row)
        name = objects.get(row['localID'], {}).get('className') or f'class {class_id}'
        g = f'{label} table {name}'
        k = f'{label}:row{row["localID"]}'
        what = f'table row of local ID {row["localID"]} ({name})'
        previous = rows[index - 1]['localID'] if index > 0 else None
        ids_values = [0, 0xFFFFFFFF, I32_MAX] + ([previous] if previous is not None else [])
        patch_word(cases, file, g, f'{k}.localID', f'{what}: localID', row['at'], row['localID'],
                   [u32(v) for v in ids_values if u32(v) != u32(row['localID'])])
        patch_word(cases, file, g, f'{k}.byteStart', f'{what}: byteStart', row['byteStartAt'], row['byteStart'],
                   [u32(v) for v in (-1, row['byteStart'] + 1, row['byteStart'] + 8, 0, data_end) if v != row['byteStart']])
        patch_word(cases, file, g, f'{k}.byteSize', f'{what}: byteSize', row['byteStartAt'] + 4, row['byteSize'],
                   word_values(row['byteSize'], count=True))
        patch_word(cases, file, g, f'{k}.typeID', f'{what}: typeID', row['byteStartAt'] + 8, row['typeID'],
                   [0xFFFFFFFF, 0x7FFF])
        others = [c for c in sorted(ids_by_class) if c != class_id][:4]
        patch_word(cases, file, g, f'{k}.classID', f'{what}: classID', row['byteStartAt'] + 12, class_id,
                   [c & 0xFFFF for c in others + [0, 0x7FFF, -1, 2, 18]], size=2)
        patch_word(cases, file, g, f'{k}.isDestroyed', f'{what}: isDestroyed', row['isDestroyedAt'], 0, [1, 0xFFFF], size=2)

    g = f'{label} externals'
    for i, external in enumerate(info['externals']):
        k = f'{label}:external{i + 1}'
        what = f'external {i + 1} ({external["path"].decode(errors="replace")})'
        patch_word(cases, file, g, f'{k}.type', f'{what}: type', external['typeAt'], read_i32(data, external['typeAt']),
                   [0xFFFFFFFF, 7])
        path = external['path']
        for replacement, tag in ((b'X' * len(path), 'X'), ((b'../' * len(path))[:len(path)], 'up'),
                                 (b'/dev/zero\0'[:len(path)].ljust(len(path), b'\0'), 'devzero')):
            cases.add(Case(f'{k}.path={tag}', file, g, f'{what}: path at byte {external["pathAt"]} -> {replacement!r}',
                           patches=[(external['pathAt'], replacement)]))

    # Every stored field of one object of each class (the first of the class in the table).
    localids_by_class = {c: ids for c, ids in ids_by_class.items()}
    external_count = len(info['externals'])
    for class_id, ids in sorted(ids_by_class.items()):
        obj = objects.get(ids[0])
        if obj is None:
            continue
        name = obj['className'] or f'class {class_id}'
        g = f'{label} object {name}'
        what = f'object local ID {ids[0]} ({name})'
        confusing = [v[0] for c, v in sorted(localids_by_class.items()) if c != class_id][:3]
        for field in obj['fields']:
            field_cases(cases, file, g, f'{label}:object{ids[0]}', what, data, field, external_count, confusing,
                        obj['map'])
        # The object cut in half where it lies: what follows is cut with it.
        start, size = obj['start'], obj['size']
        if size > 1:
            cases.add(Case(f'{label}:object{ids[0]}:truncate', file, f'{label} truncation', f'{what} cut at byte {start + size // 2}',
                           length=start + size // 2))

    g = f'{label} truncation'
    for length in (0, base + 10, base + 20, base + 20 + info['metadataSize'] // 2, base + info['dataOffset'],
                   base + info['fileSize'] - 1):
        if 0 <= length < len(data):
            cases.add(Case(f'{label}:truncate{length}', file, g, f'cut to {length} bytes', length=length))


def field_cases(cases, file, group, key, what, data, field, external_count, confusing, mapping):
    at, size, type_name, path, kind, element_size = field
    where = f'{what} field {path} ({type_name}, {mapping} map)'
    k = f'{key}:{path}'
    if kind == 'elements':
        if type_name == 'char':
            # String contents: a name no lookup finds, and a byte no text decoder takes.
            cases.add(Case(f'{k}=Z', file, group, f'{where} at byte {at}: {size} bytes -> "Z"',
                           patches=[(at, b'Z' * size)]))
            cases.add(Case(f'{k}=ff', file, group, f'{where} at byte {at}: first byte -> 0xff',
                           patches=[(at, b'\xff')]))
            return
        count = size // element_size
        for index in sorted({0, count // 2, count - 1}):
            element_at = at + index * element_size
            if type_name in ('float', 'double'):
                values = [(b'\xff' * element_size, 'nan'), (struct.pack('<f', math.inf) if element_size == 4 else
                                                             struct.pack('<d', math.inf), 'inf')]
            else:
                values = [(b'\xff' * element_size, 'ones'), ((b'\xff' * (element_size - 1) + b'\x7f') if element_size > 1
                                                            else b'\x80', 'top')]
            for patch, tag in values:
                cases.add(Case(f'{k}[{index}]={tag}', file, group,
                               f'{where} element {index} of {count} at byte {element_at}: -> {tag}',
                               patches=[(element_at, patch)]))
        return
    raw = data[at:at + size]
    if kind == 'count':
        old = read_u32(data, at)
        patch_word(cases, file, group, k, f'{where} (count)', at, old, word_values(old, count=True))
        return
    if type_name in ('float', 'double') and size in (4, 8):
        code = '<f' if size == 4 else '<d'
        old = struct.unpack(code, raw)[0]
        for value, tag in ((math.nan, 'nan'), (math.inf, 'inf'), (-math.inf, '-inf'), (1e30, '1e30')):
            cases.add(Case(f'{k}={tag}', file, group, f'{where} at byte {at}: {old:g} -> {tag}',
                           patches=[(at, struct.pack(code, value))]))
        return
    if size == 4:
        old = read_u32(data, at)
        if path.endswith('.m_FileID'):
            values = [external_count + 1, 0xFFFFFFFF, I32_MAX]
        elif path.endswith('.m_PathID'):
            values = [I32_MAX, 0xFFFFFFFF] + [u32(v) for v in confusing]
        else:
            values = word_values(old)
        patch_word(cases, file, group, k, where, at, old, [v for v in values if v != old])
    elif size in (1, 2, 8):
        old = int.from_bytes(raw, 'little')
        values = word_values(old, bits=8 * size)
        if size == 1:
            values = [v for v in [2, 0xFF, 0x80, old + 1] if v != old and v < 256]
        patch_word(cases, file, group, k, where, at, old, values, size=size)


# ----------------------------------------------------------------------------------------------
# Bundles (web files)


def parse_web_file(data):
    """The header words of a web file with their positions, and for a plain one the directory."""
    end = data.index(b'\0')
    signature = data[:end]
    at = end + 1
    words = {}
    words['formatVersion'] = at
    at += 4
    _, at = read_cstring(data, at)
    _, at = read_cstring(data, at)
    words['auxWord'] = at
    words['headerSize'] = at + 4
    header_size = read_u32(data, at + 4, True)
    at += 8
    words['readyLevelCount'] = at
    words['levelCount'] = at + 4
    levels = read_u32(data, at + 4, True)
    at += 8
    for i in range(levels):
        words[f'level{i}.first'] = at
        words[f'level{i}.payloadEnd'] = at + 4
        at += 8
    words['fileSize'] = at
    words['directorySize'] = at + 4
    info = {'signature': signature, 'words': words, 'headerSize': header_size, 'entries': []}
    if signature == b'OrvelRaw':
        at = header_size
        words['directory.count'] = at
        count = read_u32(data, at, True)
        at += 4
        for i in range(count):
            name, at = read_cstring(data, at)
            entry = {'name': name.decode(), 'offsetAt': at, 'offset': read_u32(data, at, True),
                     'size': read_u32(data, at + 4, True)}
            words[f'directory[{i}].offset'] = at
            words[f'directory[{i}].size'] = at + 4
            at += 8
            info['entries'].append(entry)
    else:
        words['lzma.dictionarySize'] = header_size + 1
        words['lzma.sizeLow'] = header_size + 5
        words['lzma.sizeHigh'] = header_size + 9
    return info


def web_file_cases(cases, file, data, label):
    info = parse_web_file(data)
    g = f'{label} header'
    for name, at in info['words'].items():
        big = not name.startswith('lzma.')
        old = read_u32(data, at, big)
        patch_word(cases, file, g, f'{label}:{name}', f'bundle {name}', at, old,
                   word_values(old, count=True)[:4], big=big)
    if info['signature'] == b'OrvelWeb':
        header = info['headerSize']
        cases.add(Case(f'{label}:lzma.properties=ff', file, g, f'bundle LZMA properties byte at {header}: -> 0xff',
                       patches=[(header, b'\xff')]))
        for fraction in (0.25, 0.5, 0.9):
            at = header + 13 + int((len(data) - header - 13) * fraction)
            cases.add(Case(f'{label}:lzma.byte{at}=flip', file, g, f'bundle LZMA stream byte at {at}: flipped',
                           patches=[(at, bytes([data[at] ^ 0xFF]))]))
    g = f'{label} truncation'
    for length in (0, 8, info['headerSize'] - 1, info['headerSize'] + 2, len(data) // 2, len(data) - 1):
        if 0 <= length < len(data):
            cases.add(Case(f'{label}:truncate{length}', file, g, f'cut to {length} bytes', length=length))
    return info


# ----------------------------------------------------------------------------------------------
# Managed modules (PE files with CLI metadata)

# ECMA-335 II.22: each table's columns. 2/4: fixed words; S, G, B: heap indices; (T, n): index
# into table n; (C, kind): coded index.
CODED = {
    'TypeDefOrRef': (2, [0x02, 0x01, 0x1B]), 'HasConstant': (2, [0x04, 0x08, 0x17]),
    'HasCustomAttribute': (5, [0x06, 0x04, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x00, 0x0E, 0x17, 0x14, 0x11, 0x1A, 0x1B,
                               0x20, 0x23, 0x26, 0x27, 0x28, 0x2A, 0x2C, 0x2B]),
    'HasFieldMarshal': (1, [0x04, 0x08]), 'HasDeclSecurity': (2, [0x02, 0x06, 0x20]),
    'MemberRefParent': (3, [0x02, 0x01, 0x1A, 0x06, 0x1B]), 'HasSemantics': (1, [0x14, 0x17]),
    'MethodDefOrRef': (1, [0x06, 0x0A]), 'MemberForwarded': (1, [0x04, 0x06]),
    'Implementation': (2, [0x26, 0x23, 0x27]), 'CustomAttributeType': (3, [0x06, 0x0A]),
    'ResolutionScope': (2, [0x00, 0x1A, 0x23, 0x01]), 'TypeOrMethodDef': (1, [0x02, 0x06]),
}
TABLES = [
    ('Module', [2, 'S', 'G', 'G', 'G']), ('TypeRef', [('C', 'ResolutionScope'), 'S', 'S']),
    ('TypeDef', [4, 'S', 'S', ('C', 'TypeDefOrRef'), ('T', 0x04), ('T', 0x06)]), ('FieldPtr', [('T', 0x04)]),
    ('Field', [2, 'S', 'B']), ('MethodPtr', [('T', 0x06)]), ('MethodDef', [4, 2, 2, 'S', 'B', ('T', 0x08)]),
    ('ParamPtr', [('T', 0x08)]), ('Param', [2, 2, 'S']), ('InterfaceImpl', [('T', 0x02), ('C', 'TypeDefOrRef')]),
    ('MemberRef', [('C', 'MemberRefParent'), 'S', 'B']), ('Constant', [2, ('C', 'HasConstant'), 'B']),
    ('CustomAttribute', [('C', 'HasCustomAttribute'), ('C', 'CustomAttributeType'), 'B']),
    ('FieldMarshal', [('C', 'HasFieldMarshal'), 'B']), ('DeclSecurity', [2, ('C', 'HasDeclSecurity'), 'B']),
    ('ClassLayout', [2, 4, ('T', 0x02)]), ('FieldLayout', [4, ('T', 0x04)]), ('StandAloneSig', ['B']),
    ('EventMap', [('T', 0x02), ('T', 0x14)]), ('EventPtr', [('T', 0x14)]), ('Event', [2, 'S', ('C', 'TypeDefOrRef')]),
    ('PropertyMap', [('T', 0x02), ('T', 0x17)]), ('PropertyPtr', [('T', 0x17)]), ('Property', [2, 'S', 'B']),
    ('MethodSemantics', [2, ('T', 0x06), ('C', 'HasSemantics')]),
    ('MethodImpl', [('T', 0x02), ('C', 'MethodDefOrRef'), ('C', 'MethodDefOrRef')]), ('ModuleRef', ['S']),
    ('TypeSpec', ['B']), ('ImplMap', [2, ('C', 'MemberForwarded'), 'S', ('T', 0x1A)]), ('FieldRVA', [4, ('T', 0x04)]),
    ('EncLog', [4, 4]), ('EncMap', [4]), ('Assembly', [4, 2, 2, 2, 2, 4, 'B', 'S', 'S']), ('AssemblyProcessor', [4]),
    ('AssemblyOS', [4, 4, 4]), ('AssemblyRef', [2, 2, 2, 2, 4, 'B', 'S', 'S', 'B']),
    ('AssemblyRefProcessor', [4, ('T', 0x23)]), ('AssemblyRefOS', [4, 4, 4, ('T', 0x23)]), ('File', [4, 'S', 'B']),
    ('ExportedType', [4, 4, 'S', 'S', ('C', 'Implementation')]), ('ManifestResource', [4, 4, 'S', ('C', 'Implementation')]),
    ('NestedClass', [('T', 0x02), ('T', 0x02)]), ('GenericParam', [2, 2, ('C', 'TypeOrMethodDef'), 'S']),
    ('MethodSpec', [('C', 'MethodDefOrRef'), 'B']), ('GenericParamConstraint', [('T', 0x2A), ('C', 'TypeDefOrRef')]),
]


def module_cases(cases, file, data, label):
    root = data.find(b'BSJB')
    if root < 0:
        return
    g = f'{label} metadata root'
    version_length = read_u32(data, root + 12)
    at = root + 16 + version_length
    stream_count = struct.unpack_from('<H', data, at + 2)[0]
    patch_word(cases, file, g, f'{label}:root.versionLength', 'metadata root version length', root + 12,
               version_length, [0xFFFFFFFF, version_length + 4, 0])
    patch_word(cases, file, g, f'{label}:root.streamCount', 'metadata root stream count', at + 2, stream_count,
               [0, stream_count + 1, 0xFFFF], size=2)
    at += 4
    streams = {}
    for _ in range(stream_count):
        offset, size = read_u32(data, at), read_u32(data, at + 4)
        name, after = read_cstring(data, at + 8)
        name = name.decode(errors='replace')
        streams[name] = (offset, size)
        patch_word(cases, file, g, f'{label}:stream{name}.offset', f'stream {name} offset', at, offset,
                   [0xFFFFFFFF, offset + 4, len(data)])
        patch_word(cases, file, g, f'{label}:stream{name}.size', f'stream {name} size', at + 4, size,
                   [0xFFFFFFFF, size + 0x100, 0 if size else 1, max(size - 4, 0)])
        at = (after + 3) & ~3
    if '#~' not in streams:
        return
    tables = root + streams['#~'][0]
    heap_sizes = data[tables + 6]
    g = f'{label} table stream'
    patch_word(cases, file, g, f'{label}:tables.heapSizes', 'table stream heap sizes', tables + 6, heap_sizes,
               [heap_sizes ^ 1, heap_sizes ^ 2, heap_sizes ^ 4, 0xFF], size=1)
    valid = struct.unpack_from('<Q', data, tables + 8)[0]
    rows = {}
    at = tables + 24
    present = [t for t in range(64) if valid >> t & 1]
    for t in present:
        rows[t] = read_u32(data, at)
        at += 4
    first_row = at
    absent = next(t for t in range(len(TABLES)) if not valid >> t & 1)
    patch_word(cases, file, g, f'{label}:tables.valid', 'table stream valid mask', tables + 8, valid,
               [valid | 1 << absent, valid & ~(1 << present[-1]), 0xFFFFFFFFFFFFFFFF], size=8)

    def heap_width(bit):
        return 4 if heap_sizes & bit else 2

    def index_width(table):
        return 4 if rows.get(table, 0) > 0xFFFF else 2

    def coded_width(kind):
        bits, targets = CODED[kind]
        most = max(rows.get(t, 0) for t in targets)
        return 4 if most >= 1 << (16 - bits) else 2

    def width(column):
        if isinstance(column, int):
            return column
        if column == 'S':
            return heap_width(1)
        if column == 'G':
            return heap_width(2)
        if column == 'B':
            return heap_width(4)
        if column[0] == 'T':
            return index_width(column[1])
        return coded_width(column[1])

    at = first_row
    for t in present:
        if t >= len(TABLES):
            return
        name, columns = TABLES[t]
        widths = [width(c) for c in columns]
        row_size = sum(widths)
        count = rows[t]
        tg = f'{label} table {name}'
        count_at = tables + 24 + 4 * present.index(t)
        patch_word(cases, file, tg, f'{label}:{name}.rows', f'{name} table row count', count_at, count,
                   [0, count + 1, 0xFFFF, 0x1000000])
        for row in sorted({1, count}):
            row_at = at + (row - 1) * row_size
            column_at = row_at
            for c, (column, w) in enumerate(zip(columns, widths)):
                old = int.from_bytes(data[column_at:column_at + w], 'little')
                kind = 'word' if isinstance(column, int) else {'S': '#Strings index', 'G': '#GUID index',
                                                               'B': '#Blob index'}.get(column, None)
                if kind is None:
                    kind = f'index of table {column[1]:#x}' if column[0] == 'T' else f'{column[1]} coded index'
                values = [v for v in ((1 << 8 * w) - 1, old + 1, 0, (1 << 8 * w - 1)) if v != old and v < 1 << 8 * w]
                patch_word(cases, file, tg, f'{label}:{name}[{row}].col{c}', f'{name} row {row} column {c} ({kind})',
                           column_at, old, values, size=w)
                column_at += w
        at += count * row_size
    g = f'{label} truncation'
    for length in (0, 64, root + 16, tables + 24, len(data) // 2, len(data) - 1):
        if 0 <= length < len(data):
            cases.add(Case(f'{label}:truncate{length}', file, g, f'cut to {length} bytes', length=length))


# ----------------------------------------------------------------------------------------------
# The data and its map


def is_serialized_file(data, base=0):
    if len(data) < base + 20:
        return False
    metadata, size, version = struct.unpack_from('>III', data, base)
    return version == 9 and size <= len(data) - base and metadata < size


def read_map(datamap, env, files):
    """orvel-datamap's lines: {(path, offset): {localID: object}}."""
    arguments = [f'{path}@{offset}' for path, offset in files]
    run = subprocess.run([datamap] + arguments, env=env, capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        raise SystemExit(f'orvel-datamap failed (exit status {run.returncode}):\n{run.stderr[-4000:]}')
    result = {}
    current = None
    for line in run.stdout.splitlines():
        parts = line.split('\t')
        if parts[0] == 'file':
            current = result.setdefault((parts[1], int(parts[2])), {})
        elif parts[0] == 'object':
            current[int(parts[1])] = {'classID': int(parts[2]), 'className': parts[3], 'start': int(parts[4]),
                                      'size': int(parts[5]), 'map': parts[6], 'fields': []}
        elif parts[0] == 'field':
            current[int(parts[1])]['fields'].append((int(parts[2]), int(parts[3]), parts[4], parts[5], parts[6],
                                                     int(parts[7])))
    return result


def list_data_files(data_folder):
    out = []
    for folder, _, names in os.walk(data_folder):
        for name in sorted(names):
            out.append(os.path.relpath(os.path.join(folder, name), data_folder))
    return sorted(out)


def make_cases(data_folder, datamap, env):
    cases = CaseList()
    files = list_data_files(data_folder)
    contents = {f: open(os.path.join(data_folder, f), 'rb').read() for f in files}
    serialized = [(f, 0) for f in files if is_serialized_file(contents[f])]
    bundles = {}
    for f in files:
        if contents[f].startswith(b'OrvelRaw\0') or contents[f].startswith(b'OrvelWeb\0'):
            bundles[f] = parse_web_file(contents[f])
            if bundles[f]['signature'] == b'OrvelRaw':
                base = bundles[f]['headerSize']
                for entry in bundles[f]['entries']:
                    if is_serialized_file(contents[f], base + entry['offset']):
                        serialized.append((f, base + entry['offset']))
    mapping = read_map(datamap, env, [(os.path.join(data_folder, f), o) for f, o in serialized])
    stats = {}
    for f, offset in serialized:
        objects = mapping.get((os.path.join(data_folder, f), offset), {})
        label = f if offset == 0 else f'{f}@{offset}'
        for obj in objects.values():
            stats[obj['map']] = stats.get(obj['map'], 0) + 1
        serialized_file_cases(cases, f, contents[f], offset, objects, label)
    for f, info in bundles.items():
        web_file_cases(cases, f, contents[f], f)
    for f in files:
        if f.endswith('.dll'):
            module_cases(cases, f, contents[f], f)
    for f in files:
        if f.endswith('.input'):
            data = contents[f]
            for length in (0, len(data) // 2, len(data) - 1):
                cases.add(Case(f'{f}:truncate{length}', f, f'{f} truncation', f'cut to {length} bytes', length=length))
            cases.add(Case(f'{f}:byte{len(data) // 3}=ff', f, f'{f} text', f'byte {len(data) // 3} -> 0xff',
                           patches=[(len(data) // 3, b'\xff')]))
    for f in files:
        for special in ('folder', 'fifo', 'devzero', 'loop', 'empty'):
            cases.add(Case(f'{f}:special={special}', f, 'special files', f'replaced by {special_text(special)}',
                           special=special))
    return cases.cases, stats


def special_text(special):
    return {'folder': 'a folder', 'fifo': 'a FIFO', 'devzero': 'a link to /dev/zero', 'loop': 'a link to itself',
            'empty': 'an empty file'}[special]


def pick(cases, count, seed):
    """count cases spread over the groups: the groups in a seeded order, a seeded case of each in
    turn, until count are picked."""
    rng = random.Random(seed)
    groups = {}
    for case in cases:
        groups.setdefault(case.group, []).append(case)
    order = sorted(groups)
    rng.shuffle(order)
    for name in order:
        rng.shuffle(groups[name])
    picked = []
    while len(picked) < count and any(groups[name] for name in order):
        for name in order:
            if groups[name] and len(picked) < count:
                picked.append(groups[name].pop())
    return picked


# ----------------------------------------------------------------------------------------------
# Running


def test_environment(build):
    """The environment CTest gives the build's test programs."""
    listing = subprocess.run(['ctest', '--show-only=json-v1'], cwd=build, check=True, capture_output=True,
                             text=True).stdout
    for test in json.loads(listing).get('tests', []):
        for prop in test.get('properties', []):
            if prop.get('name') == 'ENVIRONMENT':
                env = {}
                for item in prop.get('value', []):
                    key, _, value = item.partition('=')
                    env[key] = value
                if 'ASAN_OPTIONS' in env:
                    return env
    return {}


def set_option(options, name, value):
    parts = [p for p in options.split(':') if p and not p.startswith(name + '=')]
    parts.append(f'{name}={value}')
    return ':'.join(parts)


def suppression_file(lsan_options):
    match = re.search(r'(?:^|:)suppressions=([^:]+)', lsan_options or '')
    return match.group(1) if match else None


def player_environment(build, leaks):
    env = dict(os.environ)
    env.update(test_environment(build))
    asan = env.get('ASAN_OPTIONS', '')
    asan = set_option(asan, 'detect_leaks', '1' if leaks else '0')
    asan = set_option(asan, 'exitcode', str(SANITIZER_EXIT))
    env['ASAN_OPTIONS'] = asan
    env['UBSAN_OPTIONS'] = set_option(env.get('UBSAN_OPTIONS', 'print_stacktrace=1'), 'exitcode', str(SANITIZER_EXIT))
    if leaks:
        env['LSAN_OPTIONS'] = set_option(env.get('LSAN_OPTIONS', ''), 'exitcode', str(SANITIZER_EXIT))
    # The driver's compiled shaders: the build tree's test shader cache, so that llvmpipe compiles
    # the player's programs once, not once per case.
    env.setdefault('MESA_SHADER_CACHE_DIR', os.path.join(build, 'TestShaderCache'))
    return env


def digest_folder(folder):
    out = {}
    for name in list_data_files(folder):
        path = os.path.join(folder, name)
        if os.path.islink(path) or not os.path.isfile(path):
            out[name] = 'special'
            continue
        with open(path, 'rb') as f:
            out[name] = hashlib.sha1(f.read()).hexdigest()
    return out


def lay_out(case, data_folder, folder):
    """The damaged data folder of a case."""
    data = os.path.join(folder, 'Data')
    shutil.copytree(data_folder, data, symlinks=True)
    if not case.file:
        return data
    target = os.path.join(data, case.file)
    if case.special:
        os.remove(target)
        if case.special == 'folder':
            os.mkdir(target)
        elif case.special == 'fifo':
            os.mkfifo(target)
        elif case.special == 'devzero':
            os.symlink('/dev/zero', target)
        elif case.special == 'loop':
            os.symlink(os.path.basename(target), target)
        else:
            open(target, 'wb').close()
        return data
    with open(target, 'r+b') as f:
        if case.length is not None:
            f.truncate(case.length)
        for at, patch in case.patches:
            f.seek(at)
            f.write(patch)
    return data


def run_case(case, player, data_folder, env, timeout, frames, keep=None):
    folder = keep or tempfile.mkdtemp(prefix='orvel-damage-')
    if keep:
        shutil.rmtree(keep, ignore_errors=True)
        os.makedirs(keep)
    try:
        data = lay_out(case, data_folder, folder)
        before = digest_folder(data)
        home = os.path.join(folder, 'home')
        os.makedirs(home)
        case_env = dict(env)
        case_env.update({'HOME': home, 'XDG_DATA_HOME': os.path.join(home, 'data'),
                         'XDG_CACHE_HOME': os.path.join(home, 'cache'), 'XDG_CONFIG_HOME': os.path.join(home, 'config')})
        # Every console line (--report log): a fault report must show even where it repeats.
        command = [player, '--self-check', '--report', 'log', '--data', data, '--cache-folder', os.path.join(folder, 'bundles'), '--frames', str(frames)]
        started = time.monotonic()
        process = subprocess.Popen(command, cwd=folder, env=case_env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        try:
            output, _ = process.communicate(timeout=timeout)
            hung = False
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            output, _ = process.communicate()
            hung = True
        seconds = time.monotonic() - started
        text = output.decode(errors='replace')
        status = process.returncode
        fault = None
        if hung:
            fault = f'hung (no exit within {timeout:.0f} s)'
        elif status < 0:
            fault = f'killed by signal {-status} ({signal.Signals(-status).name})'
        elif status == SANITIZER_EXIT:
            fault = 'sanitizer report'
        elif status not in (0, 1):
            fault = f'exit status {status}'
        report = next((r for r in FAULT_REPORTS if r in text), None)
        if fault is None and report is not None:
            fault = f'printed "{report}"'
        if fault is None:
            after = digest_folder(data)
            changed = sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))
            if changed:
                fault = 'changed its data: ' + ', '.join(changed)
        return case, fault, status, seconds, text
    finally:
        if not keep:
            shutil.rmtree(folder, ignore_errors=True)


def leak_checker_crashed(text):
    """True when the only sanitizer output is the leak checker's own fatal error (its tracer caught
    a signal while it stopped the threads at exit): no memory error or leak was reported."""
    return ('LeakSanitizer has encountered a fatal error' in text and 'Tracer caught signal' in text
            and not any(marker in text for marker in ('ERROR: AddressSanitizer', 'ERROR: LeakSanitizer', 'runtime error:')))


def excerpt(text):
    lines = text.splitlines()
    for marker in ('ERROR: AddressSanitizer', 'ERROR: LeakSanitizer', 'Tracer caught signal', 'runtime error:', 'Got a SIG'):
        for i, line in enumerate(lines):
            if marker in line:
                return '\n'.join(lines[max(0, i - 5):i + 40])
    return '\n'.join(lines[-40:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('build', help='the build tree (build/asan)')
    parser.add_argument('--cases', type=int, default=300, help='how many cases to run (default 300)')
    parser.add_argument('--all', action='store_true', help='run every case')
    parser.add_argument('--seed', type=int, default=1, help='the seed of the sample (default 1)')
    parser.add_argument('-j', '--jobs', type=int, default=os.cpu_count() or 2)
    parser.add_argument('--timeout', type=float, default=0.0,
                        help='seconds a case may take (default: 4 times the undamaged run, at least 60)')
    parser.add_argument('--frames', type=int, default=2, help='frames the player runs (default 2)')
    parser.add_argument('--leaks', choices=('on', 'off'),
                        help='leak detection (default: on when LSAN_OPTIONS names a suppression file that exists)')
    parser.add_argument('--list', action='store_true', help='print the cases and stop')
    parser.add_argument('--case', action='append', default=[], help='run this case alone (repeatable)')
    parser.add_argument('--keep', help='with one --case: leave its damaged data folder in this folder')
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    player = os.path.join(build, 'Classes', 'orvel-player')
    databuild = os.path.join(build, 'Tools', 'orvel-databuild')
    datamap = os.path.join(build, 'Tools', 'DataMap', 'orvel-datamap')
    managed = os.path.join(build, 'Data', 'Managed')
    for program in (player, databuild, datamap):
        if not os.access(program, os.X_OK):
            raise SystemExit(f'{program} is not built')

    leaks_choice = args.leaks or {'1': 'on', '0': 'off'}.get(os.environ.get('ORVEL_DAMAGE_LEAKS', ''))
    suppressions = suppression_file(test_environment(build).get('LSAN_OPTIONS'))
    leaks = leaks_choice == 'on' if leaks_choice else bool(suppressions and os.path.isfile(suppressions))
    env = player_environment(build, leaks)
    tool_env = dict(env)
    tool_env['ASAN_OPTIONS'] = set_option(env['ASAN_OPTIONS'], 'detect_leaks', '0')

    work = tempfile.mkdtemp(prefix='orvel-damage-data-')
    try:
        data_folder = os.path.join(work, 'Data')
        built = subprocess.run([databuild, data_folder], env=tool_env, capture_output=True, text=True, timeout=600)
        if built.returncode != 0:
            raise SystemExit(f'the data build failed:\n{built.stdout[-3000:]}{built.stderr[-3000:]}')
        os.makedirs(os.path.join(data_folder, 'Managed'))
        for module in PLAYER_MODULES:
            shutil.copy(os.path.join(managed, module), os.path.join(data_folder, 'Managed', module))
        cases, stats = make_cases(data_folder, datamap, tool_env)
        by_key = {case.key: case for case in cases}
        if args.list:
            for case in cases:
                print(f'{case.key}\t{case.describe()}')
            print(f'{len(cases)} cases; objects mapped: ' + ', '.join(f'{n} {k}' for k, n in sorted(stats.items())))
            return 0
        if args.case:
            missing = [key for key in args.case if key not in by_key]
            if missing:
                raise SystemExit('no such case: ' + ', '.join(missing) + ' (--list prints them)')
            chosen = [by_key[key] for key in args.case]
        elif args.all:
            chosen = cases
        else:
            chosen = pick(cases, args.cases, args.seed)
        if args.keep and len(chosen) != 1:
            raise SystemExit('--keep takes one --case')

        print(f'damage campaign: {len(chosen)} of {len(cases)} cases, seed {args.seed}, {args.jobs} at a time, '
              f'leak detection {"on" if leaks else "off"}; objects mapped: '
              + ', '.join(f'{n} {k}' for k, n in sorted(stats.items())), flush=True)

        # The undamaged data must run clean, and sets the time limit.
        baseline = Case('undamaged', '', 'undamaged', 'no damage')
        _, fault, status, seconds, text = run_case(baseline, player, data_folder, env, 600, args.frames)
        if fault is not None or status != 0:
            print(excerpt(text))
            raise SystemExit(f'the player fails on the undamaged data ({fault or f"exit status {status}"})')
        timeout = args.timeout or max(60.0, 4 * seconds)
        print(f'undamaged run: {seconds:.1f} s; time limit per case {timeout:.0f} s', flush=True)

        failed = []
        refused = 0
        unchecked = 0
        no_leaks_env = dict(env)
        no_leaks_env['ASAN_OPTIONS'] = set_option(env['ASAN_OPTIONS'], 'detect_leaks', '0')
        done = 0
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = [pool.submit(run_case, case, player, data_folder, env, timeout, args.frames, args.keep)
                       for case in chosen]
            for future in concurrent.futures.as_completed(futures):
                case, fault, status, seconds, text = future.result()
                if fault is not None and leak_checker_crashed(text):
                    # The leak checker's own tracer died while it stopped the threads: that is no
                    # report about the player. The case runs again without the leak check, and
                    # its other sanitizers decide; the summary counts such cases.
                    print(f'\nLEAK CHECK COULD NOT RUN {case.describe()}: the case runs again without it', flush=True)
                    case, fault, status, seconds, text = run_case(case, player, data_folder, no_leaks_env, timeout,
                                                                  args.frames, args.keep)
                    unchecked += 1
                done += 1
                if done % 100 == 0:
                    print(f'{done} of {len(chosen)} cases run, {len(failed)} findings', flush=True)
                if fault is None:
                    refused += status != 0
                    continue
                failed.append(case)
                print(f'\nFINDING {case.describe()}\n  {fault} after {seconds:.1f} s\n'
                      f'  alone: python3 scripts/damage_campaign.py {args.build} --case \'{case.key}\'\n'
                      + '\n'.join('    ' + line for line in excerpt(text).splitlines()), flush=True)
        elapsed = time.monotonic() - started
        print(f'\ndamage campaign: {len(chosen)} cases in {elapsed:.0f} s ({refused} ended on a clean error'
              + (f'; {unchecked} without the leak check, whose tracer crashed' if unchecked else '') + ')')
        print(f'{len(chosen) - len(failed)} passed, {len(failed)} failed')
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
