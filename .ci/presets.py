#!/usr/bin/python3
"""The workflows CI runs, as CMakePresets.json marks them, and each build's
folder. Each workflow preset carries "vendor": {"pelmora/ci": MARK}, MARK
being
  {"by": "run"}       .ci/run runs it as it is;
  {"by": "cross"}     .ci/cross runs it (under an emulator);
  {"by": "coverage"}  .ci/coverage runs it and reports its branches;
  {"by": "none"}      CI does not run it;
and optionally "processor": "x86_64" (only on a build machine whose
`uname -m` says that) and, for "run", "then": [{"program": PATH,
"arguments": [...], "processor": ...}, ...], programs of the workflow's
build (PATH inside its build folder) that CI runs after it with those
arguments. A workflow without a mark, or a mark this file does not know, is
an error, so that no workflow drops out of CI unseen.

    presets.py [--presets FILE] [--processor P] workflows BY
prints the workflows marked BY for processor P (default: this machine's),
one a line, in the file's order;
    presets.py [--presets FILE] [--processor P] then WORKFLOW
prints the programs to run after WORKFLOW, one a line: the path from the
source folder, then each argument, separated by tabs;
    presets.py [--presets FILE] folder [--configure] NAME
prints the folder, from the source folder, where workflow NAME (with
--configure: configure preset NAME) builds;
    presets.py [--presets FILE] triplets
prints the Debian triplet of each cross workflow's Linux toolchain (its
set(PELMORA_TRIPLET ...)), once each, for the packages of its compiler;
    presets.py [--presets FILE] check
checks the marks, and that every preset named after a workflow shows the
workflow's display name and that each workflow ends with a preset of its
own. Each command checks the marks first and fails, naming every fault.
"""

import argparse
import json
import os
import platform
import re
import sys

BY = ("run", "cross", "coverage", "none")
MARK_FIELDS = ("by", "processor", "then")


def load(path):
    with open(path) as f:
        return json.load(f)


def mark_of(workflow):
    return workflow.get("vendor", {}).get("pelmora/ci")


def mark_faults(presets):
    """Every workflow's mark checked; a list of faults, each a sentence."""
    faults = []
    for workflow in presets.get("workflowPresets", []):
        name = workflow["name"]
        mark = mark_of(workflow)
        if mark is None:
            faults.append("workflow %s has no CI mark (vendor pelmora/ci)" % name)
            continue
        if not isinstance(mark, dict) or mark.get("by") not in BY:
            faults.append("workflow %s's CI mark has no \"by\" of %s or %s" % (name, ", ".join(BY[:-1]), BY[-1]))
            if not isinstance(mark, dict):
                continue
        for key in mark:
            if key not in MARK_FIELDS:
                faults.append("workflow %s's CI mark has an unknown field \"%s\"" % (name, key))
        if "then" not in mark:
            continue
        if mark.get("by") != "run":
            faults.append("workflow %s's CI mark has programs to run after it, but CI does not run it" % name)
            continue
        for entry in mark["then"]:
            program = entry.get("program")
            # A program of the build, named as a path inside its folder.
            if (not isinstance(program, str) or program == "" or program.startswith("/")
                    or re.search(r"(^|/)\.\.(/|$)|[\t\n]", program)):
                faults.append("workflow %s's CI mark runs a program that is not a path inside its build folder"
                              % name)
            if any(re.search(r"[\t\n]", argument) for argument in entry.get("arguments", [])):
                faults.append("workflow %s's CI mark has an argument with a tab or a line end" % name)
            # .ci/run splits the listing on tabs, which drops an empty field.
            if "" in entry.get("arguments", []):
                faults.append("workflow %s's CI mark has an empty argument, which CI cannot pass" % name)
    return faults


def applies(mark, processor):
    """Whether a mark, or a program of its "then", applies on processor
    (None: on any)."""
    return processor is None or mark.get("processor", processor) == processor


def workflows(presets, by, processor):
    return [w["name"] for w in presets.get("workflowPresets", [])
            if mark_of(w)["by"] == by and applies(mark_of(w), processor)]


def preset(presets, kind, name):
    for p in presets.get(kind + "Presets", []):
        if p["name"] == name:
            return p
    return None


def inherited(presets, kind, name, *keys, seen=()):
    """A field of a preset, its own or else that of the first of its
    parents, depth first, that has one, as CMake inherits it; None for none.
    KEYS is the field's path (binaryDir; filter, exclude, label)."""
    p = preset(presets, kind, name)
    if p is None or name in seen:
        return None
    value = p
    for key in keys:
        value = value.get(key) if isinstance(value, dict) else None
    if value is not None:
        return value
    parents = p.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        value = inherited(presets, kind, parent, *keys, seen=seen + (name,))
        if value is not None:
            return value
    return None


