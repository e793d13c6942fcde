#!/usr/bin/env python3
"""Checks the build's layering: every include of the project's own headers and every link.

    python3 scripts/check_layers.py [BUILD_DIR] [--layers FILE]

BUILD_DIR is a configured build tree (default build/default); its orvel_targets.txt, written by
the configure (orvel_write_target_list in cmake/Orvel.cmake), names every library and program with
its folder, sources and direct link libraries. FILE is the layer list (default scripts/layers.txt
beside this script): every library and program bottom to top, with its folder.

Faults, one line each as "file:line: ...", and exit status 1:
  - a library or program of the build that the layer list does not place, or places in another
    folder than the one that defines it;
  - a link to a library that is not listed before the linking target;
  - an #include "..." of a project header whose owner the including target does not link
    (directly or through the link libraries of what it links);
  - a library that compiles sources of another entry's folder.
The owner of a header is the first entry listed for the deepest listed folder that holds it; a
header at the top of a folder whose .cpp beside it only a later entry of that folder compiles
belongs to that entry. An include is checked for the target whose source includes it, and the
includes of a header for the header's owner. Includes that are not project files (system and
third-party headers, "<...>" or quoted) are left alone.
"""

import fnmatch
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = ('.c', '.cc', '.cpp', '.cxx')


class Entry:
    """One line of the layer list."""

    def __init__(self, name, folder, index, line):
        self.name = name
        self.folder = folder  # relative to the project root, "" for the root, None for "-"
        self.index = index
        self.line = line
        self.pattern = any(c in name for c in '*?[')

    def matches(self, target):
        return fnmatch.fnmatchcase(target, self.name) if self.pattern else target == self.name


class Target:
    def __init__(self, name, kind):
        self.name = name
        self.kind = kind
        self.folder = None
        self.sources = []
        self.links = []

    @property
    def is_library(self):
        return self.kind.endswith('_LIBRARY')


def fail_usage(message):
    print('check_layers: ' + message, file=sys.stderr)
    sys.exit(2)


def read_targets(path):
    if not os.path.isfile(path):
        fail_usage(path + ' not found: configure the build first (cmake --preset default)')
    root = None
    targets = {}
    current = None
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line:
                continue
            key, _, value = line.partition('\t')
            if key == 'root':
                root = os.path.normpath(value)
            elif key == 'target':
                name, _, kind = value.partition('\t')
                current = targets[name] = Target(name, kind)
            elif current is None or key not in ('folder', 'source', 'link'):
                fail_usage('%s:%d: unexpected line %r' % (path, number, line))
            elif key == 'folder':
                current.folder = os.path.normpath(value)
            elif key == 'source':
                source = value if os.path.isabs(value) else os.path.join(current.folder, value)
                current.sources.append(os.path.normpath(source))
            elif value and not value.startswith('::@'):
                # "::@(...)" marks links stated from another folder's CMakeLists.
                current.links.append(value)
    if root is None:
        fail_usage(path + ' names no project root')
    return root, targets


def read_layers(path, shown, faults):
    entries = []
    seen = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if len(words) < 2:
                faults.append('%s:%d: a layer needs a name and a folder' % (shown, number))
                continue
            name, folder = words[0], words[1]
            if name in seen:
                faults.append('%s:%d: %s is listed already on line %d' % (shown, number, name, seen[name]))
                continue
            seen[name] = number
            if folder == '-':
                folder = None
            else:
                folder = os.path.normpath(folder.strip('/') or '.')
                folder = '' if folder == '.' else folder
            entries.append(Entry(name, folder, len(entries), number))
    return entries


