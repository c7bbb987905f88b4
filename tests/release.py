#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release as its maintainer meets it: ./release, run by any user and
with no root, in clones of the commit checked out here, which take none
of its tags.  Its arguments and exit statuses, the commands that its help
gives, its refusals, each into an OUT of its own, the cause that each
names and the way out that it gives, trees whose changes git diff does
not see, a new version, the tag of a version, commits whose program
fails its tests or does not compile, a check that fails, its interrupts,
a closed standard output, releases dated at the ends of what it takes,
the same bytes from a clone unlike the first and a commit made as it
runs, the dist target, the package checks and their planted faults, the
tarball as distributions and packagers build it, and the Windows archive
under wine.  Each case says what it checks as it ends; one whose tools
are missing is skipped, and says why.  What it makes goes into a folder
of its own in TMPDIR, which it removes: TMPDIR is left as it was found.

usage: release.py
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

import wine
from tally import Tally

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
USAGE = "usage: ./release [--] OUT"
PROFILE = "pkg.box-volume.release"


def run(command, cwd, env=None, **options):
    """Runs COMMAND in CWD, in the environment that ENV adds to, and
    returns its status and what it wrote, as text."""
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True,
                          check=False, env=dict(os.environ, **(env or {})),
                          **options)


def shown(proc):
    """What a command wrote, for a case that failed."""
    return f"\n    status {proc.returncode}:\n{proc.stdout}{proc.stderr}"


def missing(*tools):
    return [tool for tool in tools if not shutil.which(tool)]


def processes():
    """Each process that runs, as ps tells it: its id, its process group's,
    its parent's, and the name of its program.  A zombie has ended."""
    listed = run(["ps", "-e", "-o", "pid=,pgid=,ppid=,stat=,comm="], TOP)
    rows = [line.split(None, 4) for line in listed.stdout.splitlines()]
    return [(int(pid), int(pgid), int(ppid), comm.strip())
            for pid, pgid, ppid, stat, comm in rows if "Z" not in stat]


def step_job(release):
    """The process group of the step that the release RELEASE runs, once a
    process other than the step's own shell runs in it; or None."""
    found = processes()
    jobs = {pid for pid, pgid, ppid, _ in found
            if ppid == release and pgid == pid}
    working = [pgid for _, pgid, _, comm in found
               if pgid in jobs and comm != "bash"]
    return working[0] if working else None


def in_group(group, patience):
    """What still runs in the process group GROUP once PATIENCE seconds
    have passed, or as soon as nothing does."""
    deadline = time.monotonic() + patience
    while True:
        still = [f"{pid} {comm}" for pid, pgid, _, comm in processes()
                 if pgid == group]
        if not still or time.monotonic() > deadline:
            return still
        time.sleep(0.05)


def default_signals():
    """A release started from a terminal has its signals at their
    defaults, whatever its caller ignores, and a process group of its own,
    as a shell's job."""
    os.setpgid(0, 0)
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


class Releases:
    """A clone to release, and what its releases must leave as they found
    it: TMPDIR empty, and no OUT where they made nothing."""

    def __init__(self, scratch, tally):
        self.scratch = scratch
        self.tally = tally
        self.clone = os.path.join(scratch, "clone")
        self.tmpdir = os.path.join(scratch, "tmpdir")
        self.outs = 0
        self.new_out()
        os.mkdir(self.tmpdir)
        # Without the tags of the clone checked out, which would refuse a
        # release of each commit made here at the version of one.
        subprocess.run(["git", "clone", "-q", "--no-tags", TOP, self.clone],
                       check=True)
        self.head = self.git("rev-parse", "HEAD").stdout.strip()

    def git(self, *args, env=None):
        return run(["git", "-c", "user.name=Maintainer",
                    "-c", "user.email=maintainer@example.org", *args],
                   self.clone, env)

    def reset_clone(self):
        """Gives the clone HEAD's files, and no tag nor stash, again.  A
        file whose line ends alone differ, once staged, is what HEAD holds
        to git, which leaves it as it is, and a file that git is told to
        skip stays so: from no index, each file is written anew."""
        self.git("reset", "-q", "--hard", self.head)
        os.remove(os.path.join(self.clone, ".git", "index"))
        self.git("reset", "-q", "--hard")
        tags = self.git("tag", "--list").stdout.split()
        if tags:
            self.git("tag", "--delete", *tags)
        self.git("stash", "clear")

    def new_out(self):
        """Gives OUT a folder that no earlier case has written to, so that
        a release that one case made does not fail the next."""
        self.outs += 1
        self.refused = os.path.join(self.scratch, f"refused-{self.outs}")

    def command(self, words):
        """WORDS, with OUT for the folder that no release may make and
        SCRATCH for the scratch folder."""
        return [word.replace("OUT", self.refused)
                .replace("SCRATCH", self.scratch) for word in words]

    def run(self, words, cwd=None, env=None, **options):
        return run(self.command(words), cwd or self.clone,
                   dict({"TMPDIR": self.tmpdir}, **(env or {})), **options)

    def left(self):
        """What a release that was to make nothing left, or ''."""
        if os.path.exists(self.refused):
            return f"\n    it made {self.refused}"
        if os.listdir(self.tmpdir):
            return f"\n    it left {os.listdir(self.tmpdir)} in TMPDIR"
        return ""

    def forget(self, said):
        """Removes the folders that a release that failed says it kept."""
        for kept in re.findall(r" kept in (\S+)$", said, re.M):
            shutil.rmtree(kept, ignore_errors=True)


# the arguments, the exit status, and what the release writes: the usage,
# and the help after it, which says what each exit status means, on
# standard output; or the usage last on standard error
ARGUMENTS = [
    (["--help"], 0, rf"{re.escape(USAGE)}\n(.*\n)*Exit status: (.*\n)+"),
    (["-h"], 0, rf"{re.escape(USAGE)}\n(.*\n)*Exit status: (.*\n)+"),
    (["-x"], 2, rf"(.+\n)*{re.escape(USAGE)}\n"),
    (["--out=OUT"], 2, rf"(.+\n)*{re.escape(USAGE)}\n"),
    (["OUT", "extra"], 2, rf"{re.escape(USAGE)}\n"),
    ([], 2, rf"{re.escape(USAGE)}\n"),
    ([""], 2, rf"{re.escape(USAGE)}\n"),
]


def arguments(releases, tally):
    for args, status, said in ARGUMENTS:
        releases.new_out()
        proc = releases.run(["./release", *args])
        where = proc.stdout if status == 0 else proc.stderr
        other = proc.stderr if status == 0 else proc.stdout
        fault = releases.left()
        if proc.returncode != status or other or not re.fullmatch(said,
                                                                  where):
            fault += f"\n    want status {status}, and {said!r} on " \
                f"standard {'output' if status == 0 else 'error'} " \
                f"alone{shown(proc)}"
        tally.ok(f"release {' '.join(map(repr, args))}: status {status}, "
                 f"and the usage", not fault, fault)


def given(text):
    """The commands that TEXT gives to run, each on an indented line."""
    return re.findall(r"^  (\S.*)$", text, re.M)


