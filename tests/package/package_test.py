#!/usr/bin/env python3
"""Tests of the packages that .ci/package leaves in build/package/.

Usage: package_test.py CHECK [NAME=VALUE...], CHECK one of deb, deb_run,
lintian, man, win64, web, reproducible; the values are given by
tests/package/CMakeLists.txt. Each check prints what it found wrong and
exits 1, or exits 0.
"""
import filecmp
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)
    return ok


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, **kwargs)


def scratch():
    return tempfile.mkdtemp(prefix="package-test-", dir=args["scratch"])


def package(name):
    path = os.path.join(args["packages"], name)
    if not os.path.isfile(path):
        sys.exit(f"{path} is missing: make the packages first (.ci/package --reuse)")
    return path


def deb_name():
    arch = run(["dpkg", "--print-architecture"], text=True, check=True).stdout.strip()
    return f"pelmora-companion_{args['version']}_{arch}.deb"


def deb_member(deb, path):
    """A file of the package's data, read with dpkg-deb --fsys-tarfile."""
    tar = run(["dpkg-deb", "--fsys-tarfile", deb], check=True).stdout
    import io
    import tarfile
    with tarfile.open(fileobj=io.BytesIO(tar)) as t:
        return t.extractfile("./" + path).read()


# The six lines, with a rate or the words for a run too short to time.
SIX_LINES = [
    r"Pelmora companion\.\.\.",
    r"Please wait\.\.\.",
    r"Drystone  result for Your computer : (\d+|run too short to time) ",
    r" ",
    r"Whetstone result for Your computer \(in KWips\) : (\d+|run too short to time) ",
    r" ",
]


def check_no_build_path(path):
    """No path of the source or build folders in a packaged file (the build
    trees are under the source folder)."""
    with open(path, "rb") as f:
        data = f.read()
    source = os.path.realpath(args["source"]).encode()
    check(source not in data, f"{os.path.basename(path)} holds the build's path {source.decode()}")


def check_six_lines(text, eol, what):
    lines = text.split(eol)
    check(lines[-1] == "", f"{what}: the output does not end with {eol!r}")
    lines = lines[:-1]
    check(len(lines) == 6, f"{what}: {len(lines)} lines, not 6: {text!r}")
    for pattern, line in zip(SIX_LINES, lines):
        check(re.fullmatch(pattern, line), f"{what}: line {line!r} is not /{pattern}/")
        check("\r" not in line and "\n" not in line, f"{what}: stray line end in {line!r}")


def test_deb():
    deb = package(deb_name())
    fields = {}
    for f in ["Package", "Version", "Architecture", "Maintainer", "Depends", "Description"]:
        fields[f] = run(["dpkg-deb", "-f", deb, f], text=True, check=True).stdout.rstrip("\n")
    check(fields["Package"] == "pelmora-companion", f"Package: {fields['Package']}")
    check(fields["Version"] == args["version"], f"Version {fields['Version']}, not {args['version']}")
    check(fields["Maintainer"] == args["maintainer"], f"Maintainer: {fields['Maintainer']}")
    # What dpkg-shlibdeps finds on Debian 12; none at all means dpkg-dev was
    # missing when CPack ran.
    depends = "libbenchmark1debian (>= 1.7.1), libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)"
    check(fields["Depends"] == depends, f"Depends: {fields['Depends']!r}, not {depends!r}")
    description = fields["Description"].split("\n")
    check(len(description) > 1, "the description has no extended text")
    check(all(len(line) <= 80 for line in description), "a description line is longer than 80")

    # The ar archive's own headers: root's, 0644 (umask 002 makes them 0664).
    with open(deb, "rb") as f:
        data = f.read()
    check(data.startswith(b"!<arch>\n"), "the .deb is no ar archive")
    at, members = 8, []
    while at + 60 <= len(data):
        header = data[at:at + 60]
        name, uid, gid, mode = header[:16].decode().strip(), header[28:34].strip(), header[34:40].strip(), header[40:48].strip()
        members.append(name)
        check((uid, gid, mode) == (b"0", b"0", b"100644"),
              f"the .deb's member {name}: uid {uid}, gid {gid}, mode {mode}, not 0, 0, 100644")
        size = int(header[48:58])
        at += 60 + size + size % 2
    check([m.split(".")[0] for m in members] == ["debian-binary", "control", "data"],
          f"the .deb's members: {members}")

    listing = run(["dpkg-deb", "-c", deb], text=True, check=True).stdout.splitlines()
    found = {}
    for line in listing:
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        found[path] = (mode, owner)
    d, x, f = "drwxr-xr-x", "-rwxr-xr-x", "-rw-r--r--"
    expected = {
        "./usr/": d, "./usr/bin/": d, "./usr/share/": d, "./usr/share/doc/": d,
        "./usr/share/doc/pelmora-companion/": d, "./usr/share/man/": d, "./usr/share/man/man1/": d,
        "./usr/bin/pelmora-companion": x, "./usr/bin/pelmora-bench": x,
        "./usr/share/doc/pelmora-companion/copyright": f,
        "./usr/share/doc/pelmora-companion/changelog.gz": f,
        "./usr/share/man/man1/pelmora-companion.1.gz": f,
        "./usr/share/man/man1/pelmora-bench.1.gz": f,
    }
    check(set(found) == set(expected),
          f"the package holds {sorted(set(found) - set(expected))} more and lacks {sorted(set(expected) - set(found))}")
    for path, mode in expected.items():
        if path in found:
            check(found[path] == (mode, "root/root"), f"{path}: {found[path]}, not {mode} root/root")

    # Every .gz as gzip -n -9 makes it: no name, no time, best compression.
    for path in expected:
        if path.endswith(".gz") and path in found:
            data = deb_member(deb, path[2:])
            flags, mtime, extra = data[3], int.from_bytes(data[4:8], "little"), data[8]
            check(flags & 0x08 == 0 and mtime == 0, f"{path}: a name or a time stored (gzip -n)")
            check(extra == 2, f"{path}: not compressed with -9")

    changelog = gzip.decompress(deb_member(deb, "usr/share/doc/pelmora-companion/changelog.gz")).decode()
    head = re.match(r"pelmora-companion \(([^)]+)\) \S+; urgency=\S+\n", changelog)
    check(head and head.group(1) == fields["Version"],
          f"the changelog's first entry is not version {fields['Version']}: {changelog.splitlines()[0]!r}")
    check(re.search(r"^ -- " + re.escape(args["maintainer"]) + r"  \w{3}, \d\d \w{3} \d{4} ", changelog, re.M),
          "the changelog's entry has no maintainer line in Debian's form")

    check_copyright(deb_member(deb, "usr/share/doc/pelmora-companion/copyright").decode())