class Checker:
    def __init__(self, root, build, targets, entries, layers_path):
        self.root = root
        self.build = os.path.abspath(build)
        self.targets = targets
        self.entries = entries
        self.layers_path = layers_path
        self.faults = []
        self.links_checked = 0
        self.includes = {}  # file -> [(line, included file)]
        self.folders = {}  # folder -> entries listed for it, in order
        for entry in entries:
            if entry.folder is not None:
                self.folders.setdefault(entry.folder, []).append(entry)
        self.entry_of = {}
        for name in targets:
            for entry in entries:
                if entry.matches(name):
                    self.entry_of[name] = entry
                    break
        self.closure_cache = {}
        self.sources_of = {}  # entry name -> sources its targets compile
        self.owners = {}  # file -> owning entry

    def rel(self, path):
        return os.path.relpath(path, self.root)

    def fault(self, path, line, message):
        self.faults.append('%s:%d: %s' % (self.rel(path) if os.path.isabs(path) else path, line, message))

    # Links.

    def closure(self, name):
        """The project targets that name links, directly or through what it links."""
        if name in self.closure_cache:
            return self.closure_cache[name]
        self.closure_cache[name] = set()
        result = set()
        for link in self.targets[name].links:
            if link in self.targets:
                result.add(link)
                result |= self.closure(link)
        self.closure_cache[name] = result
        return result

    def cmake_line(self, target, word=None):
        """The line of the target's CMakeLists that states word (or defines the target)."""
        path = os.path.join(target.folder, 'CMakeLists.txt')
        try:
            with open(path, encoding='utf-8') as f:
                lines = [l.split('#', 1)[0] for l in f]
        except OSError:
            return path, 1
        def find(text, start=0):
            pattern = re.compile(r'(?<![\w-])' + re.escape(text) + r'(?![\w-])')
            for number in range(start, len(lines)):
                if pattern.search(lines[number]):
                    return number
            return None
        defined = find(target.name)
        if word is not None:
            stated = find(word, defined or 0)
            if stated is not None:
                return path, stated + 1
        return path, (defined + 1) if defined is not None else 1

    def check_placement(self):
        for name in sorted(self.targets):
            target = self.targets[name]
            entry = self.entry_of.get(name)
            if entry is None:
                path, line = self.cmake_line(target)
                self.fault(path, line, '%s is not placed in %s: list it in its layer' % (name, self.layers_path))
                continue
            folder = self.rel(target.folder)
            folder = '' if folder == '.' else folder
            if entry.folder is not None and entry.folder != folder:
                self.fault(self.layers_path, entry.line, '%s is defined in %s, not in %s' %
                           (name, folder or '.', entry.folder or '.'))

    def check_links(self):
        for name in sorted(self.targets):
            target = self.targets[name]
            entry = self.entry_of.get(name)
            for link in target.links:
                if link not in self.targets:
                    continue
                self.links_checked += 1
                linked = self.entry_of.get(link)
                if entry is None or linked is None:
                    continue  # reported by the placement check
                if linked.index >= entry.index:
                    path, line = self.cmake_line(target, link)
                    self.fault(path, line, '%s links %s, which %s places above it' %
                               (name, link, self.layers_path))

    # Includes.

    def compiled_by(self, entry):
        """Every source the built targets of an entry compile."""
        if entry.name not in self.sources_of:
            self.sources_of[entry.name] = {source for name, target in self.targets.items()
                                           if entry.matches(name) for source in target.sources}
        return self.sources_of[entry.name]

    def owner_of(self, path):
        """The entry that owns a project file, or None."""
        if path in self.owners:
            return self.owners[path]
        relative = self.rel(path)
        folder = os.path.dirname(relative)
        probe = folder
        listed = self.folders.get(probe)
        while not listed and probe:
            probe = os.path.dirname(probe)
            listed = self.folders.get(probe)
        owner = listed[0] if listed else None
        if listed and probe == folder and len(listed) > 1 and not relative.endswith(SOURCE_SUFFIXES):
            # A header beside the .cpp that only one entry of the folder compiles is that entry's.
            stem = os.path.splitext(path)[0]
            pairs = {stem + suffix for suffix in SOURCE_SUFFIXES}
            compilers = [e for e in listed if pairs.intersection(self.compiled_by(e))]
            if len(compilers) == 1:
                owner = compilers[0]
        self.owners[path] = owner
        return owner

    def read_includes(self, path):
        if path in self.includes:
            return self.includes[path]
        found = []
        try:
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    name = match.group(1)
                    for base in (os.path.dirname(path), self.root):
                        candidate = os.path.normpath(os.path.join(base, name))
                        if os.path.isfile(candidate):
                            if candidate.startswith(self.root + os.sep) and not self.in_build_tree(candidate):
                                found.append((number, candidate))
                            break
        except OSError:
            pass
        self.includes[path] = found
        return found

    def in_build_tree(self, path):
        # Generated headers are the build's, not a layer's.
        return path.startswith(self.build + os.sep)

    def links_owner(self, name, owner):
        if owner.matches(name):
            return True
        return any(owner.matches(link) for link in self.closure(name))

    def check_includes(self):
        checked_headers = set()  # (header, context) pairs already walked
        for name in sorted(self.targets):
            target = self.targets[name]
            for source in target.sources:
                if not source.startswith(self.root + os.sep):
                    continue
                context = name
                owner = self.owner_of(source)
                if target.is_library and owner is not None and not owner.matches(name):
                    # Reported once per library and folder by check_sources; its includes are
                    # the owner's to answer for.
                    if owner.pattern or owner.name not in self.targets:
                        continue
                    context = owner.name
                self.walk(source, context, checked_headers)

    def walk(self, path, context, checked):
        pending = [(path, context)]
        while pending:
            current, who = pending.pop()
            for line, header in self.read_includes(current):
                owner = self.owner_of(header)
                if owner is None:
                    self.fault(current, line, '%s includes %s, which no entry of %s owns' %
                               (who, self.rel(header), self.layers_path))
                    continue
                if not self.links_owner(who, owner):
                    where = self.entry_of.get(who)
                    above = ' (%s sits above it)' % owner.name if where is not None and \
                        owner.index > where.index else ''
                    missing = '' if owner.pattern or owner.name in self.targets else ', not in this build'
                    self.fault(current, line, '%s includes %s of %s%s, which it does not link%s' %
                               (who, self.rel(header), owner.name, missing, above))
                # A header's own includes are its owner's to answer for, where the owner is built.
                if not owner.pattern and owner.name in self.targets:
                    next_context = owner.name
                elif owner.pattern:
                    next_context = who  # a header of a family of programs: the includer's
                else:
                    continue  # an owner outside this build: nothing to check against
                if (header, next_context) not in checked:
                    checked.add((header, next_context))
                    pending.append((header, next_context))

    def check_sources(self):
        for name in sorted(self.targets):
            target = self.targets[name]
            if not target.is_library:
                continue
            foreign = {}
            for source in target.sources:
                if not source.startswith(self.root + os.sep):
                    continue
                # Sources generated into the build tree (the empty one of a library whose
                # folder has no sources yet) belong to no folder of the layer list.
                if source.startswith(self.build + os.sep):
                    continue
                owner = self.owner_of(source)
                if owner is None or not owner.matches(name):
                    foreign.setdefault(owner.name if owner else None, []).append(source)
            for owner, sources in sorted(foreign.items(), key=lambda item: str(item[0])):
                first = sorted(sources)[0]
                if owner is None:
                    self.fault(first, 1, '%s compiles %d source(s) that no entry of %s owns' %
                               (name, len(sources), self.layers_path))
                else:
                    entry = next(e for e in self.entries if e.name == owner)
                    self.fault(first, 1, '%s compiles %d source(s) of %s (%s), which belong to that library' %
                               (name, len(sources), entry.folder, owner))

    def run(self):
        self.check_placement()
        self.check_links()
        self.check_sources()
        self.check_includes()
        return list(dict.fromkeys(self.faults))  # once each, in the order found


