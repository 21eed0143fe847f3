"""framepick and framepick2 from Python against the Octave modules, on the
same generated problems, and the binding's own checks."""
import threading
import time

import numpy as np
import pytest

import facereel_tools as ft


def make_problem(seed, frames=30, features=4, mfcc_columns=4, clusters=5, per_recording=12,
                 recordings=10, levels=None):
    """A clustered database of smooth tracks. With levels, features are small
    integers so that many costs tie exactly."""
    rng = np.random.default_rng(seed)
    n = per_recording * recordings
    if levels:
        mfcc = rng.integers(0, levels, (n, mfcc_columns)).astype(float)
        source = rng.integers(0, levels, (frames, features)).astype(float)
        # Duplicate frames: equal target and join costs.
        mfcc[1::7] = mfcc[0::7][: len(mfcc[1::7])]
    else:
        mfcc = np.cumsum(rng.normal(0, 0.4, (n, mfcc_columns)), axis=0)
        source = mfcc[rng.integers(0, n, frames), :features] + rng.normal(0, 0.2, (frames, features))
    centers = mfcc[rng.choice(n, clusters, replace=False), :features].copy()
    d = ((mfcc[:, None, :features] - centers[None]) ** 2).sum(axis=2)
    nearest = d.argmin(axis=1)
    members = [rng.permutation(np.flatnonzero(nearest == k)) + 1 for k in range(clusters)]
    names = np.repeat(np.arange(1, recordings + 1) * 3.0, per_recording)
    indices = np.tile(np.arange(1.0, per_recording + 1), recordings)
    return dict(source=source, centers=centers, members=members, mfcc=mfcc, names=names,
                indices=indices)


def octave_states(run_octave, tmp_path, cases):
    """Each case (variant, problem, weights, nbest, join_weights, text names)
    through the built Octave modules; their results in order."""
    for i, (variant, p, weights, nbest, join, texts) in enumerate(cases):
        d = tmp_path / f"case-{i:02d}"
        d.mkdir()
        n, m = p["mfcc"].shape
        t, f = p["source"].shape
        meta = [variant, nbest or 0, len(p["members"]), f, t, n, m, texts,
                weights is not None, join is not None]
        np.asarray(meta, float).tofile(d / "meta.bin")
        for key in ("source", "centers", "mfcc", "indices"):
            np.ascontiguousarray(p[key], float).tofile(d / f"{key}.bin")
        if texts:
            (d / "names.txt").write_text("".join(f"{s}\n" for s in p["names"]))
        else:
            np.asarray(p["names"], float).tofile(d / "names.bin")
        for k, members in enumerate(p["members"]):
            np.asarray(members, float).tofile(d / f"members-{k + 1}.bin")
        if weights is not None:
            np.asarray(weights, float).tofile(d / "weights.bin")
        if join is not None:
            np.asarray(join, float).tofile(d / "join.bin")
    run_octave(f"select_cases('{tmp_path}')", tmp_path)
    return [np.fromfile(tmp_path / f"case-{i:02d}" / "states.bin") for i in range(len(cases))]


def with_text_names(p):
    q = dict(p)
    q["names"] = [f"a{int(v):04d}.wav" for v in p["names"]]
    return q


def test_python_equals_octave_bit_for_bit(run_octave, tmp_path):
    smooth = make_problem(1)
    ties = make_problem(2, levels=2, clusters=3)
    wide = make_problem(3, features=3, mfcc_columns=6, clusters=4)
    rng = np.random.default_rng(9)
    w3, w4, w6 = (rng.uniform(0.2, 2.0, k) for k in (3, 4, 6))
    cases = []
    for variant in (1, 2):
        cases += [
            (variant, smooth, None, None, None, False),
            (variant, with_text_names(smooth), None, None, None, True),
            (variant, smooth, w4, None, None, False),
            (variant, smooth, None, 3, None, False),
            (variant, with_text_names(smooth), w4, 4, None, True),
            (variant, smooth, None, 1000, None, False),      # limited to the smallest cluster
            (variant, ties, None, None, None, False),
            (variant, ties, None, 2, None, False),
            (variant, with_text_names(ties), None, 3, None, True),
            (variant, wide, w3, 2, w6 if variant == 2 else None, False),
            (variant, wide, None, None, w6 if variant == 2 else None, False),
        ]
    expected = octave_states(run_octave, tmp_path, cases)
    for (variant, p, weights, nbest, join, _), octave in zip(cases, expected):
        call = ft.framepick if variant == 1 else ft.framepick2
        extra = {} if variant == 1 else {"join_weights": join}
        got = call(weights=weights, nbest=nbest, **p, **extra)
        assert got.states.dtype == np.int64
        assert np.array_equal(got.states, octave), (variant, weights is not None, nbest)
        assert got.transition_count == len(p["source"]) - 1


def test_worked_example_of_both_variants():
    # Database frames 0, 1 (one recording, consecutive) and 5; source 0 then 5.
    problem = dict(source=[[0.0], [5.0]], centers=[[0.0]], members=[np.array([1, 2, 3])],
                   mfcc=[[0.0], [1.0], [5.0]], names=np.array([1.0, 1.0, 2.0]),
                   indices=np.array([10.0, 11.0, 3.0]))
    assert ft.framepick(**problem).states.tolist() == [1, 2]
    assert ft.framepick2(**problem).states.tolist() == [1, 1]


