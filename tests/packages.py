#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the release that ./release OUT made in the folder OUT, with no
root: SHA256SUMS, as sha256sum -c --strict judges it; each signature
FILE.asc beside a package, as armoured, with no key; the source tarball,
against the one that cmake/dist.cmake makes again of its commit, which
must be in the git clone REPOSITORY, by default the one that holds this
script; the Debian package, as lintian judges it, and against the tarball;
and the Windows archive, against the tarball and the MinGW-w64 binutils.
Its tools get only what the release keeps of its caller's environment.
Each fault is told once, on a line of its own, against the file that has
it: what was wanted and what was found.  Exit status 1 if there is any.

usage: packages.py OUT [REPOSITORY]
"""

import gzip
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
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def kept_environment():
    """What the release keeps of its caller's environment, as the line
    "kept=(...)" of the release beside this script says."""
    with open(os.path.join(HERE, "release"), encoding="utf-8") as release:
        names = re.search(r"^kept=\((.*)\)$", release.read(), re.M)
    return {name: os.environ[name] for name in names.group(1).split()
            if name in os.environ}


KEPT = kept_environment()

# What a package that cannot be read raises as it is read.
UNREADABLE = (OSError, EOFError, UnicodeDecodeError, tarfile.TarError,
              zipfile.BadZipFile, zlib.error)

# The Debian package's folders and files.  What their modes and owners must
# be is Debian's rule, which lintian knows; that the program can be run is
# this package's, which it does not.
DEB_FILES = [
    "./", "./usr/", "./usr/bin/", f"./usr/bin/{NAME}",
    "./usr/share/", "./usr/share/doc/", f"./usr/share/doc/{NAME}/",
    f"./usr/share/doc/{NAME}/NEWS.md.gz",
    f"./usr/share/doc/{NAME}/changelog.gz",
    f"./usr/share/doc/{NAME}/copyright",
    "./usr/share/man/", "./usr/share/man/man1/",
    f"./usr/share/man/man1/{NAME}.1.gz",
]

# The Windows archive holds the files that its README.txt lists, and of
# those that are text, each is made from a source of the tarball.
WINDOWS_README = "doc/windows-readme.txt"
WINDOWS_TEXTS = {"LICENSE.txt": "LICENSE", "README.txt": WINDOWS_README}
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


def run(command, cwd=None, data=None, **env):
    """Runs COMMAND, with DATA on its standard input, in what the release
    keeps of the environment, and ENV, in the C locale and in UTC."""
    return subprocess.run(command, capture_output=True, check=False, cwd=cwd,
                          input=data,
                          env=dict(KEPT, LC_ALL="C", TZ="UTC0", **env))


def said(proc):
    """What a command said, in a line, for a fault's."""
    words = (proc.stdout + proc.stderr).decode(errors="replace").split("\n")
    return f"status {proc.returncode}: {'; '.join(filter(None, words))!r}"


def read(faults, file, command):
    """What COMMAND writes, or None, with a fault told, where it fails."""
    proc = run(command)
    if proc.returncode:
        faults.tell(file, " ".join(command[:2]), "status 0", said(proc))
        return None
    return proc.stdout


def missing_tool(faults, file, tool):
    if not shutil.which(tool):
        faults.tell(file, tool, f"{tool} installed", "none")
    return not shutil.which(tool)


def check_sums(faults, out, packages):
    """SHA256SUMS passes sha256sum -c --strict, and lists the packages."""
    file = "SHA256SUMS"
    proc = run(["sha256sum", "--check", "--strict", "--", file], cwd=out)
    if proc.returncode:
        faults.tell(file, "sha256sum --check --strict", "status 0",
                    said(proc))
        return
    listed = re.findall(r"^(.*): OK$", proc.stdout.decode(errors="replace"),
                        re.M)
    faults.check(file, "files", sorted(listed), sorted(packages))


