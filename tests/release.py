#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release as its maintainer meets it: ./release, run by any user and
with no root, in clones of the commit checked out here, without its tags:
its arguments, its help, also where it cannot be written, its refusals and
the ways out that they give, a caller's functions and BASH_ENV, a new
version, the tag of a version, the ends of a release that fails, is
interrupted or loses its standard output, a signal at each command that
writes OUT, OUT a mount point, its dates, the same bytes from a clone
unlike the first and a commit made as it runs, a repository of SHA-256,
the dist target, the package checks, also with a hostile git environment,
the tarball as distributions and packagers build it, and the Windows
archive under wine.  Each case says what it checks as it ends; one whose
tools are missing is skipped, and says why.  TMPDIR is left as it was
found.

usage: release.py
"""

import gzip
import itertools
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
USAGE = "usage: ./release [-u KEYID] [--] OUT"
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
    """The signals, at their defaults, and the process group of its own of
    a release started from a terminal, as a shell's job."""
    os.setpgid(0, 0)
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


class Releases:
    """A clone to release, and what its releases must leave as they found
    it: TMPDIR empty, and no OUT where they made nothing."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.clone = os.path.join(scratch, "clone")
        self.tmpdir = os.path.join(scratch, "tmpdir")
        self.outs = 0
        self.new_out()
        os.mkdir(self.tmpdir)
        # Without the tags of the clone checked out, which would refuse a
        # release of each commit made here at the version of one.
        subprocess.run(["git", "clone", "-q", "--no-tags", TOP, self.clone],
                       check=True)
        # Made at another time than its debian/changelog's, which dates
        # the packages where no SOURCE_DATE_EPOCH is given.
        dated = int(run(["dpkg-parsechangelog", "-S", "Timestamp"],
                        self.clone).stdout) + 3600
        self.git("commit", "-q", "--allow-empty", "-m", "Released by a test",
                 env={"GIT_COMMITTER_DATE": f"{dated} +0000",
                      "GIT_AUTHOR_DATE": f"{dated} +0000"})
        self.head = self.git("rev-parse", "HEAD").stdout.strip()
        self.version = run(["dpkg-parsechangelog", "-S", "Version"],
                           self.clone).stdout.strip()

    def git(self, *args, env=None):
        return run(["git", "-c", "user.name=Maintainer",
                    "-c", "user.email=maintainer@example.org", *args],
                   self.clone, env)

    def reset_clone(self):
        """Gives the clone HEAD's files, and no other file, tag nor stash,
        again.  A file whose line ends alone differ, once staged, is what
        HEAD holds to git, which leaves it as it is: from no index, each
        file is written anew."""
        self.git("reset", "-q", "--hard", self.head)
        os.remove(os.path.join(self.clone, ".git", "index"))
        self.git("reset", "-q", "--hard")
        self.git("clean", "-qfd")
        tags = self.git("tag", "--list").stdout.split()
        if tags:
            self.git("tag", "--delete", *tags)
        self.git("stash", "clear")

    def new_out(self):
        """Gives OUT a folder that no earlier case has written to."""
        self.outs += 1
        self.refused = os.path.join(self.scratch, f"refused-{self.outs}")

    def command(self, words):
        """WORDS, with OUT and SCRATCH for the folders that they name, and
        HEAD_ID for the commit that the clone's HEAD names."""
        return [word.replace("OUT", self.refused)
                .replace("SCRATCH", self.scratch)
                .replace("HEAD_ID", self.head) for word in words]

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
    (["-u"], 2, rf"{re.escape(USAGE)}\n"),
    (["-u", "KEYID"], 2, rf"{re.escape(USAGE)}\n"),
    (["--out=OUT"], 2, rf"(.+\n)*{re.escape(USAGE)}\n"),
    (["OUT", "extra"], 2, rf"{re.escape(USAGE)}\n"),
    ([], 2, rf"{re.escape(USAGE)}\n"),
    ([""], 2, rf"{re.escape(USAGE)}\n"),
]


def arguments(releases, tally):
    for args, status, said in ARGUMENTS:
        releases.new_out()
        proc = releases.run(["./release", *args])
        where, other = (proc.stdout, proc.stderr) if status == 0 \
            else (proc.stderr, proc.stdout)
        fault = releases.left()
        if proc.returncode != status or other or not re.fullmatch(said,
                                                                  where):
            fault += f"\n    want status {status}, and {said!r} alone" \
                f"{shown(proc)}"
        tally.ok(f"release {' '.join(map(repr, args))}: status {status}, "
                 f"and the usage", not fault, fault)


# where --help is written, how the release must end, and what it must say
# on standard error
HELP_UNWRITTEN = [
    ("a full disk", "/dev/full", None, 1,
     "release: cannot write its help: No space left on device\n"),
    ("a pipe with no reader", "pipe", None, -signal.SIGPIPE, ""),
    ("a pipe with no reader, SIGPIPE ignored", "pipe", signal.SIGPIPE, 1,
     "release: cannot write its help: Broken pipe\n"),
]


def help_unwritten(releases, tally):
    """./release --help that cannot be written runs nothing else: it makes
    no scratch folder in TMPDIR, and no folder named --help."""
    for where, to, ignored, status, said in HELP_UNWRITTEN:
        releases.new_out()
        if to == "pipe":
            reader, output = os.pipe()
            os.close(reader)
        else:
            output = os.open(to, os.O_WRONLY)
        proc = subprocess.run(
            ["./release", "--help"], cwd=releases.clone, stdout=output,
            stderr=subprocess.PIPE, text=True, check=False,
            env=dict(os.environ, TMPDIR=releases.tmpdir),
            preexec_fn=ignored and (lambda: signal.signal(ignored,
                                                          signal.SIG_IGN)))
        os.close(output)
        fault = releases.left()
        if os.path.exists(os.path.join(releases.clone, "--help")):
            fault += "\n    it made a folder --help"
        if (proc.returncode, proc.stderr) != (status, said):
            fault += f"\n    want status {status}, {said!r}" \
                f"\n    got  status {proc.returncode}, {proc.stderr!r}"
        tally.ok(f"release --help to {where}: status {status}, and nothing "
                 "else run", not fault, fault)


def given(text):
    """The commands that TEXT gives to run, each on an indented line."""
    return re.findall(r"^  (\S.*)$", text, re.M)


