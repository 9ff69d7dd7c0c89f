#!/usr/bin/python3
"""Tests of plot.py: its reading of the harness's JSON, pinned on a small
fixture, and the picture it draws from a short harness run.

    plot_test.py Reading
    PELMORA_BENCH=path/to/pelmora-bench plot_test.py Picture
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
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
        self.assertEqual(got["series"], {
            ("BM_Dhrystone", 1): {"times": [15.0, 30.0, 15.5],
                                  "marks": {"median": 15.5, "min": 15.0, "p5": 15.25},
                                  "rate": 1.967e7},
            ("BM_Dhrystone", 4): {"times": [16.0], "marks": {}, "rate": None},
            ("BM_Whetstone", 1): {"times": [200.0], "marks": {}, "rate": None},
        })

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