def check_signature(faults, path):
    """A signature is ASCII-armoured, as gpg --armor --detach-sign writes
    it; whose it is, and whether it holds, gpgv tells, with the key."""
    file = os.path.basename(path)[:-len(".asc")]
    with open(path, "rb") as signature:
        text = signature.read()
    if not re.fullmatch(rb"-----BEGIN PGP SIGNATURE-----\n.*\n"
                        rb"-----END PGP SIGNATURE-----\n", text, re.S):
        faults.tell(file, f"signature {file}.asc", "an ASCII-armoured "
                    "signature, as gpg writes one", repr(text[:40]))


def check_tarball(faults, path, repository, scratch):
    """The tarball is the one that cmake/dist.cmake, beside this script,
    archives of the commit whose id it holds, which must be a commit of
    REPOSITORY, named by an id of that repository's length: nothing of the
    tarball chooses what runs.  Returns the files of the tarball, path to
    contents, or None where it is not its commit's: nothing else is
    compared with it then."""
    file = os.path.basename(path)
    try:
        with gzip.open(path) as tar:
            header = tar.read(tarfile.RECORDSIZE)
    except UNREADABLE as error:
        faults.unreadable(file, "a tar archive, compressed by gzip", error)
        return None
    named = run(["git", "get-tar-commit-id"], data=header).stdout
    commit = named.decode(errors="replace").rstrip("\n")
    proc = run(["git", "-C", repository, "rev-parse", "--show-object-format"])
    if proc.returncode:
        faults.tell(file, "its commit", f"a git clone {repository}",
                    said(proc))
        return None
    digits = {b"sha1\n": 40, b"sha256\n": 64}.get(proc.stdout, 0)
    if not re.fullmatch(rb"[0-9a-f]{%d}\n" % digits, named):
        faults.tell(file, "its commit", f"the {digits} hex digits of a "
                    "commit", repr(commit) if named else "none")
        return None
    if run(["git", "-C", repository, "cat-file", "-t", commit],
           GIT_NO_REPLACE_OBJECTS="1").stdout != b"commit\n":
        faults.tell(file, "its commit", f"a commit of {repository}",
                    f"{commit}, which this clone lacks: git -C {repository} "
                    "fetch brings it")
        return None

    proc = run(["cmake", f"-DSOURCE={repository}", f"-DCOMMIT={commit}",
                "-DCHECK=OFF", f"-DDESTINATION={scratch}", "-P",
                os.path.join(HERE, "cmake", "dist.cmake")])
    if proc.returncode:
        faults.tell(file, "made again", f"the tarball of commit {commit}",
                    said(proc))
        return None
    again = os.path.join(scratch, file)
    if not os.path.exists(again):
        faults.tell(file, "made again", f"{file} of commit {commit}",
                    repr(sorted(os.listdir(scratch))))
        return None
    proc = run(["cmp", "--", again, path])
    if proc.returncode:
        faults.tell(file, "bytes", f"those of dist.cmake's tarball of commit "
                    f"{commit}", said(proc))
        return None
    top = file[:-len(".tar.gz")]
    with tarfile.open(path) as tar:
        return {name: tar.extractfile(f"{top}/{name}").read()
                for name in [PAGE, "LICENSE", WINDOWS_README]}


def check_copyright(faults, file, copyright, license_text):
    """The Debian copyright file says what LICENSE says: its holders, and
    its text as the Expat license, each line indented, an empty one a
    dot."""
    notice = re.search(rb"^Copyright \(c\) (.*)\n\n", license_text, re.M)
    terms = license_text[notice.end():] if notice else b""
    faults.check(file, "copyright: Copyright",
                 top_line(r"^Copyright: (.*)$", copyright),
                 notice and notice.group(1).decode(errors="replace"))
    match = re.search(rb"^License: Expat\n((?: .*\n)*)", copyright, re.M)
    text = match and re.sub(rb"(?m)^ \.?", b"", match.group(1))
    check_text(faults, file, "copyright: License: Expat, as LICENSE",
               text or b"", terms.strip(b"\n") + b"\n")


