#!/usr/bin/env python3
"""Checks every include of the project against the link graph of a configured build.

Run through scripts/check-includes.sh, which holds the switch of the folder rule. Reads
<build>/ondrix-targets.txt (written by cmake/OndrixHelpers.cmake) and <build>/compile_commands.json.

Link rules (any breach fails):
  - every C and C++ file of the source folders belongs to a target; a header to exactly one (a
    source file may be compiled into several targets, each compile is checked with its target);
  - every include is resolved the way the compiler resolves it (quoted: the including file's
    folder first; then -iquote, -I, -isystem in that order) and the file it reaches must belong to
    the including file's own target or to one that target links, directly or through others;
  - the link graph among the project's targets has no cycle.
Folder rules (reported; they fail only when the switch is on):
  - the folders, joined by the resolved includes, form no loop;
  - no folder includes one above it: one that the CMakeLists.txt files declare after it, so the
    order they write down is the order the code depends in;
  - no CMakeLists.txt outside the tests gives a target an include folder of its own
    (target_include_directories): each library exposes its headers through the one helper.
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys

SOURCE_SUFFIXES = ('.c', '.cc', '.cpp')
HEADER_SUFFIXES = ('.h', '.hpp')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
OBJECT_DIR = re.compile(r'CMakeFiles/([^/]+)\.dir/')


def split_list(text):
    return [item for item in text.split(';') if item]


def link_names(tokens):
    """Target names in a CMake link list: $<LINK_ONLY:x> is x; other generator expressions give
    their last name; the markers CMake puts around links made from another folder are dropped."""
    names = []
    for token in tokens:
        if token.startswith('::@'):
            continue
        match = re.fullmatch(r'\$<LINK_ONLY:([^<>]+)>', token) or re.fullmatch(r'\$<.*:([^<>:]+)>', token)
        names.append(match.group(1) if match else token)
    return names


def include_folders(tokens):
    folders = []
    for token in tokens:
        match = re.fullmatch(r'\$<BUILD_INTERFACE:([^<>]+)>', token)
        if match:
            folders.append(match.group(1))
        elif not token.startswith('$<'):
            folders.append(token)
    return folders


class Target:
    def __init__(self, fields):
        self.name, self.type, self.folder = fields[0], fields[1], fields[2]
        self.files = [os.path.realpath(f) for f in split_list(fields[3]) if not f.startswith('$<')]
        self.links = link_names(split_list(fields[4]) + split_list(fields[5]))
        # Usage requirements (include folders) travel along the interface links only.
        self.interface_links = link_names(t for t in split_list(fields[5]) if not t.startswith('$<LINK_ONLY:'))
        self.includes = include_folders(split_list(fields[6])) if len(fields) > 6 else []
        self.interface_includes = include_folders(split_list(fields[7])) if len(fields) > 7 else []
        # Where the folders' CMakeLists.txt declare it among the helpers' targets; None when unknown.
        self.order = int(fields[8]) if len(fields) > 8 and fields[8].lstrip('-').isdigit() else None
        if self.order is not None and self.order < 0:
            self.order = None


def read_targets(path):
    targets = {}
    with open(path, encoding='utf-8') as lines:
        for line in lines:
            fields = line.rstrip('\n').split('|')
            if len(fields) >= 6:
                target = Target(fields)
                targets[target.name] = target
    for target in targets.values():
        target.links = [name for name in dict.fromkeys(target.links) if name in targets and name != target.name]
        target.interface_links = [name for name in target.interface_links if name in targets]
    return targets


def closure(targets, start, edges):
    seen, stack = set(), list(edges(targets[start]))
    while stack:
        name = stack.pop()
        if name not in seen:
            seen.add(name)
            stack.extend(edges(targets[name]))
    return seen


def cycles(nodes, edges):
    """Strongly connected sets of more than one node (or a node with an edge to itself)."""
    index, low, on_stack, stack, found, counter = {}, {}, set(), [], [], [0]
    for root in sorted(nodes):
        if root in index:
            continue
        work = [(root, iter(sorted(edges.get(root, ()))))]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1 or node in edges.get(node, ()):
                    found.append(sorted(group))
    return found


def search_folders(command, directory):
    """The compiler's search folders for quoted and for angled includes, in its order."""
    arguments = command.get('arguments') or shlex.split(command['command'])
    quoted, plain, system = [], [], []
    options = {'-iquote': quoted, '-I': plain, '-isystem': system, '-idirafter': system}
    position = 0
    while position < len(arguments):
        argument = arguments[position]
        for option, folders in options.items():
            if argument == option and position + 1 < len(arguments):
                position += 1
                folders.append(os.path.join(directory, arguments[position]))
                break
            if argument.startswith(option) and len(argument) > len(option) and option != '-idirafter':
                folders.append(os.path.join(directory, argument[len(option):]))
                break
        position += 1
    return quoted + plain + system, plain + system


