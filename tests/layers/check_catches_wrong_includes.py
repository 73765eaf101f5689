#!/usr/bin/env python3
"""The layer check must refuse an include that goes up a floor, one from a floor into the
installer, one from the installer into the top floor and units that include each other,
and must accept a tree that keeps to its floors.

    check_catches_wrong_includes.py FOLDER...   (the folders as check.py takes them)
"""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check.py")


def run_check(files, folders):
    with tempfile.TemporaryDirectory() as tree:
        for path, text in files.items():
            os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
        result = subprocess.run([sys.executable, CHECK, tree, *folders],
                                capture_output=True, text=True)
        return result.returncode, result.stderr


def include(path):
    return f'#include "{path}"\n'


def main():
    folders = sys.argv[1:]
    top, middle, bottom, installer = folders[0], folders[1], folders[-2], folders[-1]
    sound = {
        f"{top}/entry.cpp": include(f"{top}/entry.h") + include(f"{middle}/part.h"),
        f"{top}/entry.h": include("platform/services.h"),
        f"{middle}/part.cpp": include(f"{bottom}/state.h"),
        f"{installer}/start.cpp": include(f"{middle}/part.h") + include(f"{bottom}/state.h"),
        "platform/services.h": "",
    }
    offenders = {
        "upward_include": {f"{bottom}/state.cpp": include(f"{middle}/part.h")},
        "floor_into_installer": {f"{middle}/part.cpp": include(f"{installer}/start.h")},
        "installer_into_top_floor": {f"{installer}/start.cpp": include(f"{top}/entry.h")},
        "platform_into_system": {"platform/services.cpp": include(f"{bottom}/state.h")},
        "units_in_a_circle": {f"{middle}/one.cpp": include(f"{middle}/two.h"),
                              f"{middle}/two.cpp": include(f"{middle}/one.h")},
    }

    status = 0
    code, errors = run_check(sound, folders)
    if code != 0:
        print(f"check_catches_wrong_includes: the check refused a sound tree:\n{errors}",
              file=sys.stderr)
        status = 1
    for name, files in offenders.items():
        code, errors = run_check({**sound, **files}, folders)
        named = any(os.path.splitext(path)[0] in errors for path in files)
        if code == 0 or not named:
            print(f"check_catches_wrong_includes: the check accepted {name}, or refused"
                  f" it without naming its file:\n{errors}", file=sys.stderr)
            status = 1
        else:
            print(f"check_catches_wrong_includes: refused {name} as it should")
    return status


if __name__ == "__main__":
    sys.exit(main())
