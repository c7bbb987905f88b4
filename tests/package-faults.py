#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""packages.py tells each fault that it looks for: each case plants one in a
copy of the release in OUT, with SHA256SUMS made anew to match, and
packages.py must fail with a line that names the fault, tell it against the
file that has it alone, and raise nothing.

usage: package-faults.py OUT
"""

import gzip
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import warnings
import zipfile

from tally import Tally

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       "packages.py")
SUMS = "SHA256SUMS"


def in_file(change):
    """Plants CHANGE of the bytes of the file."""
    def plant(path):
        with open(path, "rb") as old:
            data = old.read()
        with open(path, "wb") as new:
            new.write(change(data))
    return plant


def replaced(old, new):
    """OLD bytes in place of NEW, or, given text, the same in UTF-16, as a
    Windows resource holds its strings."""
    if isinstance(old, str):
        old, new = old.encode("utf-16-le"), new.encode("utf-16-le")
    return lambda data: data.replace(old, new)


def commit_id(named):
    """The tarball with NAMED, padded to 40 bytes, in place of the commit id
    that git archive writes into its first header."""
    def change(data):
        data = gzip.decompress(data)
        at = data.index(b" comment=") + len(b" comment=")
        return gzip.compress(data[:at] + named.ljust(40) + data[at + 40:],
                             mtime=0)
    return in_file(change)


def stamped(program):
    """PROGRAM with a time stamp in its PE header: the COFF header follows
    the signature at the offset that the DOS header gives."""
    at = int.from_bytes(program[0x3C:0x40], "little") + 8
    return program[:at] + (1 << 30).to_bytes(4, "little") + program[at + 4:]


def in_zip(member, change=None, date=None):
    """Plants CHANGE of the zip's file MEMBER, or gives it DATE."""
    def plant(path):
        with zipfile.ZipFile(path) as old:
            files = [(info, old.read(info)) for info in old.infolist()]
        with zipfile.ZipFile(path, "w") as new:
            for info, data in files:
                if info.filename.endswith("/" + member):
                    data = change(data) if change else data
                    info.date_time = date or info.date_time
                new.writestr(info, data)
    return plant


def added_to_zip(name, copy):
    """Plants a file NAME more at the end of the zip: with COPY, a second
    copy of the file so named; else a new one, of another date."""
    def plant(path):
        with zipfile.ZipFile(path) as old:
            (info,) = [info for info in old.infolist()
                       if info.filename.endswith("/README.txt")]
            data = old.read(info) if copy else b"\r\n"
        if not copy:
            info = zipfile.ZipInfo(info.filename.replace("README.txt", name),
                                   (2000, 1, 1, 0, 0, 0))
        with warnings.catch_warnings(), zipfile.ZipFile(path, "a") as new:
            warnings.simplefilter("ignore")  # a name twice, as planted
            new.writestr(info, data)
    return plant


def in_deb(change):
    """Plants CHANGE, made in the folder that the Debian package unpacks
    to, and packs it again."""
    def plant(path):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["dpkg-deb", "--raw-extract", path, root],
                           check=True)
            os.chmod(root, 0o755)
            change(root)
            subprocess.run(["dpkg-deb", "--root-owner-group", "--build",
                            root, path],
                           check=True, stdout=subprocess.DEVNULL)
    return plant


def chmod(name, mode):
    return lambda root: os.chmod(os.path.join(root, name), mode)


def edited(name, old, new):
    """Changes OLD to NEW in the file NAME of the package, gzip's text where
    it is compressed, and the sum that dpkg keeps of it, which lintian
    compares."""
    def change(root):
        path = os.path.join(root, name)
        with open(path, "rb") as kept:
            data = kept.read()
        if name.endswith(".gz"):
            data = gzip.compress(gzip.decompress(data).replace(old, new),
                                 mtime=0)
        else:
            data = data.replace(old, new)
        with open(path, "wb") as kept:
            kept.write(data)
        sums = os.path.join(root, "DEBIAN", "md5sums")
        with open(sums, encoding="utf-8") as listed:
            lines = [f"{hashlib.md5(data).hexdigest()}  {name}\n"
                     if line.endswith(f"  {name}\n") else line
                     for line in listed]
        with open(sums, "w", encoding="utf-8") as listed:
            listed.writelines(lines)
    return change


def added_to_tarball(name, data):
    """Plants a file NAME more, holding DATA, in the tarball's folder."""
    def plant(path):
        with tarfile.open(path) as old:
            headers = old.pax_headers
            members = [(member, old.extractfile(member).read()
                        if member.isfile() else b"") for member in old]
        member = tarfile.TarInfo(members[0][0].name.split("/")[0] + "/" + name)
        member.size, member.mode = len(data), 0o644
        with tarfile.open(path, "w:gz", format=tarfile.PAX_FORMAT,
                          pax_headers=headers) as new:
            for member, contents in members + [(member, data)]:
                new.addfile(member, io.BytesIO(contents))
    return plant


