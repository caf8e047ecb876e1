"""What a dask user would run for OsmericFile's case: the raw single volume
as a dask array of 128^3 chunks over a memory map, map_overlap with a halo
of the footprint's reach and scipy's correlate of 1 - I with the ball,
mirrored at the volume's borders, stored into a raw output, on the
threaded scheduler. Prints seconds, peak RSS in MiB, CPU share in percent
and the largest difference from Osmeric's result. Called by
scripts/bench-file.sh:

  python3 bench_file_dask.py IN_RAW OUT_RAW NX NY NZ D THREADS [EXPECTED_RAW]
"""
import os
import resource
import sys
import time

import dask
import dask.array as da
import numpy as np
from scipy import ndimage

from bench_scipy import footprint


def main(in_raw, out_raw, nx, ny, nz, g, threads, expected_raw=None):
    nx, ny, nz, g, threads = int(nx), int(ny), int(nz), int(g), int(threads)
    # The file's first axis is the fastest: numpy's last.
    shape = (nz, ny, nx)
    weights = footprint(g, 3).astype(np.float32)
    reach = g // 2
    start = time.perf_counter()
    cpu = time.process_time()
    volume = da.from_array(np.memmap(in_raw, dtype="<f4", mode="r", shape=shape),
                           chunks=(128, 128, 128))
    # No padding at the volume's borders: there correlate's own mirror
    # (d c b | a b c d | c b a) gives Osmeric's borders.
    term = volume.map_overlap(lambda block: ndimage.correlate(1 - block, weights, mode="mirror"),
                              depth=reach, boundary="none", dtype=np.float32)
    out = np.memmap(out_raw, dtype="<f4", mode="w+", shape=shape)
    with dask.config.set(scheduler="threads", num_workers=threads):
        da.store(term, out, lock=False)
    out.flush()
    seconds = time.perf_counter() - start
    share = 100 * (time.process_time() - cpu) / seconds
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    del out
    diff = float("nan")
    if expected_raw and os.path.exists(expected_raw):
        ours = np.fromfile(expected_raw, dtype="<f4")
        theirs = np.fromfile(out_raw, dtype="<f4")
        diff = float(np.max(np.abs(ours - theirs)))
    print(f"{seconds:.3f} {peak:.0f} {share:.0f} {diff:.3g}")


if __name__ == "__main__":
    main(*sys.argv[1:])