def help_faults(proc, folder):
    """What is wrong with what --help, run from the folder FOLDER, wrote:
    its commands for root are apt-get update, a cd to FOLDER, and apt-get
    build-dep of ./ with the release's profile; and every line fits 80
    columns, but for the cd to a FOLDER longer than a line."""
    want = ["apt-get update", f"cd {folder}",
            f"apt-get build-dep --no-install-recommends -P {PROFILE} ./"]
    got = given(proc.stdout)
    wide = [line for line in proc.stdout.splitlines()
            if len(line.expandtabs()) > 80 and line != f"  cd {folder}"]
    if (proc.returncode, proc.stderr, got, wide) != (0, "", want, []):
        return f"\n    want {want}, and no line over 80 columns" \
            f"\n    got  {got}\n    too wide: {wide}{shown(proc)}"
    return ""


def help_commands_for_root(releases, tally):
    """./release --help gives the commands for root that install what a
    release needs, as help_faults says, in the clone and in a folder whose
    path is longer than a line.  apt resolves its build-dep, as any user
    may ask it to, with -s."""
    folder = os.path.realpath(releases.clone)
    helped = releases.run(["./release", "--help"])
    fault = help_faults(helped, folder)
    if not fault and not missing("apt-get"):
        words = given(helped.stdout)[2].split()
        tried = run([*words[:2], "-s", *words[2:]], folder)
        fault = shown(tried) if tried.returncode else ""
    tally.ok("release --help: apt-get update, then the build-dep of the "
             "clone with the release's profile, which apt resolves, in 80 "
             "columns", not fault, fault)

    with tempfile.TemporaryDirectory(dir="/dev/shm") as short:
        other = os.path.join(os.path.realpath(short), "x" * 100)
        os.mkdir(other)
        shutil.copy(os.path.join(releases.clone, "release"), other)
        proc = releases.run(["./release", "--help"], cwd=other)
        fault = help_faults(proc, other)
        tally.ok("release --help in a folder whose path is longer than a "
                 "line: the same commands, in 80 columns but for the cd",
                 not fault, fault)


def edit(path, old, new, count=1):
    """Changes the first OLD in the clone's file PATH to NEW, or the first
    COUNT of them, or every one for -1."""
    def change(releases):
        full = os.path.join(releases.clone, path)
        with open(full, encoding="utf-8") as kept:
            text = kept.read()
        with open(full, "w", encoding="utf-8") as kept:
            kept.write(text.replace(old, new, count))
    return change


def together(*changes):
    def change(releases):
        for each in changes:
            each(releases)
    return change


def commit(*changes):
    def change(releases):
        together(*changes)(releases)
        releases.git("commit", "-qam", "A change to be refused")
    return change


def git(*args):
    def change(releases):
        releases.git(*args)
    return change