def help_commands_for_root(releases, tally):
    """./release --help, in the clone and in a folder of a path longer than
    a line, gives apt-get update, a cd to the folder, and apt-get build-dep
    of ./ with the release's profile, which apt resolves, with -s, in lines
    that fit 80 columns, but for the cd to a longer path."""
    with tempfile.TemporaryDirectory(dir="/dev/shm") as short:
        long = os.path.join(os.path.realpath(short), "x" * 100)
        os.mkdir(long)
        shutil.copy(os.path.join(releases.clone, "release"), long)
        for where, folder in [("the clone", os.path.realpath(releases.clone)),
                              ("a folder of a path longer than a line",
                               long)]:
            proc = releases.run(["./release", "--help"], cwd=folder)
            want = ["apt-get update", f"cd {folder}", "apt-get build-dep "
                    f"--no-install-recommends -P {PROFILE} ./"]
            got = given(proc.stdout)
            wide = [line for line in proc.stdout.splitlines()
                    if len(line.expandtabs()) > 80 and line != f"  cd {folder}"]
            fault = "" if (proc.returncode, proc.stderr, got, wide) == (
                0, "", want, []) else f"\n    want {want}, in 80 columns" \
                f"\n    got  {got}\n    too wide: {wide}{shown(proc)}"
            if not fault and folder != long and not missing("apt-get"):
                words = want[2].split()
                tried = run([*words[:2], "-s", *words[2:]], folder)
                fault = shown(tried) if tried.returncode else ""
            tally.ok(f"release --help in {where}: apt-get update, a cd, and "
                     "the build-dep of its profile, which apt resolves, in 80 "
                     "columns", not fault, fault)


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
    """Makes SCRATCH/bin a PATH of every program in /usr/bin but TOOL."""
    def change(releases):
        folder = os.path.join(releases.scratch, "bin")
        shutil.rmtree(folder, ignore_errors=True)
        os.mkdir(folder)
        for name in set(os.listdir("/usr/bin")) - {tool}:
            os.symlink(f"/usr/bin/{name}", os.path.join(folder, name))
    return change


def crlf(*paths, folder=None):
    """Gives the files PATHS of FOLDER, or of the clone, CR LF line ends,
    which .gitattributes normalises away: git diff sees no change."""
    def change(releases):
        for path in paths:
            full = os.path.join(folder or releases.clone, path)
            with open(full, "rb") as kept:
                text = kept.read()
            with open(full, "wb") as kept:
                kept.write(text.replace(b"\n", b"\r\n"))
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
# Staged, then undone in the working copy: git diff HEAD sees none of it.
STAGED_ONLY = together(CHANGED, git("add", "NEWS.md"),
                       git("restore", "--worktree", "--source=HEAD",
                           "NEWS.md"))
DIST = ["sh", "-c", 'cmake -S . -B "$0" -DBUILD_TESTING=OFF >/dev/null && '
        'cmake --build "$0" --target dist', "SCRATCH/dist"]
# A time ahead of the clock, even by the end of the tests.
TOMORROW = str(int(time.time()) + 86400)


def dated(epoch):
    """The release, given EPOCH for SOURCE_DATE_EPOCH, which it tests last."""
    return ["env", f"SOURCE_DATE_EPOCH={epoch}", "./release", "OUT"]


def changelog_dated(epoch):
    """Commits debian/changelog with its top entry dated EPOCH."""
    def change(releases):
        full = os.path.join(releases.clone, "debian/changelog")
        with open(full, encoding="utf-8") as kept:
            text = kept.read()
        day = time.strftime("%a, %d %b %Y %H:%M:%S +0000",
                            time.gmtime(int(epoch)))
        with open(full, "w", encoding="utf-8") as kept:
            kept.write(re.sub(r"(?m)^( -- .*>  ).*$", rf"\g<1>{day}", text,
                              count=1))
        releases.git("commit", "-qam", "A changelog of another date")
    return change


def conflict(*args):
    """Commits a change of README.md on a branch beside HEAD and another on
    HEAD, then runs git with ARGS, which meets the conflict."""
    def change(releases):
        releases.git("checkout", "-qb", "beside")
        edit("README.md", "\n", "\nbeside\n")(releases)
        releases.git("commit", "-qam", "A change beside")
        releases.git("checkout", "-q", "-")
        edit("README.md", "\n", "\nhere\n")(releases)
        releases.git("commit", "-qam", "A change here")
        releases.git(*args)
        releases.git("branch", "-qD", "beside")
    return change


def stash_pop_conflict(releases):
    """A change stashed, another of the same line committed, and the stash
    popped, which conflicts and keeps the stash."""
    edit("README.md", "\n", "\nstashed\n")(releases)
    releases.git("stash", "-q")
    commit(edit("README.md", "\n", "\ncommitted\n"))(releases)
    releases.git("stash", "pop", "-q")


def replaced_head(releases):
    """A change staged, and committed as a commit that git replace shows in
    the place of HEAD, so that git sees none of it."""
    together(edit("README.md", "\n", "\n\n"), git("add", "README.md"))(
        releases)
    tree = releases.git("write-tree").stdout.strip()
    other = releases.git("commit-tree", "-p", "HEAD", "-m", "Hidden",
                         tree).stdout.strip()
    releases.git("replace", releases.head, other)


# A function that a caller exports, as bash writes it into the environment,
# which leaves a mark where it runs.
def exported(name, then):
    return f"BASH_FUNC_{name}%%=() {{ touch SCRATCH/ran; {then}; }}"


CLEAN = ["env", "-i", f"PATH={os.environ['PATH']}", "TMPDIR=SCRATCH/tmpdir"]