# what is planted, in which package, how, and what packages.py must say
CASES = [
    # Each of sha256sum, lintian and cmp tells one: packages.py still calls
    # them, and they tell all the rest of their kind.
    ("a digest not its package's", SUMS,
     in_file(lambda data: (b"1" if data[:1] == b"0" else b"0") + data[1:]),
     "computed checksum did NOT match"),
    ("a folder open to its group", ".deb",
     in_deb(chmod("usr/share/doc", 0o775)),
     "lintian: want nothing, found 'W: box-volume: non-standard-dir-perm"),
    ("a file that git does not track", ".tar.gz",
     added_to_tarball("README", b"not the commit's\n"),
     "bytes: want those of dist.cmake's tarball"),
    # Only packages.py tells these.
    ("a package left out", SUMS,
     in_file(lambda data: data.split(b"\n", 1)[1]),
     "SHA256SUMS: files: want ["),
    ("a commit id that is not hex", ".tar.gz", commit_id(b"HEAD~1"),
     "its commit: want the 40 hex digits of a commit, found 'HEAD~1 "),
    ("a commit id of no commit", ".tar.gz", commit_id(b"0" * 40),
     "its commit: want the 40 hex digits of a commit, found '0000"),
    ("not gzip's", ".tar.gz", in_file(lambda data: b"not gzip" + data),
     "contents: want a tar archive, compressed by gzip"),
    ("a program that none may run", ".deb",
     in_deb(chmod("usr/bin/box-volume", 0o644)),
     "./usr/bin/box-volume: want a program that all may run"),
    ("a manual page not the tarball's", ".deb",
     in_deb(edited("usr/share/man/man1/box-volume.1.gz", b".Sh CAVEATS",
                   b".Sh BUGS")),
     "unpacked, as doc/box-volume.1, line"),
    ("a copyright not LICENSE's", ".deb",
     in_deb(edited("usr/share/doc/box-volume/copyright", b"free of charge",
                   b"for a fee")),
     "copyright: License: Expat, as LICENSE, line 1"),
    ("a file twice", ".zip", added_to_zip("README.txt", copy=True),
     "files: want ["),
    ("a file more", ".zip", added_to_zip("NOTES.txt", copy=False),
     "files: want ["),
    ("a file of another date", ".zip",
     in_zip("LICENSE.txt", date=(2000, 1, 1, 0, 0, 0)),
     "dates of its files: want one for all"),
    ("an LF line end", ".zip",
     in_zip("README.txt", replaced(b"\r\n", b"\n")),
     "README.txt: line ends: want CR LF on every line"),
    ("a time stamp", ".zip", in_zip("box-volume.exe", stamped),
     "box-volume.exe: time stamp: want 'Thu Jan  1 00:00:00 1970'"),
    ("a DLL not Windows' own", ".zip",
     in_zip("box-volume.exe", replaced(b"msvcrt.dll", b"msvcrx.dll")),
     "box-volume.exe: DLLs: want ['KERNEL32.dll', 'msvcrt.dll']"),
    ("a version resource not LICENSE's", ".zip",
     in_zip("box-volume.exe", replaced("Copyright (", "Copyleft! (")),
     "box-volume.exe: LegalCopyright: want 'Copyright (c)"),
    ("half of it", ".zip", in_file(lambda data: data[:len(data) // 2]),
     "contents: want a zip archive"),
]


def main(out):
    with open(os.path.join(out, SUMS), encoding="utf-8") as listed:
        packages = [line.split()[1] for line in listed]
    tally = Tally()
    for name, kind, plant, said in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            # Named so that a tool would take it for an option, were it
            # passed on as it is given.
            copy = os.path.join(scratch, "-release")
            shutil.copytree(out, copy)
            (package,) = [p for p in packages + [SUMS] if p.endswith(kind)]
            if package != SUMS:
                plant(os.path.join(copy, package))
            with open(os.path.join(copy, SUMS), "wb") as listed:
                subprocess.run(["sha256sum", "--", *packages], check=True,
                               cwd=copy, stdout=listed)
            if package == SUMS:
                plant(os.path.join(copy, package))
            proc = subprocess.run([sys.executable, CHECKER, "-release"],
                                  cwd=scratch, capture_output=True,
                                  text=True, check=False)
        lines = proc.stdout.splitlines()
        tally.ok(f"{name} in {package}: told once, and against it alone",
                 proc.returncode == 1 and len(lines) == 1
                 and said in lines[0] and lines[0].startswith(package + ":")
                 and not proc.stderr,
                 f"\n    want status 1, one line, {package}: ...{said}..., "
                 f"and no standard error\n    got  status {proc.returncode}:"
                 f"\n{proc.stdout}{proc.stderr}")
    return tally.close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
