#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the release that ./release OUT made in the folder OUT, with no
root: SHA256SUMS over the packages; the source tarball against the commit
it was made from, in the git clone that holds this script; the Debian
package against lintian, which judges Debian's rules, and against the
tarball; and the Windows archive, which the release packs itself, against
the tarball and the MinGW-w64 binutils.  Each fault is told once, on a line
of its own, against the file that has it: what was wanted and what was
found.  Exit status 1 if there is any.

usage: packages.py OUT
"""

import gzip
import hashlib
import io
import itertools
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile
import zlib

NAME = "box-volume"
PAGE = "doc/box-volume.1"

# What a package that cannot be read raises as it is read.
UNREADABLE = (OSError, EOFError, UnicodeDecodeError, tarfile.TarError,
              zipfile.BadZipFile, zlib.error)

# The Debian package's folders and files.  What their modes and owners must
# be is Debian's rule, which lintian knows; that the program can be run is
# this package's, which it does not.
DEB_FILES = [
    "./", "./usr/", "./usr/bin/", f"./usr/bin/{NAME}",
    "./usr/share/", "./usr/share/doc/", f"./usr/share/doc/{NAME}/",
    f"./usr/share/doc/{NAME}/changelog.gz",
    f"./usr/share/doc/{NAME}/copyright",
    "./usr/share/man/", "./usr/share/man/man1/",
    f"./usr/share/man/man1/{NAME}.1.gz",
]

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

    def unreadable(self, file, kind, error):
        reason = " ".join(str(error).split())
        self.tell(file, "contents", kind, f"{type(error).__name__}: {reason}")


def top_line(pattern, text):
    """The first group of the first line of TEXT that PATTERN matches."""
    if isinstance(text, bytes):
        text = text.decode(errors="replace")
    match = re.search(pattern, text, re.M)
    return match and match.group(1)


def check_text(faults, file, what, found, want):
    """Tells the first line in which the text FOUND is not WANT."""
    pairs = itertools.zip_longest(found.split(b"\n"), want.split(b"\n"))
    for number, (line, wanted) in enumerate(pairs, 1):
        if line != wanted:
            faults.tell(file, f"{what}, line {number}", repr(wanted),
                        repr(line))
            return


def run(command, cwd=None, **env):
    """Runs COMMAND, in the environment ENV adds to, whose output is read
    in the C locale and in UTC."""
    return subprocess.run(command, capture_output=True, check=False, cwd=cwd,
                          env=dict(os.environ, LC_ALL="C", TZ="UTC0", **env))


def said(proc):
    """What a command that failed said, for a fault's line."""
    return (f"status {proc.returncode}: "
            f"{proc.stderr.decode(errors='replace').strip()!r}")


def read(faults, file, command):
    """What COMMAND writes, or None, with a fault told, where it fails."""
    proc = run(command)
    if proc.returncode:
        faults.tell(file, " ".join(command[:2]), "status 0", said(proc))
        return None
    return proc.stdout


def missing_tool(faults, file, tool):
    if shutil.which(tool):
        return False
    faults.tell(file, tool, f"{tool} installed", "none")
    return True


def check_sums(faults, out, packages):
    """SHA256SUMS as sha256sum -c --strict judges it: each line that it
    cannot read, or else the files that it lists, and each digest that is
    not its package's."""
    file = "SHA256SUMS"
    try:
        with open(os.path.join(out, file), "rb") as sums:
            lines = sums.read().split(b"\n")
    except OSError as error:
        faults.unreadable(file, "sha256sum's lines", error)
        return
    proc = run(["sha256sum", "--check", "--strict", "--warn", "--", file],
               cwd=out)
    errors = proc.stderr.decode(errors="replace")
    malformed = [int(number) for number in re.findall(
        rf"^sha256sum: {file}: (\d+): improperly formatted", errors, re.M)]
    for number in malformed:
        faults.tell(file, f"line {number}",
                    "a digest and a file name, as sha256sum -c --strict "
                    "reads them", repr(lines[number - 1].decode(
                        errors="replace")))
    if re.search("no properly formatted checksum lines found", errors):
        if not malformed:
            faults.tell(file, "lines", "a digest and a file name each",
                        "none")
        return
    if malformed:
        return  # what it lists is not known
    verdicts = re.findall(r"^(.*): (OK|FAILED|FAILED open or read)$",
                          proc.stdout.decode(errors="replace"), re.M)
    listed = [name for name, _ in verdicts]
    faults.check(file, "files", sorted(listed), sorted(packages))
    for name, verdict in verdicts:
        if verdict == "FAILED" and listed.count(name) == 1:
            with open(os.path.join(out, name), "rb") as package:
                digest = hashlib.sha256(package.read()).hexdigest()
            faults.tell(file, name, f"its digest, {digest}", "another")