RELEASE = ["./release", "OUT"]
RANGE = r"315532800 \(1980-01-01\)"
ABSENT = "box-volume-absent (>= 2)"
# what is refused or passed, what is changed first, the command, a pattern
# or a tuple of them of the cause that its standard error must name, as
# refusal_faults checks it; and the commands of the way out that it gives,
# each on a line of its own, which the row runs: git must then see the tree
# as HEAD.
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
    ("a change that a replace ref hides", replaced_head, RELEASE,
     (r"refs/replace/HEAD_ID", r"^in the index:\nM\tREADME\.md$"),
     ["git replace -d HEAD_ID", "git stash"]),
    ("a change that a replace ref hides, by the dist target", replaced_head,
     DIST, (r"refs/replace/HEAD_ID", r"^in the index:\nM\tREADME\.md$"),
     ["git replace -d HEAD_ID", "git stash"]),
    ("a merge in conflict", conflict("merge", "-q", "beside"), RELEASE,
     r"^U\tREADME\.md$", ["git merge --abort", "git stash"]),
    ("a cherry-pick in conflict", conflict("cherry-pick", "beside"), RELEASE,
     r"^U\tREADME\.md$", ["git cherry-pick --abort", "git stash"]),
    ("a git stash pop in conflict", stash_pop_conflict, RELEASE,
     r"^U\tREADME\.md$", ["git reset --merge", "git stash"]),
    ("a file added with git add -N",
     together(put("clone/new file.txt", "new\n"),
              git("add", "-N", "new file.txt")), RELEASE,
     r"^A\tnew file\.txt$",
     ["git restore --staged -- 'new file.txt'", "git stash"]),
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
     ["env", "PATH=SCRATCH/bin", "./release", "OUT"],
     (r"\bdpkg-checkbuilddeps\b", "^  apt-get update$")),
    ("no git", path_without("git"),
     ["env", "PATH=SCRATCH/bin", "./release", "OUT"],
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
    ("a SOURCE_DATE_EPOCH of tomorrow, shown as a date", None,
     dated(TOMORROW), f"'{TOMORROW}' \\(\\d{{4}}-\\d\\d-\\d\\d "
     r"\d\d:\d\d:\d\d UTC\).*the present, \d+ \(\d{4}-"),
    ("a SOURCE_DATE_EPOCH past any machine's integers", None,
     dated("9" * 20), "'9{20}'"),
    ("a debian/changelog dated before 1980, for SOURCE_DATE_EPOCH",
     changelog_dated(315532799), RELEASE,
     r"changelog's date.*'315532799' \(1979-12-31 23:59:59 UTC\)"),
    ("a debian/changelog dated tomorrow, for SOURCE_DATE_EPOCH",
     changelog_dated(TOMORROW), RELEASE,
     f"changelog's date.*'{TOMORROW}'"),
    # The caller's functions and BASH_ENV run nowhere in the release: it is
    # refused for the date, after every git but the tarball's.
    ("nothing of a function git exported alone", None,
     [*CLEAN, exported("git", 'command git "$@"'), *dated("1")],
     "SOURCE_DATE_EPOCH is '1'"),
    ("nothing of functions grep, compgen and git beside a variable", None,
     [*CLEAN, "FOO=1", exported("grep", "return 1"),
      exported("compgen", "return 0"), exported("git", 'command git "$@"'),
      *dated("1")], "SOURCE_DATE_EPOCH is '1'"),
    ("nothing of a BASH_ENV", put("bash-env", "touch SCRATCH/ran\n"),
     ["env", "BASH_ENV=SCRATCH/bash-env", *dated("1")],
     "SOURCE_DATE_EPOCH is '1'"),
    ("a project() VERSION quoted, taken as the version",
     commit(edit("CMakeLists.txt", "\tVERSION ", '\tVERSION "'),
            edit("CMakeLists.txt", "\n\tDESCRIPTION", '"\n\tDESCRIPTION')),
     dated("1"), "SOURCE_DATE_EPOCH is '1'"),
    ("a project() VERSION of another form",
     commit(edit("CMakeLists.txt", "\tVERSION ", "\tVERSION ${V}#")),
     RELEASE, r"VERSION in CMakeLists\.txt of [0-9a-f]+ is '\$\{V\}#"),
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
     "^release: no release made: mktemp: .*/etc/passwd/"),
]


def refusal_faults(releases, proc, causes, commands=(), never=None):
    """What is wrong with PROC as a refusal before any build: a failure,
    with status 1 and a first line that says that no release is made where
    it is the release's; CAUSES, patterns, and not NEVER, on its standard error,
    and each of COMMANDS on a line of its own; no build, no warning of
    git's, and OUT and TMPDIR as it found them."""
    fault = releases.left()
    if "./release" in proc.args and (proc.returncode != 1 or not re.match(
            "release: no release made: ", proc.stderr)):
        fault += "\n    want status 1, and a first line that no release is " \
            "made, and why"
    fault += "\n    want a failure" if not proc.returncode else ""
    fault += "".join(f"\n    want {cause!r}" for cause in causes
                     if not re.search(cause, proc.stderr, re.M))
    fault += "".join(f"\n    want {line!r} on a line of its own"
                     for line in commands if line not in given(proc.stderr))
    if never and re.search(never, proc.stderr):
        fault += f"\n    want no {never!r}"
    if re.search("^warning: |^release: building", proc.stdout + proc.stderr,
                 re.M):
        fault += "\n    want no build, and no warning of git's"
    return fault + shown(proc) if fault else ""


def refusals(releases, tally):
    for name, change, command, causes, *way_out in REFUSALS:
        releases.new_out()
        if change:
            change(releases)
        proc = releases.run(command)
        commands = releases.command(way_out[0] if way_out else [])
        fault = refusal_faults(releases, proc, releases.command(
            causes if isinstance(causes, tuple) else (causes,)), commands)
        ran = os.path.join(releases.scratch, "ran")
        if os.path.exists(ran):
            fault += "\n    a function or BASH_ENV of the caller's ran"
            os.remove(ran)
        notes = os.path.join(releases.scratch, "notes")
        if os.path.exists(notes) and os.listdir(notes) != ["notes.txt"]:
            fault += f"\n    it wrote into {notes}: {os.listdir(notes)}"
        for line in commands if not fault else []:
            step = releases.run(["sh", "-c", line])
            fault += shown(step) if step.returncode else ""
        if commands and not fault:
            left = releases.git("status", "--porcelain",
                                "--untracked-files=no").stdout
            fault += f"\n    then git status: {left}" if left else ""
        tally.ok(f"refused before any build: {name}"
                 f"{', and the way out that it gives' if commands else ''}",
                 not fault, fault)
        releases.forget(proc.stderr)
        releases.reset_clone()
    shutil.rmtree(os.path.join(releases.scratch, "dist"), ignore_errors=True)