def check_copyright(text):
    """Debian's machine-readable format: a header stanza, a Files stanza and
    the licence's text, which is LICENSE's."""
    stanzas = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields, last = {}, None
        for line in block.split("\n"):
            if line.startswith(" "):
                check(last is not None, f"copyright: a continuation line first: {line!r}")
                fields[last] += "\n" + line
            else:
                m = re.fullmatch(r"([A-Za-z-]+):\s*(.*)", line)
                if check(m, f"copyright: not a field: {line!r}"):
                    last = m.group(1)
                    fields[last] = m.group(2)
        stanzas.append(fields)
    check(stanzas and stanzas[0].get("Format") == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
          "copyright: the first stanza has no Format field of the 1.0 format")
    files = [s for s in stanzas if "Files" in s]
    check(len(files) == 1 and files[0]["Files"] == "*", "copyright: no one Files: * stanza")
    if files:
        check(files[0].get("Copyright") == "2026-2027 The Pelmora companion authors",
              f"copyright: Copyright is {files[0].get('Copyright')!r}")
        check(files[0].get("License") == "Expat", f"copyright: License is {files[0].get('License')!r}")
    licences = [s for s in stanzas if "License" in s and "Files" not in s]
    check(len(licences) == 1 and licences[0]["License"].split("\n")[0] == "Expat",
          "copyright: no stanza with the Expat licence's text")
    if licences:
        body = [line[1:] for line in licences[0]["License"].split("\n")[1:]]
        body = "\n".join("" if line == "." else line for line in body)
        with open(os.path.join(args["source"], "LICENSE")) as f:
            licence = f.read()
        terms = licence[licence.index("Permission is hereby granted"):].strip()
        check(body == terms, "copyright: the licence's text is not LICENSE's terms")
        check("MIT" in licence.split("\n")[0], "LICENSE is not the MIT licence")


def unpack_deb():
    root = scratch()
    subprocess.run(["dpkg-deb", "-x", package(deb_name()), root], check=True)
    return root


