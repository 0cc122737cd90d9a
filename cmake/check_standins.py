#!/usr/bin/env python3
"""Checks that no stand-in of a program shadows a library the program links.

A stand-in answers a call whose owner is not linked yet. Once the owner's library is linked, a
stand-in of the same name still wins: the linker takes the program's own object first and never
pulls the library's member, so the real code silently goes unused. This check reads the link map
of the program (every input the linker loaded), lists the strong global symbols that the stand-in
objects define and those that every linked library defines (all members of each archive, and the
dynamic symbols of each shared object built by the project), and fails when a name is in both.

    check_standins.py MAP STANDIN_REGEX

MAP is the program's link map (-Wl,-Map=...); STANDIN_REGEX picks the stand-in objects among the
map's inputs by path. Exit status 0 when nothing is shadowed, 1 with one line per shadowed name
otherwise, 2 when the map cannot be read.
"""
import os
import re
import subprocess
import sys

# Strong definitions only: weak and unique symbols (inline functions, templates, vtables of
# header classes) are meant to be defined in many places.
STRONG = set("TDBRG")


def defined(paths, dynamic=False):
    """{path: names} of the strong global definitions of each file, from one run of nm."""
    found = {p: set() for p in paths}
    if not paths:
        return found
    args = ["nm", "-g", "--defined-only", "-P", "-A"] + (["-D"] if dynamic else [])
    out = subprocess.run(args + list(paths), capture_output=True, text=True)
    for line in out.stdout.splitlines():
        # "file[member]: name type value size" (archives) or "file: name type ..."
        head, _, rest = line.partition(": ")
        fields = rest.split()
        if len(fields) < 2 or fields[1] not in STRONG:
            continue
        path = head.split("[", 1)[0]
        if path in found:
            found[path].add(fields[0])
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    map_path, standin_regex = sys.argv[1], re.compile(sys.argv[2])
    try:
        with open(map_path, encoding="utf-8", errors="replace") as f:
            loads = [m.group(1) for m in re.finditer(r"^LOAD (\S+)$", f.read(), re.M)]
    except OSError as e:
        print(f"check_standins: cannot read {map_path}: {e.strerror}", file=sys.stderr)
        return 2
    if not loads:
        print(f"check_standins: {map_path} names no input (not a link map?)", file=sys.stderr)
        return 2
    standins = [p for p in loads if standin_regex.search(p)]
    # The project's own libraries: the inputs under the build folder (the system's libraries are
    # not the owners of any stand-in's name).
    here = os.getcwd() + "/"
    libraries = sorted({p for p in loads if re.search(r"\.a$|\.so(\.[0-9]+)*$", p)
                        and (not p.startswith("/") or p.startswith(here))})
    offered = {}
    for s, names in defined(standins).items():
        for name in names:
            offered.setdefault(name, s)
    found = defined([p for p in libraries if p.endswith(".a")])
    found.update(defined([p for p in libraries if not p.endswith(".a")], dynamic=True))
    shadowed = []
    for lib in libraries:
        for name in sorted(found[lib] & offered.keys()):
            shadowed.append(f"{name}: stand-in {offered[name]} shadows {lib}")
    for line in shadowed:
        print(line)
    print(f"check_standins: {len(standins)} stand-in objects, {len(libraries)} libraries, "
          f"{len(shadowed)} names shadowed", file=sys.stderr)
    return 1 if shadowed else 0


if __name__ == "__main__":
    sys.exit(main())