def dch_command(version):
    """The command that HACKING.md gives for a new entry of
    debian/changelog, for VERSION."""
    with open(os.path.join(TOP, "HACKING.md"), encoding="utf-8") as hacking:
        match = re.search(r"^ *(dch .*)VERSION( .*)$", hacking.read(), re.M)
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
    made = sorted(re.sub(r"_99\.0\.0_.*\.deb$", "_99.0.0_ARCH.deb", name)
                  for name in (os.listdir(out) if os.path.isdir(out) else []))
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
    """The release of the clone, refused before any build: its first line
    names each of CAUSES, each of COMMANDS stands on a line of its own, and
    NEVER, a pattern of what would mislead in this case, is nowhere."""
    releases.new_out()
    proc = releases.run(["./release", "OUT"])
    first = proc.stderr.split("\n", 1)[0]
    fault = refusal_faults(releases, proc, [], commands, never)
    fault += "".join(f"\n    want {cause!r} in its first line{shown(proc)}"
                     for cause in causes if cause not in first)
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
    releases.reset_clone()

    # A tag of the next version, put on the last commit of this one.
    commit(NEW_VERSION, NEW_NOTES, edit("debian/changelog", "",
                                        entry("99.0.0")))(releases)
    releases.git("tag", "v99.0.0", "HEAD~1")
    refused_by_tag(releases, tally, "a tag v99.0.0 of a commit of version "
                   f"{version}", ["v99.0.0", "99.0.0", version],
                   ["git tag -d v99.0.0"])
    removed = releases.run(["sh", "-c", "git tag -d v99.0.0"])
    tally.ok("its way out, git tag -d v99.0.0, removes the tag",
             removed.returncode == 0 and not releases.git(
                 "tag", "--list", "v99.0.0").stdout, shown(removed))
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
    with open(os.path.join(first, "SHA256SUMS"), encoding="utf-8") as f:
        sums = f.read()
    if not fault and not proc.stdout.endswith(f"\n{sums}"):
        fault = f"\n    want the first release's SHA256SUMS last{shown(proc)}"
    tally.ok(f"a release after git checkout {tag}: the same, and nothing "
             "said of a tag", not fault, fault)
    shutil.rmtree(second, ignore_errors=True)
    releases.git("checkout", "-q", "-")


def started(releases, command, when, act, cwd=None, env=None, **options):
    """Starts COMMAND, and does ACT to it once it writes the line WHEN; the
    process, ended, with what it wrote, as far as it was read."""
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


def tool(folder, name, before):
    """Makes FOLDER hold a program NAME that runs the shell's commands
    BEFORE, then the program NAME that PATH finds now."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as script:
        script.write(f'#!/bin/sh\n{before}\nexec {shutil.which(name)} "$@"\n')
    os.chmod(path, 0o755)


def planted_lintian(releases):
    """Makes SCRATCH/lintian hold a lintian that fails whatever it checks."""
    folder = os.path.join(releases.scratch, "lintian")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "lintian"), "w", encoding="utf-8") as f:
        f.write('#!/bin/sh\necho "E: box-volume: planted-error"\nexit 1\n')
    os.chmod(os.path.join(folder, "lintian"), 0o755)


def another_writes(name):
    """Writes the file NAME, in which VERSION stands for the clone's
    version, into OUT, as another may while the release runs."""
    def act(proc, releases, job):
        path = os.path.join(releases.refused,
                            name.replace("VERSION", releases.version))
        with open(path, "w", encoding="utf-8") as kept:
            kept.write("another's\n")
    act.writes = name
    return act


notes = another_writes("notes.txt")


def closed(proc, releases, job):
    """Closes the release's standard output, as head -n 1 does."""
    proc.stdout.close()


def signalled(number, group=False):
    """Sends the signal NUMBER to the release, or to its process group, as
    a terminal sends Ctrl-C, once the step's job runs a program in it."""
    def act(proc, releases, job):
        deadline = time.monotonic() + 60
        while not job and time.monotonic() < deadline:
            time.sleep(0.02)
            job.extend(filter(None, [step_job(proc.pid)]))
        (os.killpg if group else os.kill)(proc.pid, number)
    act.signal = number
    return act


DEB = "building the Debian package"
KEPT = r"; the builds and their log are kept in \S+"
# What each step writes last into the log, which a step that an interrupt
# ended must not have reached.
STEP_ENDS = {DEB: "dpkg-buildpackage: info: binary-only upload",
             "building the Windows program": "-win64/./box-volume.exe",
             "checking the packages": ": as they must be"}
# how the release is made to fail: what is changed first, the command, the
# step at which ACT is done to it, the status due, a pattern of why it must
# say last that it made no release, and one of what its log must show
ENDS = [
    ("a program that fails its tests, with notes written into OUT",
     commit(edit("src/box-volume.cpp", '"\\nResult : %.2f"',
                 '"\\nResult : %.3f"')), RELEASE, DEB, notes, 1,
     f"{DEB} failed{KEPT}",
     r"The following tests FAILED:\n(.*\n)*.* - dialogue \(Failed\)"),
    ("a program that does not compile",
     commit(edit("src/box-volume.cpp", "int main()", "int main(")), RELEASE,
     DEB, None, 1, f"{DEB} failed{KEPT}", r"box-volume\.cpp:\d+:\d+: error: "),
    ("a check that fails", planted_lintian,
     ["sh", "-c", 'PATH="$0:$PATH" exec ./release OUT', "SCRATCH/lintian"],
     "checking the packages", None, 1, f"checking the packages failed{KEPT}",
     "planted-error"),
    ("SIGHUP", None, RELEASE, "building the Windows program",
     signalled(signal.SIGHUP), -signal.SIGHUP,
     f"interrupted by SIGHUP while building the Windows program{KEPT}", ""),
    ("SIGINT to its process group", None, RELEASE, DEB,
     signalled(signal.SIGINT, group=True), -signal.SIGINT,
     f"interrupted by SIGINT while {DEB}{KEPT}", ""),
    ("SIGTERM", None, RELEASE, "checking the packages",
     signalled(signal.SIGTERM), -signal.SIGTERM,
     f"interrupted by SIGTERM while checking the packages{KEPT}", ""),
    ("SIGUSR1", None, RELEASE, DEB, signalled(signal.SIGUSR1),
     -signal.SIGUSR1, f"interrupted by SIGUSR1 while {DEB}{KEPT}", ""),
    ("a file of a package's name, written into OUT by another", None,
     RELEASE, DEB, another_writes("box-volume-VERSION.tar.gz"), 1,
     r"another wrote \S+/box-volume-[\d.]+\.tar\.gz as the release ran; "
     "it is kept", ""),
    ("a standard output closed after one line, as by | head -n 1", None,
     RELEASE, "making the source tarball", closed, 1,
     "its standard output cannot be written: Broken pipe", ""),
    ("the same, with SIGPIPE ignored", None,
     ["sh", "-c", "trap '' PIPE && exec ./release OUT"],
     "making the source tarball", closed, 1,
     "its standard output cannot be written: Broken pipe", ""),
]


