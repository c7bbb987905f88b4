# SPDX-License-Identifier: MIT
"""Reports each check as it is made, and closes with the count of them."""


class Tally:
    def __init__(self):
        self.passed = self.failed = self.skipped = 0

    def ok(self, name, passed, detail=""):
        print(f"ok      {name}" if passed else f"FAILED  {name}{detail}",
              flush=True)
        self.passed += bool(passed)
        self.failed += not passed
        return passed

    def check(self, name, got, want):
        """Passes where GOT is WANT, and shows both where it is not."""
        return self.ok(name, got == want,
                       f"\n    want {want!r}\n    got  {got!r}")

    def skip(self, name, why):
        print(f"skipped {name}: {why}", flush=True)
        self.skipped += 1

    def close(self):
        """The closing count; the exit status for the test."""
        skipped = f", {self.skipped} skipped" if self.skipped else ""
        print(f"{self.passed} passed, {self.failed} failed{skipped}")
        return 1 if self.failed else 0
