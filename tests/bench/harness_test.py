#!/usr/bin/python3
"""pelmora-bench on short flag sets: the flags it is given hold, the rates it
prints are every copy's work over the row's own time, a copy that goes wrong
fails the run by name and outlives nothing, and its exit status says what
went wrong. Each class is a test of its own for ctest:

    PELMORA_BENCH=... harness_test.py Flags
    PELMORA_BENCH_SPOILED=... harness_test.py Spoiled
    PELMORA_BENCH_SOFTWARE=... harness_test.py Software

Spoiled's cases run one after another in one process: each looks for a
copy of the spoiled build left behind, and another case's copies would be
taken for one.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

SHORT = ["--benchmark_repetitions=2", "--benchmark_min_time=0.05", "--copies=1,2"]


def run(program, args, env=None, stdout=None):
    """Runs program with args (no standard input); returns the exit status,
    its standard output and its standard error."""
    environment = dict(os.environ)
    environment.update(env or {})
    done = subprocess.run([program] + args, stdin=subprocess.DEVNULL, env=environment,
                          stdout=stdout if stdout is not None else subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    return done.returncode, done.stdout or "", done.stderr


def processors():
    return len(os.sched_getaffinity(0))


class Harness(unittest.TestCase):
    """expect(): the run exits with status and its output (both streams)
    matches pattern, searched as CMake's MATCHES does (. spans lines)."""
    program = None

    def expect(self, status, pattern, args, program=None, env=None, stdout=None):
        rc, out, err = run(program or self.program, args, env, stdout)
        text = out + err
        self.assertEqual(rc, status, text)
        self.assertRegex(text, re.compile(pattern, re.S))
        return out, err

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="harness_test_", dir=os.environ.get("PELMORA_WORK"))

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.dir], check=True)