def log_of(kept):
    with open(os.path.join(kept, "log"), encoding="utf-8",
              errors="replace") as log:
        return log.read()


def ends(releases, tally):
    """A release that fails, is interrupted or loses its standard output
    ends with the status due, and says last why it made no release; it
    keeps the builds and their log, where it says so, with no SHA256SUMS,
    and leaves nothing running: nothing in the step's process group, nothing
    with its OUT or TMPDIR on its command line.  A step that a signal
    interrupts is ended, not left to finish.  Of OUT, it removes only what
    it wrote: what another wrote into it stays, as it was written."""
    for name, change, command, step, act, status, why, shows in ENDS:
        releases.new_out()
        if change:
            change(releases)
        job = []
        proc = started(releases, command, f"release: {step}\n",
                       lambda proc: act and act(proc, releases, job),
                       preexec_fn=default_signals)
        still = in_group(job[0], 1) if job else \
            ["the step started nothing"] if hasattr(act, "signal") else []
        still += run(["pgrep", "-af", "--",
                      f"{releases.refused}|{releases.tmpdir}"],
                     TOP).stdout.splitlines()
        last = proc.err.rstrip("\n").rsplit("\n", 1)[-1]
        kept = re.findall(r" kept in (\S+)$", last)
        fault = ""
        if proc.returncode != status or not re.fullmatch(
                f"release: no release made: {why}", last) or \
                not re.search(shows, proc.err):
            fault = f"\n    want status {status}, {why!r} last, {shows!r}" \
                f"\n    got  status {proc.returncode}:\n{proc.err}"
        elif kept and (not os.path.isfile(os.path.join(kept[0], "log")) or
                       os.path.exists(os.path.join(kept[0], "release",
                                                   "SHA256SUMS"))):
            fault += f"\n    want the log kept in {kept[0]}, and no SHA256SUMS"
        elif still:
            fault += "\n    want nothing of it running, found:\n" + \
                "\n".join(still)
        elif kept and job and STEP_ENDS[step] in log_of(kept[0]):
            fault += f"\n    want the step ended, found {STEP_ENDS[step]!r} " \
                "in its log"
        releases.forget(last)
        if hasattr(act, "writes"):
            written = act.writes.replace("VERSION", releases.version)
            found = {name: open(os.path.join(releases.refused, name),
                                "rb").read()[:20]
                     for name in os.listdir(releases.refused)} \
                if os.path.isdir(releases.refused) else None
            if found != {written: b"another's\n"}:
                fault += f"\n    want OUT with {written} alone, as " \
                    f"written: {found}"
            shutil.rmtree(releases.refused, ignore_errors=True)
        fault += releases.left()
        tally.ok(f"{name}, at {step}: no release, status {status}, and why "
                 "said last", not fault, fault)
        releases.reset_clone()


# The programs that change OUT as the release writes it, and the signals
# sent in turn, one at each run of them that names OUT: those that end by
# default, caught by the release, among them one that bash traps for no
# shell of its own.
WRITERS = ["mkdir", "mktemp", "cp", "mv", "rmdir"]
WRITING_SIGNALS = [signal.SIGTERM, signal.SIGUSR1, signal.SIGALRM,
                   signal.SIGXFSZ, signal.SIGHUP, signal.SIGINT]


def whole_or_none(out, packages):
    """What is wrong with OUT, which must be as it was found, absent, or a
    release whole: PACKAGES and SHA256SUMS over them, and nothing else."""
    if not os.path.exists(out):
        return ""
    found = sorted(os.listdir(out))
    if found != sorted(packages + ["SHA256SUMS"]):
        return f"\n    want no {out}, or a release whole; found {found}"
    check = run(["sha256sum", "--check", "--strict", "SHA256SUMS"], out)
    return shown(check) if check.returncode else ""


def writing_signals(releases, tally, made, key=None, env=None):
    """A signal at each run of a command that changes OUT, as the release
    makes it, stages the packages in it and moves them into place, ends
    the release by that signal, and leaves OUT as it found it, absent, or,
    once the release is made, whole.  MADE is a release of the same
    commit, for its files' names, signed by KEY, where one is given, in
    the environment that ENV adds to; the run in which no command is left
    to signal makes the release."""
    packages = sorted(n for n in os.listdir(made) if n != "SHA256SUMS")
    folder = os.path.join(releases.scratch, "writers")
    out = os.path.join(releases.scratch, "signalled")
    for tool_name in WRITERS:
        tool(folder, tool_name, f"""case " $* " in *" {out}"*)
    n=$(($(cat {folder}/count) + 1)) && echo $n >{folder}/count &&
    if [ $n = "$(cat {folder}/at)" ]; then
        echo "{tool_name} $*" >{folder}/sent && kill -s "$(cat {folder}/signal)" "$(cat {folder}/pid)"
    fi
esac""")
    for at in itertools.count(1):
        number = WRITING_SIGNALS[(at - 1) % len(WRITING_SIGNALS)]
        for name, text in [("count", "0"), ("at", str(at)),
                           ("signal", number.name[3:])]:
            put(f"writers/{name}", text + "\n")(releases)
        sent = os.path.join(folder, "sent")
        if os.path.exists(sent):
            os.remove(sent)
        with subprocess.Popen(["./release", *(["-u", key] if key else []),
                               out], cwd=releases.clone,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, env=dict(
                                  os.environ, TMPDIR=releases.tmpdir,
                                  PATH=f"{folder}:{os.environ['PATH']}",
                                  **(env or {})),
                              preexec_fn=default_signals) as proc:
            put("writers/pid", f"{proc.pid}\n")(releases)
            said, err = proc.communicate()
        releases.forget(err)
        if not os.path.exists(sent):
            fault = whole_or_none(out, packages) + (
                "" if proc.returncode == 0 and os.path.exists(out)
                else shown(proc))
            tally.ok(f"the release with no signal left to send, after "
                     f"{at - 1} that change OUT: made", not fault, fault)
            shutil.rmtree(out, ignore_errors=True)
            return
        with open(sent, encoding="utf-8") as kept:
            command = kept.read().strip().replace(out, "OUT") \
                .replace(releases.tmpdir, "TMPDIR")
        fault = whole_or_none(out, packages) + releases.left()
        if proc.returncode != -number:
            fault += f"\n    want the status of {number.name}{shown(proc)}"
        tally.ok(f"{number.name} at '{command}': OUT as found, or whole",
                 not fault, fault + (f"\n{said}{err}" if fault else ""))
        shutil.rmtree(out, ignore_errors=True)
        if at > 30:
            tally.ok("the commands that change OUT end", False, "")
            return


