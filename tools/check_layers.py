#!/usr/bin/env python3
"""Checks that the folders under src/ depend one way.

    platform <- common <- media <- stage <- project <- runtime <- play <- app

A file may include its own folder and the folders below it, never one above.
Only the platform layer includes platform/internal/ and the libraries and
system headers the layer wraps. Prints every offending include and exits with
1 when there is one."""
import os
import re
import sys

ORDER = ["platform", "common", "media", "stage", "project", "runtime", "play", "app"]
RANK = {name: i for i, name in enumerate(ORDER)}

# Headers that only the platform layer may include: the libraries it wraps
# and the operating system's own interfaces.
LAYER_ONLY = re.compile(
    r"^(SDL2?/|SDL\.h|ft2build\.h|freetype/|fontconfig/|vorbis/|fluidsynth|iconv\.h|"
    r"unistd\.h|fcntl\.h|dlfcn\.h|pthread\.h|signal\.h|dirent\.h|png\.h|sys/|netinet/|arpa/)")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path, src):
    rel = os.path.relpath(path, src).split(os.sep)
    return rel[0] if len(rel) > 1 else None


def check(src):
    problems = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            folder = folder_of(path, src)
            rank = RANK.get(folder, len(ORDER)) if folder else len(ORDER)  # src/main.cpp is above app
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    quote, target = m.groups()
                    where = f"{os.path.relpath(path, src)}:{number}"
                    if quote == "<":
                        if folder != "platform" and LAYER_ONLY.match(target):
                            problems.append(f"{where}: <{target}> belongs to the platform layer")
                        continue
                    top = target.split("/")[0]
                    if top not in RANK:
                        continue
                    if RANK[top] > rank:
                        problems.append(f"{where}: {folder or 'src'} includes \"{target}\", a folder above it")
                    elif target.startswith("platform/internal/") and folder != "platform":
                        problems.append(f"{where}: \"{target}\" is internal to the platform layer")
    return problems


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    problems = check(os.path.normpath(src))
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layering {' <- '.join(ORDER)}")
        return 1
    print("check_layers: every include goes down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
