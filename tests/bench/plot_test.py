#!/usr/bin/python3
"""Tests of plot.py: its reading of the harness's JSON, pinned on a small
fixture, and the picture it draws from a short harness run.

    plot_test.py Reading
    plot_test.py Positions
    PELMORA_BENCH=path/to/pelmora-bench plot_test.py Picture
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "bench"))
import plot  # noqa: E402


class Reading(unittest.TestCase):
    def test_fixture(self):
        got = plot.read(os.path.join(HERE, "plot_fixture.json"))
        self.assertEqual(got["label"], "plot_fixture")
        self.assertEqual(got["unit"], {"BM_Dhrystone": "Dhrystones/s"})
        # Times in ms whatever the unit; the marks are the aggregate rows'
        # own (p5 is 15.25 ms there, not one of the repetitions), the mean,
        # stddev and slow share are no marks, the row with an error is left
        # out, and a row that names no count is one copy.
        # Each copy's own times come from a repetition's label, the shares
        # off the processor from the p5 row.
        self.assertEqual(got["series"], {
            ("BM_Dhrystone", 1): {"times": [15.0, 30.0, 15.5], "copy_times": [],
                                  "marks": {"median": 15.5, "min": 15.0, "p5": 15.25},
                                  "rate": 1.967e7, "off_cpu": 0.5, "off_cpu_worst": 1.5},
            ("BM_Dhrystone", 4): {"times": [16.0], "copy_times": [[15.5, 16.25, 15.75, 30.5]], "marks": {},
                                  "rate": None, "off_cpu": None, "off_cpu_worst": None},
            ("BM_Whetstone", 1): {"times": [200.0], "copy_times": [], "marks": {}, "rate": None, "off_cpu": None,
                                  "off_cpu_worst": None},
        })

    def test_the_names_come_from_the_file(self):
        # A file that marks and quotes other statistics than the harness's
        # today: p5 is no mark there, and the rate is q10's.
        rows = [{"name": f"BM_Dhrystone/copies:1_{name}", "run_name": "BM_Dhrystone/copies:1", "run_type": "aggregate",
                 "aggregate_name": name, "real_time": ms, "time_unit": "ms", "rate": rate, "label": "Dhrystones/s"}
                for name, ms, rate in (("min", 10, 3e7), ("p5", 11, 2.7e7), ("q10", 12, 2.5e7))]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "named.json")
            with open(path, "w") as f:
                json.dump({"context": {"statistics_marked": "min q10", "statistic_quoted": "q10"},
                           "benchmarks": rows}, f)
            got = plot.read(path)
        self.assertEqual((got["marked"], got["quoted"]), (["min", "q10"], "q10"))
        entry = got["series"][("BM_Dhrystone", 1)]
        self.assertEqual(entry["marks"], {"min": 10.0, "q10": 12.0})
        self.assertEqual(entry["rate"], 2.5e7)

    def test_bad_input(self):
        with tempfile.TemporaryDirectory() as d:
            broken = os.path.join(d, "broken.json")
            with open(broken, "w") as f:
                f.write("{")
            empty = os.path.join(d, "empty.json")
            with open(empty, "w") as f:
                f.write('{"benchmarks": []}')
            out = os.path.join(d, "out.png")
            self.assertEqual(plot.main([broken, "-o", out]), 1)
            self.assertEqual(plot.main([empty, "-o", out]), 1)
            self.assertFalse(os.path.exists(out))
            with self.assertRaises(SystemExit):
                plot.main([empty, "-o", os.path.join(d, "out.jpg")])


def png_size(data):
    """(width, height) of a well-formed PNG: signature, chunks with right
    CRCs from IHDR to IEND, and image data that inflates to its rows."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    at, chunks, idat = 8, [], b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc or len(body) != length:
            raise ValueError(f"bad chunk {kind!r}")
        chunks.append(kind)
        if kind == b"IDAT":
            idat += body
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        at += 12 + length
    if chunks[0] != b"IHDR" or chunks[-1] != b"IEND" or b"IDAT" not in chunks:
        raise ValueError(f"chunks {chunks}")
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    if depth != 8 or len(zlib.decompress(idat)) != height * (1 + width * channels):
        raise ValueError("image data does not fill the rows")
    return width, height


def synthetic_rows(function, copies, times, marks, own=None):
    """A row's repetitions (ms) and its mark rows, as the harness writes them."""
    name = f"{function}/copies:{copies}/manual_time"
    rows = []
    for k, t in enumerate(times):
        label = "Dhrystones/s"
        if own:
            label += "; copies' ms: " + " ".join(str(x) for x in own[k])
        rows.append({"name": name, "run_name": name, "run_type": "iteration", "repetition_index": k,
                     "iterations": 1, "real_time": t, "time_unit": "ms", "label": label})
    for mark, t in marks.items():
        rows.append({"name": name + "_" + mark, "run_name": name, "run_type": "aggregate", "aggregate_name": mark,
                     "iterations": len(times), "real_time": t, "time_unit": "ms", "rate": 3e5 * copies / t * 1e3,
                     "label": "Dhrystones/s", "off_cpu_pct": 1.0 * copies, "off_cpu_worst_pct": 2.0 * copies})
    return rows