def gpg_key(env, name, usage):
    """Makes a key of NAME, for USAGE, with no passphrase, in the gpg home
    that ENV names, and returns its fingerprint."""
    uid = f"{name} <{name.replace(' ', '-')}@example.org>"
    run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key", uid,
         "ed25519", usage, "never"], TOP, env)
    listed = run(["gpg", "--with-colons", "--list-secret-keys", uid], TOP,
                 env).stdout
    return re.search(r"^fpr:+([0-9A-F]+):", listed, re.M).group(1)


def signed(releases, tally, out):
    """./release -u KEYID, with a key made for the test in a gpg home of its
    own: refused before any build for a key that gpg does not have or that
    cannot sign, in gpg's words; else each package's signature, which gpgv
    verifies with the public key alone, beside the packages of the release
    OUT, whose SHA256SUMS it keeps and which has none; and the tag command
    that it prints makes a tag that git verify-tag accepts.  packages.py
    passes it, and knows no key.  Returns the
    signed release, its key and the environment that names its gpg home,
    or None."""
    if missing("gpg", "gpgv"):
        tally.skip("a signed release", "no gpg or gpgv: Debian's gpg and "
                   "gpgv bring them")
        return None
    home = os.path.join(releases.scratch, "gnupg")
    os.mkdir(home, 0o700)
    env = {"GNUPGHOME": home}
    key = gpg_key(env, "box-volume test", "sign")
    for what, other, cause in [
            ("a key that gpg lacks", "0123456789ABCDEF0123456789ABCDEF01234567",
             "No secret key"),
            ("a key that cannot sign", gpg_key(env, "certify only", "cert"),
             "Unusable secret key")]:
        releases.new_out()
        proc = releases.run(["./release", "-u", other, "OUT"], env=env)
        fault = refusal_faults(releases, proc, [f"{other}.*\n(.*\n)*gpg: "
                                                f".*{cause}"])
        tally.ok(f"refused before any build: -u with {what}, in gpg's words",
                 not fault, fault)

    keyring = os.path.join(releases.scratch, "maintainer.gpg")
    with open(keyring, "wb") as public:
        public.write(subprocess.run(["gpg", "--export", key], check=True,
                                    capture_output=True,
                                    env=dict(os.environ, **env)).stdout)
    made = os.path.join(releases.scratch, "signed")
    release = releases.run(["./release", "-u", key, made], env=env)
    releases.forget(release.stderr)
    if not tally.ok("a release signed with -u", release.returncode == 0,
                    shown(release)):
        return None
    packages = sorted(n for n in os.listdir(out) if n != "SHA256SUMS")
    tally.check("an unsigned release has no signature",
                [n for n in os.listdir(out) if n.endswith(".asc")], [])
    tally.check("the signed release: each package and its FILE.asc",
                sorted(os.listdir(made)),
                sorted(packages + [p + ".asc" for p in packages]
                       + ["SHA256SUMS"]))
    empty = os.path.join(releases.scratch, "no-gnupg")
    os.mkdir(empty, 0o700)
    for name in packages:
        proc = run(["gpgv", "--keyring", keyring, f"{name}.asc", name], made,
                   {"GNUPGHOME": empty})
        tally.ok(f"gpgv {name}.asc, with the public key alone",
                 proc.returncode == 0, shown(proc))
    same = run(["cmp", os.path.join(out, "SHA256SUMS"),
                os.path.join(made, "SHA256SUMS")], TOP)
    tally.ok("the signed release's SHA256SUMS, the unsigned one's",
             same.returncode == 0, shown(same))
    checked = releases.run([sys.executable, os.path.join(
        releases.clone, "tests", "packages.py"), made])
    tally.ok("packages.py passes the signed release", checked.returncode == 0,
             shown(checked))

    command = release.stdout.splitlines()[-1]
    tagged = releases.run(["sh", "-c", command], env=dict(
        env, GIT_COMMITTER_NAME="Maintainer",
        GIT_COMMITTER_EMAIL="maintainer@example.org"))
    verified = releases.run(["git", "verify-tag", f"v{releases.version}"],
                            env=env)
    tally.ok("the tag command that a signed release prints, "
             f"{command.strip()!r}, makes a tag that git verify-tag accepts",
             command.startswith("  git tag -s -u ") and tagged.returncode
             == verified.returncode == 0, shown(tagged) + shown(verified))
    releases.reset_clone()
    return made, key, env


def mount_point(releases, tally, made):
    """An empty folder that is a mount point, as a container's volume is,
    serves as OUT, in a mount and user namespace of its own, where this
    user is root: the release of MADE's commit, byte for byte."""
    if run(["unshare", "-rm", "true"], TOP).returncode:
        tally.skip("OUT a mount point", "unshare -rm fails here, as no "
                   "user namespace can be made")
        return
    out = os.path.join(releases.scratch, "mounted")
    sums = os.path.join(releases.scratch, "mounted-sums")
    os.mkdir(out)
    proc = releases.run(["unshare", "-rm", "sh", "-c",
                         'mount -t tmpfs tmpfs "$0" && ./release "$0" && '
                         'cp "$0/SHA256SUMS" "$1"', out, sums])
    releases.forget(proc.stderr)
    same = run(["cmp", os.path.join(made, "SHA256SUMS"), sums], TOP)
    tally.ok("OUT an empty mount point: the release, byte for byte",
             proc.returncode == same.returncode == 0,
             shown(proc) + shown(same))
    shutil.rmtree(out, ignore_errors=True)