def test_deb_run():
    root = unpack_deb()
    bin_dir = os.path.join(root, "usr", "bin")
    program = run([os.path.join(bin_dir, "pelmora-companion")], text=True, timeout=300)
    check(program.returncode == 0, f"pelmora-companion exited {program.returncode}")
    check_six_lines(program.stdout, "\n", "pelmora-companion from the package")

    version = run([os.path.join(bin_dir, "pelmora-bench"), "--version"], text=True, timeout=60)
    check(version.returncode == 0 and version.stdout.split() and version.stdout.split()[-1] == args["version"],
          f"pelmora-bench --version: status {version.returncode}, {version.stdout!r}")
    short = run([os.path.join(bin_dir, "pelmora-bench"), "--copies=1", "--benchmark_repetitions=2",
                 "--benchmark_min_time=0.01", "--benchmark_filter=Dhrystone"], text=True, timeout=300)
    check(short.returncode == 0, f"a short pelmora-bench run exited {short.returncode}: {short.stderr}")
    check("BM_Dhrystone/copies:1" in short.stdout, "a short pelmora-bench run shows no BM_Dhrystone/copies:1 row")

    for name in ["pelmora-companion", "pelmora-bench"]:
        check_no_build_path(os.path.join(bin_dir, name))
    # The packaged programs are the tested build's, stripped, and nothing else.
    strip = args["strip"]
    for name in ["pelmora-companion", "pelmora-bench"]:
        built = os.path.join(args["bench_tree"], "driver" if name == "pelmora-companion" else "bench", name)
        copy = os.path.join(root, name + ".stripped")
        subprocess.run([strip, "-o", copy, built], check=True)
        check(filecmp.cmp(copy, os.path.join(bin_dir, name), shallow=False),
              f"{name}: the packaged program is not {built} stripped")
    # The program whose calls and accesses the suite counts (this test build,
    # which differs only in its debug information, and so in its build id).
    objcopy = args["objcopy"]
    kept = []
    for source in [os.path.join(bin_dir, "pelmora-companion"), args["tested_program"]]:
        out = os.path.join(root, f"code-{len(kept)}")
        subprocess.run([objcopy, "--strip-all", "--remove-section=.note.gnu.build-id", source, out], check=True)
        kept.append(out)
    check(filecmp.cmp(*kept, shallow=False),
          f"the packaged pelmora-companion's code is not that of {args['tested_program']}")
    shutil.rmtree(root)


def test_lintian():
    result = run(["lintian", "--fail-on", "error,warning", "--no-tag-display-limit", package(deb_name())], text=True)
    print(result.stdout, end="")
    check(result.returncode == 0, f"lintian exited {result.returncode}: {result.stdout}{result.stderr}")
    check(not re.search(r"^[EW]: ", result.stdout, re.M), "lintian gave an error or a warning")


def test_man():
    root = unpack_deb()
    man_dir = os.path.join(root, "usr", "share", "man", "man1")
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    pages = {}
    for page in ["pelmora-companion.1.gz", "pelmora-bench.1.gz"]:
        path = os.path.join(man_dir, page)
        result = run(["man", "--warnings", "-l", path], text=True, env=env)
        check(result.returncode == 0 and result.stderr == "",
              f"man --warnings {page}: status {result.returncode}, {result.stderr!r}")
        check(len(result.stdout) > 500, f"{page}: hardly any text")
        pages[page] = result.stdout
    # Every flag of the harness that --help names is in its manual page.
    helped = run([os.path.join(root, "usr", "bin", "pelmora-bench"), "--help"], text=True)
    check(helped.returncode == 0, f"pelmora-bench --help exited {helped.returncode}")
    own = helped.stdout.split("Google Benchmark's flags:")[0]
    flags = set(re.findall(r"^\s+(--[a-z_]+)", own, re.M))
    check("--help" in flags and "--copies" in flags, f"the flags read from --help: {sorted(flags)}")
    rendered = re.sub(r"\s+", " ", pages["pelmora-bench.1.gz"])
    for flag in sorted(flags):
        check(re.search(re.escape(flag) + r"\b", rendered), f"pelmora-bench(1) does not name {flag}")
    shutil.rmtree(root)


def unzip(name):
    root = scratch()
    with zipfile.ZipFile(package(name)) as z:
        check(z.testzip() is None, f"{name}: a damaged member")
        infos = z.infolist()
        z.extractall(root)
    names = [i.filename for i in infos]
    check(names == sorted(names), f"{name}: the members are not in sorted order")
    for i in infos:
        mode = i.external_attr >> 16
        want = 0o40755 if i.is_dir() else 0o100644
        check(mode == want, f"{name}: {i.filename} has mode {oct(mode)}, not {oct(want)}")
        check(i.date_time == infos[0].date_time, f"{name}: {i.filename} has another time stamp")
    return root, names