class Positions(unittest.TestCase):
    """The picture read back from its SVG: where each mark and dot lies."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        rows = (synthetic_rows("BM_Dhrystone", 1, [10, 12, 20], {"min": 10, "p5": 12, "median": 20})
                + synthetic_rows("BM_Dhrystone", 2, [11, 13], {"min": 11, "p5": 13, "median": 15},
                                 own=[[10, 11], [12, 13]]))
        paths = []
        for name in ("first", "second"):
            paths.append(os.path.join(self.dir.name, name + ".json"))
            with open(paths[-1], "w") as f:
                json.dump({"benchmarks": rows}, f)
        svg = os.path.join(self.dir.name, "out.svg")
        self.assertEqual(plot.main(paths + ["-o", svg]), 0)
        with open(svg, encoding="utf-8") as f:
            self.text = f.read()
        self.root = ElementTree.fromstring(self.text)

    def tearDown(self):
        self.dir.cleanup()

    def group(self, gid):
        for g in self.root.iter("{http://www.w3.org/2000/svg}g"):
            if g.get("id") == gid:
                return g
        self.fail(f"no {gid} in the picture")

    def mark(self, gid):
        """(x, top y, bottom y) of a vertical mark."""
        d = self.group(gid).find("{http://www.w3.org/2000/svg}path").get("d").split()
        return float(d[1]), float(d[2]), float(d[5])

    def dots(self, gid):
        """The x of every dot, in the order drawn."""
        return [float(u.get("x")) for u in self.group(gid).iter("{http://www.w3.org/2000/svg}use")]

    def test_marks_lie_at_their_times(self):
        x_min, _, _ = self.mark("BM_Dhrystone/copies:1/0/min")
        x_p5, _, _ = self.mark("BM_Dhrystone/copies:1/0/p5")
        x_median, _, _ = self.mark("BM_Dhrystone/copies:1/0/median")
        # 10, 12 and 20 ms on a linear axis.
        self.assertAlmostEqual((x_p5 - x_min) / (x_median - x_min), 0.2, places=3)
        # The repetitions' dots at 10, 12 and 20 ms: on the marks.
        dots = self.dots("BM_Dhrystone/copies:1/0/calls")
        self.assertEqual(len(dots), 3)
        for dot, x in zip(dots, (x_min, x_p5, x_median)):
            self.assertAlmostEqual(dot, x, places=2)

    def test_each_copys_own_times_are_drawn(self):
        own = self.dots("BM_Dhrystone/copies:2/0/own")
        x_min, _, _ = self.mark("BM_Dhrystone/copies:2/0/min")  # 11 ms
        x_p5, _, _ = self.mark("BM_Dhrystone/copies:2/0/p5")    # 13 ms
        self.assertEqual(len(own), 4)
        step = (x_p5 - x_min) / 2
        for x, ms in zip(own, (10, 11, 12, 13)):
            self.assertAlmostEqual(x, x_min + (ms - 11) * step, places=2)
        # One copy has no marks of its own.
        self.assertNotIn('id="BM_Dhrystone/copies:1/0/own"', self.text)

    def points(self, gid):
        """The (x, y) of every point of a line."""
        d = self.group(gid).find("{http://www.w3.org/2000/svg}path").get("d").split()
        coordinates = [float(t) for t in d if t not in ("M", "L")]
        return list(zip(coordinates[0::2], coordinates[1::2]))

    def test_the_ideal_line_ends_at_n_times_one_copy(self):
        # The rates at p5: 1 copy 300000 / 12 ms, 2 copies 600000 / 13 ms.
        (x1, y1), (x2, y2) = self.points("BM_Dhrystone/0/rate")
        one, two = 3e5 / 12e-3, 6e5 / 13e-3
        per_rate = (y2 - y1) / (two - one)
        start, end = self.points("BM_Dhrystone/0/ideal")
        self.assertAlmostEqual(start[0], x1, places=2)
        self.assertAlmostEqual(start[1], y1, places=2)
        # At the largest count, and at that many times one copy's rate.
        self.assertAlmostEqual(end[0], x2, places=2)
        self.assertAlmostEqual(end[1], y1 + per_rate * (2 * one - one), places=1)

    def test_the_first_file_is_on_top_and_panels_in_order(self):
        _, top_first, bottom_first = self.mark("BM_Dhrystone/copies:1/0/p5")
        _, top_second, _ = self.mark("BM_Dhrystone/copies:1/1/p5")
        self.assertLess(max(top_first, bottom_first), min(top_second, self.mark("BM_Dhrystone/copies:1/1/p5")[2]))
        titles = ["BM_Dhrystone, 1 copy", "BM_Dhrystone, 2 copies", "BM_Dhrystone: rate at p5 against copies",
                  "BM_Dhrystone: off the processor against copies"]
        at = [self.text.find(t) for t in titles]
        self.assertNotIn(-1, at)
        self.assertEqual(at, sorted(at))


class Picture(unittest.TestCase):
    def test_short_run(self):
        bench = os.environ["PELMORA_BENCH"]
        with tempfile.TemporaryDirectory() as d:
            runs = []
            for name in ("a", "b"):
                runs.append(os.path.join(d, name + ".json"))
                subprocess.run([bench, "--benchmark_repetitions=4", "--copies=1,2", "--benchmark_out=" + runs[-1]],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            png = os.path.join(d, "out.png")
            self.assertEqual(plot.main(runs + ["-o", png]), 0)
            with open(png, "rb") as f:
                width, height = png_size(f.read())
            self.assertGreater(width, 400)
            self.assertGreater(height, 200)

            svg = os.path.join(d, "out.svg")
            self.assertEqual(plot.main(runs[:1] + ["-o", svg]), 0)
            root = ElementTree.parse(svg).getroot()
            self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
            # Every panel's title is in the text: both benchmarks at both
            # counts, and their scaling.
            with open(svg, encoding="utf-8") as f:
                text = f.read()
            for title in ("BM_Dhrystone, 1 copy", "BM_Dhrystone, 2 copies", "BM_Whetstone, 2 copies",
                          "BM_Whetstone: rate at p5 against copies"):
                self.assertIn(title, text)


if __name__ == "__main__":
    unittest.main()
