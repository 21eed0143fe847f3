"""The readers and writers on the files the tools write, and on broken files."""
import filecmp

import numpy as np
import pytest

import facereel_tools as ft


def test_tree_lists_and_opens_what_the_tools_wrote(sentence_tree):
    tree = ft.SentenceTree(sentence_tree)
    assert tree.sentences() == [12]
    assert tree.landmark_frames(12) == list(range(6))
    # Numbers read through the tree are those of the file, in frame order.
    text = open(tree.landmark_path(12, 3)).read().split()
    assert tree.read_landmarks(12, 3).ravel().tolist() == [float(w) for w in text[:144]]
    assert tree.read_calibration().shape == (10, 2)
    stream = tree.read_fap(12)
    assert stream.frame_count == 6 and stream.frames.tolist() == list(range(6))
    assert tree.read_gestures()["frame_position"].tolist() == list(range(1, 7))


def test_tree_ignores_names_the_tools_would_not_use(tmp_path):
    tree = ft.SentenceTree(tmp_path)
    (tmp_path / "d:/tomel/final/asfs").mkdir(parents=True)
    (tmp_path / "d:/tomel/final/videos").mkdir(parents=True)
    for name in ["arctic_a0007_0000.asf", "arctic_a0007_0002.asf", "arctic_a7_0001.asf",
                 "arctic_a0007_01.asf", "arctic_a0009_0000.txt", "notes.asf"]:
        (tmp_path / "d:/tomel/final/asfs" / name).write_text("")
    for name in ["arctic_a10000.avi", "arctic_a0003.avi", "arctic_a0004.mp4"]:
        (tmp_path / "d:/tomel/final/videos" / name).write_text("")
    assert tree.sentences() == [3, 7, 10000]
    assert tree.landmark_frames(7) == [0, 2]
    assert ft.SentenceTree(tmp_path / "missing").sentences() == []
    with pytest.raises(ValueError, match="not negative"):
        tree.fap_path(-1)


@pytest.mark.parametrize("kind", ["landmarks", "calibration", "fap", "gestures"])
def test_python_writes_back_what_the_tools_wrote_byte_for_byte(sentence_tree, tmp_path, kind):
    tree = ft.SentenceTree(sentence_tree)
    source, read, write = {
        "landmarks": (tree.landmark_path(12, 5), ft.read_landmarks, ft.write_landmarks),
        "calibration": (tree.calibration_path(), ft.read_calibration, ft.write_calibration),
        "fap": (tree.fap_path(12), ft.read_fap, ft.write_fap),
        "gestures": (tree.gesture_path(), ft.read_gestures, ft.write_gestures),
    }[kind]
    copy = tmp_path / "copy"
    write(copy, read(source))
    assert filecmp.cmp(source, copy, shallow=False)


def test_readers_agree_with_the_octave_readers(sentence_tree, run_octave, tmp_path):
    tree = ft.SentenceTree(sentence_tree)
    out = tmp_path / "octave.txt"
    run_octave(
        f"f = readfap('{tree.fap_path(12)}'); g = readgestures('{tree.gesture_path()}');"
        f"l = readlandmarks('{tree.landmark_path(12, 2)}');"
        f"fid = fopen('{out}', 'w'); fprintf(fid, '%.17g\\n', f.frameRate, f.frames, f.masks', "
        f"f.values', g.a3, g.framePosition, l'); fclose(fid);", tmp_path)
    numbers = np.loadtxt(out)
    stream, gestures = tree.read_fap(12), tree.read_gestures()
    expected = np.concatenate([[stream.frame_rate], stream.frames, stream.masks.ravel(),
                               stream.values.ravel(), gestures["a3"],
                               gestures["frame_position"], tree.read_landmarks(12, 2).ravel()])
    assert np.array_equal(numbers, expected)


def test_written_values_read_back(tmp_path):
    rng = np.random.default_rng(5)
    points = rng.uniform(-2, 2, (72, 2)).round(9)
    ft.write_landmarks(tmp_path / "l.asf", points)
    assert np.array_equal(ft.read_landmarks(tmp_path / "l.asf"), points)

    masks = rng.random((4, 68)) < 0.5
    values = rng.integers(-2**31, 2**31, (4, 68)).astype(np.int32) * masks
    stream = ft.FapStream(29.97, 4, np.arange(4, dtype=np.int32), masks, values)
    ft.write_fap(tmp_path / "s.fap", stream)
    back = ft.read_fap(tmp_path / "s.fap")
    assert (back.frame_rate, back.frame_count, back.version) == (29.97, 4, "2.1 velka")
    assert np.array_equal(back.masks, masks) and np.array_equal(back.values, values)

    gestures = np.zeros(3, dtype=ft.GESTURE_DTYPE)
    gestures["a0"] = [1.5, -2.25, 1e6]
    gestures["frame_position"] = [1, 2, -3]
    ft.write_gestures(tmp_path / "g.dat", gestures)
    assert np.array_equal(ft.read_gestures(tmp_path / "g.dat"), gestures)


LANDMARK_LINES = "\n".join("0.5 0.25" for _ in range(72)) + "\n"
FAP_OK = "2.1 velka 25.000000 1\n" + "1 " * 2 + "0 " * 66 + "\n0 7 -3 \n"


