#!/usr/bin/env python3
"""Makes the README's example picture from a real run: doc/sol-21x11.png.

Runs laby with the answers 21 and 11 at a frozen clock (faketime, 2026-01-01 00:00:00 UTC,
whatever the machine's time zone) in a temporary folder, and
enlarges its sol.bmp so that one position is SCALE pixels square, framed by a thin grey line so
that the white border shows on a white page.
"""
import os
import pathlib
import subprocess
import sys
import tempfile

SCALE = 12
FRAME = 2
USAGE = "usage: readme_picture.py LABY_EXECUTABLE"


def main() -> None:
    if len(sys.argv) != 2:
        print(USAGE, file=sys.stderr)
        sys.exit(2)
    # Pillow is needed only for a picture, not to be told how to ask for one.
    from PIL import Image, ImageOps

    laby = pathlib.Path(sys.argv[1]).resolve()
    out = pathlib.Path(__file__).resolve().parent.parent / "doc" / "sol-21x11.png"
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["faketime", "2026-01-01 00:00:00", str(laby)], input=b"21 11\n",
                       cwd=work, check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, TZ="UTC"))
        with Image.open(pathlib.Path(work) / "sol.bmp") as picture:
            rgb = picture.convert("RGB")
    big = rgb.resize((rgb.width * SCALE, rgb.height * SCALE), Image.NEAREST)
    ImageOps.expand(big, border=FRAME, fill=(160, 160, 160)).save(out, optimize=True)
    print(out)


if __name__ == "__main__":
    main()