class Flags(Harness):
    program = os.environ.get("PELMORA_BENCH")

    def test_flags_hold(self):
        report = os.path.join(self.dir, "flags_hold.json")
        # The user's repetitions and minimum time replace the defaults: two
        # repetitions of several calls each, in one copy and in two; the
        # summary gives the rate to quote of each count and how the two
        # scale.
        out, _ = self.expect(0,
            r"BM_Dhrystone/copies:1/manual_time +[0-9.]+ ms +[0-9.]+ ms +[0-9]+ copies=1 [^\n]* rate=[0-9.]+[kM]? reference_us=[0-9.]+ runs_per_call=1 Dhrystones/s; copies' ms: [0-9.]+\n"
            r".*BM_Dhrystone/copies:1/manual_time_p5 +[0-9.]+ ms +[0-9.]+ ms +2 copies=1 .*BM_Dhrystone/copies:2/manual_time_p5 .*runs_per_call=8 Dhrystones/s\n"
            r".*BM_Whetstone/copies:2/manual_time_p5 .* rate=[0-9.]+[kM]? reference_us=[0-9.]+ runs_per_call=1 KWips\n"
            r".*To quote.*BM_Dhrystone/copies:1: [0-9]+ Dhrystones/s( UNSTEADY)? \(5th percentile [^\n]*\); off the processor [0-9.]+% \(worst copy 1 of 1 in one call [0-9.]+%\)\n"
            r"BM_Dhrystone/copies:2: [0-9]+ Dhrystones/s( UNSTEADY)? \([^\n]*\); 8 runs a call; [0-9.]+ times one copy, [0-9.]+% of 2; overlap at least [0-9.]+%.*\n"
            r"Contention: the copies ran on [0-9]+ processors?; steal time [0-9.]+%.*\nReference: on each row's own processors, "
            r"the slowest row's [0-9.]+% above the fastest's \(unsteady above 3%\)\.\n.*Verdict: (quiet|contended|unsteady)",
            ["--benchmark_repetitions=2", "--benchmark_min_time=0.2", "--copies=1,2",
             "--benchmark_display_aggregates_only=false", "--benchmark_out=" + report])
        self.assertNotIn("sustained", out, "a sustained throughput without --sustained")
        # The steal time is read around every timed call: its span holds
        # at least the repetitions' own times, however busy the host.
        span = float(re.search(r"steal time [0-9.]+% over ([0-9.]+) s", out).group(1))
        with open(report) as f:
            unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}
            iterations = [row for row in json.load(f)["benchmarks"] if row["run_type"] == "iteration"]
        timed = sum(row["real_time"] * row["iterations"] * unit[row["time_unit"]] for row in iterations)
        self.assertGreaterEqual(span + 0.05, timed, "the steal time's readings around the timed calls")
        # Each repetition ran calls until their times filled the minimum
        # time: several calls on most hosts, one where a busy host slows a
        # call past 0.2 s, so the count itself is not asserted.
        for row in iterations:
            self.assertGreaterEqual(row["iterations"] * row["real_time"] * unit[row["time_unit"]], 0.2 * 0.999,
                                    "%s: %d calls of %g %s, short of --benchmark_min_time=0.2"
                                    % (row["name"], row["iterations"], row["real_time"], row["time_unit"]))

    def test_defaults(self):
        # Without --benchmark_min_time each repetition is one call; without
        # --copies, one copy and one per processor that the process may use,
        # the affinity mask too; the largest count is 4096.
        self.expect(0, r"BM_Dhrystone/copies:1/iterations:1/manual_time +[0-9.]+ ms +[0-9.]+ ms +1 copies=1 ",
                    ["--benchmark_repetitions=3", "--benchmark_display_aggregates_only=false",
                     "--benchmark_filter=Dhrystone", "--copies=1"])
        counts = "BM_Dhrystone/copies:1/iterations:1/repeats:200/manual_time\n"
        if processors() > 1:
            counts += "BM_Dhrystone/copies:%d/iterations:1/repeats:200/manual_time\n" % processors()
        self.expect(0, "^" + re.escape(counts) + r"BM_Whetstone/copies:1/iterations:1/repeats:100/manual_time\n",
                    ["--benchmark_list_tests"])
        first = min(os.sched_getaffinity(0))
        rc, out, _ = run("taskset", ["-c", str(first), self.program, "--benchmark_list_tests"])
        self.assertEqual((rc, out), (0, "BM_Dhrystone/copies:1/iterations:1/repeats:200/manual_time\n"
                                        "BM_Whetstone/copies:1/iterations:1/repeats:100/manual_time\n"),
                         "counts on one processor (taskset -c %d)" % first)
        self.expect(0, r"^BM_Dhrystone/copies:4096/iterations:1/repeats:200/manual_time\n",
                    ["--benchmark_list_tests", "--copies=4096", "--benchmark_filter=Dhrystone"])

    def test_environment_flags(self):
        # Google Benchmark's flags replace the defaults in their environment
        # form too, and the report-aggregates flag as the display one does.
        self.expect(0, r"^BM_Dhrystone/copies:1/manual_time\nBM_Whetstone/copies:1/manual_time\n\Z",
                    ["--benchmark_list_tests", "--copies=1"],
                    env={"BENCHMARK_REPETITIONS": "3", "BENCHMARK_MIN_TIME": "0.01"})
        self.expect(0, r"BM_Dhrystone/copies:1/iterations:1/manual_time +[0-9.]+ ms .*"
                       r"BM_Dhrystone/copies:1/iterations:1/manual_time +[0-9.]+ ms .*_p5 ",
                    ["--benchmark_repetitions=2", "--benchmark_report_aggregates_only=false",
                     "--benchmark_filter=Dhrystone", "--copies=1"])

    def test_json_rates(self):
        # JSON on standard output stays JSON (the summary goes to standard
        # error), and every row with a rate has 300000 Dhrystones (or 300000
        # thousand Whetstone instructions) in each copy and run over its own
        # time: the min and p5 rows too, which Google Benchmark alone would
        # give the slowest rate. One copy makes one run a call and two make
        # 8 of Dhrystone's and one of Whetstone's, each benchmark its own
        # copies; every row carries the same counters.
        out, err = self.expect(0, "To quote", SHORT + ["--benchmark_format=json",
                                                      "--benchmark_display_aggregates_only=false"])
        self.assertNotIn("To quote", out, "the summary is not on standard error alone")
        self.assertRegex(err, re.compile("To quote.*Contention", re.S))
        report = json.loads(out)
        self.assertIn("arithmetic", report["context"])
        rated = []
        for row in report["benchmarks"]:
            name = row["name"]
            for counter in ("copies", "runs_per_call", "overlap_pct", "off_cpu_pct", "off_cpu_worst_pct"):
                self.assertIn(counter, row, name)
            copies, runs = row["copies"], row["runs_per_call"]
            self.assertEqual(copies, int(copies), name)
            self.assertEqual(runs, int(runs), name)
            self.assertRegex(name, r"^BM_(Dhrystone|Whetstone)/copies:%d/" % copies)
            self.assertEqual(runs, 8 if name.startswith("BM_Dhrystone/copies:2/") else 1, name)
            if row["run_type"] == "iteration":
                # Each copy's own ms a call, whatever the calls in the
                # repetition (one copy's Dhrystone makes several: some 10
                # ms each against the 50 ms minimum time); the row's time
                # (their harmonic mean) lies among them, and is the one
                # copy's time.
                own = [float(t) for t in row["label"].split("copies' ms:")[1].split()]
                self.assertEqual(len(own), copies, name)
                if copies == 1:
                    self.assertAlmostEqual(own[0], row["real_time"], delta=1e-4, msg=name)
                else:
                    self.assertTrue(min(own) - 1e-4 <= row["real_time"] <= max(own) + 1e-4, "%s: %s" % (name, own))
            if "rate" not in row:
                continue
            rated.append(name)
            expected = 300000 * copies * runs
            # The printed figures carry about seven digits: the work to
            # within a few parts in a million.
            work = row["rate"] * row["real_time"] / 1000
            self.assertAlmostEqual(work, expected, delta=expected / 200000 + 1,
                                   msg="%s: rate %s at %s ms" % (name, row["rate"], row["real_time"]))
        for row in ("Dhrystone/copies:1/manual_time_min", "Dhrystone/copies:1/manual_time_p5",
                    "Dhrystone/copies:1/manual_time", "Dhrystone/copies:2/manual_time_p5",
                    "Dhrystone/copies:2/manual_time", "Whetstone/copies:2/manual_time_p5"):
            self.assertTrue(any(row in name for name in rated), "no rate in %s; rows with a rate: %s" % (row, rated))

    def test_own_copies(self):
        # Two benchmarks at the same count: each runs its own copies, not
        # the other's left over (Dhrystone's make 8 runs a call, Whetstone's
        # one).
        self.expect(0, r"BM_Dhrystone/copies:2/iterations:1/manual_time [^\n]* runs_per_call=8 Dhrystones/s; copies' ms: [0-9.]+ [0-9.]+\n"
                       r".*BM_Whetstone/copies:2/iterations:1/manual_time [^\n]* runs_per_call=1 KWips; copies' ms: [0-9.]+ [0-9.]+\n",
                    ["--benchmark_repetitions=1", "--copies=2", "--benchmark_display_aggregates_only=false"])

    def test_summary_stream(self):
        # The summary: on standard output with the console's table, on
        # standard error with CSV.
        out, err = self.expect(0, "To quote", SHORT + ["--benchmark_filter=Dhrystone", "--copies=1"])
        self.assertRegex(out, re.compile("To quote.*Contention", re.S))
        self.assertNotIn("To quote", err)
        out, err = self.expect(0, "To quote", SHORT + ["--benchmark_filter=Dhrystone", "--copies=1",
                                                      "--benchmark_format=csv"])
        self.assertNotIn("To quote", out)
        self.assertRegex(err, re.compile("To quote.*Contention", re.S))

    def test_bad_flags(self):
        self.expect(1, "Failed to match", ["--benchmark_filter=nothing"])
        self.expect(2, "unrecognized command-line flag: --no_such_flag", ["--no_such_flag"])
        for bad in ("0", "1,1", "2,,4", "x", "4097", "1,2,", ",1", "--copies"):
            with self.subTest(copies=bad):
                self.expect(2, "--copies takes counts from 1 to 4096, each once",
                            ["--copies=" + bad, "--benchmark_filter=nothing"])
        self.expect(2, re.escape("--copy_time_limit takes seconds above 0 and at most 86400: '0'"),
                    ["--copy_time_limit=0"])
        self.expect(2, re.escape("--sustained takes seconds above 0 and at most 86400: '86401'"),
                    ["--sustained=86401"])

    def test_help(self):
        # The harness's own usage first, with its own figures, then Google
        # Benchmark's flags.
        n = processors()
        self.expect(0,
            r"^pelmora-bench: [^\n]*\n.*Defaults.*BM_Dhrystone 200 BM_Whetstone 100;.*copies: 1 and %d "
            r".*8 runs of BM_Dhrystone, 1 run of BM_Whetstone,.*slower than 1.3 x the minimum.*below 95%%"
            r".*more than 2%% of the time.*--copies=N.*from 1 to 4096.*default 1,%d\n"
            r".*--copy_time_limit=S.*\(default 60; above 0, at most 86400\).*--sustained=S.*Exit status:"
            r".*  2  an unknown.*Google Benchmark's flags:\nbenchmark \[--benchmark_list_tests" % (n, n),
            ["--help"])

    def test_version(self):
        # The project's version alone, on standard output, and nothing run;
        # the build passes project()'s version in PELMORA_PROJECT_VERSION.
        out, err = self.expect(0, "", ["--version", "--copies=1"])
        self.assertEqual(out, "pelmora-bench %s\n" % os.environ["PELMORA_PROJECT_VERSION"])
        self.assertEqual(err, "")

    def test_output_fails(self):
        with open("/dev/full", "w") as full:
            self.expect(1, "could not write the results to standard output",
                        SHORT + ["--benchmark_filter=Dhrystone"], stdout=full)
        self.expect(1, "could not write the results to /dev/full",
                    SHORT + ["--benchmark_filter=Dhrystone", "--benchmark_out=/dev/full"])
        # A file that takes its first block (512 bytes in dash's ulimit,
        # 1024 in bash's) and no more: the failure comes only at the end of
        # the output.
        short = os.path.join(self.dir, "short.json")
        rc, _, err = run("sh", ["-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", self.program] + SHORT
                         + ["--benchmark_filter=Dhrystone", "--benchmark_out=" + short])
        self.assertEqual(rc, 1, err)
        self.assertIn("could not write the results to " + short, err)
        self.assertTrue(0 < os.path.getsize(short) <= 1024, "%d bytes written, expected one block"
                        % os.path.getsize(short))
        self.last_bytes_fail()
        csv = os.path.join(self.dir, "out.csv")
        self.expect(0, "", SHORT + ["--benchmark_filter=Dhrystone", "--benchmark_out=" + csv,
                                    "--benchmark_out_format=csv"])
        with open(csv) as f:
            self.assertRegex(f.read(), r'"BM_Dhrystone/copies:2/manual_time_p5",2,[0-9.]+,[0-9.]+,ms,,,'
                                       r'"Dhrystones/s",,,2,[0-9.]+,[0-9.]+,[0-9.]+,[0-9.]+,[0-9.e+]+,[0-9.]+,8\n',
                             "the CSV file lacks a p5 row with its counters")


    def last_bytes_fail(self):
        # A file that takes all but its last 3 bytes ("]\n}\n" ends it): the
        # failure comes only when the reporter writes its end, after every
        # row. The limit is 3 bytes below the size of a run like this one
        # just before; a run that comes out shorter than the limit is not
        # cut, and is tried again.
        cut = os.path.join(self.dir, "cut.json")
        args = SHORT + ["--benchmark_filter=Whetstone", "--copies=1", "--benchmark_out=" + cut]
        self.expect(0, "", args)
        for _ in range(10):
            limit = os.path.getsize(cut) - 3
            os.remove(cut)

            def limited():
                import resource
                import signal
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

            done = subprocess.run([self.program] + args, stdin=subprocess.DEVNULL, preexec_fn=limited,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if os.path.getsize(cut) < limit:
                self.assertEqual(done.returncode, 0, done.stderr)
                continue
            self.assertEqual(os.path.getsize(cut), limit)
            self.assertEqual(done.returncode, 1, "the file was cut short in its last bytes: " + done.stderr)
            self.assertIn("could not write the results to " + cut, done.stderr)
            return
        self.skipTest("ten runs in a row came out shorter than the one before")


class Spoiled(Harness):
    """A copy that leaves a wrong state, crashes or hangs fails the run,
    named, and leaves no process behind; so does a harness that is killed.
    The untimed first call checks the state as the timed ones do, and a row
    that failed is not started again for its remaining repetitions."""
    program = os.environ.get("PELMORA_BENCH_SPOILED")

    def no_copy_left(self):
        """No process of the program is left, a second after the run ended
        (the copies of a harness that was killed die with it). A copy's
        command line is its harness's."""
        time.sleep(1)
        listing = subprocess.run(["ps", "-eo", "pid=,args="], stdout=subprocess.PIPE, text=True, check=True)
        left = [line for line in listing.stdout.splitlines()
                if re.match(r"^ *[0-9]+ %s( |$)" % re.escape(self.program), line)]
        for line in left:
            # This test's own leftover, ended so that it holds nothing open.
            subprocess.run(["kill", "-KILL", line.split()[0]])
        self.assertEqual(left, [], "a process of the spoiled build outlived the run")

    def test_all(self):
        # One method, in this order: see the class's note.
        for case in ("wrong_state", "wrong_first_state", "two_wrong_states", "copy_crashes", "copies_hang",
                     "harness_killed", "disturbed", "unspoiled"):
            with self.subTest(case):
                getattr(self, case)()

    def wrong_state(self):
        out, err = self.expect(1, re.escape("ERROR OCCURRED: 'copy 2 of 2: wrong state after the run: "
                                            "Int_Glob is 6, expected 5'"),
                               SHORT + ["--benchmark_repetitions=3", "--copies=2",
                                        "--benchmark_display_aggregates_only=false"],
                               env={"PELMORA_BENCH_SPOIL": "state"})
        self.assertEqual((out + err).count("wrong state after the run"), 1, "failed repetitions")
        self.assertEqual((out + err).count("not run: its copies failed in an earlier repetition"), 2,
                         "repetitions not run")
        self.assertIn("BM_Whetstone/copies:2/manual_time_p5 ", out)

    def wrong_first_state(self):
        self.expect(1, re.escape("ERROR OCCURRED: 'in the untimed first call: copy 2 of 2: wrong state after "
                                 "the run: Int_Glob is 6, expected 5'"),
                    SHORT + ["--benchmark_filter=Dhrystone", "--copies=2"], env={"PELMORA_BENCH_SPOIL": "first"})

    def two_wrong_states(self):
        self.expect(1, re.escape("ERROR OCCURRED: 'copy 2 of 3: wrong state after the run: Int_Glob is 6, "
                                 "expected 5; copy 3 of 3: wrong state after the run: Int_Glob is 6, expected 5'"),
                    SHORT + ["--benchmark_filter=Dhrystone", "--copies=3"], env={"PELMORA_BENCH_SPOIL": "state,state"})

    def copy_crashes(self):
        self.expect(1, re.escape("ERROR OCCURRED: 'copy 2 of 2 crashed: signal 11 "),
                    SHORT + ["--benchmark_filter=Dhrystone", "--copies=2"], env={"PELMORA_BENCH_SPOIL": "crash"})

    def copies_hang(self):
        # Copies 2 and 3 hang in their first timed call. Copy 1's calls, and
        # the untimed first call, must end within the limit, which a host
        # busy enough can deny them (all three were late within 1 s, pinned
        # to 2 busy processors): then the run is tried with a longer limit.
        for limit in (1, 4, 16):
            rc, out, err = run(self.program, SHORT + ["--benchmark_filter=Dhrystone", "--copies=3",
                                                      "--copy_time_limit=%d" % limit],
                               env={"PELMORA_BENCH_SPOIL": "hang,hang"})
            self.no_copy_left()
            if not re.search("copy 1 of 3 hung|in the untimed first call", out + err):
                break
        self.assertEqual(rc, 1, out + err)
        self.assertIn("ERROR OCCURRED: 'copy 2 of 3 hung: its call did not finish within %d s; "
                      "copy 3 of 3 hung: its call did not finish within %d s'" % (limit, limit), out + err)

    def harness_killed(self):
        # Killed alone (timeout --foreground signals the harness, not its
        # children), with its output in a file that no copy left behind
        # could hold open.
        with open(os.path.join(self.dir, "killed.txt"), "w") as log:
            rc = subprocess.run(["timeout", "--foreground", "-s", "KILL", "2", self.program] + SHORT
                                + ["--benchmark_filter=Dhrystone", "--copies=3"], stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log, env=dict(os.environ, PELMORA_BENCH_SPOIL="hang")).returncode
        self.assertEqual(rc, 137, "expected 128 + SIGKILL")
        self.no_copy_left()

    def disturbed(self):
        # The last copy shares one processor with a busy child: in every
        # repetition it got at most 70% of its wall time, so the row's worst
        # share is 30% or more and the verdict names the row. Which copy the
        # summary calls the worst is left open: on a loaded host the other
        # copy can lose as much. (The busy child dies with its copy.)
        report = os.path.join(self.dir, "disturbed.json")
        self.expect(0, r"BM_Dhrystone/copies:2: [^\n]*worst copy [12] of 2 in one call [0-9.]+%\)\n"
                       r".*WARNING: the host was contended [^\n]* BM_Dhrystone/copies:2;",
                    SHORT + ["--benchmark_filter=Dhrystone", "--copies=2", "--benchmark_out=" + report],
                    env={"PELMORA_BENCH_SPOIL": "disturb"})
        with open(report) as f:
            rows = [row for row in json.load(f)["benchmarks"]
                    if row["run_type"] == "iteration" and "copies:2" in row["name"]]
        self.assertEqual(len(rows), 2, "repetitions of two copies in the JSON")
        for row in rows:
            self.assertGreaterEqual(row["off_cpu_worst_pct"], 30,
                                    "%s: the disturbed copy's share off its processor" % row["name"])
        self.no_copy_left()

    def unspoiled(self):
        # Unspoiled, the same build passes: the spoil is in the environment
        # alone. Afterwards the copies run on for the given seconds and the
        # summary gives the quoted rate against their throughput.
        self.expect(0, r"BM_Dhrystone/copies:2: [0-9]+ Dhrystones/s.*BM_Dhrystone/copies:2: the quoted rate is "
                       r"[0-9.]+ times the sustained throughput \([0-9]+ Dhrystones/s over 0.2 s\)",
                    SHORT + ["--benchmark_filter=Dhrystone", "--copies=1,2", "--sustained=0.2"])


class Software(Harness):
    """The software arithmetic leaves Whetstone's bits as x87 does, and the
    summary gives its ratio to x87; each copy names its own arithmetic."""
    program = os.environ.get("PELMORA_BENCH_SOFTWARE")

    def test_beside_x87(self):
        # The run names every arithmetic of its table, and each row is set
        # beside its baseline at its own count of copies.
        _, err = self.expect(0, r"BM_Whetstone_software/copies:1 \(software extended, wide integers in unsigned __int128\) "
                             r"takes [0-9.]+ times as long as BM_Whetstone/copies:1 \(x87 extended\)\n"
                             r"BM_Whetstone_software/copies:2 \(software extended, wide integers in unsigned __int128\) "
                             r"takes [0-9.]+ times as long as BM_Whetstone/copies:2 \(x87 extended\)\n"
                             r"BM_Whetstone_software_limbs/copies:1 \(software extended, wide integers in 32-bit limbs\) "
                             r"takes [0-9.]+ times as long as BM_Whetstone/copies:1 \(x87 extended\)\n"
                             r"BM_Whetstone_software_limbs/copies:2 \(software extended, wide integers in 32-bit limbs\) "
                             r"takes [0-9.]+ times as long as BM_Whetstone/copies:2 \(x87 extended\)\n",
                             SHORT + ["--benchmark_filter=Whetstone"])
        self.assertIn("\narithmetic: x87 extended; software extended, wide integers in unsigned __int128; "
                      "software extended, wide integers in 32-bit limbs\n", err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