def check_deb(faults, path, version, source, synopsis):
    """The Debian package: what dpkg-deb reads of it, what lintian says of
    it, and what neither can know: its version, its synopsis, its files,
    that its program can be run, and that its manual page and copyright are
    the tarball's."""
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
    copyright = f"./usr/share/doc/{NAME}/copyright"
    try:
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            members = {member.name + ("/" if member.isdir() else ""): member
                       for member in tar}
            faults.check(file, "files", sorted(members), sorted(DEB_FILES))
            if program in members and members[program].mode & 0o111 != 0o111:
                faults.tell(file, program, "a program that all may run",
                            f"mode {members[program].mode:04o}")
            if page in members and source:
                check_text(faults, file, f"{page} unpacked, as {PAGE}",
                           gzip.decompress(tar.extractfile(page).read()),
                           source[PAGE])
            if copyright in members and source:
                check_copyright(faults, file,
                                tar.extractfile(copyright).read(),
                                source["LICENSE"])
    except UNREADABLE as error:
        faults.unreadable(file, "files that dpkg-deb can read", error)


def windows_files(readme):
    """The files that the Windows README lists under "The files in this
    folder", in the order that the archive holds them."""
    listing = readme.split(b"\nThe files in this folder\n", 1)[-1]
    listing = listing.split(b"\n\n\n", 1)[0]
    return sorted(name.decode() for name in
                  re.findall(rb"^  (\S+)  ", listing, re.M))


def check_zip(faults, path, version, source, synopsis):
    """The Windows archive: the files that its README lists, under one
    folder, each once and of one date; its text files in CR LF and as their
    sources say; and its program's version resource, time stamp and
    libraries."""
    file = os.path.basename(path)
    top = f"{NAME}-{version}-win64/"
    source = source or {}
    wanted = source and windows_files(source[WINDOWS_README])
    try:
        with zipfile.ZipFile(path) as archive:
            infos = archive.infolist()
            names = [info.filename for info in infos]
            if wanted:
                faults.check(file, "files", names,
                             [top + name for name in wanted])
            # A file more, or a second copy, is told among the files
            # alone: the rest is of the files that it must hold, once.
            once = {info.filename[len(top):]: info for info in infos
                    if names.count(info.filename) == 1
                    and info.filename.startswith(top)
                    and (not wanted
                         or info.filename[len(top):] in wanted)}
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
    resource, headers = resource.decode(errors="replace"), \
        headers.decode(errors="replace")
    values = dict(re.findall(r'^ *VALUE "(\w+)", "(.*)"$', resource, re.M))
    expected = [("FileVersion", version), ("ProductVersion", version),
                ("ProductName", NAME), ("InternalName", NAME),
                ("OriginalFilename", f"{NAME}.exe")]
    if source:
        expected += [("FileDescription", synopsis),
                     ("LegalCopyright",
                      top_line(r"^(Copyright .*)$", source["LICENSE"]))]
    for key, want in expected:
        faults.check(program, key, values.get(key), want)
    numbers = ", ".join(re.findall(r"\d+", version) + ["0"])
    faults.check(program, "FILEVERSION",
                 top_line(r"^ FILEVERSION (.*)$", resource), numbers)
    faults.check(program, "time stamp",
                 top_line(r"^Time/Date\t+(.*)$", headers), NO_TIME)
    faults.check(program, "DLLs",
                 re.findall(r"^\tDLL Name: (.*)$", headers, re.M), DLLS)


def main(out, repository=HERE):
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
    # A signature beside a package is taken as that package's, and no other
    # file is: SHA256SUMS lists the packages alone.
    signatures = [name + ".asc" for name in packages if name + ".asc" in names]
    if not faults.check(out, "files", names,
                        sorted(packages + signatures + ["SHA256SUMS"])):
        return 1

    check_sums(faults, out, packages)
    for name in signatures:
        check_signature(faults, os.path.join(out, name))
    # What the packages are made from; where the tarball is not its
    # commit's, that is its fault alone, and nothing is compared with it.
    with tempfile.TemporaryDirectory() as scratch:
        source = check_tarball(faults, os.path.join(out, tarball),
                               os.path.abspath(repository), scratch)
    synopsis = source and top_line(r"^\.Nd (.*)$", source[PAGE])
    check_deb(faults, os.path.join(out, debs[0]), version, source, synopsis)
    check_zip(faults, os.path.join(out, windows), version, source, synopsis)
    if faults.count:
        return 1
    print(f"packages.py: {', '.join(packages)} in {out}: as they must be")
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