def main(argv):
    args = list(argv)
    layers = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'layers.txt')
    if '--layers' in args:
        at = args.index('--layers')
        if at + 1 >= len(args):
            fail_usage('--layers needs a file')
        layers = args[at + 1]
        del args[at:at + 2]
    if any(a.startswith('-') for a in args) or len(args) > 1:
        fail_usage('usage: check_layers.py [BUILD_DIR] [--layers FILE]')
    build = args[0] if args else 'build/default'
    root, targets = read_targets(os.path.join(build, 'orvel_targets.txt'))
    if not os.path.isfile(layers):
        fail_usage(layers + ' not found')
    # The list is named relative to the project root where it lies inside it.
    shown = os.path.abspath(layers)
    shown = os.path.relpath(shown, root) if shown.startswith(root + os.sep) else layers
    list_faults = []
    entries = read_layers(layers, shown, list_faults)
    checker = Checker(root, build, targets, entries, shown)
    faults = list_faults + checker.run()
    for fault in faults:
        print(fault)
    includes = sum(len(found) for found in checker.includes.values())
    checked = '%d includes in %d files and %d links of %d targets' % (
        includes, len(checker.includes), checker.links_checked, len(targets))
    if faults:
        print('check_layers: %d fault(s) in %s' % (len(faults), checked), file=sys.stderr)
        return 1
    print('check_layers: %s follow the %d layers of %s' % (checked, len(entries), checker.layers_path))
    return 0

if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
