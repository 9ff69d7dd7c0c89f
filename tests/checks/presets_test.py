#!/usr/bin/python3
"""What .ci/presets.py lists, against the marks of a fixture
(marks/listing.json): the workflows of each mark for a given processor, in
the file's order; the programs after a workflow, with their arguments in
the tab-separated form that .ci/run splits on, on one processor and on
another; and each build's folder, from its configure preset's binaryDir."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
READER = os.path.join(HERE, os.pardir, os.pardir, ".ci", "presets.py")
FIXTURE = os.path.join(HERE, "marks", "listing.json")


def listed(processor, *command):
    done = subprocess.run([sys.executable, READER, "--presets", FIXTURE, "--processor", processor] + list(command),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise AssertionError("presets.py %s failed: %s" % (" ".join(command), done.stderr))
    return done.stdout


class Listing(unittest.TestCase):
    def test_workflows_by_mark_and_processor(self):
        for processor, by, names in (
                ("x86_64", "run", ["quick", "slow", "tools"]),
                ("aarch64", "run", ["quick", "tools"]),
                ("x86_64", "cross", ["far"]),
                ("aarch64", "cross", ["arm-only", "far"]),
                ("x86_64", "coverage", ["lines"]),
                ("riscv64", "none", ["off"])):
            with self.subTest(processor=processor, by=by):
                self.assertEqual(listed(processor, "workflows", by), "".join(n + "\n" for n in names))

    def test_programs_after_a_workflow(self):
        # Each argument a field of its own, the one with a space too.
        self.assertEqual(listed("x86_64", "then", "tools"),
                         "out/shared/bin/first\t--a=1\ttwo words\n"
                         "out/shared/bin/x86-only\t--b\n"
                         "out/shared/bin/bare\n")
        self.assertEqual(listed("aarch64", "then", "tools"),
                         "out/shared/bin/first\t--a=1\ttwo words\n"
                         "out/shared/bin/bare\n"
                         "out/shared/bin/arm-only\t--c\n")
        self.assertEqual(listed("x86_64", "then", "quick"), "")

    def test_split_as_ci_runs_them(self):
        line = listed("x86_64", "then", "tools").splitlines()[0]
        split = subprocess.run(["bash", "-c", 'IFS=$\'\\t\' read -r -a c <<<"$1"; printf "[%s]" "${c[@]}"', "-", line],
                               stdout=subprocess.PIPE, text=True, check=True).stdout
        # As .ci/run reads it: an argument with a space stays one.
        self.assertEqual(split, "[out/shared/bin/first][--a=1][two words]")

    def test_build_folders(self):
        for workflow, folder in (("quick", "out/quick"), ("tools", "out/shared"), ("lines", "trees/fixed")):
            with self.subTest(workflow=workflow):
                self.assertEqual(listed("x86_64", "folder", workflow), folder + "\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
