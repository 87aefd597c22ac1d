#!/usr/bin/env python3
"""Checks that no #include in src/ runs back up the layers of the program.

platform is at the bottom; maze (the grid) builds on it; generation, solver and bitmap build
on the grid and never on each other; app sits on top. Prints each include that breaks this
and exits 1, or exits 0 when there is none.
"""
import pathlib
import re
import sys

# What each folder may include, besides itself.
ALLOWED = {
    "platform": set(),
    "maze": {"platform"},
    "generation": {"maze", "platform"},
    "solver": {"maze", "platform"},
    "bitmap": {"maze", "platform"},
    "app": {"maze", "generation", "solver", "bitmap", "platform"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/[^"]+"', re.MULTILINE)


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    faults = []
    folders = sorted(p for p in src.iterdir() if p.is_dir())
    for folder in folders:
        if folder.name not in ALLOWED:
            faults.append(f"{folder}: a folder the layering does not know")
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for target in INCLUDE.findall(path.read_text()):
                if target != folder.name and target not in ALLOWED[folder.name]:
                    faults.append(f"{path}: includes {target}/")
    for fault in faults:
        print(fault)
    print(f"layering: {len(folders)} folders checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
