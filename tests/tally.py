# SPDX-License-Identifier: MIT
"""Reports each check as it is made, and closes with the count of them."""


class Tally:
    def __init__(self):
        self.passed = self.failed = 0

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

    def close(self):
        """The closing count; the exit status for the test."""
        print(f"{self.passed} passed, {self.failed} failed")
        return 1 if self.failed else 0
