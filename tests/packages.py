#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the release that ./release OUT made in the folder OUT, with no
root: SHA256SUMS over the packages; the source tarball against the commit
it was made from, in the git clone that holds this script; and the Debian
package and the Windows archive against that tarball, against each other,
and against the tools that judge their formats (dpkg-deb, lintian, the
MinGW-w64 binutils).  Each fault is told on a line of its own: the file,
what was wanted and what was found.  Exit status 1 if there is any.

usage: packages.py OUT
"""

import gzip
import hashlib
import io
import itertools
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import zipfile

NAME = "box-volume"

# The Debian package's folders and files, all of them root's.
DEB_FILES = {
    "./": "drwxr-xr-x",
    "./usr/": "drwxr-xr-x",
    "./usr/bin/": "drwxr-xr-x",
    f"./usr/bin/{NAME}": "-rwxr-xr-x",
    "./usr/share/": "drwxr-xr-x",
    "./usr/share/doc/": "drwxr-xr-x",
    f"./usr/share/doc/{NAME}/": "drwxr-xr-x",
    f"./usr/share/doc/{NAME}/changelog.gz": "-rw-r--r--",
    f"./usr/share/doc/{NAME}/copyright": "-rw-r--r--",
    "./usr/share/man/": "drwxr-xr-x",
    "./usr/share/man/man1/": "drwxr-xr-x",
    f"./usr/share/man/man1/{NAME}.1.gz": "-rw-r--r--",
}
PAGE = "doc/box-volume.1"

# The Windows archive's files, in the order it holds them, and of those
# that are text, the source each is made from.
WINDOWS_FILES = ["LICENSE.txt", "README.txt", f"{NAME}.exe", f"{NAME}.html"]
WINDOWS_TEXTS = {"LICENSE.txt": "LICENSE",
                 "README.txt": "doc/windows-readme.txt"}
WINDOWS_TOOLS = "x86_64-w64-mingw32-"
DLLS = ["KERNEL32.dll", "msvcrt.dll"]  # Windows' own, on every Windows
NO_TIME = "Thu Jan  1 00:00:00 1970"  # a time stamp of 0, in UTC


class Faults:
    def __init__(self):
        self.count = 0

    def check(self, file, what, found, want):
        """Tells a fault where FOUND is not WANT; returns whether it is."""
        if found != want:
            self.tell(file, what, repr(want), repr(found))
        return found == want

    def tell(self, file, what, want, found):
        print(f"{file}: {what}: want {want}, found {found}")
        self.count += 1


def top_line(pattern, text):
    """The first group of the first line of TEXT that PATTERN matches."""
    if isinstance(text, bytes):
        text = text.decode()
    match = re.search(pattern, text, re.M)
    return match and match.group(1)


def check_text(faults, file, what, found, want):
    """Tells the first line in which the text FOUND is not WANT."""
    if found == want:
        return
    pairs = itertools.zip_longest(found.split(b"\n"),
                                  (want or b"").split(b"\n"))
    number, (line, wanted) = next((number, pair) for number, pair
                                  in enumerate(pairs, 1) if len(set(pair)) > 1)
    faults.tell(file, f"{what}, line {number}", repr(wanted), repr(line))


def run(command):
    """Runs COMMAND, whose output is read in the C locale and in UTC."""
    return subprocess.run(command, capture_output=True, check=False,
                          env=dict(os.environ, LC_ALL="C", TZ="UTC0"))


def read(faults, file, command):
    """What COMMAND writes, or None, with a fault told, where it fails."""
    proc = run(command)
    if proc.returncode:
        faults.tell(file, " ".join(command[:2]), "status 0",
                    f"{proc.returncode}: {proc.stderr.decode().strip()!r}")
        return None
    return proc.stdout


def missing_tool(faults, file, tool):
    if shutil.which(tool):
        return False
    faults.tell(file, tool, f"{tool} installed", "none")
    return True


def check_sums(faults, out, packages):
    listed = {}
    with open(os.path.join(out, "SHA256SUMS"), encoding="utf-8") as sums:
        for number, line in enumerate(sums, 1):
            match = re.fullmatch(r"([0-9a-f]{64}) [ *](.+)\n", line)
            if match:
                listed[match.group(2)] = match.group(1)
            else:
                faults.tell("SHA256SUMS", f"line {number}",
                            "a digest and a file name", repr(line))
    faults.check("SHA256SUMS", "files", sorted(listed), sorted(packages))
    for name in packages:
        with open(os.path.join(out, name), "rb") as package:
            digest = hashlib.sha256(package.read()).hexdigest()
        faults.check("SHA256SUMS", name, listed.get(name), digest)


def git_files(faults, file, commit):
    """The files of COMMIT, path to mode and object id, in the git clone
    that holds this script; None where it cannot tell them."""
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    objects = run(["git", "-C", here, "rev-parse", "--show-object-format"])
    tree = run(["git", "-C", here, "ls-tree", "-r", "-z", "--full-tree",
                f"{commit}^{{commit}}"])
    if objects.returncode or tree.returncode:
        faults.tell(file, "its commit", f"{commit} in the clone at {here}",
                    "none")
        return None
    files = {}
    for entry in tree.stdout.decode().split("\0")[:-1]:
        mode, _, oid, path = re.fullmatch(r"(\d+) (\w+) (\w+)\t(.*)",
                                          entry, re.S).groups()
        files[path] = (mode, oid)
    return objects.stdout.decode().strip(), files


def check_tarball(faults, path, version):
    """The tarball holds the files of the commit it names, and nothing
    else, under one folder.  Returns those files, path to contents."""
    file = os.path.basename(path)
    top = f"{NAME}-{version}/"
    source, found = {}, {}
    with tarfile.open(path) as tar:
        commit = tar.pax_headers.get("comment", "")
        for member in tar:
            if not (member.name + "/").startswith(top):
                faults.tell(file, member.name, f"a path in {top}", "another")
            elif member.isfile():
                data = tar.extractfile(member).read()
                name = member.name[len(top):]
                source[name] = data
                found[name] = (member.mode, data)
            elif not member.isdir():
                faults.tell(file, member.name, "a file or a folder",
                            "another kind")
    faults.check(file, "NEWS.md's top entry",
                 top_line(r"^## (\S+) ", source.get("NEWS.md", b"")),
                 version)
    tracked = None
    if commit:
        tracked = git_files(faults, file, commit)
    else:
        faults.tell(file, "its commit", "the id that git archive writes",
                    "none")
    if tracked:
        object_format, tracked = tracked
        for name in sorted(tracked.keys() | found.keys()):
            if name not in tracked:
                faults.tell(file, name, f"only files of commit {commit}",
                            "one that it does not hold")
            elif name not in found:
                faults.tell(file, name, f"the file of commit {commit}",
                            "none")
            else:
                mode, data = found[name]
                blob = hashlib.new(object_format,
                                   b"blob %d\0" % len(data) + data)
                faults.check(file, f"{name}, mode and blob",
                             (f"100{mode:o}", blob.hexdigest()),
                             tracked[name])
    return source


def check_deb(faults, path, version, source):
    """The Debian package: what lintian says of it, its control fields,
    its files and their modes, and its manual page; returns its synopsis."""
    file = os.path.basename(path)
    if missing_tool(faults, file, "dpkg-deb"):
        return None
    if not missing_tool(faults, file, "lintian"):
        lint = run(["lintian", "-I", "-E", "--pedantic", path])
        for line in lint.stdout.decode().splitlines():
            faults.tell(file, "lintian", "nothing", repr(line))
        faults.check(file, "lintian's status", lint.returncode, 0)

    control = read(faults, file, ["dpkg-deb", "--field", path])
    data = read(faults, file, ["dpkg-deb", "--fsys-tarfile", path])
    if control is None or data is None:
        return None
    fields = dict(re.findall(r"^(\S+): (.*)$", control.decode(), re.M))
    faults.check(file, "Package", fields.get("Package"), NAME)
    faults.check(file, "Version", fields.get("Version"), version)
    faults.check(file, "name", file,
                 f"{NAME}_{version}_{fields.get('Architecture')}.deb")
    faults.check(file, "Section", fields.get("Section"), "math")
    synopsis = top_line(r"^\.Nd (.*)$", source.get(PAGE, b""))
    faults.check(file, f"Description's synopsis (as {PAGE}'s)",
                 fields.get("Description"), synopsis)

    size, dates = 0, set()
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        members = tar.getmembers()
        found = {}
        for member in members:
            kind = stat.S_IFDIR if member.isdir() else stat.S_IFREG
            name = member.name + ("/" if member.isdir() else "")
            found[name] = stat.filemode(kind | member.mode)
            faults.check(file, f"owner of {name}",
                         (member.uid, member.gid, member.uname, member.gname),
                         (0, 0, "root", "root"))
            dates.add(member.mtime)
            # dpkg's count, in KiB: each file rounded up, each folder one
            size += 1 if member.isdir() else -(-member.size // 1024)
        for name in sorted(found.keys() | DEB_FILES.keys()):
            faults.check(file, f"mode of {name}", found.get(name),
                         DEB_FILES.get(name))
        if len(dates) != 1:
            faults.tell(file, "dates of its files", "one for all",
                        f"{len(dates)}")
        page = f"./usr/share/man/man1/{NAME}.1.gz"
        if page in found:
            check_text(faults, file, f"{page} unpacked, as {PAGE}",
                       gzip.decompress(tar.extractfile(page).read()),
                       source.get(PAGE))
    faults.check(file, "Installed-Size", fields.get("Installed-Size"),
                 str(size))
    return synopsis


def check_zip(faults, path, version, source, synopsis):
    """The Windows archive: its files under one folder, its text files in
    CR LF and as their sources say, and its program's version resource,
    time stamp and libraries."""
    file = os.path.basename(path)
    top = f"{NAME}-{version}-win64/"
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        faults.check(file, "files", [info.filename for info in infos],
                     [top + name for name in WINDOWS_FILES])
        dates = {info.date_time for info in infos}
        if len(dates) != 1:
            faults.tell(file, "dates of its files", "one for all",
                        f"{len(dates)}")
        members = {info.filename[len(top):]: archive.read(info)
                   for info in infos if info.filename.startswith(top)}

    for name, origin in WINDOWS_TEXTS.items():
        text = members.get(name, b"")
        lines = text.split(b"\n")
        bad = [n for n, line in enumerate(lines[:-1], 1)
               if not line.endswith(b"\r") or b"\r" in line[:-1]]
        if bad or lines[-1]:
            faults.tell(f"{file}: {name}", "line ends", "CR LF on every line",
                        f"line {bad[0] if bad else len(lines)} without")
        check_text(faults, f"{file}: {name}", f"text, as {origin}",
                   text.replace(b"\r\n", b"\n"), source.get(origin))
    faults.check(f"{file}: {NAME}.html", "title",
                 top_line(r"<title>(.*)</title>", members.get(f"{NAME}.html",
                                                          b"")),
                 "BOX-VOLUME(1)")

    program = f"{file}: {NAME}.exe"
    if any(missing_tool(faults, program, WINDOWS_TOOLS + tool)
           for tool in ("windres", "objdump")):
        return
    with tempfile.TemporaryDirectory() as scratch:
        exe = os.path.join(scratch, f"{NAME}.exe")
        with open(exe, "wb") as copy:
            copy.write(members.get(f"{NAME}.exe", b""))
        resource = read(faults, program,
                        [WINDOWS_TOOLS + "windres", "-i", exe, "-O", "rc"])
        headers = read(faults, program, [WINDOWS_TOOLS + "objdump", "-p", exe])
    if resource is None or headers is None:
        return
    resource, headers = resource.decode(), headers.decode()
    values = dict(re.findall(r'^ *VALUE "(\w+)", "(.*)"$', resource, re.M))
    copyright_line = top_line(r"^(Copyright .*)$", source.get("LICENSE", b""))
    for key, want in [("FileDescription", synopsis),
                      ("FileVersion", version), ("ProductVersion", version),
                      ("ProductName", NAME), ("InternalName", NAME),
                      ("OriginalFilename", f"{NAME}.exe"),
                      ("LegalCopyright", copyright_line)]:
        faults.check(program, key, values.get(key), want)
    numbers = ", ".join(re.findall(r"\d+", version) + ["0"])
    faults.check(program, "FILEVERSION",
                 top_line(r"^ FILEVERSION (.*)$", resource), numbers)
    faults.check(program, "time stamp",
                 top_line(r"^Time/Date\t+(.*)$", headers), NO_TIME)
    faults.check(program, "DLLs",
                 re.findall(r"^\tDLL Name: (.*)$", headers, re.M), DLLS)


def main(out):
    faults = Faults()
    if not os.path.isdir(out):
        faults.tell(out, "folder", "a release that ./release made", "none")
        return 1
    names = sorted(os.listdir(out))
    versions = [match.group(1) for match in
                map(re.compile(rf"{NAME}-(.+)\.tar\.gz").fullmatch, names)
                if match]
    if len(versions) != 1:
        faults.tell(out, "source tarballs", f"one {NAME}-VERSION.tar.gz",
                    repr(names))
        return 1
    version = versions[0]
    tarball = f"{NAME}-{version}.tar.gz"
    windows = f"{NAME}-{version}-win64.zip"
    debs = [name for name in names
            if name.startswith(f"{NAME}_{version}_") and name.endswith(".deb")]
    if len(debs) != 1:
        faults.tell(out, "Debian packages", f"one {NAME}_{version}_ARCH.deb",
                    repr(debs))
        return 1
    packages = [tarball, debs[0], windows]
    if not faults.check(out, "files", names,
                        sorted(packages + ["SHA256SUMS"])):
        return 1

    check_sums(faults, out, packages)
    source = check_tarball(faults, os.path.join(out, tarball), version)
    synopsis = check_deb(faults, os.path.join(out, debs[0]), version, source)
    check_zip(faults, os.path.join(out, windows), version, source, synopsis)
    if faults.count:
        return 1
    print(f"packages.py: {', '.join(packages)} in {out}: as they must be")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