def sha256_repository(releases, tally):
    """The release of the clone's files, committed in a repository whose
    objects are named by SHA-256, in 64 hex digits, which its tarball holds
    and packages.py takes."""
    repository = os.path.join(releases.scratch, "sha256")
    out = os.path.join(releases.scratch, "sha256-out")
    subprocess.run(["git", "init", "-q", "--object-format=sha256",
                    repository], check=True)
    subprocess.run(f"git -C {releases.clone} archive HEAD | tar -x -C "
                   f"{repository}", shell=True, check=True)
    for args in [["add", "-A"], ["commit", "-qm", "The files, in SHA-256"]]:
        releases.git("-C", repository, *args)
    proc = run(["./release", out], repository,
               {"TMPDIR": releases.tmpdir})
    releases.forget(proc.stderr)
    fault = shown(proc) if proc.returncode else ""
    if not fault:
        (name,) = [n for n in os.listdir(out) if n.endswith(".tar.gz")]
        with gzip.open(os.path.join(out, name)) as tarball:
            named = subprocess.run(["git", "get-tar-commit-id"],
                                   input=tarball.read(10240),
                                   capture_output=True, check=False)
        if not re.fullmatch(rb"[0-9a-f]{64}\n", named.stdout):
            fault = f"\n    want a commit id of 64 digits, found {named}"
    tally.ok("a repository of SHA-256: the release is made, and its tarball "
             "names the commit in 64 hex digits", not fault, fault)
    shutil.rmtree(out, ignore_errors=True)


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
    """A clone that differs in all that a builder's may, with settings that
    would change the packages were they read: core.autocrlf=true, as Git
    for Windows sets it, README.md and NEWS.md in CR LF, files that git does
    not track, attributes and a smudge filter of the clone's own, a home
    with settings of git, dpkg and dpkg-buildpackage, whose hook must not
    run, and the compilers', CMake's and debhelper's variables.  Returns
    the clone, and the environment."""
    scratch = releases.scratch
    other = os.path.join(scratch, "crlf")
    subprocess.run(["git", "clone", "-q", "-c", "core.autocrlf=true",
                    "-c", "filter.planted.smudge=tr a-z A-Z",
                    releases.clone, other], check=True)
    crlf("README.md", "NEWS.md", folder=other)(releases)
    home = os.path.join(scratch, "home")
    stray = "not the commit's\n"
    for name, text in {
            "crlf/README": stray, "crlf/LICENSE.md": stray,
            "crlf/CMakeCache.txt": stray, "crlf/build/CMakeCache.txt": stray,
            "crlf/.git/info/attributes": "LICENSE export-ignore\n"
                                         "README.md filter=planted\n",
            "home/.gitconfig": '[tar "tar.gz"]\n\tcommand = gzip -1cn\n',
            "home/.config/git/attributes": ".clang-format export-ignore\n",
            "home/.config/dpkg/buildflags.conf":
                "APPEND CXXFLAGS -O3 -fno-inline\n",
            "home/.config/dpkg/buildpackage.conf":
                f"hook-init=touch {scratch}/hook-ran\n"}.items():
        put(name, text)(releases)
    return other, {"HOME": home, "CXXFLAGS": "-mavx",
                  "CMAKE_BUILD_TYPE": "Debug",
                  "DEB_CXXFLAGS_MAINT_APPEND": "-fno-inline",
                  "DEB_BUILD_OPTIONS": "noopt"}


def same_bytes(releases, tally):
    """The release with a TMPDIR named relative to its folder, which it
    leaves as it found it, and again from a clone unlike the first, on
    tmpfs, with another umask, into a folder whose name begins with "-",
    which says nothing on standard error.  A commit made in that clone as
    the second release starts changes nothing of what it makes or says,
    whether the release's date runs it, between the tree test and the
    tarball, or it comes as the tarball is made.  Returns the first
    release's folder, or None."""
    out = os.path.join(releases.scratch, "out")
    os.mkdir(os.path.join(releases.clone, "tmp"))
    first = run(["./release", out], releases.clone, {"TMPDIR": "tmp"})
    releases.forget(first.stderr)
    left = os.listdir(os.path.join(releases.clone, "tmp"))
    if not tally.ok("the release, with a relative TMPDIR that it leaves "
                    "empty", first.returncode == 0 and not left,
                    f"\n    left in TMPDIR: {left}{shown(first)}"):
        return None

    other, env = unlike_clone(releases)
    elsewhere = os.path.join(other, "-elsewhere")
    tools = os.path.join(releases.scratch, "committing")
    tool(tools, "date", f"""[ -e {tools}/done ] || {{
    touch {tools}/done && echo before >{other}/before.txt &&
    git -C {other} add before.txt &&
    git -C {other} -c user.name=M -c user.email=m@example.org \\
        commit -qm "A commit made before the tarball"
}} >&2""")
    env["PATH"] = f"{tools}:{os.environ['PATH']}"

    def commit_now(_):
        put("crlf/during.txt", "committed as the release runs\n")(releases)
        releases.git("-C", other, "add", "during.txt")
        releases.git("-C", other, "commit", "-qm", "A commit made meanwhile")
    with tempfile.TemporaryDirectory(dir="/dev/shm") as tmpfs:
        second = started(releases, ["sh", "-c",
                                    'umask 077 && exec ./release -- "$0"',
                                    "-elsewhere"],
                         "release: making the source tarball\n", commit_now,
                         cwd=other, env=dict(os.environ, TMPDIR=tmpfs, **env))
        releases.forget(second.err)
    fault = f"\n    status {second.returncode}:\n{second.err}" \
        if second.returncode or second.err else ""
    if not fault and os.path.exists(os.path.join(releases.scratch,
                                                 "hook-ran")):
        fault = "\n    the release ran the hook of the home's dpkg"
    if not fault and not os.path.exists(os.path.join(tools, "done")):
        fault = "\n    the release ran no date, which was to commit"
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
    """The dist target, which downstreams use, makes the release's tarball
    in a tree with CR LF files and an untracked file named HEAD, whatever
    GZIP says, and although a git that commits notes of no version just
    before it archives runs it: it archives the commit that it resolved
    first."""
    together(crlf("README.md", "NEWS.md"), put("clone/HEAD", "x\n"))(releases)
    wrapped = os.path.join(releases.scratch, "wrapped")
    tool(wrapped, "git", f"""case " $* " in *" archive "*)
    [ -e {wrapped}/done ] || {{
        touch {wrapped}/done && cd {releases.clone} &&
        git -c user.name=M -c user.email=m@example.org commit -qm \\
            "Notes of no version" --allow-empty
    }} >&2
esac""")
    proc = releases.run([DIST[0], DIST[1],
                         DIST[2].replace("-DBUILD_TESTING=OFF",
                                         f"-DBUILD_TESTING=OFF "
                                         f"-DGIT_EXECUTABLE={wrapped}/git"),
                         DIST[3]], env={"GZIP": "--rsyncable"})
    if not os.path.exists(os.path.join(wrapped, "done")):
        proc.stderr += "\n    the git that was to commit never archived"
        proc.returncode = proc.returncode or 1
    (name,) = [n for n in os.listdir(out) if n.endswith(".tar.gz")]
    same = run(["cmp", os.path.join(releases.scratch, "dist", name),
                os.path.join(out, name)], TOP)
    tally.ok("the dist target, with README.md and NEWS.md in CR LF and an "
             "untracked HEAD: the release's tarball",
             proc.returncode == same.returncode == 0,
             shown(proc) + shown(same))
    shutil.rmtree(os.path.join(releases.scratch, "dist"), ignore_errors=True)
    releases.reset_clone()