def git_files(faults, file, commit):
    """The files of COMMIT, path to mode and object id, in the git clone
    that holds this script; None where it cannot tell them."""
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for command in (["rev-parse", "--show-object-format"],
                    ["ls-tree", "-r", "-z", "--full-tree",
                     f"{commit}^{{commit}}"]):
        proc = run(["git", "-C", here, *command])
        if proc.returncode:
            faults.tell(file, "its commit",
                        f"{commit} in the clone at {here}",
                        f"git {command[0]}: {said(proc)}")
            return None
        if command[0] == "rev-parse":
            object_format = proc.stdout.decode().strip()
    files = {}
    for entry in proc.stdout.decode().split("\0")[:-1]:
        mode, _, oid, path = re.fullmatch(r"(\d+) (\w+) (\w+)\t(.*)",
                                          entry, re.S).groups()
        files[path] = (mode, oid)
    return object_format, files


def check_tarball(faults, path, version):
    """The tarball holds the files of the commit it names, and nothing
    else, under one folder.  Returns those files, path to contents, or
    None where it cannot be read."""
    file = os.path.basename(path)
    top = f"{NAME}-{version}/"
    found = {}
    try:
        # Read whole, so that gzip checks its sum: tarfile would take a
        # damaged archive for one that ends early.
        with open(path, "rb") as compressed:
            data = gzip.decompress(compressed.read())
        with tarfile.open(fileobj=io.BytesIO(data), mode="r:") as tar:
            commit = tar.pax_headers.get("comment", "")
            for member in tar:
                name = member.name[len(top):]
                if not (member.name + "/").startswith(top):
                    faults.tell(file, member.name, f"a path in {top}",
                                "another")
                elif member.isfile():
                    found[name] = (member.mode,
                                   tar.extractfile(member).read())
                elif not member.isdir():
                    faults.tell(file, member.name, "a file or a folder",
                                "another kind")
    except UNREADABLE as error:
        faults.unreadable(file, "a tar archive, compressed by gzip", error)
        return None
    source = {name: data for name, (_, data) in found.items()}
    faults.check(file, "NEWS.md's top entry",
                 top_line(r"^## (\S+) ", source.get("NEWS.md", b"")),
                 version)
    if not commit:
        faults.tell(file, "its commit", "the id that git archive writes",
                    "none")
        return source
    tracked = git_files(faults, file, commit)
    if not tracked:
        return source
    # A file that is not the commit's is the tarball's fault, and nothing
    # made from it is compared with it.
    object_format, tracked = tracked
    for name in sorted(tracked.keys() | found.keys()):
        if name not in tracked:
            faults.tell(file, name, f"only files of commit {commit}",
                        "one that it does not hold")
        elif name not in found:
            faults.tell(file, name, f"the file of commit {commit}", "none")
        else:
            mode, data = found[name]
            blob = hashlib.new(object_format, b"blob %d\0" % len(data) + data)
            if not faults.check(file, f"{name}, mode and blob",
                                (f"100{mode:o}", blob.hexdigest()),
                                tracked[name]):
                del source[name]
    return source


def check_deb(faults, path, version, source, synopsis):
    """The Debian package: what dpkg-deb reads of it, what lintian says of
    it, and what neither can know: its version, its synopsis, its files,
    that its program can be run, and that its manual page is the
    tarball's."""
    file = os.path.basename(path)
    if missing_tool(faults, file, "dpkg-deb"):
        return
    control = read(faults, file, ["dpkg-deb", "--field", path])
    data = control and read(faults, file, ["dpkg-deb", "--fsys-tarfile",
                                           path])
    if not data:
        return
    if not missing_tool(faults, file, "lintian"):
        # Its configuration files are the caller's, and may hide a tag;
        # the files that it leaves in TMPDIR go with a folder of our own.
        with tempfile.TemporaryDirectory() as scratch:
            lint = run(["lintian", "--no-cfg", "-I", "-E", "--pedantic",
                        path], TMPDIR=scratch)
        tags = lint.stdout.decode(errors="replace").splitlines()
        for line in tags:
            faults.tell(file, "lintian", "nothing", repr(line))
        if lint.returncode and not tags:
            faults.tell(file, "lintian", "status 0", said(lint))

    fields = dict(re.findall(r"^(\S+): (.*)$",
                             control.decode(errors="replace"), re.M))
    faults.check(file, "Package", fields.get("Package"), NAME)
    faults.check(file, "Version", fields.get("Version"), version)
    if synopsis:
        faults.check(file, f"Description's synopsis (as {PAGE}'s)",
                     fields.get("Description"), synopsis)

    program, page = f"./usr/bin/{NAME}", f"./usr/share/man/man1/{NAME}.1.gz"
    try:
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            members = {member.name + ("/" if member.isdir() else ""): member
                       for member in tar}
            faults.check(file, "files", sorted(members), sorted(DEB_FILES))
            if program in members and members[program].mode & 0o111 != 0o111:
                faults.tell(file, program, "a program that all may run",
                            f"mode {members[program].mode:04o}")
            if page in members and PAGE in source:
                check_text(faults, file, f"{page} unpacked, as {PAGE}",
                           gzip.decompress(tar.extractfile(page).read()),
                           source[PAGE])
    except UNREADABLE as error:
        faults.unreadable(file, "files that dpkg-deb can read", error)


