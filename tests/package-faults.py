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


def added_to_zip(entry):
    """Plants a file more at the end of the zip: ENTRY makes the header and
    the contents of it from the archive."""
    def plant(path):
        with zipfile.ZipFile(path) as old:
            info, data = entry(old)
        with warnings.catch_warnings(), zipfile.ZipFile(path, "a") as new:
            warnings.simplefilter("ignore")  # a name twice, as planted
            new.writestr(info, data)
    return plant


def second_copy(name):
    def entry(archive):
        (info,) = [info for info in archive.infolist()
                   if info.filename.endswith("/" + name)]
        return info, archive.read(info)
    return entry


def other_file(name):
    def entry(archive):
        top = archive.namelist()[0].split("/")[0]
        return zipfile.ZipInfo(f"{top}/{name}", (2000, 1, 1, 0, 0, 0)), b"\r\n"
    return entry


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


def in_tarball(change):
    """Plants CHANGE of the tarball's members, a list of pairs of a header
    and the contents, with the folder that they are in."""
    def plant(path):
        with tarfile.open(path) as old:
            headers = old.pax_headers
            members = [(member, old.extractfile(member).read()
                        if member.isfile() else b"") for member in old]
        top = members[0][0].name.split("/")[0]
        with tarfile.open(path, "w:gz", format=tarfile.PAX_FORMAT,
                          pax_headers=headers) as new:
            for member, contents in change(members, top):
                new.addfile(member, io.BytesIO(contents))
    return plant


def added(name, data):
    def change(members, top):
        member = tarfile.TarInfo(f"{top}/{name}")
        member.size, member.mode = len(data), 0o644
        return members + [(member, data)]
    return change


def removed(name):
    return lambda members, top: [(member, data) for member, data in members
                                 if member.name != f"{top}/{name}"]


def with_bytes(before=b"", after=b""):
    def plant(path):
        with open(path, "rb") as old:
            data = old.read()
        with open(path, "wb") as new:
            new.write(before + data + after)
    return plant


def lines_kept(kept):
    """Keeps the lines of the slice KEPT."""
    def plant(path):
        with open(path, "rb") as old:
            lines = old.readlines()
        with open(path, "wb") as new:
            new.writelines(lines[kept])
    return plant


def digit_changed(path):
    """Changes the first digit of the first digest."""
    with open(path, "r+b") as sums:
        first = sums.read(1)
        sums.seek(0)
        sums.write(b"1" if first == b"0" else b"0")


def truncated(path):
    with open(path, "r+b") as package:
        package.truncate(os.path.getsize(path) // 2)


def stamped(program):
    """PROGRAM with a time stamp in its PE header: the COFF header follows
    the signature at the offset that the DOS header gives."""
    at = int.from_bytes(program[0x3C:0x40], "little") + 8
    return program[:at] + (1 << 30).to_bytes(4, "little") + program[at + 4:]


# what is planted, in which package, how, and what packages.py must say;
# where it says nothing, the release must pass
CASES = [
    ("a byte-order mark", "SHA256SUMS", with_bytes(before=b"\xef\xbb\xbf"),
     "1 line is improperly formatted"),
    ("an empty line at its end", "SHA256SUMS", with_bytes(after=b"\n"), None),
    ("a package left out", "SHA256SUMS", lines_kept(slice(1, None)),
     "SHA256SUMS: files: want ["),
    ("a digest not its package's", "SHA256SUMS", digit_changed,
     "computed checksum did NOT match"),
    ("a file twice", ".zip", added_to_zip(second_copy("README.txt")),
     "files: want ["),
    ("a file more, of another date", ".zip",
     added_to_zip(other_file("NOTES.txt")), "files: want ["),
    ("an LF line end", ".zip",
     in_zip("README.txt", lambda text: text.replace(b"\r\n", b"\n", 1)),
     "README.txt: line ends: want CR LF on every line"),
    ("a time stamp", ".zip", in_zip("box-volume.exe", stamped),
     "box-volume.exe: time stamp: want 'Thu Jan  1 00:00:00 1970'"),
    ("half of it", ".zip", truncated, "contents: want a zip archive"),
    ("a folder open to its group", ".deb",
     in_deb(chmod("usr/share/doc", 0o775)),
     "lintian: want nothing, found 'W: box-volume: non-standard-dir-perm"),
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
    ("half of it", ".deb", truncated,
     "want status 0, found status 2"),
    ("a file that git does not track", ".tar.gz",
     in_tarball(added("README", b"not the commit's\n")),
     "bytes: want those of the dist target's tarball"),
    ("no LICENSE", ".tar.gz", in_tarball(removed("LICENSE")),
     "bytes: want those of the dist target's tarball"),
    ("half of it", ".tar.gz", truncated,
     "bytes: want those of the dist target's tarball"),
    ("not gzip's", ".tar.gz", with_bytes(before=b"not gzip"),
     "contents: want a tar archive, compressed by gzip"),
]


def main(out):
    with open(os.path.join(out, "SHA256SUMS"), encoding="utf-8") as listed:
        packages = [line.split()[1] for line in listed]
    tally = Tally()
    for name, kind, plant, said in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            # Named so that a tool would take it for an option, were it
            # passed on as it is given.
            copy = "-release"
            shutil.copytree(out, os.path.join(scratch, copy))
            (package,) = [p for p in packages + [SUMS] if p.endswith(kind)]
            path = os.path.join(scratch, copy, package)
            if package != SUMS:
                plant(path)
            with open(os.path.join(scratch, copy, SUMS), "wb") as listed:
                subprocess.run(["sha256sum", "--", *packages], check=True,
                               cwd=os.path.join(scratch, copy), stdout=listed)
            if package == SUMS:
                plant(path)
            proc = subprocess.run([sys.executable, CHECKER, copy],
                                  cwd=scratch, capture_output=True,
                                  text=True, check=False)
        if said is None:
            tally.ok(f"{name} in {package}: taken",
                     proc.returncode == 0 and not proc.stderr,
                     f"\n    want status 0 and no standard error\n"
                     f"    got  status {proc.returncode}:\n"
                     f"{proc.stdout}{proc.stderr}")
            continue
        lines = proc.stdout.splitlines()
        told = [line for line in lines if said in line]
        elsewhere = [line for line in lines
                     if not line.startswith(package + ":")]
        tally.ok(f"{name} in {package}: told once, and against it alone",
                 proc.returncode == 1 and len(lines) == 1 and told
                 and not elsewhere and not proc.stderr,
                 f"\n    want status 1, one line, with {said!r}, "
                 f"{package}: ..., and no standard error\n"
                 f"    got  status {proc.returncode}:\n"
                 f"{proc.stdout}{proc.stderr}")
    return tally.close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
