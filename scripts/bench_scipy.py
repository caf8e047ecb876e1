"""The whole call against scipy: the shipped plug-in beside
scipy.ndimage.correlate(1 - I, ball, mode='mirror'), on the same inputs in one
run. Called by scripts/bench-scipy.sh."""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy import ndimage


def footprint(g, dims):
    # Odd diameters only: there the footprint is centred on the pixel as scipy's is.
    m = g // 2
    axes = np.ogrid[tuple(slice(-m, m + 1) for _ in range(dims))]
    return (4 * sum(a * a for a in axes) < g * g).astype(np.float64)


def median_seconds(f, calls):
    times = []
    for _ in range(calls):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return sorted(times)[len(times) // 2]


def main(timer, volumetric, planar):
    cases = [
        ("volume", (128, 128, 128), 3, "floats"),
        ("volume", (128, 128, 128), 9, "floats"),
        ("volume", (128, 128, 128), 15, "floats"),
        ("volume", (128, 128, 128), 9, "mask"),
        ("volume", (256, 256, 64), 9, "floats"),
        ("plane", (2048, 2048, 1), 5, "floats"),
        ("plane", (2048, 2048, 1), 15, "floats"),
        ("plane", (2048, 2048, 1), 31, "floats"),
        ("plane", (2048, 2048, 1), 15, "mask"),
    ]
    rng = np.random.default_rng(12345)
    print(f"{'case':34} {'scipy s':>9} {'plug-in s':>10} {'ratio':>8}  max |diff|")
    with tempfile.TemporaryDirectory() as tmp:
        image_file = os.path.join(tmp, "image.f32")
        result_file = os.path.join(tmp, "result.f64")
        for variant, shape, g, kind in cases:
            rows, columns, pages = shape
            values = rng.random(shape, dtype=np.float32)
            if kind == "mask":
                values = (values < 0.5).astype(np.float32)
            # The host's column order: rows fastest.
            values.ravel(order="F").tofile(image_file)
            plugin = volumetric if variant == "volume" else planar
            out = subprocess.run(
                [timer, plugin, image_file, str(rows), str(columns), str(pages), str(g), "5",
                 result_file], check=True, capture_output=True, text=True)
            ours = float(out.stdout.strip())

            term = 1.0 - values
            if variant == "volume":
                weights = footprint(g, 3)
                run = lambda: ndimage.correlate(term, weights, mode="mirror")
            else:
                weights = footprint(g, 2)
                run = lambda: ndimage.correlate(term[:, :, 0], weights, mode="mirror")
            theirs = median_seconds(run, 3)

            expected = run().astype(np.float64).ravel(order="F")
            got = np.fromfile(result_file, dtype=np.float64)
            diff = float(np.max(np.abs(expected - got)))
            name = f"{variant}/{'x'.join(map(str, shape if variant == 'volume' else shape[:2]))}/g{g}/{kind}"
            print(f"{name:34} {theirs:9.4f} {ours:10.5f} {theirs / ours:8.1f}  {diff:.3g}",
                  flush=True)


if __name__ == "__main__":
    main(*sys.argv[1:4])