@pytest.mark.parametrize("reader,text,error,message", [
    (ft.read_landmarks, LANDMARK_LINES.replace("0.25", "x", 1), ft.FormatError,
     r'landmark file .*/bad, line 1: "x" is not a number'),
    (ft.read_landmarks, "0.5 0.25\n" * 71, ft.FormatError, r"landmark file .*/bad: .*71 of 72"),
    (ft.read_landmarks, LANDMARK_LINES.replace("0.5", "12", 1), ft.FormatError,
     r"landmark file .*/bad, line 1: .*12"),
    (ft.read_calibration, "0.1 0.2\n" * 9, ft.FormatError,
     r"calibration file .*/bad.*9 of 10"),
    (ft.read_calibration, "0.1 0.2\n" * 9 + "0.1\n", ft.FormatError,
     r"calibration file .*/bad, line 10: the line holds 1 number"),
    (ft.read_fap, "", ft.FormatError, r"FAP file .*/bad: the file is empty"),
    (ft.read_fap, "2.1 velka 25\n", ft.FormatError, r"FAP file .*/bad, line 1: header"),
    (ft.read_fap, FAP_OK.replace("1 1 0", "1 2 0"), ft.FormatError,
     r"line 2: mask value 2 is \"2\""),
    (ft.read_fap, FAP_OK.replace("7 -3", "7"), ft.FormatError,
     r"line 3: value line holds 2 numbers, 3 needed"),
    (ft.read_fap, FAP_OK.replace("-3", "-3.5"), ft.FormatError,
     r'line 3: value of FAP 2 "-3.5" is not an integer'),
    (ft.read_fap, FAP_OK.rsplit("\n", 2)[0] + "\n", ft.FormatError,
     r"line 2: the file ends after a mask line"),
    (ft.read_gestures, "1 2 3 4 5 6 7 8 9\n1 2 3\n", ft.FormatError,
     r"gesture file .*/bad, line 2: the line ends after 3 of 9"),
    (ft.read_gestures, "1 2 3 4 5 6 7 8 9.5\n", ft.FormatError,
     r'line 1: frame position "9.5" is not an integer'),
])
def test_malformed_files_raise_with_file_line_and_problem(tmp_path, reader, text, error, message):
    path = tmp_path / "bad"
    path.write_text(text)
    with pytest.raises(error, match=message):
        reader(path)


def test_missing_files_and_failed_writes_raise_oserror(tmp_path):
    for reader in (ft.read_landmarks, ft.read_calibration, ft.read_fap, ft.read_gestures):
        with pytest.raises(OSError, match="missing"):
            reader(tmp_path / "missing")
    stream = ft.FapStream(25.0, 1, np.zeros(1, int), np.ones((1, 68), bool), np.ones((1, 68), int))
    for write, value in [(ft.write_landmarks, np.zeros((72, 2))),
                         (ft.write_calibration, np.zeros((10, 2))), (ft.write_fap, stream),
                         (ft.write_gestures, np.zeros(2, ft.GESTURE_DTYPE))]:
        with pytest.raises(OSError, match="cannot write .*/no/such"):
            write(tmp_path / "no/such", value)
    assert issubclass(ft.FormatError, ValueError)


def fap_record(rate=25.0, count=1, frames=(0,)):
    """A one-record FAP stream, well formed unless told otherwise."""
    return ft.FapStream(rate, count, np.array(frames), np.ones((1, 68), bool),
                        np.ones((1, 68), int))


@pytest.mark.parametrize("call,error,message", [
    (lambda p: ft.write_landmarks(p, np.zeros((71, 2))), ValueError, r"shape \(72, 2\)"),
    (lambda p: ft.write_landmarks(p, np.full((72, 2), np.nan)), ValueError, "not a finite"),
    (lambda p: ft.write_calibration(p, np.full((10, 2), 11.0)), ValueError, "-10 and 10"),
    (lambda p: ft.write_landmarks(p, np.full((72, 2), 0.5 + 2j)), TypeError,
     "landmarks must hold real numbers"),
    (lambda p: ft.write_fap(p, ft.FapStream(25, 1, np.zeros(1, int), np.ones((1, 68), bool),
                                            np.full((1, 68), 0.5))), TypeError, "integer array"),
    (lambda p: ft.write_fap(p, ft.FapStream(25, 1, np.zeros(1, int), np.ones((1, 67), bool),
                                            np.zeros((1, 67), int))), TypeError, r"\(1, 68\)"),
    (lambda p: ft.write_fap(p, ft.FapStream(25, 1, np.zeros(1, int), np.ones((1, 68), bool),
                                            np.full((1, 68), 2**40))), ValueError, "32-bit"),
    (lambda p: ft.write_gestures(p, np.zeros((2, 9))), TypeError, "structured"),
    # The FAP reader's rules on the header and the frame numbers.
    (lambda p: ft.write_fap(p, fap_record(rate=0.5)), ValueError,
     r'header would not read back: frame rate "0.500000" is below 1 frame per second'),
    (lambda p: ft.write_fap(p, fap_record(count=-1)), ValueError,
     r'header would not read back: frame count "-1" is negative'),
    (lambda p: ft.write_fap(p, fap_record(count=2)), ValueError,
     r"frame_count \(2\) must equal the number of records \(1\)"),
    (lambda p: ft.write_fap(p, fap_record(frames=[1])), ValueError,
     "frames must run 0, 1, 2, ... in order: record 0 holds frame number 1"),
])
def test_writers_reject_what_would_not_read_back(tmp_path, call, error, message):
    with pytest.raises(error, match=message):
        call(tmp_path / "out")
    assert not (tmp_path / "out").exists()