def test_win64():
    version = args["version"]
    top = f"pelmora-companion-{version}-win64/"
    root, names = unzip(f"pelmora-companion-{version}-win64.zip")
    check(names == [top, top + "README.txt", top + "pelmora-companion.exe"], f"the win64 zip holds {names}")
    with open(os.path.join(root, top, "README.txt"), "rb") as f:
        readme = f.read()
    check_no_build_path(os.path.join(root, top, "pelmora-companion.exe"))
    check(readme.endswith(b"\r\n") and readme.count(b"\n") == readme.count(b"\r\n"), "README.txt is not CRLF")
    # A new Wine prefix of the test's own; its first start writes a few lines
    # to standard error, so only standard output is held to the six lines.
    prefix = os.path.join(root, "wineprefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    try:
        result = run([args["wine"], os.path.join(root, top, "pelmora-companion.exe")], env=env, timeout=600)
        check(result.returncode == 0, f"pelmora-companion.exe exited {result.returncode}: {result.stderr!r}")
        check_six_lines(result.stdout.decode(), "\r\n", "pelmora-companion.exe under Wine")
    finally:
        run([args["wineserver"], "-k"], env=env)
        run([args["wineserver"], "-w"], env=env)
    shutil.rmtree(root)


def test_web():
    version = args["version"]
    top = f"pelmora-companion-{version}-web"
    root, names = unzip(f"{top}.zip")
    unpacked = os.path.join(root, top)
    tested = args["web_folder"]
    if not os.path.isdir(tested):
        sys.exit(f"{tested} is missing: the page's tested build (cmake --workflow --preset cross-wasm)")

    def files(folder):
        out = set()
        for dirpath, _dirs, filenames in os.walk(folder):
            out |= {os.path.relpath(os.path.join(dirpath, f), folder) for f in filenames}
        return out

    zipped, built = files(unpacked), files(tested)
    check(zipped == built | {"README.txt"},
          f"the web zip holds {sorted(zipped - built)} more and lacks {sorted(built - zipped)}")
    for name in sorted(zipped & built):
        check(filecmp.cmp(os.path.join(unpacked, name), os.path.join(tested, name), shallow=False),
              f"{name} differs from the tested page's")
    check(any(n.endswith(".wasm") for n in zipped), "the web zip holds no .wasm")
    for name in sorted(zipped):
        check_no_build_path(os.path.join(unpacked, name))
    with open(os.path.join(unpacked, "README.txt")) as f:
        readme = f.read()
    for header in ["Cross-Origin-Opener-Policy: same-origin", "Cross-Origin-Embedder-Policy: require-corp"]:
        check(header in readme, f"the web README.txt does not name {header}")
    shutil.rmtree(root)


def listing(path):
    if path.endswith(".deb"):
        return run(["dpkg-deb", "-c", path], text=True).stdout
    with zipfile.ZipFile(path) as z:
        return "".join(f"{i.filename} {oct(i.external_attr >> 16)} {i.date_time} {i.CRC:08x} "
                       f"{i.compress_size} {i.extra!r}\n" for i in z.infolist())


def test_reproducible():
    """The packages again, from a clone of the same commit in another folder,
    at another time, on one processor, built from nothing: the same bytes."""
    source = args["source"]
    dirty = run(["git", "-C", source, "status", "--porcelain", "--untracked-files=no"], text=True).stdout
    if dirty:
        sys.exit("the work tree has changes that a clone would not have: commit them first")
    first = args["packages"]
    names = sorted(os.listdir(first))
    check(len(names) == 3, f"{first} holds {names}, not three packages")
    clone = scratch()
    subprocess.run(["git", "clone", "-q", "--no-hardlinks", source, clone], check=True)
    commit = run(["git", "-C", source, "rev-parse", "HEAD"], text=True, check=True).stdout.strip()
    subprocess.run(["git", "-C", clone, "checkout", "-q", "--detach", commit], check=True)
    one = str(min(os.sched_getaffinity(0)))
    built = run(["taskset", "-c", one, os.path.join(clone, ".ci", "package")], text=True)
    if not check(built.returncode == 0, f".ci/package in the clone exited {built.returncode}"):
        print(built.stdout[-4000:], built.stderr[-4000:])
        return
    second = os.path.join(clone, "build", "package")
    check(sorted(os.listdir(second)) == names, f"the clone made {sorted(os.listdir(second))}")
    for name in names:
        a, b = os.path.join(first, name), os.path.join(second, name)
        if os.path.exists(b) and not check(filecmp.cmp(a, b, shallow=False), f"{name} differs"):
            if shutil.which("diffoscope"):
                print(run(["diffoscope", "--text", "-", a, b], text=True).stdout[-20000:])
            else:
                print(run(["cmp", "-l", a, b], text=True).stdout[:2000])
                print("first:\n" + listing(a) + "second:\n" + listing(b))
    shutil.rmtree(clone)


CHECKS = {"deb": test_deb, "deb_run": test_deb_run, "lintian": test_lintian, "man": test_man,
          "win64": test_win64, "web": test_web, "reproducible": test_reproducible}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in CHECKS:
        sys.exit("usage: package_test.py " + "|".join(CHECKS) + " [NAME=VALUE...]")
    args = dict(a.split("=", 1) for a in sys.argv[2:])
    os.makedirs(args["scratch"], exist_ok=True)
    CHECKS[sys.argv[1]]()
    sys.exit(1 if failures else 0)