def hostile_git(releases):
    """An environment whose git would change a tarball were it heeded: a
    template folder with attributes, settings and a hook, named by
    GIT_TEMPLATE_DIR and by init.templateDir, attributes named by a
    setting in GIT_CONFIG_COUNT's variables, a GIT_DIR of no repository,
    and GZIP."""
    template = os.path.join(releases.scratch, "template")
    for name, text in {
            "template/info/attributes": ".clang-format export-ignore\n",
            "template/config": "[core]\n\tattributesFile = "
                               f"{releases.scratch}/attributes\n",
            "template/hooks/post-checkout":
                f"#!/bin/sh\ntouch {releases.scratch}/ran\n",
            "attributes": "LICENSE export-ignore\n"}.items():
        put(name, text)(releases)
    os.chmod(os.path.join(template, "hooks/post-checkout"), 0o755)
    return {"GIT_TEMPLATE_DIR": template, "GIT_CONFIG_COUNT": "2",
            "GIT_CONFIG_KEY_0": "init.templateDir",
            "GIT_CONFIG_VALUE_0": template,
            "GIT_CONFIG_KEY_1": "core.attributesFile",
            "GIT_CONFIG_VALUE_1": f"{releases.scratch}/attributes",
            "GIT_DIR": os.path.join(releases.scratch, "no-repository"),
            "GZIP": "--rsyncable"}


def package_checks(releases, tally, out):
    """The package checks, by this user, on the release, and on copies in
    which a fault is planted; neither leaves anything in TMPDIR.  The
    checks, run by hand, take nothing of a git environment that would
    change the tarball, and run no hook of it.  Told a clone that lacks
    the tarball's commit, they say so, and the git fetch that they give
    brings it."""
    checker = os.path.join(releases.clone, "tests", "packages.py")
    for script, env in [("packages.py", {}), ("package-faults.py", {}),
                        ("packages.py", hostile_git(releases))]:
        proc = releases.run([sys.executable,
                             os.path.join(releases.clone, "tests", script),
                             out], env=env)
        fault = releases.left() + (shown(proc) if proc.returncode else "")
        if os.path.exists(os.path.join(releases.scratch, "ran")):
            fault += "\n    a hook of the template ran"
        tally.ok(f"{script} {out}{', with git settings, GIT_* and GZIP' if env else ''}: "
                 "passes, and leaves nothing in TMPDIR", not fault, fault)

    lacking = os.path.join(releases.scratch, "lacking")
    subprocess.run(["git", "init", "-q", lacking], check=True)
    subprocess.run(["git", "-C", lacking, "remote", "add", "origin",
                    releases.clone], check=True)
    proc = releases.run([sys.executable, checker, out, lacking])
    fetch = re.findall(r"lacks: (git -C \S+ fetch) ", proc.stdout)
    fault = "" if proc.returncode == 1 and fetch else \
        f"\n    want a fault that names git fetch{shown(proc)}"
    if not fault:
        fetched = releases.run(["sh", "-c", fetch[0]])
        again = releases.run([sys.executable, checker, out, lacking])
        fault = shown(fetched) + shown(again) if fetched.returncode or \
            again.returncode else ""
    tally.ok("packages.py told a clone that lacks the commit: says so, and "
             "its git fetch brings it", not fault, fault)
    shutil.rmtree(lacking)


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
    of its own, with no date given, which must give the release's package:
    both take debian/changelog's date, not the commit's."""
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
    tally.ok("refused in the tarball, which is no git clone", not (
        fault := refusal_faults(releases, proc, [
            f"{re.escape(tree)}.*not a git repository"])), fault)

    with open(os.path.join(tree, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    build_and_run = readme_command(text, r"\./build/box-volume")
    proc = run(["sh", "-c", build_and_run or "false"], tree,
               input="2 3 4")
    tally.ok("the README's command that builds and runs the program, in the "
             "tarball", "\nResult : 24.00\n" in proc.stdout, shown(proc))

    tree = os.path.join(packager, name[:-len(".tar.gz")])
    proc = run(["env", "-i", f"PATH={os.environ['PATH']}",
                f"TMPDIR={os.environ['TMPDIR']}",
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
    tally.ok("a packager's dpkg-buildpackage in the tarball, with no date "
             "given, of a commit made after its changelog: the release's "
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
        releases = Releases(scratch)
        arguments(releases, tally)
        help_unwritten(releases, tally)
        help_commands_for_root(releases, tally)
        refusals(releases, tally)
        new_version(releases, tally)
        tags(releases, tally)
        ends(releases, tally)
        dates(releases, tally)
        out = same_bytes(releases, tally)
        if out:
            dist_target(releases, tally, out)
            package_checks(releases, tally, out)
            signer = signed(releases, tally, out)
            writing_signals(releases, tally, *(signer or (out,)))
            if signer:
                run(["gpgconf", "--kill", "gpg-agent"], TOP, signer[2])
            mount_point(releases, tally, out)
            sha256_repository(releases, tally)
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
