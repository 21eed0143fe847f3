"""Whole framepick calls from Python against the search time they return.

The problem is built as framepick/bench/framepick_call_bench.m builds its
own: 50,000 database frames x 25 features in 400 recordings of smooth
feature tracks, 128 clusters by nearest centre, a 3 s source of 375 frames
(numpy's generator, so the numbers differ from Octave's). For the packed
database with numeric and with string names, in both layouts, it prints the
best whole-call time of RUNS calls (default 5), the search time that call
returned and their ratio, as a markdown table.

    build/python/run-python python/bench/framepick_call_bench.py [RUNS]
"""
import sys
import time

import numpy as np

import facereel_tools as ft


def problem(rng):
    nf, nframes, nrec, nclusters, nsource = 25, 50000, 400, 128, 375
    centers = 2 * rng.standard_normal((nclusters, nf))

    def track(length):
        # Tracks dwell near one centre for 3 to 12 frames, then glide to another.
        x = np.zeros((length, nf))
        cur = centers[rng.integers(nclusters)]
        k, dwell = 0, 0
        noise = 0.3 * rng.standard_normal((length, nf))
        for f in range(length):
            if dwell <= 0:
                k = rng.integers(nclusters)
                dwell = rng.integers(3, 13)
            dwell -= 1
            cur = 0.6 * cur + 0.4 * centers[k] + noise[f]
            x[f] = cur
        return x

    per = nframes // nrec
    mfcc = np.concatenate([track(per) for _ in range(nrec)])
    names = np.repeat(np.arange(1.0, nrec + 1), per)
    indices = np.tile(np.arange(1.0, per + 1), nrec)
    d = (mfcc ** 2).sum(1)[:, None] - 2 * mfcc @ centers.T + (centers ** 2).sum(1)[None]
    nearest = d.argmin(1)
    members = [np.flatnonzero(nearest == k) + 1 for k in range(nclusters)]
    members = [m if len(m) else np.array([1]) for m in members]
    return track(nsource), centers, members, mfcc, names, indices


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    source, centers, members, mfcc, names, indices = problem(np.random.default_rng(2024))
    texts = [f"a{int(n):04d}.wav" for n in names]
    print(f"framepick from Python {sys.version.split()[0]}, numpy {np.__version__}: 50000 x 25 "
          f"database, 128 clusters, 375 source frames; best of {runs} calls\n")
    print("| database form | whole call | search it returned | whole / search |")
    print("|---|---|---|---|")
    forms = [
        ("packed, numeric names, one row per frame", dict(names=names)),
        ("packed, string names, one row per frame", dict(names=texts)),
        # C-ordered features x frames matrices: the call makes row-per-frame copies.
        ("packed, numeric names, one column per frame (frame_axis=1)",
         dict(names=names, frame_axis=1)),
    ]
    reference = None
    for label, extra in forms:
        axis = extra.get("frame_axis", 0)
        args = (source, centers, members, mfcc) if axis == 0 else \
            (np.ascontiguousarray(source.T), np.ascontiguousarray(centers.T), members,
             np.ascontiguousarray(mfcc.T))
        best, search = float("inf"), float("nan")
        for _ in range(runs):
            t0 = time.perf_counter()
            result = ft.framepick(*args, indices=indices, **extra)
            whole = time.perf_counter() - t0
            if whole < best:
                best, search = whole, result.search_seconds
        if reference is None:
            reference = result.states
        elif not np.array_equal(reference, result.states):
            raise SystemExit(f"framepick_call_bench: {label} gave another state sequence")
        print(f"| {label} | {best:.4f} s | {search:.4f} s | {best / search:.2f} |")


if __name__ == "__main__":
    main()
