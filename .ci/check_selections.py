#!/usr/bin/python3
"""Checks that what runs cannot drift: every workflow in the presets bears a
CI mark that presets.py knows; every test preset chooses tests by label,
never by name, and each label it names (each alternative of ^(a|b)$ on its
own), and what it runs, match at least one test of the build; and every
test whose command chooses GoogleTest cases by a pattern (--gtest_filter
with * ? : or -) gets at least one.

    check_selections.py PRESETS --tests BUILD
    check_selections.py PRESETS --listing FILE
    check_selections.py --list-to FILE --tests BUILD

The tests run it in the native test builds, which hold every label the
presets name; --list-to writes the build's tests once (ctest's own JSON
listing) for --listing to read. With neither --tests nor --listing, only the
marks are checked.
"""

import argparse
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import presets as marks  # noqa: E402


def list_tests(ctest, folder):
    done = subprocess.run([ctest, "--test-dir", folder, "--show-only=json-v1"], stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise SystemExit("ctest could not list the tests of %s" % folder)
    return json.loads(done.stdout)


def tests_of(listing):
    """Each test's name, labels, and the program and argument of a
    GoogleTest pattern it gives (or None)."""
    tests = []
    for test in listing.get("tests", []):
        labels = []
        for p in test.get("properties", []):
            if p["name"] == "LABELS":
                labels += p["value"]
        pattern = None
        command = test.get("command", [])
        for argument in command[1:]:
            if re.match(r"--gtest_filter=.*[*?:-]", argument):
                pattern = (command[0], argument)
        tests.append({"name": test["name"], "labels": labels, "pattern": pattern})
    return tests


def pattern_faults(tests):
    faults = []
    for test in tests:
        if test["pattern"] is None:
            continue
        program, argument = test["pattern"]
        done = subprocess.run([program, "--gtest_list_tests", argument], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
        # The listing indents each case under its suite.
        if done.returncode != 0 or not re.search(r"(^|\n)  [^ ]", done.stdout):
            faults.append("test %s gives its program %s, which chooses none of its cases" % (test["name"], argument))
    return faults


def labelled(tests, regex):
    return {i for i, test in enumerate(tests) if any(re.search(regex, label) for label in test["labels"])}


def filter_field(presets, name, way, key):
    """A field of a test preset's filter, inherited as CMake inherits a
    filter's fields; None for none."""
    return marks.inherited(presets, "test", name, "filter", way, key)


def selection_faults(presets, tests):
    faults = []
    for p in presets.get("testPresets", []):
        name = p["name"]
        if p.get("hidden"):
            continue
        for way, key in (("include", "name"), ("exclude", "name"), ("include", "index")):
            value = filter_field(presets, name, way, key)
            if value is not None:
                faults.append("test preset %s chooses tests by %s %s (%s): choose them by label"
                              % (name, way, key, json.dumps(value) if not isinstance(value, str) else value))
        chosen = {}
        for way in ("include", "exclude"):
            regex = filter_field(presets, name, way, "label")
            if regex is None:
                continue
            # Each label of ^(a|b|c)$ on its own, or the expression as it is.
            alternatives = re.fullmatch(r"\^\(([^()]*)\)\$", regex)
            parts = ["^%s$" % a for a in alternatives.group(1).split("|")] if alternatives else [regex]
            for part in parts:
                if not labelled(tests, part):
                    faults.append("test preset %s's %sd label %s matches no test" % (name, way, part))
            chosen[way] = labelled(tests, regex)
        # What it runs: every test, or those included, less those excluded.
        runs = chosen.get("include", set(range(len(tests)))) - chosen.get("exclude", set())
        if not runs:
            faults.append("test preset %s runs no test" % name)
    return faults


def main():
    parser = argparse.ArgumentParser(description="What the presets and CI choose to run, checked.")
    parser.add_argument("presets", nargs="?")
    parser.add_argument("--tests", help="a build folder, whose tests ctest lists")
    parser.add_argument("--listing", help="a file that --list-to wrote")
    parser.add_argument("--list-to", help="writes the listing of --tests to this file, and checks nothing")
    parser.add_argument("--ctest", default="ctest")
    args = parser.parse_args()

    if args.list_to:
        with open(args.list_to, "w") as f:
            json.dump(list_tests(args.ctest, args.tests), f)
        return
    presets = marks.load(args.presets)
    faults = marks.mark_faults(presets)
    tests = None
    if args.tests:
        tests = tests_of(list_tests(args.ctest, args.tests))
    elif args.listing:
        with open(args.listing) as f:
            tests = tests_of(json.load(f))
    count = 0
    if tests is not None:
        faults += pattern_faults(tests)
        faults += selection_faults(presets, tests)
        count = len(tests)
    for fault in faults:
        print("%s: %s" % (args.presets, fault), file=sys.stderr)
    if faults:
        print("%d faults in what the presets and CI choose to run" % len(faults), file=sys.stderr)
        sys.exit(1)
    print("every workflow bears a CI mark, and every selection of the %d test presets chooses some of the %d tests"
          % (len(presets.get("testPresets", [])), count))


if __name__ == "__main__":
    main()