def test_orientation_zero_based_and_report(capsys):
    p = make_problem(4)
    plain = ft.framepick(**p, nbest=3)
    transposed = ft.framepick(p["source"].T, p["centers"].T, p["members"], p["mfcc"].T,
                              p["names"], p["indices"], nbest=3, frame_axis=1)
    zero = ft.framepick(**dict(p, members=[m - 1 for m in p["members"]]), nbest=3,
                        zero_based=True)
    assert np.array_equal(plain.states, transposed.states)
    assert np.array_equal(plain.states - 1, zero.states)
    # Names as a list of strings, a numpy string array, or numbers: one recording each.
    texts = [f"a{int(v)}.wav" for v in p["names"]]
    for names in (texts, np.array(texts)):
        assert np.array_equal(ft.framepick(**dict(p, names=names), nbest=3).states, plain.states)
    assert capsys.readouterr().out == ""
    assert plain.nbest == 3 and plain.search_seconds >= 0

    report = ft.framepick2(**p, nbest=3, report=True)
    lines = capsys.readouterr().out.splitlines()
    assert lines[:6] == ["number of features (mfcc) : 4 ", "clusters features  (mfcc) : 4 ",
                         "number of frames (source) : 30 ", "number of clusters (data) : 5 ",
                         "number of frames (target) : 120",
                         "N-best is activated : 3 states will be selected for each step of "
                         "Viterbi"]
    assert lines[6] == f"{report.search_seconds:g} seconds for a length of 0.24 seconds"
    assert lines[8] == "29"


BASE = make_problem(5, frames=4, clusters=3)


@pytest.mark.parametrize("change,error,message", [
    (dict(source=np.zeros((0, 4))), ValueError, "source must be a non-empty 2-D"),
    (dict(source=np.zeros(4)), ValueError, "source must be a 2-D array"),
    (dict(source=np.zeros((3, 4), complex)), TypeError, "source must hold real numbers"),
    (dict(centers=np.zeros((3, 2))), ValueError, "at least 4 columns"),
    (dict(members=BASE["members"][:2]), ValueError, "one member array per cluster"),
    (dict(members=[np.array([0])] + BASE["members"][1:]), ValueError,
     r"members\[0\]\[0\] = 0.0 is not a frame number of the database \(1 .. 120\)"),
    (dict(members=[np.array([121])] + BASE["members"][1:]), ValueError, "1 .. 120"),
    (dict(members=[np.array([1.5])] + BASE["members"][1:]), ValueError, "1.5"),
    (dict(members=[np.array(["a"])] + BASE["members"][1:]), TypeError, "integer frame numbers"),
    (dict(mfcc=np.zeros((120, 3))), ValueError, "mfcc must be a 2-D array"),
    (dict(names=np.zeros(119)), ValueError, r"one name per database frame \(120\), got 119"),
    (dict(names=["a"] * 119 + [None]), TypeError, r"names\[119\] must be a file name"),
    (dict(names="a0001.wav"), TypeError, "names must be a sequence"),
    (dict(indices=np.zeros(3)), ValueError, "indices must be a 1-D array"),
    (dict(weights=np.ones(3)), ValueError, r"weights must be a 1-D array of 4 values"),
    (dict(nbest=0), ValueError, "nbest must be at least 1"),
    (dict(nbest=2.9), TypeError, "nbest must be an integer"),
    (dict(frame_axis=2), ValueError, "frame_axis must be 0"),
    (dict(centers=np.vstack([BASE["centers"], [[1e9] * 4]]),
          members=BASE["members"] + [np.array([], int)], source=np.full((4, 4), 1e9)),
     ValueError, "cluster 3 has no members but is the nearest cluster of source frame 1"),
])
def test_malformed_calls_raise_naming_the_argument(change, error, message):
    with pytest.raises(error, match=message):
        ft.framepick(**dict(BASE, **change))


def test_framepick2_join_weights_length_is_checked():
    with pytest.raises(ValueError, match="join_weights must be a 1-D array of 4 values"):
        ft.framepick2(**BASE, join_weights=np.ones(5))


def test_search_releases_the_gil():
    """Another Python thread keeps running while framepick searches: the
    longest pause between its steps stays far below the search time."""
    rng = np.random.default_rng(6)
    n = 1000
    problem = dict(source=rng.normal(size=(60, 20)), centers=np.zeros((1, 20)),
                   members=[np.arange(1, n + 1)], mfcc=rng.normal(size=(n, 20)),
                   names=np.arange(n, dtype=float), indices=np.zeros(n))
    result = {}
    worker = threading.Thread(target=lambda: result.update(r=ft.framepick(**problem)))
    gaps = []
    last = time.perf_counter()
    worker.start()
    while worker.is_alive():
        now = time.perf_counter()
        gaps.append(now - last)
        last = now
    worker.join()
    search = result["r"].search_seconds
    assert search > 0.05, "the problem is too small to show anything"
    assert len(gaps) > 1000
    assert max(gaps) < 0.5 * search, (max(gaps), search)