def build_folder(presets, configure):
    """The folder of a configure preset's build, from the source folder."""
    folder = inherited(presets, "configure", configure, "binaryDir")
    if folder is None:
        raise SystemExit("configure preset %s has no binaryDir" % configure)
    folder = folder.replace("${presetName}", configure)
    if not folder.startswith("${sourceDir}/") or "$" in folder[len("${sourceDir}/"):]:
        raise SystemExit("configure preset %s builds in %s, not a folder under ${sourceDir} by its name alone"
                         % (configure, folder))
    return folder[len("${sourceDir}/"):]


def workflow(presets, name):
    for w in presets.get("workflowPresets", []):
        if w["name"] == name:
            return w
    raise SystemExit("no workflow %s" % name)


def workflow_folder(presets, name):
    """The folder where a workflow builds: its configure preset's."""
    return build_folder(presets, workflow(presets, name)["steps"][0]["name"])


def then(presets, name, processor):
    """The programs to run after workflow name: each a list of the path
    from the source folder and the arguments."""
    folder = workflow_folder(presets, name)
    return [[folder + "/" + entry["program"]] + entry.get("arguments", [])
            for entry in mark_of(workflow(presets, name)).get("then", []) if applies(entry, processor)]


def triplets(presets, root):
    """The triplets of the Linux cross toolchains that the workflows marked
    cross configure with, in the file's order, once each."""
    found = []
    for name in workflows(presets, "cross", None):
        configure = workflow(presets, name)["steps"][0]["name"]
        toolchain = inherited(presets, "configure", configure, "toolchainFile")
        if toolchain is None:
            continue
        with open(toolchain.replace("${sourceDir}", root)) as f:
            text = f.read()
        if "linux-cross.cmake" not in text:
            continue
        triplet = re.search(r"^set\(PELMORA_TRIPLET ([^ )]+)\)$", text, re.M)
        if triplet is None:
            raise SystemExit("%s names no PELMORA_TRIPLET" % toolchain)
        if triplet.group(1) not in found:
            found.append(triplet.group(1))
    return found


def agreement_faults(presets):
    """Every preset that bears a workflow's name, of any kind, shows the
    workflow's display name if it has one, and each workflow ends with a
    preset of its own, so that its name says what it runs. (A workflow may
    configure and build a preset it shares with another: the long sweeps
    use the test build.)"""
    faults = []
    for w in presets.get("workflowPresets", []):
        name, shown = w["name"], w.get("displayName")
        if shown is None:
            faults.append("workflow %s has no display name" % name)
        for kind in ("configure", "build", "test"):
            p = preset(presets, kind, name)
            if p and p.get("displayName") and p["displayName"] != shown:
                faults.append("workflow %s is shown as \"%s\", its %s preset as \"%s\""
                              % (name, shown, kind, p["displayName"]))
        last = w["steps"][-1]
        if last["name"] != name:
            faults.append("workflow %s ends with the %s preset %s, not one of its own" % (name, last["type"],
                                                                                           last["name"]))
    return faults


def fail(path, faults):
    # One line each, as they are.
    for fault in faults:
        print("%s: %s" % (path, fault), file=sys.stderr)
    sys.exit(1)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="The workflows that CMakePresets.json marks for CI.")
    parser.add_argument("--presets", default=os.path.join(here, os.pardir, "CMakePresets.json"))
    parser.add_argument("--processor", default=platform.machine())
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("workflows").add_argument("by", choices=BY)
    commands.add_parser("then").add_argument("workflow")
    folder = commands.add_parser("folder")
    folder.add_argument("--configure", action="store_true")
    folder.add_argument("workflow")
    commands.add_parser("triplets")
    commands.add_parser("check")
    args = parser.parse_args()

    presets = load(args.presets)
    faults = mark_faults(presets)
    if args.command == "check":
        faults += agreement_faults(presets)
    if faults:
        fail(args.presets, faults)
    if args.command == "workflows":
        for name in workflows(presets, args.by, args.processor):
            print(name)
    elif args.command == "then":
        for command in then(presets, args.workflow, args.processor):
            print("\t".join(command))
    elif args.command == "folder":
        print((build_folder if args.configure else workflow_folder)(presets, args.workflow))
    elif args.command == "triplets":
        for triplet in triplets(presets, os.path.dirname(os.path.abspath(args.presets))):
            print(triplet)
    else:
        print("%d workflow presets bear CI marks and agree with their presets"
              % len(presets.get("workflowPresets", [])))


if __name__ == "__main__":
    main()
