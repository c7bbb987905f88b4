#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""packages.py tells each fault that it looks for: each case plants one in a
copy of the release in OUT, with SHA256SUMS made anew to match, and
packages.py must fail with a line that names the file and the fault.

usage: package-faults.py OUT
"""

import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

from tally import Tally

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       "packages.py")


def in_zip(member, change):
    """Plants CHANGE of the zip's file MEMBER."""
    def plant(path):
        with zipfile.ZipFile(path) as old:
            files = [(info, old.read(info)) for info in old.infolist()]
        with zipfile.ZipFile(path, "w") as new:
            for info, data in files:
                if info.filename.endswith("/" + member):
                    data = change(data)
                new.writestr(info, data)
    return plant


def in_deb(folder, mode):
    """Plants MODE on the Debian package's FOLDER."""
    def plant(path):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["dpkg-deb", "--raw-extract", path, root],
                           check=True)
            os.chmod(root, 0o755)
            os.chmod(os.path.join(root, folder), mode)
            subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip",
                            "--build", root, path],
                           check=True, stdout=subprocess.DEVNULL)
    return plant


def in_tarball(name, data):
    """Plants a file NAME, holding DATA, in the tarball's folder."""
    def plant(path):
        with tarfile.open(path) as old:
            headers = old.pax_headers
            members = [(member, old.extractfile(member).read()
                        if member.isfile() else b"") for member in old]
        top = members[0][0].name.split("/")[0]
        added = tarfile.TarInfo(f"{top}/{name}")
        added.size, added.mode = len(data), 0o644
        with tarfile.open(path, "w:gz", format=tarfile.PAX_FORMAT,
                          pax_headers=headers) as new:
            for member, contents in members + [(added, data)]:
                new.addfile(member, io.BytesIO(contents))
    return plant


def stamped(program):
    """PROGRAM with a time stamp in its PE header: the COFF header follows
    the signature at the offset that the DOS header gives."""
    at = int.from_bytes(program[0x3C:0x40], "little") + 8
    return program[:at] + (1 << 30).to_bytes(4, "little") + program[at + 4:]


# what is planted, in which package, how, and what packages.py must say
CASES = [
    ("an LF line end", ".zip",
     in_zip("README.txt", lambda text: text.replace(b"\r\n", b"\n", 1)),
     "README.txt: line ends: want CR LF on every line"),
    ("a time stamp", ".zip", in_zip("box-volume.exe", stamped),
     "box-volume.exe: time stamp: want 'Thu Jan  1 00:00:00 1970'"),
    ("a folder open to its group", ".deb",
     in_deb("usr/share/doc", 0o775),
     "mode of ./usr/share/doc/: want 'drwxr-xr-x', found 'drwxrwxr-x'"),
    ("a file that git does not track", ".tar.gz",
     in_tarball("README", b"not the commit's\n"),
     "README: want only files of commit"),
]


def sums(folder, names):
    """SHA256SUMS over NAMES in FOLDER, as sha256sum writes it."""
    lines = []
    for name in names:
        with open(os.path.join(folder, name), "rb") as package:
            lines.append(f"{hashlib.sha256(package.read()).hexdigest()}  "
                         f"{name}\n")
    return "".join(lines)


def main(out):
    with open(os.path.join(out, "SHA256SUMS"), encoding="utf-8") as listed:
        packages = [line.split()[1] for line in listed]
    tally = Tally()
    for name, kind, plant, said in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, "out")
            shutil.copytree(out, copy)
            (package,) = [p for p in packages if p.endswith(kind)]
            plant(os.path.join(copy, package))
            with open(os.path.join(copy, "SHA256SUMS"), "w",
                      encoding="utf-8") as listed:
                listed.write(sums(copy, packages))
            proc = subprocess.run([sys.executable, CHECKER, copy],
                                  capture_output=True, text=True, check=False)
        told = [line for line in proc.stdout.splitlines()
                if line.startswith(package + ":") and said in line]
        tally.ok(f"{name} in {package}: told", proc.returncode == 1 and told,
                 f"\n    want status 1 and a line with {package}: ... "
                 f"{said!r}\n    got  status {proc.returncode}:\n"
                 f"{proc.stdout}{proc.stderr}")
    return tally.close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
