#!/usr/bin/env python3
"""The repaint of a 1600 x 1000 view against pyqtgraph's, in the same run.

Both show a u16 image (levels at 10 % and 90 % of the range, the grey map) under a u8 label overlay
(labels 0..7, 0 transparent, opacity 0.6), the top of the image at the view's aspect so that it
covers every pixel of the view; the scene of bench/plot_repaint.cpp's BM_Repaint/1 ("u16 grey").
pyqtgraph's figure is its cached repaint: the view painted again once the image items have turned
their data into images. Each image side and each program runs in a process of its own, interleaved
side by side; the medians of their repetitions are compared.

Not part of the build or the tests. It needs pyqtgraph with PyQt6 on the same Qt as the project
(on Debian: apt-get install python3-pyqtgraph python3-pyqt6, run with /usr/bin/python3):

    /usr/bin/python3 tools/repaint_anchor.py build/bin/bench_plot_repaint [--sides 1024 4096 16384]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

VIEW_WIDTH, VIEW_HEIGHT = 1600, 1000
REPETITIONS = 5
MIN_SECONDS = 0.5   # per repetition, as the benchmark's MinTime


def pyqtgraph_repaint_ms(side):
    """Median over the repetitions of one cached repaint, in milliseconds (run in a child process)."""
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    os.environ["PYQTGRAPH_QT_LIB"] = "PyQt6"
    import numpy as np
    import pyqtgraph as pg
    from PyQt6 import QtCore

    app = pg.mkQApp()
    widget = pg.GraphicsLayoutWidget()
    widget.resize(VIEW_WIDTH, VIEW_HEIGHT)
    plot = widget.addPlot()
    plot.hideAxis("left")
    plot.hideAxis("bottom")
    plot.setAspectLocked(True)
    plot.invertY(True)
    image = pg.ImageItem(axisOrder="row-major")
    labels = pg.ImageItem(axisOrder="row-major")
    plot.addItem(image)
    plot.addItem(labels)

    random = np.random.default_rng(7)
    data = random.integers(0, 65536, (side, side), dtype=np.uint16)
    grey = np.repeat(np.arange(256, dtype=np.uint8)[:, None], 3, axis=1)
    image.setImage(data, autoLevels=False, levels=(0.1 * 65535, 0.9 * 65535), lut=grey)
    table = np.zeros((256, 4), dtype=np.uint8)
    for k in range(1, 256):
        table[k] = ((k * 53) % 256, (k * 97) % 256, (k * 193) % 256, 255)
    label_map = random.integers(0, 8, (side, side), dtype=np.uint8)
    labels.setImage(label_map, autoLevels=False, levels=(0, 255), lut=table)
    labels.setOpacity(0.6)

    widget.show()
    plot.setRange(QtCore.QRectF(0, 0, side, side * VIEW_HEIGHT / VIEW_WIDTH), padding=0)
    app.processEvents()
    viewport = widget.viewport()
    viewport.repaint()   # the items make their images here; later repaints draw them
    medians = []
    for _ in range(REPETITIONS):
        count, start = 0, time.perf_counter()
        while time.perf_counter() - start < MIN_SECONDS:
            viewport.repaint()
            count += 1
        medians.append((time.perf_counter() - start) * 1000 / count)
    return statistics.median(medians)


def tessary_repaint_ms(bench, side):
    """The benchmark's median repaint of the same scene, from a process of its own."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "repaint.json")
        environment = dict(os.environ, TESSARY_BENCH_GROUP=f"{side}^2 images")
        subprocess.run([bench, f"--benchmark_filter=^BM_Repaint/1/{side}/", f"--benchmark_out={out}",
                        "--benchmark_out_format=json"], env=environment, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as results:
            runs = json.load(results)["benchmarks"]
    return next(r["real_time"] for r in runs if r.get("aggregate_name") == "median")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bench", nargs="?", help="the bench_plot_repaint program")
    parser.add_argument("--sides", type=int, nargs="+", default=[1024, 4096, 16384])
    parser.add_argument("--pyqtgraph-side", type=int, help=argparse.SUPPRESS)   # the child process
    args = parser.parse_args()
    if args.pyqtgraph_side:
        print(pyqtgraph_repaint_ms(args.pyqtgraph_side))
        return
    if not args.bench:
        parser.error("the bench_plot_repaint program is needed")

    print(f"Repaint of a {VIEW_WIDTH} x {VIEW_HEIGHT} view, u16 grey + labels (medians of {REPETITIONS}):")
    print(f"  {'side':>7}  {'pyqtgraph':>10}  {'this':>8}  pyqtgraph / this (goal >= 3)")
    for side in args.sides:
        child = subprocess.run([sys.executable, __file__, "--pyqtgraph-side", str(side)], check=True,
                               capture_output=True, text=True)
        theirs = float(child.stdout.strip().splitlines()[-1])
        ours = tessary_repaint_ms(args.bench, side)
        print(f"  {side:>5}^2  {theirs:>7.2f} ms  {ours:>5.2f} ms  {theirs / ours:.1f}")


if __name__ == "__main__":
    main()