def put(path, text):
    """Writes TEXT into the file PATH of the scratch folder."""
    def change(releases):
        full = os.path.join(releases.scratch, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as kept:
            kept.write(text)
    return change


def path_without(tool):
    """Makes the folder SCRATCH/bin a PATH of every program in /usr/bin but
    TOOL."""
    def change(releases):
        folder = os.path.join(releases.scratch, "bin")
        shutil.rmtree(folder, ignore_errors=True)
        os.mkdir(folder)
        for name in os.listdir("/usr/bin"):
            if name != tool:
                os.symlink(os.path.join("/usr/bin", name),
                           os.path.join(folder, name))
    return change


def to_crlf(folder, *paths):
    """Gives the files PATHS in FOLDER CR LF line ends."""
    for path in paths:
        full = os.path.join(folder, path)
        with open(full, "rb") as kept:
            text = kept.read()
        with open(full, "wb") as kept:
            kept.write(text.replace(b"\n", b"\r\n"))


def crlf(*paths):
    """Gives the clone's files PATHS CR LF line ends, which .gitattributes
    normalises away: git diff sees no change."""
    def change(releases):
        to_crlf(releases.clone, *paths)
    return change


def top_heading(form):
    """Writes NEWS.md's top heading as FORM, in which VERSION and DAY stand
    for the version and the day that it names now."""
    def change(releases):
        full = os.path.join(releases.clone, "NEWS.md")
        with open(full, encoding="utf-8") as kept:
            text = kept.read()
        top = re.search(r"^## (\S+) \((\S+)\)$", text, re.M)
        heading = form.replace("VERSION", top.group(1)) \
            .replace("DAY", top.group(2))
        with open(full, "w", encoding="utf-8") as kept:
            kept.write(text[:top.start()] + heading + text[top.end():])
    return change


NEWS_TOP = "# What is new in box-volume\n"
NEW_ENTRY = NEWS_TOP + "\n## 99.0.0 (2027-03-01)\n\n- Made for a test.\n"
NEW_NOTES = edit("NEWS.md", NEWS_TOP, NEW_ENTRY)
# Notes of a version whose date is not yet known, and notes of no version.
UNDATED_NOTES = edit("NEWS.md", NEWS_TOP,
                     NEWS_TOP + "\n## 99.0.0\n\n- Made for a test.\n")
UNRELEASED = edit("NEWS.md", NEWS_TOP,
                  NEWS_TOP + "\n## Unreleased\n\n- Made for a test.\n")
NEW_VERSION = edit("CMakeLists.txt", "\tVERSION ", "\tVERSION 99.0.0 #")
CHANGED = edit("NEWS.md", "\n", "\n\n")
# A change staged, then undone in the working copy: git diff HEAD sees
# none of it.
STAGED_ONLY = together(CHANGED, git("add", "NEWS.md"),
                       git("restore", "--worktree", "--source=HEAD",
                           "NEWS.md"))
DIST = ["sh", "-c", 'cmake -S . -B "$0" -DBUILD_TESTING=OFF >/dev/null && '
        'cmake --build "$0" --target dist', "SCRATCH/dist"]
# A time ahead of the clock, even by the end of the tests.
TOMORROW = str(int(time.time()) + 86400)


def dated(epoch):
    """The release, given EPOCH for SOURCE_DATE_EPOCH; a release refused
    for it has passed every test before."""
    return ["env", f"SOURCE_DATE_EPOCH={epoch}", "./release", "OUT"]


def dated_commit(epoch):
    """Commits a change made at the time EPOCH."""
    def change(releases):
        CHANGED(releases)
        releases.git("commit", "-qam", "A commit of long ago", env={
            "GIT_COMMITTER_DATE": f"{epoch} +0000",
            "GIT_AUTHOR_DATE": f"{epoch} +0000"})
    return change


RELEASE = ["./release", "OUT"]
RANGE = r"315532800 \(1980-01-01\)"
ABSENT = "box-volume-absent (>= 2)"
# what is refused or passed, what is changed first, the command, and what
# its standard error must hold: a pattern, or a tuple of them, of the cause
# that it names; and the commands of the way out that it gives, each on a
# line of its own, which the row runs: git diff must then see the tree as
# HEAD.  Each refusal comes before any build, says that no release is made,
# and leaves OUT and TMPDIR as it found them, with no warning of git's.
REFUSALS = [
    ("a changed tree", CHANGED, RELEASE, r"^M\tNEWS\.md$", ["git stash"]),
    ("a staged change", together(CHANGED, git("add", "NEWS.md")), RELEASE,
     r"^in the index:\nM\tNEWS\.md$", ["git stash"]),
    ("a change staged, then undone in the working copy", STAGED_ONLY,
     RELEASE, r"^in the index:\nM\tNEWS\.md$", ["git stash"]),
    ("a new file whose name is not ASCII, staged",
     together(put("clone/café.md", "new\n"), git("add", "café.md")), RELEASE,
     "^A\tcafé\\.md$", ["git stash"]),
    ("a changed tree, by the dist target", CHANGED, DIST, r"^M\tNEWS\.md$",
     ["git stash"]),
    # Refused for the date, which comes after: the tree passed.
    ("nothing of an untracked file named HEAD", put("clone/HEAD", "x\n"),
     dated("1"), "SOURCE_DATE_EPOCH is '1'"),
    ("nothing of the versions' files with CR LF line ends",
     crlf("CMakeLists.txt", "NEWS.md", "debian/changelog"), dated("1"),
     "SOURCE_DATE_EPOCH is '1'"),
    ("a top heading with a day in words",
     commit(top_heading("## VERSION (17 Dec 2026)")), RELEASE,
     r"'## \S+ \(17 Dec 2026\)'"),
    ("a top heading with a trailing space",
     commit(top_heading("## VERSION ")), RELEASE, r"'## \S+ '"),
    ("a top heading with a dash that is not ASCII, shown as written",
     commit(top_heading("## VERSION (DAY)\u2013")), RELEASE,
     "'## \\S+ \\(\\d{4}-\\d\\d-\\d\\d\\)\u2013'"),
    ("no top heading", commit(edit("NEWS.md", "\n## ", "\n### ", -1)),
     RELEASE, r"NEWS\.md has no top heading"),
    ("a top heading dated 2026-13-45",
     commit(top_heading("## VERSION (2026-13-45)")), RELEASE,
     r"'## \S+ \(2026-13-45\)'"),
    ("a top heading dated 2026-12-32",
     commit(top_heading("## VERSION (2026-12-32)")), RELEASE,
     r"'## \S+ \(2026-12-32\)'"),
    ("a top heading dated 2026-12-00, by the dist target",
     commit(top_heading("## VERSION (2026-12-00)")), DIST,
     r"'## \S+ \(2026-12-00\)'"),
    ("notes of no version", commit(UNRELEASED), RELEASE,
     (r"\bUnreleased\b", r"project\(\) \d")),
    ("release notes ahead of the others", commit(NEW_NOTES), RELEASE,
     (r"\b99\.0\.0\b", r"project\(\) \d")),
    ("a project() ahead of the others", commit(NEW_VERSION), RELEASE,
     r"project\(\) 99\.0\.0\b"),
    ("a debian/changelog behind the others", commit(NEW_VERSION, NEW_NOTES),
     RELEASE, (r"debian/changelog", r"\b99\.0\.0\b")),
    ("a Debian revision, in a package that is native",
     commit(edit("debian/changelog", ") unstable;", "-1) unstable;")),
     RELEASE, r"debian/changelog\S* .*\b\d+\.\d+\.\d+-1\b"),
    ("a build dependency that is not installed",
     commit(edit("debian/control", "cmake (>= 3.20),",
                 f"cmake (>= 3.20), {ABSENT},")), RELEASE,
     (re.escape(ABSENT), f"^  apt-get build-dep .* -P {PROFILE} \\./$")),
    ("a package of the release's profile that is not installed",
     commit(edit("debian/control", "zip <", f"zip <{PROFILE}>, {ABSENT} <")),
     RELEASE, re.escape(ABSENT)),
    ("no dpkg-checkbuilddeps", path_without("dpkg-checkbuilddeps"),
     ["env", "PATH=SCRATCH/bin", "/bin/bash", "./release", "OUT"],
     (r"\bdpkg-checkbuilddeps\b", "^  apt-get update$")),
    ("no git", path_without("git"),
     ["env", "PATH=SCRATCH/bin", "/bin/bash", "./release", "OUT"],
     r"\bno git\b"),
    ("a SOURCE_DATE_EPOCH that is not a number", None, dated("soon"),
     "'soon'.*" + RANGE),
    ("a SOURCE_DATE_EPOCH with a sign", None, dated("+315532800"),
     r"'\+315532800'"),
    ("a SOURCE_DATE_EPOCH with a leading zero", None, dated("0315532800"),
     "'0315532800'"),
    ("a SOURCE_DATE_EPOCH before 1980", None, dated("315532799"),
     "'315532799'.*" + RANGE),
    ("a SOURCE_DATE_EPOCH after 2107", None, dated("4354819199"),
     "'4354819199'"),
    ("a SOURCE_DATE_EPOCH of tomorrow", None, dated(TOMORROW),
     f"'{TOMORROW}'.*the present, \\d+ \\(\\d{{4}}-"),
    ("a SOURCE_DATE_EPOCH past any machine's integers", None,
     dated("9" * 20), "'9{20}'"),
    ("a commit made before 1980, for SOURCE_DATE_EPOCH",
     dated_commit(315532799), RELEASE, "commit's time.*'315532799'"),
    ("a commit made tomorrow, for SOURCE_DATE_EPOCH",
     dated_commit(TOMORROW), RELEASE, f"commit's time.*'{TOMORROW}'"),
    ("an OUT that is not an empty folder", put("notes/notes.txt", "notes\n"),
     ["./release", "SCRATCH/notes"], r"/notes is not an empty folder"),
    ("an OUT that is a file", put("file", "a file\n"),
     ["./release", "SCRATCH/file"], r"/file is not an empty folder"),
    ("an OUT below a file", None, ["./release", "/etc/passwd/x"],
     "/etc/passwd/x: Not a directory"),
    # Root may write to any folder, but not make one here.
    ("an OUT that cannot be made, even by root", None,
     ["./release", "/sys/box-volume-release"],
     "/sys/box-volume-release: (Permission denied|Operation not permitted)"),
    ("a TMPDIR that is not a folder", None,
     ["env", "TMPDIR=/etc/passwd", "./release", "OUT"],
     "^mktemp: .*/etc/passwd/"),
]


def refusals(releases, tally):
    for name, change, command, causes, *way_out in REFUSALS:
        releases.new_out()
        if change:
            change(releases)
        proc = releases.run(command)
        causes = causes if isinstance(causes, tuple) else (causes,)
        fault = releases.left()
        if "./release" in command and not re.search(
                "^release: no release made: ", proc.stderr, re.M):
            fault += f"\n    want a line that no release is made{shown(proc)}"
        if proc.returncode not in ((1,) if "./release" in command
                                   else range(1, 256)):
            fault += f"\n    want a failure{shown(proc)}"
        fault += "".join(f"\n    want {cause!r}{shown(proc)}"
                         for cause in causes
                         if not re.search(cause, proc.stderr, re.M))
        if re.search("^warning: |^release: building", proc.stdout +
                     proc.stderr, re.M):
            fault += f"\n    want no build, no warning of git's{shown(proc)}"
        notes = os.path.join(releases.scratch, "notes")
        if os.path.exists(notes) and os.listdir(notes) != ["notes.txt"]:
            fault += f"\n    it wrote into {notes}: {os.listdir(notes)}"
        for commands in way_out:
            name += ", and the way out that it gives"
            fault += "".join(f"\n    want {line!r} on a line of its own"
                             for line in commands
                             if line not in given(proc.stderr))
            if not fault:
                for line in commands:
                    step = releases.run(["sh", "-c", line])
                    fault += shown(step) if step.returncode else ""
                left = releases.git("status", "--porcelain",
                                    "--untracked-files=no").stdout
                fault += f"\n    then git status: {left}" if left else ""
        tally.ok(f"refused before any build: {name}", not fault, fault)
        releases.forget(proc.stderr)
        releases.reset_clone()
        for stray in ("café.md", "HEAD"):
            if os.path.exists(os.path.join(releases.clone, stray)):
                os.remove(os.path.join(releases.clone, stray))
    shutil.rmtree(os.path.join(releases.scratch, "dist"), ignore_errors=True)


def dch_command(version):
    """The command that HACKING.md gives for a new entry of
    debian/changelog, for VERSION."""
    with open(os.path.join(TOP, "HACKING.md"), encoding="utf-8") as hacking:
        text = hacking.read()
    match = re.search(r"^ *(dch .*--newversion )VERSION( .*)$", text, re.M)
    return match.group(1) + version + match.group(2) if match else "false"


def new_version(releases, tally):
    """HACKING's dch command makes the entry that the release wants, once
    project() and NEWS.md name the version: its notes, as before its day
    is known, have a heading with no date.  The entry is signed by the
    Maintainer of debian/control, whoever the environment names."""
    if missing("dch"):
        tally.skip("dch's entry for a new version", "no dch (devscripts)")
        return
    commit(NEW_VERSION, UNDATED_NOTES)(releases)
    dch = releases.run(["sh", "-c", dch_command("99.0.0")],
                       env={"DEBFULLNAME": "Someone Else",
                            "DEBEMAIL": "someone@example.net"})
    releases.git("commit", "-qam", "Its entry in debian/changelog")
    top = releases.run(["dpkg-parsechangelog", "-S", "Version"])
    signed = releases.run(["dpkg-parsechangelog", "-S", "Maintainer"])
    with open(os.path.join(releases.clone, "debian/control"),
              encoding="utf-8") as control:
        maintainer = re.search(r"^Maintainer: (.*)$", control.read(), re.M)
    out = os.path.join(releases.scratch, "new-version")
    release = releases.run(["./release", out])
    releases.forget(release.stderr)
    made = sorted(os.listdir(out)) if os.path.isdir(out) else []
    made = [re.sub(r"_99\.0\.0_.*\.deb$", "_99.0.0_ARCH.deb", name)
            for name in made]
    want = ["SHA256SUMS", "box-volume-99.0.0-win64.zip",
            "box-volume-99.0.0.tar.gz", "box-volume_99.0.0_ARCH.deb"]
    tally.ok("dch's entry for a new version, with notes not yet dated: "
             "dpkg reads it, signed by the Maintainer, and the release is "
             "made", (dch.returncode, top.stdout, signed.stdout,
                      release.returncode, made)
             == (0, "99.0.0\n", f"{maintainer.group(1)}\n", 0, want),
             shown(dch) + shown(top) + shown(signed) + shown(release)
             + f"\n    made {made}")
    shutil.rmtree(out, ignore_errors=True)
    releases.reset_clone()


def refused_by_tag(releases, tally, case, causes, commands, never=None):
    """The release of the clone as it is, refused before any build with a
    first line that says no release is made and names each of CAUSES, and
    NEVER where given, then each of COMMANDS on a line of its own."""
    releases.new_out()
    proc = releases.run(["./release", "OUT"])
    fault = releases.left()
    lines = proc.stderr.splitlines()
    first = lines[0] if lines else ""
    if proc.returncode != 1 or not first.startswith(
            "release: no release made: ") or given(proc.stderr) != commands \
            or not all(cause in first for cause in causes) \
            or (never and never in proc.stderr):
        fault += f"\n    want status 1, a first line with {causes}" \
            f"{f' and not {never!r}' if never else ''}, then {commands}" \
            f"{shown(proc)}"
    tally.ok(f"refused before any build: {case}", not fault, fault)


def tags(releases, tally):
    """A tag of a tree is refused: a release of a commit that no tag of its
    version names says so, and how to tag it.  That command makes an
    annotated tag of it.  A later commit at that version is refused,
    whatever the tag, and so are an earlier one and one on a branch beside
    the tag's, each with the way out that is true of it.  The release of
    the commit that the tag names, checked out as the refusal of the later
    one says, is the same and says nothing of a tag."""
    version = releases.run(["dpkg-parsechangelog", "-S", "Version"]) \
        .stdout.strip()
    tag = f"v{version}"
    head = releases.head
    own = "a version of its own"

    releases.git("tag", "-a", "-m", tag, tag, f"{head}^{{tree}}")
    refused_by_tag(releases, tally, f"a tag {tag} of a tree",
                   [tag, "tree"], [f"git tag -d {tag}"])
    releases.git("tag", "-d", tag)

    first = os.path.join(releases.scratch, "untagged")
    proc = releases.run(["./release", first])
    releases.forget(proc.stderr)
    command = f"git tag -a {tag} -m 'box-volume {version}' {head}"
    said = proc.stdout.splitlines()[-2:]
    if not tally.ok("a release of a commit that no tag names: it names the "
                    "commit, and the command that tags it, last",
                    proc.returncode == 0 and len(said) == 2
                    and head in said[0] and said[1] == f"  {command}",
                    f"\n    want {command!r} last{shown(proc)}"):
        return
    made = releases.run(["sh", "-c", command],
                        env={"GIT_COMMITTER_NAME": "Maintainer",
                             "GIT_COMMITTER_EMAIL": "maintainer@example.org"})
    kind = releases.git("cat-file", "-t", tag).stdout.strip()
    named = releases.git("rev-parse", f"{tag}^{{commit}}").stdout.strip()
    tally.ok(f"its command makes an annotated tag {tag} of that commit",
             (made.returncode, kind, named) == (0, "tag", head),
             f"\n    made a {kind} of {named}{shown(made)}")

    def outside(named, where, change=CHANGED):
        """A commit of CHANGE on HEAD, which the tag's commit, NAMED, does
        not hold, WHERE it is said to be."""
        commit(change)(releases)
        other = releases.git("rev-parse", "HEAD").stdout.strip()
        refused_by_tag(releases, tally, f"a commit {where}",
                       [tag, named, other, own], [f"git checkout {tag}"])

    outside(head, f"after the one that an annotated tag {tag} names")
    tagged(releases, tally, tag, first)
    releases.git("reset", "-q", "--hard", head)
    releases.git("tag", "--delete", tag)
    releases.git("tag", tag, head)
    outside(head, f"after the one that a lightweight tag {tag} names")
    releases.git("reset", "-q", "--hard", head)

    commit(CHANGED)(releases)
    later = releases.git("rev-parse", "HEAD").stdout.strip()
    releases.git("tag", "--delete", tag)
    releases.git("tag", "-a", "-m", tag, tag, later)
    releases.git("reset", "-q", "--hard", head)
    refused_by_tag(releases, tally, f"a commit before the one that the tag "
                   f"{tag} names, which is not told to make a version",
                   [tag, later, head], [f"git checkout {tag}"], never=own)
    # Another change than the tag's commit's, which that commit would be.
    outside(later, f"on a branch beside the one that the tag {tag} names",
            edit("README.md", "\n", "\n\n"))
    shutil.rmtree(first, ignore_errors=True)
    releases.reset_clone()


def tagged(releases, tally, tag, first):
    """The release after git checkout TAG: the same as the release FIRST,
    and nothing said of a tag."""
    releases.git("checkout", "-q", tag)
    second = os.path.join(releases.scratch, "tagged")
    proc = releases.run(["./release", second])
    releases.forget(proc.stderr)
    fault = shown(proc) if proc.returncode else ""
    if not fault:
        with open(os.path.join(second, "SHA256SUMS"), encoding="utf-8") as f:
            sums = f.read()
        if not proc.stdout.endswith(f"\n{sums}"):
            fault = f"\n    want SHA256SUMS last{shown(proc)}"
        elif run(["cmp", f"{first}/SHA256SUMS", f"{second}/SHA256SUMS"],
                 TOP).returncode:
            fault = "\n    the releases differ"
    tally.ok(f"a release after git checkout {tag}: the same, and nothing "
             "said of a tag", not fault, fault)
    shutil.rmtree(second, ignore_errors=True)
    releases.git("checkout", "-q", "-")


def started(releases, command, when, act, cwd=None, env=None, **options):
    """Starts COMMAND, and does ACT to it once it has written WHEN, a line
    of its standard output.  Returns the process, ended, with what it wrote
    on standard output, as far as it was read, and on standard error."""
    with subprocess.Popen(releases.command(command), cwd=cwd or releases.clone,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, env=env or dict(os.environ,
                                                     TMPDIR=releases.tmpdir),
                          **options) as proc:
        said = []
        for line in proc.stdout:
            said.append(line)
            if line == when:
                act(proc)
                if proc.stdout.closed:
                    break
        proc.wait()
        proc.said, proc.err = "".join(said), proc.stderr.read()
    return proc


# what the commit does to its program, and a pattern of what the release
# shows of the step that fails: the Debian package's build, whose tests
# fail or whose compiler does
FAILING = [
    ("a program that fails its tests",
     edit("src/box-volume.cpp", '"\\nResult : %.2f"', '"\\nResult : %.3f"'),
     r"The following tests FAILED:\n(.*\n)*.* - dialogue \(Failed\)"),
    ("a program that does not compile",
     edit("src/box-volume.cpp", "int main()", "int main("),
     r"box-volume\.cpp:\d+:\d+: error: "),
]


def failing_commits(releases, tally):
    """A commit that the Debian package's build fails makes no release: the
    step is named last, with status 1 whatever the build ended with.  A
    file that another writes into OUT as it builds is still there."""
    step = "building the Debian package"
    for number, (name, change, shows) in enumerate(FAILING):
        releases.new_out()
        commit(change)(releases)
        notes = os.path.join(releases.refused, "notes.txt")

        def write_notes(_):
            if number == 0:
                with open(notes, "w", encoding="utf-8") as kept:
                    kept.write("notes\n")
        proc = started(releases, ["./release", "OUT"], f"release: {step}\n",
                       write_notes)
        last = proc.err.rstrip("\n").rsplit("\n", 1)[-1]
        fault = ""
        if proc.returncode != 1 or not re.search(shows, proc.err) or \
                not re.fullmatch(rf"release: no release made: {step} failed; "
                                 r"the builds and their log are kept in \S+",
                                 last):
            fault = f"\n    want status 1, {shows!r}, then the step" \
                f"\n    got  status {proc.returncode}:\n{proc.err}"
        releases.forget(last)
        if number == 0:
            found = os.listdir(releases.refused) \
                if os.path.isdir(releases.refused) else None
            if found != ["notes.txt"]:
                fault += f"\n    want OUT with notes.txt alone: {found}"
            shutil.rmtree(releases.refused, ignore_errors=True)
            name += ", with notes written into OUT, which stay"
        fault += releases.left()
        tally.ok(f"{name}: no release, status 1, and {step} named last",
                 not fault, fault)
        releases.reset_clone()


def failing_check(releases, tally):
    """A check that fails keeps the builds and their log, and leaves
    nothing that looks like a release."""
    lintian = os.path.join(releases.scratch, "lintian")
    os.mkdir(lintian)
    with open(os.path.join(lintian, "lintian"), "w", encoding="utf-8") as f:
        f.write('#!/bin/sh\necho "E: box-volume: planted-error"\nexit 1\n')
    os.chmod(os.path.join(lintian, "lintian"), 0o755)
    releases.new_out()
    proc = releases.run(["./release", "OUT"],
                        env={"PATH": f"{lintian}:{os.environ['PATH']}"})
    last = proc.stderr.rstrip("\n").rsplit("\n", 1)[-1]
    kept = re.findall(r" kept in (\S+)$", last)
    fault = ""
    if proc.returncode != 1 or "planted-error" not in proc.stderr or \
            "checking the packages failed;" not in last:
        fault += f"\n    want the lintian's line, then the step{shown(proc)}"
    elif not os.path.isfile(os.path.join(kept[0], "log")) or \
            os.path.exists(os.path.join(kept[0], "release", "SHA256SUMS")):
        fault += f"\n    want the log kept in {kept[0]}, and no SHA256SUMS"
    releases.forget(last)
    fault += releases.left()
    tally.ok("a check that fails: the step named, the log kept, no "
             "SHA256SUMS, no OUT", not fault, fault)


# the signal, whether it goes to the release's process group, as a
# terminal sends Ctrl-C, and the step that it stops; SIGUSR1 is not
# trapped, and ends the release all the same
INTERRUPTS = [
    (signal.SIGHUP, False, "building the Windows program"),
    (signal.SIGINT, True, "building the Debian package"),
    (signal.SIGTERM, False, "checking the packages"),
    (signal.SIGUSR1, False, "building the Debian package"),
]


def interrupts(releases, tally):
    for number, group, step in INTERRUPTS:
        name = signal.Signals(number).name
        releases.new_out()
        job = []

        def interrupt(proc):
            deadline = time.monotonic() + 60
            while not job and time.monotonic() < deadline:
                time.sleep(0.02)
                job.extend(filter(None, [step_job(proc.pid)]))
            if group:
                os.killpg(proc.pid, number)
            else:
                proc.send_signal(number)
        proc = started(releases, ["./release", "OUT"], f"release: {step}\n",
                       interrupt, preexec_fn=default_signals)
        # What still runs in the step's process group, a moment after the
        # release has ended, or elsewhere with its OUT or a folder in its
        # TMPDIR on its command line.
        still = in_group(job[0], 1) if job else ["the step started nothing"]
        still += run(["pgrep", "-af", "--",
                      f"{releases.refused}|{releases.tmpdir}"],
                     TOP).stdout.splitlines()
        last = proc.err.rstrip("\n").rsplit("\n", 1)[-1]
        kept = re.findall(r" kept in (\S+)$", last)
        fault = ""
        why = "ended by a signal that it does not trap" \
            if number == signal.SIGUSR1 else f"interrupted by {name}"
        if proc.returncode != -number or not re.fullmatch(
                f"release: no release made: {why},? while {step}; the builds "
                r"and their log are kept in \S+", last):
            fault += (f"\n    want to end by {name}, with its own last line"
                      f"\n    got  status {proc.returncode}:\n{proc.err}")
        elif not os.path.isfile(os.path.join(kept[0], "log")):
            fault += f"\n    want its log in {kept[0]}"
        elif still:
            fault += "\n    want nothing of it running, found:\n" + \
                "\n".join(still)
        releases.forget(last)
        fault += releases.left()
        tally.ok(f"{name}{' to its process group' if group else ''} while "
                 f"{step}: the release ends by it, says so last, keeps its "
                 f"log, leaves nothing running and no OUT", not fault, fault)


def ignoring_sigpipe():
    default_signals()
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


def closed_output(releases, tally):
    """./release OUT | head -n 1, whether SIGPIPE kills the release or its
    caller ignores it: the release ends with status 1 when it next writes,
    and says that no release is made, as its standard output was closed;
    it leaves no OUT, and nothing in TMPDIR."""
    for how, preexec in [("", default_signals),
                         (", with SIGPIPE ignored", ignoring_sigpipe)]:
        releases.new_out()
        proc = started(releases, ["./release", "OUT"],
                       "release: making the source tarball\n",
                       lambda proc: proc.stdout.close(), preexec_fn=preexec)
        fault = releases.left()
        if proc.returncode != 1 or not re.fullmatch(
                "release: no release made: its standard output was closed\n",
                proc.err):
            fault += f"\n    want status 1, and the line that says so" \
                f"\n    got  status {proc.returncode}:\n{proc.err}"
        tally.ok(f"release OUT | head -n 1{how}: no release, and told why",
                 not fault, fault)


# SOURCE_DATE_EPOCH at either end of the times that the release takes: the
# first that a zip holds, and an even second of the present, which a zip
# holds as it is; and the date and time that the zip's files must then have
PRESENT = int(time.time()) // 2 * 2
DATES = [
    ("315532800", (1980, 1, 1, 0, 0, 0)),
    (str(PRESENT), time.gmtime(PRESENT)[:6]),
]


def dates(releases, tally):
    """A release dated at either end of what it takes passes sha256sum -c
    and the package checks."""
    for epoch, when in DATES:
        out = os.path.join(releases.scratch, f"dated-{epoch}")
        proc = releases.run(["./release", out],
                            env={"SOURCE_DATE_EPOCH": epoch})
        releases.forget(proc.stderr)
        fault = shown(proc) if proc.returncode else ""
        for command in ([] if fault else
                        [["sha256sum", "--check", "--strict", "SHA256SUMS"],
                         [sys.executable,
                          os.path.join(releases.clone, "tests/packages.py"),
                          out]]):
            check = run(command, out)
            if check.returncode:
                fault += shown(check)
        if not fault:
            (name,) = [n for n in os.listdir(out) if n.endswith(".zip")]
            with zipfile.ZipFile(os.path.join(out, name)) as archive:
                found = {info.date_time for info in archive.infolist()}
            if found != {when}:
                fault = f"\n    want the zip's files dated {when}, " \
                    f"found {sorted(found)}"
        shutil.rmtree(out, ignore_errors=True)
        tally.ok(f"SOURCE_DATE_EPOCH={epoch}: a release that sha256sum -c "
                 "and packages.py pass, its zip dated so", not fault, fault)


def unlike_clone(releases):
    """A clone that differs in all that a builder's may, and the settings
    that would change the packages were they taken: its line ends
    (core.autocrlf=true, as Git for Windows sets it, and README.md and
    NEWS.md with CR LF ones, which git diff does not see), files that git
    does not track, attributes and a smudge filter of the clone's own,
    which git diff does not see either, a home with settings of git, dpkg
    and dpkg-buildpackage, whose hook must not run, and the compilers',
    CMake's and debhelper's variables.  Returns the clone, and the
    environment."""
    scratch = releases.scratch
    crlf = os.path.join(scratch, "crlf")
    subprocess.run(["git", "clone", "-q", "-c", "core.autocrlf=true",
                    "-c", "filter.planted.smudge=tr a-z A-Z",
                    releases.clone, crlf], check=True)
    to_crlf(crlf, "README.md", "NEWS.md")
    os.mkdir(os.path.join(crlf, "build"))
    home = os.path.join(scratch, "home")
    for name, text in {
            "README": "not the commit's\n",
            "LICENSE.md": "not the commit's\n",
            "CMakeCache.txt": "not the commit's\n",
            "build/CMakeCache.txt": "not the commit's\n",
            ".git/info/attributes": "LICENSE export-ignore\n"
                                    "README.md filter=planted\n",
            "../home/.gitconfig": '[tar "tar.gz"]\n\tcommand = gzip -1cn\n',
            "../home/.config/git/attributes": ".clang-format export-ignore\n",
            "../home/.config/dpkg/buildflags.conf":
                "APPEND CXXFLAGS -O3 -fno-inline\n",
            "../home/.config/dpkg/buildpackage.conf":
                f"hook-init=touch {scratch}/hook-ran\n"}.items():
        path = os.path.join(crlf, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return crlf, {"HOME": home, "CXXFLAGS": "-mavx",
                  "CMAKE_BUILD_TYPE": "Debug",
                  "DEB_CXXFLAGS_MAINT_APPEND": "-fno-inline",
                  "DEB_BUILD_OPTIONS": "noopt"}


def same_bytes(releases, tally):
    """The release with a TMPDIR named relative to its folder, which it
    leaves as it found it, and again from a clone unlike the first, on
    tmpfs, with another umask, into a folder whose name begins with "-",
    which says nothing on standard error.  A commit made in that clone as
    the second release starts changes nothing of what it makes or says.
    Returns the first release's folder, or None."""
    out = os.path.join(releases.scratch, "out")
    os.mkdir(os.path.join(releases.clone, "tmp"))
    first = run(["./release", out], releases.clone, {"TMPDIR": "tmp"})
    releases.forget(first.stderr)
    left = os.listdir(os.path.join(releases.clone, "tmp"))
    if not tally.ok("the release, with a relative TMPDIR that it leaves "
                    "empty", first.returncode == 0 and not left,
                    f"\n    left in TMPDIR: {left}{shown(first)}"):
        return None

    crlf, env = unlike_clone(releases)
    elsewhere = os.path.join(crlf, "-elsewhere")

    def commit_now(_):
        with open(os.path.join(crlf, "during.txt"), "w",
                  encoding="utf-8") as during:
            during.write("committed as the release runs\n")
        releases.git("-C", crlf, "add", "during.txt")
        releases.git("-C", crlf, "commit", "-qm", "A commit made meanwhile")
    with tempfile.TemporaryDirectory(dir="/dev/shm") as tmpfs:
        second = started(releases, ["sh", "-c",
                                    'umask 077 && exec ./release -- "$0"',
                                    "-elsewhere"],
                         "release: making the source tarball\n", commit_now,
                         cwd=crlf, env=dict(os.environ, TMPDIR=tmpfs, **env))
        releases.forget(second.err)
    fault = f"\n    status {second.returncode}:\n{second.err}" \
        if second.returncode or second.err else ""
    if not fault and os.path.exists(os.path.join(releases.scratch,
                                                 "hook-ran")):
        fault = "\n    the release ran the hook of the home's dpkg"
    if not fault and run(["cmp", "SHA256SUMS", f"{elsewhere}/SHA256SUMS"],
                         out).returncode:
        fault = "\n    the releases differ"
        if not missing("diffoscope"):
            fault += ", as diffoscope says:\n" + run(
                ["diffoscope", "--exclude-directory-metadata=yes", "--text",
                 "-", out, elsewhere], releases.scratch).stdout
    tally.ok("the same bytes again, from a clone unlike the first, with a "
             "home full of settings, and nothing on standard error", not fault,
             fault)
    tally.check("a commit made in that clone as the release starts: the "
                "release of the commit before, said in the same words",
                second.said.replace(elsewhere, "OUT")
                .replace(" -elsewhere", " OUT"),
                first.stdout.replace(out, "OUT"))
    return out


def dist_target(releases, tally, out):
    """The dist target, which downstreams use, makes the release's tarball,
    also in a tree whose files' line ends alone differ."""
    crlf("README.md", "NEWS.md")(releases)
    proc = releases.run(DIST)
    (name,) = [n for n in os.listdir(out) if n.endswith(".tar.gz")]
    made = os.path.join(releases.scratch, "dist", name)
    fault = shown(proc) if proc.returncode else ""
    if not fault and run(["cmp", made, os.path.join(out, name)],
                         TOP).returncode:
        fault = "\n    its tarball differs from the release's"
    tally.ok("the dist target, with README.md and NEWS.md in CR LF: the "
             "release's tarball", not fault, fault)
    shutil.rmtree(os.path.join(releases.scratch, "dist"), ignore_errors=True)
    releases.reset_clone()


def package_checks(releases, tally, out):
    """The package checks, by this user, on the release, and on copies in
    which a fault is planted; neither leaves anything in TMPDIR."""
    for script in ["packages.py", "package-faults.py"]:
        proc = releases.run([sys.executable,
                             os.path.join(releases.clone, "tests", script),
                             out])
        fault = releases.left()
        if proc.returncode:
            fault += shown(proc)
        tally.ok(f"{script} {out}: passes, and leaves nothing in TMPDIR",
                 not fault, fault)


def readme_command(text, ends):
    """The README's command line 'cmake ... && ENDS'."""
    match = re.search(rf"^cmake -S \. -B build && cmake --build build && "
                      rf"{ends}$", text, re.M)
    return match and match.group(0)


def in_tree(path, change):
    """Changes the text of the file PATH of an unpacked tarball by CHANGE,
    which is given the text and the tarball's version."""
    def apply(tree, version):
        full = os.path.join(tree, path)
        with open(full, encoding="utf-8") as kept:
            text = kept.read()
        with open(full, "w", encoding="utf-8") as kept:
            kept.write(change(text, version))
    return apply


def without(path):
    def apply(tree, _):
        shutil.rmtree(os.path.join(tree, path))
    return apply


def entry(version):
    """An entry of debian/changelog for VERSION, as a distribution's."""
    return (f"box-volume ({version}) unstable; urgency=medium\n\n"
            "  * Packaged by a distribution.\n\n"
            " -- A Packager <packager@example.org>  "
            "Fri, 01 Jan 2027 00:00:00 +0000\n\n")


AHEAD = [in_tree("NEWS.md", lambda text, _: text.replace(NEWS_TOP, NEW_ENTRY,
                                                         1)),
         in_tree("debian/changelog", lambda text, _: entry("99.0.0") + text)]
REVISION = [in_tree("debian/changelog",
                    lambda text, version: entry(f"{version}-1") + text),
            in_tree("debian/source/format", lambda *_: "3.0 (quilt)\n")]
DPKG = ["dpkg-buildpackage", "-b", "-us", "-uc"]

# how a distribution may change the unpacked tarball, and what it then runs,
# which must pass: the README's test command, or Debian's build, which must
# make a package of the version given
TARBALL_BUILDS = [
    ("as it is", [], None, None),
    ("without debian/", [without("debian")], None, None),
    ("with NEWS.md and debian/changelog ahead of project()", AHEAD, None,
     None),
    ("at a Debian revision, in the format 3.0 (quilt)", REVISION, DPKG,
     "{version}-1"),
]


def tarball_builds(releases, tally, tarball_path):
    """The tarball built and tested as each row of TARBALL_BUILDS has it."""
    name = os.path.basename(tarball_path)[:-len(".tar.gz")]
    version = name[len("box-volume-"):]
    for number, (what, changes, command, package) in enumerate(
            TARBALL_BUILDS):
        folder = os.path.join(releases.scratch, f"tarball-{number}")
        os.mkdir(folder)
        subprocess.run(["tar", "-xzf", tarball_path, "-C", folder],
                       check=True)
        tree = os.path.join(folder, name)
        for change in changes:
            change(tree, version)
        case = f"the tarball {what}"
        if command:
            proc = run(command, tree)
            want = f"box-volume_{package.format(version=version)}_"
            built = [n for n in os.listdir(folder)
                     if n.startswith(want) and n.endswith(".deb")]
            tally.ok(f"{case}: {' '.join(command)} builds, tests and makes "
                     f"{want}ARCH.deb", proc.returncode == 0 and built,
                     shown(proc)[-3000:] + f"\n    made {os.listdir(folder)}")
        else:
            readme_tests(tally, case, tree)
        shutil.rmtree(folder)


def readme_tests(tally, case, tree):
    """The README's test command in the unpacked tarball TREE: every test
    passes, or CASE is skipped with what CTest says of the tests that it
    skipped."""
    with open(os.path.join(tree, "README.md"), encoding="utf-8") as readme:
        test = readme_command(readme.read(), "ctest .*")
    proc = run(["sh", "-c", test or "false"], tree)
    skipped = re.findall(r"^ *\d+/\d+ Test +#\d+: (\S+) .*Skipped",
                         proc.stdout, re.M)
    if proc.returncode == 0 and skipped:
        tally.skip(f"{case}: the README's test command",
                   f"CTest skipped {skipped}, as it says why:\n{proc.stdout}")
    else:
        tally.ok(f"{case}: the README's test command, and every test passes",
                 proc.returncode == 0, shown(proc))


def tarball(releases, tally, out):
    """The source tarball: no clone to release; the README's command that
    runs the program in it; and a packager's build of it, in an environment
    of its own and dated as the tarball, which must give the release's
    package."""
    (name,) = [n for n in os.listdir(out) if n.endswith(".tar.gz")]
    (deb,) = [n for n in os.listdir(out) if n.endswith(".deb")]
    unpacked = os.path.join(releases.scratch, "unpacked")
    packager = os.path.join(releases.scratch, "packager")
    for folder in (unpacked, packager):
        os.mkdir(folder)
        subprocess.run(["tar", "-xzf", os.path.join(out, name), "-C", folder],
                       check=True)
    tree = os.path.join(unpacked, name[:-len(".tar.gz")])

    proc = releases.run(["./release", "OUT"], cwd=tree)
    fault = releases.left()
    if proc.returncode != 1 or not re.fullmatch(
            f"release: no release made: .*{re.escape(tree)}.*not a git "
            "repository.*\n", proc.stderr):
        fault += shown(proc)
    tally.ok("refused in the tarball, which is no git clone", not fault,
             fault)

    with open(os.path.join(tree, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    build_and_run = readme_command(text, r"\./build/box-volume")
    proc = run(["sh", "-c", build_and_run or "false"], tree,
               input="2 3 4")
    tally.ok("the README's command that builds and runs the program, in the "
             "tarball", "\nResult : 24.00\n" in proc.stdout, shown(proc))

    tree = os.path.join(packager, name[:-len(".tar.gz")])
    date = str(int(os.stat(os.path.join(tree, "debian/changelog")).st_mtime))
    proc = run(["env", "-i", f"PATH={os.environ['PATH']}",
                f"SOURCE_DATE_EPOCH={date}", f"TMPDIR={os.environ['TMPDIR']}",
                "dpkg-buildpackage", "-b", "-us", "-uc"], tree)
    built = [n for n in os.listdir(packager) if n.endswith(".deb")]
    if proc.returncode:
        tally.ok("a packager's dpkg-buildpackage in the tarball", False,
                 shown(proc)[-3000:])
        return
    with tempfile.TemporaryDirectory(dir=releases.scratch) as tmp:
        lint = run(["lintian", "--no-cfg", "-I", "-E", "--pedantic",
                    *[os.path.join(packager, n) for n in built]],
                   packager, {"TMPDIR": tmp})
    tally.ok("a packager's dpkg-buildpackage in the tarball: the tests run, "
             "lintian says nothing of its packages",
             lint.returncode == 0 and not lint.stdout, shown(lint))
    tally.ok("a packager's dpkg-buildpackage in the tarball: the release's "
             "package, byte for byte",
             run(["cmp", os.path.join(packager, deb),
                  os.path.join(out, deb)], packager).returncode == 0,
             f"\n    {deb} differs from the release's")


def readme_examples(readme):
    """README.txt's examples: from a line "    > COMMAND" to the next line
    that is not indented so, the commands, and the lines that they write."""
    examples, block = [], None
    for line in readme.split("\n"):
        if line.startswith("    "):
            if block is None and line.startswith("    > "):
                block = ([], [])
                examples.append(block)
            if block is not None:
                text = line[4:]
                if text.startswith("> "):
                    block[0].append(text[2:])
                else:
                    block[1].append(text)
        else:
            block = None
    return examples


def under_wine(releases, tally, out):
    """The Windows program under wine, in a prefix of its own: from a pipe,
    and README.txt's examples from a Command Prompt."""
    if missing(wine.WINE64, wine.WINESERVER):
        tally.skip("the Windows archive under wine",
                   f"no {wine.WINE64}: Debian's wine64 brings it")
        return
    (name,) = [n for n in os.listdir(out) if n.endswith("-win64.zip")]
    unpacked = os.path.join(releases.scratch, "windows")
    os.mkdir(unpacked)
    subprocess.run(["cmake", "-E", "tar", "xf", os.path.join(out, name)],
                   cwd=unpacked, check=True)
    top = os.path.join(unpacked, name[:-len(".zip")])
    with wine.prefix() as env:
        proc = subprocess.run([wine.WINE64, "box-volume.exe"], cwd=top,
                              env=env, input=b"2 3 4", capture_output=True,
                              check=False)
        tally.ok("box-volume.exe under wine, from a pipe, in CR LF",
                 b"\r\nResult : 24.00\r\n" in proc.stdout,
                 f"\n    status {proc.returncode}: {proc.stdout!r}")

        with open(os.path.join(top, "README.txt"), encoding="utf-8",
                  newline="") as readme:
            examples = readme_examples(readme.read().replace("\r\n", "\n"))
        for commands, want in examples:
            with open(os.path.join(top, "example.bat"), "w", newline="\r\n",
                      encoding="utf-8") as batch:
                batch.write("@echo off\n" + "\n".join(commands) + "\n")
            # In one stream, as a Command Prompt shows them.
            proc = subprocess.run([wine.WINE64, "cmd", "/c", "example.bat"],
                                  cwd=top, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True,
                                  check=False)
            got = [line.rstrip() for line in
                   proc.stdout.replace("\r", "").split("\n") if line.strip()]
            tally.check(f"README.txt's example {commands!r}, in cmd",
                        got, [line for line in want if line])
        tally.ok("README.txt holds two examples or more", len(examples) >= 2,
                 f": found {len(examples)}")


def main():
    tally = Tally()
    absent = run(["dpkg-checkbuilddeps", "-P", PROFILE], TOP)
    if absent.returncode:
        tally.skip("every case", "the release needs what dpkg-checkbuilddeps "
                   f"-P {PROFILE} names: {absent.stderr.strip()}")
        return tally.close()
    scratch = tempfile.mkdtemp(prefix="release-test-")
    # Nothing that the cases run leaves anything in the caller's TMPDIR.
    os.environ["TMPDIR"] = os.path.join(scratch, "tmp")
    os.mkdir(os.environ["TMPDIR"])
    try:
        releases = Releases(scratch, tally)
        arguments(releases, tally)
        help_commands_for_root(releases, tally)
        refusals(releases, tally)
        new_version(releases, tally)
        tags(releases, tally)
        failing_commits(releases, tally)
        failing_check(releases, tally)
        interrupts(releases, tally)
        closed_output(releases, tally)
        dates(releases, tally)
        out = same_bytes(releases, tally)
        if out:
            dist_target(releases, tally, out)
            package_checks(releases, tally, out)
            tarball(releases, tally, out)
            (name,) = [n for n in os.listdir(out) if n.endswith(".tar.gz")]
            tarball_builds(releases, tally, os.path.join(out, name))
            under_wine(releases, tally, out)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return tally.close()


if __name__ == "__main__":
    if len(sys.argv) != 1:
        sys.exit(__doc__)
    sys.exit(main())
