"""lagsum and splitlev from Python against the Octave modules."""
import numpy as np
import pytest

import facereel_tools as ft


def test_lagsum_and_splitlev_equal_octave_bit_for_bit(run_octave, tmp_path):
    rng = np.random.default_rng(3)
    x = np.sin(0.3 * np.arange(1, 241)) + 0.5 * np.sin(1.1 * np.arange(1, 241)) + \
        0.05 * rng.normal(size=240)
    x.tofile(tmp_path / "x.bin")
    run_octave(
        "fid = fopen('x.bin'); x = fread(fid, Inf, 'double')'; fclose(fid);"
        "out = fopen('out.bin', 'w');"
        "for norm = 0:3, fwrite(out, lagsum(200, x, 12, norm), 'double'); end;"
        "fwrite(out, lagsum(5, x, 7, 1), 'double');"
        "for p = [2 10 30], [a, k] = splitlev(lagsum(240, x, p, 2), p);"
        "  fwrite(out, [a k], 'double'); end; fclose(out);", tmp_path)
    octave = np.fromfile(tmp_path / "out.bin")
    python = [ft.lagsum(x, 12, norm, num_samples=200) for norm in range(4)]
    python.append(ft.lagsum(x, 7, 1, num_samples=5))   # lags past the signal: NaN, then 0
    for p in (2, 10, 30):
        python += list(ft.splitlev(ft.lagsum(x, p, 2), p))
    python = np.concatenate(python)
    assert np.array_equal(python, octave, equal_nan=True)
    assert np.isnan(python[4 * 13 + 5]) and python[4 * 13 + 6] == 0


def test_documented_small_cases():
    assert ft.lagsum([1, 2, 3], 2).tolist() == [14, 8, 3]
    assert ft.lagsum(np.array([1.0, 2, 3]), 2, 2).tolist() == [14 / 3, 8 / 3, 1]
    a, k = ft.splitlev([1, 0.5, 0.25], 2)
    assert a.tolist() == [1, -0.5, 0] and k.tolist() == [1, -0.5, 0]


@pytest.mark.parametrize("call,error,message", [
    (lambda: ft.splitlev([1, 0, 0, 1], 3), ValueError, r"^ k\[m\+1\] >= 1 \(m = 2\)$"),
    (lambda: ft.splitlev([1, 1, 1], 2), ValueError, r"^ k\[1\] >= 1 $"),
    (lambda: ft.splitlev([0.99e-8, 0, 0], 2), ValueError, r"^r\[0\] < 1.0E-8$"),
    (lambda: ft.splitlev(np.ones(102), 101), ValueError, r"^Order > MAX_PREDICTOR_ORDER \(100\) $"),
    (lambda: ft.splitlev([1, 0.5], 2), ValueError, "r holds 2 values, order p = 2 needs at least 3"),
    (lambda: ft.splitlev(["a"], 2), TypeError, "r must hold real numbers"),
    (lambda: ft.lagsum([1, 2], 1, num_samples=3), ValueError, "exceeds the number of elements"),
    (lambda: ft.lagsum([1, 2], -1), ValueError, "max_lag must not be negative"),
    (lambda: ft.lagsum([1, 2], 2**21), ValueError, "lags past the signal hold no data"),
])
def test_bad_calls_raise(call, error, message):
    with pytest.raises(error, match=message):
        call()