def tree_listing(root, folders):
    """The files of <folders>, relative to <root>: what git tracks or would (a checkout), or
    everything below them (an unpacked source tree)."""
    try:
        git = subprocess.run(['git', '-C', root, 'ls-files', '-co', '--exclude-standard', '--'] + folders,
                             capture_output=True, text=True)
        if git.returncode == 0:
            return [f for f in git.stdout.split('\n') if f]
    except OSError:
        pass
    files = []
    for folder in folders:
        for current, _, names in os.walk(os.path.join(root, folder)):
            files += [os.path.relpath(os.path.join(current, name), root) for name in names]
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('build', nargs='?', default='build')
    options = parser.parse_args()

    root = os.path.realpath(os.path.join(os.path.dirname(__file__), '..'))
    build = os.path.realpath(options.build if os.path.isabs(options.build) else os.path.join(os.getcwd(), options.build))
    targets_file = os.path.join(build, 'ondrix-targets.txt')
    commands_file = os.path.join(build, 'compile_commands.json')
    for needed in (targets_file, commands_file):
        if not os.path.isfile(needed):
            sys.exit(f'include check: {needed} is missing; configure the build first (cmake -S . -B {options.build})')

    targets = read_targets(targets_file)
    errors = []

    def relative(path):
        return os.path.relpath(path, root)

    # The files to account for: every C and C++ file of the folders that hold targets.
    top_folders = set()
    for target in targets.values():
        folder = relative(target.folder)
        if folder != '.' and not folder.startswith('..'):
            top_folders.add(folder.split(os.sep)[0])
    listed = tree_listing(root, sorted(top_folders))
    tree_files = sorted(os.path.join(root, f) for f in listed if f.endswith(SOURCE_SUFFIXES + HEADER_SUFFIXES))
    tree_files = [f for f in tree_files if os.path.isfile(f)]

    owners = {}
    for target in targets.values():
        for path in target.files:
            if path.startswith(root + os.sep) and path.endswith(SOURCE_SUFFIXES + HEADER_SUFFIXES):
                owners.setdefault(path, [])
                if target.name not in owners[path]:
                    owners[path].append(target.name)
    for path in tree_files:
        names = owners.get(path)
        if not names:
            errors.append(f'{relative(path)}: belongs to no target (list it in its CMakeLists.txt)')
        elif len(names) > 1 and path.endswith(HEADER_SUFFIXES):
            errors.append(f'{relative(path)}: a header of several targets ({", ".join(names)}); give it one')

    # The link graph: no cycle, and each target's reach.
    link_edges = {name: set(target.links) for name, target in targets.items()}
    for group in cycles(targets.keys(), link_edges):
        errors.append('link cycle: ' + ' -> '.join(group + group[:1]))
    reach = {name: closure(targets, name, lambda t: t.links) for name in targets}

    # How each target's files see the tree: the compile commands of its sources.
    with open(commands_file, encoding='utf-8') as commands:
        compile_commands = json.load(commands)
    by_file, by_target = {}, {}
    for command in compile_commands:
        directory = command.get('directory', build)
        path = os.path.realpath(os.path.join(directory, command['file']))
        arguments = command.get('arguments') or shlex.split(command['command'])
        output = command.get('output') or next(
            (arguments[i + 1] for i, a in enumerate(arguments[:-1]) if a == '-o'), '')
        match = OBJECT_DIR.search(output)
        folders = search_folders(command, directory)
        by_file.setdefault(path, {})[match.group(1) if match else None] = folders
        if match:
            by_target.setdefault(match.group(1), folders)

    def usage_folders(name):
        """What linking <name> puts on a compiler line: its and its interface links' folders."""
        names = [name] + sorted(closure(targets, name, lambda t: t.interface_links))
        return [folder for n in names for folder in targets[n].interface_includes]

    def views(path, name):
        target = targets[name]
        compiled = by_file.get(path, {})
        if name in compiled:
            return compiled[name]
        if compiled:
            # A file compiled for its owner by others (an interface source).
            return next(iter(compiled.values()))
        if name in by_target:
            return by_target[name]
        # Header-only and unbuilt targets: their own folders and what their links hand on.
        folders = list(target.includes) + list(target.interface_includes)
        for link in target.links:
            folders += usage_folders(link)
        folders = list(dict.fromkeys(folders))
        return folders, folders

    # The spellings the tree offers: a spelling no search folder resolves but the tree has is a
    # header the target cannot reach.
    tails = set()
    for path in tree_files:
        parts = relative(path).split(os.sep)
        for start in range(len(parts)):
            tails.add('/'.join(parts[start:]))

    folder_edges, folder_example = {}, {}
    exists = {}

    def is_file(path):
        if path not in exists:
            exists[path] = os.path.isfile(path)
        return exists[path]

    for path in tree_files:
        names = owners.get(path)
        if not names:
            continue
        try:
            with open(path, encoding='utf-8', errors='replace') as source:
                lines = source.readlines()
        except OSError as error:
            errors.append(f'{relative(path)}: cannot be read ({error.strerror})')
            continue
        includes = [(number, match.group(1), match.group(2))
                    for number, line in enumerate(lines, 1) for match in [INCLUDE.match(line)] if match]
        for name in names:
            if targets[name].type == 'UNBUILT' and any(
                    link in targets and targets[link].type == 'UNBUILT' for link in targets[name].links):
                continue  # what its links expose is unknown in this build; the build that has them checks it
            quoted_folders, angled_folders = views(path, name)
            for number, kind, spelling in includes:
                beside = None
                candidates = angled_folders
                if kind == '"':
                    beside = os.path.join(os.path.dirname(path), spelling)
                    candidates = [os.path.dirname(path)] + quoted_folders
                found = next((os.path.join(f, spelling) for f in candidates if is_file(os.path.join(f, spelling))), None)
                where = f'{relative(path)}:{number}'
                if found is None:
                    if os.path.normpath(spelling) in tails:
                        errors.append(f'{where}: "{spelling}" is not reachable from {name}')
                    continue
                header = os.path.realpath(found)
                if not header.startswith(root + os.sep) or header.startswith(build + os.sep):
                    continue  # a system or generated header
                header_owners = owners.get(header)
                if not header_owners:
                    continue  # reported above as belonging to no target
                allowed = name in header_owners or any(owner in reach[name] for owner in header_owners)
                if not allowed:
                    owner = ', '.join(header_owners)
                    if beside is not None and found == beside:
                        errors.append(f'{where}: includes {relative(header)} ({owner}) by path, '
                                      f'reaching another target\'s header: {name} does not link {owner}')
                    else:
                        errors.append(f'{where}: includes {relative(header)} ({owner}), which {name} does not link')
                source_folder = os.path.dirname(relative(path))
                header_folder = os.path.dirname(relative(header))
                if source_folder != header_folder:
                    folder_edges.setdefault(source_folder, set()).add(header_folder)
                    folder_example.setdefault((source_folder, header_folder), f'{where} -> {relative(header)}')

    # Folder rules.
    findings = []
    folders = set(folder_edges) | {f for targets_of in folder_edges.values() for f in targets_of}
    for group in cycles(folders, folder_edges):
        inside = [(a, b) for a in group for b in sorted(folder_edges.get(a, ())) if b in group]
        findings.append('folder loop: ' + ', '.join(group))
        findings += [f'    {a} -> {b}   ({folder_example[(a, b)]})' for a, b in inside]
    # A folder's place in the written order: where the first target owning one of its files is
    # declared. Folders of one target share a place and are held only to the loop rule.
    place = {}
    for path, names in owners.items():
        orders = [targets[name].order for name in names if targets[name].order is not None]
        if orders:
            folder = os.path.dirname(relative(path))
            place[folder] = min(place.get(folder, orders[0]), *orders)
    for source_folder in sorted(folder_edges):
        for header_folder in sorted(folder_edges[source_folder]):
            if place.get(header_folder, -1) > place.get(source_folder, place.get(header_folder, -1)):
                findings.append(f'folder above: {source_folder} includes {header_folder}, which the CMakeLists.txt '
                                f'files declare after it ({folder_example[(source_folder, header_folder)]})')
    for listed_file in sorted(f for f in listed if f.endswith(('CMakeLists.txt', '.cmake'))):
        if listed_file.split('/')[0] in ('tests', 'bench'):
            continue
        with open(os.path.join(root, listed_file), encoding='utf-8') as text:
            for number, line in enumerate(text, 1):
                if re.match(r'\s*target_include_directories\s*\(', line):
                    findings.append(f'include folder of its own: {listed_file}:{number}: {line.strip()}')

    for error in errors:
        print(error, file=sys.stderr)
    for finding in findings:
        print(finding, file=sys.stderr)
    checked = sum(1 for path in tree_files if path in owners)
    summary = (f'include check: {checked} files of {len(targets)} targets; '
               f'{len(errors)} against the link graph, {len(findings)} folder finding lines')
    if errors or findings:
        print(summary + ' (fails)', file=sys.stderr)
        return 1
    print(summary)
    return 0


if __name__ == '__main__':
    sys.exit(main())
