#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""packages.py tells each fault that it looks for: each case plants one in a
copy of the release in OUT, with SHA256SUMS made anew to match, and
packages.py must fail with a line that names the fault, tell it against the
file that has it alone, and raise nothing.

usage: package-faults.py OUT
"""

import gzip
import os
import shutil
import subprocess
import sys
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
    """NEW bytes in place of OLD, or, as text, in UTF-16, as a Windows
    resource holds its strings."""
    if isinstance(old, str):
        old, new = old.encode("utf-16-le"), new.encode("utf-16-le")
    return lambda data: data.replace(old, new)


def gzipped(change):
    """CHANGE of what gzip compressed, compressed again."""
    return lambda data: gzip.compress(change(gzip.decompress(data)), mtime=0)


def commit_id(named):
    """NAMED, padded to 40 bytes, for the commit id that git archive writes
    into the tarball's first header."""
    def change(data):
        at = data.index(b" comment=") + len(b" comment=")
        return data[:at] + named.ljust(40) + data[at + 40:]
    return in_file(gzipped(change))


def stamped(program):
    """PROGRAM with a time stamp in its PE header: the COFF header follows
    the signature at the offset that the DOS header gives."""
    at = int.from_bytes(program[0x3C:0x40], "little") + 8
    return program[:at] + (1 << 30).to_bytes(4, "little") + program[at + 4:]


def beside(ending, data):
    """Plants a file beside the file, named as it with ENDING, of DATA."""
    def plant(path):
        with open(path + ending, "wb") as new:
            new.write(data)
    return plant


def in_zip(member, change=None, date=None, more=None):
    """Plants CHANGE of the zip's file MEMBER, or gives it DATE; or adds a
    file MORE, of another date, or a second copy where MORE is ''."""
    def plant(path):
        with zipfile.ZipFile(path) as old:
            files = [(info, old.read(info)) for info in old.infolist()]
        ((info, data),) = [(i, d) for i, d in files
                           if i.filename.endswith("/" + member)]
        if more is not None:
            files.append((zipfile.ZipInfo(info.filename.replace(member, more),
                                          (2000, 1, 1, 0, 0, 0))
                          if more else info, data))
        elif change:
            files[files.index((info, data))] = (info, change(data))
        info.date_time = date or info.date_time
        with warnings.catch_warnings(), zipfile.ZipFile(path, "w") as new:
            warnings.simplefilter("ignore")  # a name twice, as planted
            for info, data in files:
                new.writestr(info, data)
    return plant


def in_deb(name, change=None, mode=None):
    """Plants CHANGE of the Debian package's file NAME, with the sums that
    dpkg keeps, which lintian compares, made anew; or gives it MODE."""
    def plant(path):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["dpkg-deb", "--raw-extract", path, root],
                           check=True)
            os.chmod(root, 0o755)
            if change:
                in_file(change)(os.path.join(root, name))
            else:
                os.chmod(os.path.join(root, name), mode)
            subprocess.run("find usr -type f | sort | xargs md5sum "
                           ">DEBIAN/md5sums", shell=True, cwd=root,
                           check=True)
            subprocess.run(["dpkg-deb", "--root-owner-group", "--build",
                            root, path], check=True, stdout=subprocess.DEVNULL)
    return plant


# what is planted, in which package, how, and what packages.py must say;
# where it says nothing, packages.py must pass
CASES = [
    ("an empty line at its end", SUMS, in_file(lambda data: data + b"\n"),
     None),
    # Each of sha256sum, lintian and cmp tells one: packages.py still calls
    # them, and they tell all the rest of their kind.
    ("a digest not its package's", SUMS,
     in_file(lambda data: (b"1" if data[:1] == b"0" else b"0") + data[1:]),
     "computed checksum did NOT match"),
    ("a folder open to its group", ".deb", in_deb("usr/share/doc", mode=0o775),
     "lintian: want nothing, found 'W: box-volume: non-standard-dir-perm"),
    ("the same files, compressed otherwise", ".tar.gz",
     in_file(lambda data: gzip.compress(gzip.decompress(data), 1, mtime=0)),
     "bytes: want those of dist.cmake's tarball"),
    # Only packages.py tells these.
    ("half of it", ".deb", in_file(lambda data: data[:len(data) // 2]),
     "want status 0, found status 2"),
    ("a package left out", SUMS,
     in_file(lambda data: data.split(b"\n", 1)[1]),
     "SHA256SUMS: files: want ["),
    ("a commit id that is not hex", ".tar.gz", commit_id(b"HEAD~1"),
     "its commit: want the 40 hex digits of a commit, found 'HEAD~1 "),
    ("a commit id of no commit", ".tar.gz", commit_id(b"0" * 40),
     "its commit: want a commit of "),
    ("not gzip's", ".tar.gz", in_file(lambda data: b"not gzip" + data),
     "contents: want a tar archive, compressed by gzip"),
    ("a program that none may run", ".deb",
     in_deb("usr/bin/box-volume", mode=0o644),
     "./usr/bin/box-volume: want a program that all may run"),
    ("a manual page not the tarball's", ".deb",
     in_deb("usr/share/man/man1/box-volume.1.gz",
            gzipped(replaced(b".Sh CAVEATS", b".Sh BUGS"))),
     "unpacked, as doc/box-volume.1, line"),
    ("a copyright not LICENSE's", ".deb",
     in_deb("usr/share/doc/box-volume/copyright",
            replaced(b"free of charge", b"for a fee")),
     "copyright: License: Expat, as LICENSE, line 1"),
    ("a signature that is not armoured", ".tar.gz",
     beside(".asc", b"not a signature\n"),
     "signature box-volume-"),
    ("a file twice", ".zip", in_zip("README.txt", more=""), "files: want ["),
    ("a file more", ".zip", in_zip("README.txt", more="NOTES.txt"),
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
        if said is None:
            tally.ok(f"{name} in {package}: taken",
                     proc.returncode == 0 and not proc.stderr,
                     f"\n    want status 0 and no standard error\n    got  "
                     f"status {proc.returncode}:\n{proc.stdout}"
                     f"{proc.stderr}")
            continue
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