def check_zip(faults, path, version, source, synopsis):
    """The Windows archive: its files under one folder, its text files in
    CR LF and as their sources say, and its program's version resource,
    time stamp and libraries."""
    file = os.path.basename(path)
    top = f"{NAME}-{version}-win64/"
    try:
        with zipfile.ZipFile(path) as archive:
            infos = archive.infolist()
            names = [info.filename for info in infos]
            faults.check(file, "files", names,
                         [top + name for name in WINDOWS_FILES])
            # A file more, or a second copy, is told among the files
            # alone: the rest is of the files that it must hold, once.
            once = {info.filename[len(top):]: info for info in infos
                    if names.count(info.filename) == 1
                    and info.filename[len(top):] in WINDOWS_FILES
                    and info.filename.startswith(top)}
            dates = {info.date_time for info in once.values()}
            if len(dates) > 1:
                faults.tell(file, "dates of its files", "one for all",
                            f"{len(dates)}")
            members = {name: archive.read(info)
                       for name, info in once.items()}
    except UNREADABLE as error:
        faults.unreadable(file, "a zip archive", error)
        return

    for name, origin in WINDOWS_TEXTS.items():
        if name not in members:
            continue  # told among the files
        text = members[name]
        lines = text.split(b"\n")
        bad = [n for n, line in enumerate(lines[:-1], 1)
               if not line.endswith(b"\r") or b"\r" in line[:-1]]
        if bad or lines[-1]:
            faults.tell(f"{file}: {name}", "line ends", "CR LF on every line",
                        f"line {bad[0] if bad else len(lines)} without")
        if origin in source:
            check_text(faults, f"{file}: {name}", f"text, as {origin}",
                       text.replace(b"\r\n", b"\n"), source[origin])
    if f"{NAME}.html" in members:
        faults.check(f"{file}: {NAME}.html", "title",
                     top_line(r"<title>(.*)</title>",
                              members[f"{NAME}.html"]),
                     "BOX-VOLUME(1)")

    program = f"{file}: {NAME}.exe"
    if f"{NAME}.exe" not in members or any(
            missing_tool(faults, program, WINDOWS_TOOLS + tool)
            for tool in ("windres", "objdump")):
        return
    with tempfile.TemporaryDirectory() as scratch:
        exe = os.path.join(scratch, f"{NAME}.exe")
        with open(exe, "wb") as copy:
            copy.write(members[f"{NAME}.exe"])
        resource = read(faults, program,
                        [WINDOWS_TOOLS + "windres", "-i", exe, "-O", "rc"])
        headers = resource and read(faults, program,
                                    [WINDOWS_TOOLS + "objdump", "-p", exe])
    if not headers:
        return
    resource = resource.decode(errors="replace")
    headers = headers.decode(errors="replace")
    values = dict(re.findall(r'^ *VALUE "(\w+)", "(.*)"$', resource, re.M))
    expected = [("FileVersion", version), ("ProductVersion", version),
                ("ProductName", NAME), ("InternalName", NAME),
                ("OriginalFilename", f"{NAME}.exe")]
    if synopsis:
        expected.append(("FileDescription", synopsis))
    if "LICENSE" in source:
        expected.append(("LegalCopyright",
                         top_line(r"^(Copyright .*)$", source["LICENSE"])))
    for key, want in expected:
        faults.check(program, key, values.get(key), want)
    numbers = ", ".join(re.findall(r"\d+", version) + ["0"])
    faults.check(program, "FILEVERSION",
                 top_line(r"^ FILEVERSION (.*)$", resource), numbers)
    faults.check(program, "time stamp",
                 top_line(r"^Time/Date\t+(.*)$", headers), NO_TIME)
    faults.check(program, "DLLs",
                 re.findall(r"^\tDLL Name: (.*)$", headers, re.M), DLLS)


def main(out):
    # Absolute, so that no tool takes a folder whose name begins with "-"
    # for an option.
    out = os.path.abspath(out)
    faults = Faults()
    try:
        names = sorted(os.listdir(out))
    except OSError as error:
        faults.tell(out, "folder", "a release that ./release made",
                    f"{type(error).__name__}: {error.strerror}")
        return 1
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
    # What the packages are made from; where the tarball cannot be read,
    # that is its fault alone, and nothing is compared with it.
    source = check_tarball(faults, os.path.join(out, tarball), version) or {}
    synopsis = top_line(r"^\.Nd (.*)$", source.get(PAGE, b""))
    check_deb(faults, os.path.join(out, debs[0]), version, source, synopsis)
    check_zip(faults, os.path.join(out, windows), version, source, synopsis)
    if faults.count:
        return 1
    print(f"packages.py: {', '.join(packages)} in {out}: as they must be")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
