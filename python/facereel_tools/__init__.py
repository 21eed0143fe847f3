"""facereel_tools: the file formats, unit selection and linear prediction of
the facereel tools, from Python.

The functions run the same C++ code as the command-line tools and the Octave
modules (``framepick``, ``framepick2``, ``lagsum``, ``splitlev``): the same
inputs give the same results, bit for bit.

Files:
    read_landmarks, write_landmarks      72 points of one video frame
    read_calibration, write_calibration  10 points of the neutral face
    read_fap, write_fap, FapStream       the FAP animation file
    read_gestures, write_gestures        the head-gesture file
    SentenceTree                         a sentence tree under a root folder
Unit selection:
    framepick, framepick2, Selection
Linear prediction:
    lagsum, splitlev
Plots:
    plot_faps

A file that cannot be read or written raises OSError; a malformed one raises
FormatError (a ValueError). The message names the file, the line and the
problem.
"""
from __future__ import annotations

import os
from dataclasses import dataclass
from typing import List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _native
from ._plots import plot_faps

__all__ = [
    "FormatError", "read_landmarks", "write_landmarks", "read_calibration",
    "write_calibration", "FapStream", "read_fap", "write_fap", "GESTURE_DTYPE",
    "read_gestures", "write_gestures", "SentenceTree", "Selection", "framepick",
    "framepick2", "lagsum", "splitlev", "plot_faps",
]

PathLike = Union[str, "os.PathLike[str]"]

FormatError = _native.FormatError
FormatError.__doc__ = """A file that opened but is not what its format says.

str(error) is one line: the kind of file, its path, the line (when one is at
fault) and the problem, e.g.
'landmark file /data/a_0001.asf, line 3: "x" is not a number'."""
FormatError.__module__ = __name__


def read_landmarks(path: PathLike) -> np.ndarray:
    """The 72 landmark points of one video frame.

    Returns a (72, 2) float64 array, row i = (x, y) of point i, each a
    fraction of the picture width and height (upright picture, y down).
    Anything after the 72nd pair is ignored.

    Raises OSError when the file cannot be read, FormatError when it holds
    fewer than 72 number pairs, a word that is not a number, or a value
    outside -10 .. 10.
    """
    return _native.read_landmarks(os.fspath(path))


def write_landmarks(path: PathLike, points: np.ndarray) -> None:
    """Writes 72 points as read_landmarks reads them.

    points: (72, 2) array of (x, y) picture fractions, finite and within
    -10 .. 10 (ValueError otherwise). Each line is "x y" with 9 decimals; the
    file is written whole through a temporary name and a rename. Raises
    OSError when it cannot be written.
    """
    _native.write_landmarks(os.fspath(path), points)


def read_calibration(path: PathLike) -> np.ndarray:
    """The 10 calibration points of the speaker's neutral face.

    Returns a (10, 2) float64 array of picture fractions: 0/1 mouth corners,
    2/3 eye centres, 4 a point on the eye line, 5 the nose bottom, 6 the nose
    bottom, 7 the mouth line, 8/9 upper and lower edge of an iris.
    Raises OSError or FormatError as read_landmarks.
    """
    return _native.read_calibration(os.fspath(path))


def write_calibration(path: PathLike, points: np.ndarray) -> None:
    """Writes 10 calibration points ((10, 2) array) as read_calibration reads them."""
    _native.write_calibration(os.fspath(path), points)


@dataclass
class FapStream:
    """A FAP animation file.

    frame_rate:  frames a second, from the header
    frame_count: the frame count the header states
    frames:      (n,) int32, the frame number of each record
    masks:       (n, 68) bool, column j: FAP j + 1 is in the record
    values:      (n, 68) int32, column j is FAP j + 1 as stored (0 where the
                 mask is False); frame 0 holds the starting values, later
                 frames FAPs 4, 8, 9, 31-34, 51, 55, 56 times 0.1
    version:     the header's version text ("2.1 velka")
    """

    frame_rate: float
    frame_count: int
    frames: np.ndarray
    masks: np.ndarray
    values: np.ndarray
    version: str = "2.1 velka"


def read_fap(path: PathLike) -> FapStream:
    """Reads a FAP file (facereel's output) into a FapStream.

    Raises OSError when it cannot be read; FormatError for a bad header, a
    mask line without 68 values of 0 or 1, a value line whose count does not
    match its mask, or a number that is not an integer.
    """
    version, rate, count, frames, masks, values = _native.read_fap(os.fspath(path))
    return FapStream(rate, count, frames, masks, values, version)


def write_fap(path: PathLike, stream: FapStream) -> None:
    """Writes a FapStream as facereel writes it.

    The header carries stream.frame_rate and stream.frame_count (the version
    is always "2.1 velka"); then per record a mask line and a value line
    holding the frame number and the values where the mask is True. frames
    and values must be integer arrays and masks a boolean (or integer) array
    of shape (n, 68); TypeError otherwise. ValueError for values beyond 32
    bits, and for what read_fap would refuse: a frame rate below 1 frame per
    second, a frame_count other than the number of records, frame numbers
    other than 0, 1, 2, ... in order. Written whole through a temporary
    name; OSError when it fails.
    """
    _native.write_fap(os.fspath(path), float(stream.frame_rate), int(stream.frame_count),
                      np.asarray(stream.frames), np.asarray(stream.masks),
                      np.asarray(stream.values))


GESTURE_DTYPE = np.dtype([(f"a{i}", np.float64) for i in range(8)] +
                         [("frame_position", np.int32)])
# One record of the head-gesture file: a0 ... a7, the planar head motion from
# the previous frame into this one, and frame_position.


def read_gestures(path: PathLike) -> np.ndarray:
    """The head-gesture file, one record a line, as named columns.

    Returns a structured array of dtype GESTURE_DTYPE: g["a0"] ... g["a7"]
    (float64) are the motion model parameters of the step into each frame
    (pixels, about the picture centre: a point (x, y) moves by
    u = a0 + a1 x + a2 y - a6 x^2 - a7 x y, v = a3 + a4 x + a5 y - a6 x y - a7 y^2;
    all 0 when no motion was measured) and g["frame_position"] (int32) the
    video reader's frame position.
    Raises OSError when it cannot be read, FormatError for a line that does
    not hold eight numbers and an integer.
    """
    a, positions = _native.read_gestures(os.fspath(path))
    records = np.zeros(len(positions), dtype=GESTURE_DTYPE)
    for i in range(8):
        records[f"a{i}"] = a[:, i]
    records["frame_position"] = positions
    return records


def write_gestures(path: PathLike, records: np.ndarray) -> None:
    """Writes records with fields a0 ... a7 and frame_position (as
    read_gestures returns them) as facereel writes them: "%f " per parameter,
    then the position. Written whole through a temporary name; OSError when
    it fails, ValueError for a parameter that is not finite."""
    records = np.asarray(records)
    if records.dtype.names is None:
        raise TypeError("records must be a structured array with fields a0 ... a7 and "
                        "frame_position (see GESTURE_DTYPE)")
    missing = [f for f in GESTURE_DTYPE.names if f not in records.dtype.names]
    if missing:
        raise TypeError("records has no field " + ", ".join(missing))
    a = np.column_stack([np.asarray(records[f"a{i}"], dtype=np.float64).reshape(-1)
                         for i in range(8)]) if len(records) else np.zeros((0, 8))
    _native.write_gestures(os.fspath(path), a, np.asarray(records["frame_position"]).reshape(-1))


class SentenceTree:
    """The sentence tree under a root folder, as facereel and facemarks use it.

    The tree keeps the names of the recording setup: the video
    "d:/tomel/final/videos/arctic_aNNNN.avi", the landmark files
    "d:/tomel/final/asfs/arctic_aNNNN_KKKK.asf", the calibration file
    "D:/tomel/final/fapu-arctic_a0005_0050.asf", the FAP file
    "C:/Program Files/Zorvix/Faps/arctic_aNNNN.fap" and the gesture file
    "c:/head_gestures.dat", all below the root ("d:" and the others are plain
    folders).

        tree = SentenceTree("/data/tree")
        for n in tree.sentences():
            stream = tree.read_fap(n)
    """

    def __init__(self, root: PathLike = ""):
        self.root = os.fspath(root)

    def __repr__(self) -> str:
        return f"SentenceTree({self.root!r})"

    @staticmethod
    def _sentence(sentence: int) -> int:
        sentence = int(sentence)
        if sentence < 0:
            raise ValueError(f"sentence numbers are not negative, got {sentence}")
        return sentence

    def sentences(self) -> List[int]:
        """Sentence numbers that have a video, landmark files or a FAP file, increasing."""
        return _native.list_sentences(self.root)

    def landmark_frames(self, sentence: int) -> List[int]:
        """Frame numbers of the sentence's landmark files, increasing."""
        return _native.list_landmark_frames(self.root, self._sentence(sentence))

    def video_path(self, sentence: int) -> str:
        """Path of the sentence's video."""
        return _native.video_path(self.root, self._sentence(sentence))

    def landmark_path(self, sentence: int, frame: int) -> str:
        """Path of the landmark file of one frame (0 is the first)."""
        return _native.landmark_path(self.root, self._sentence(sentence), int(frame))

    def calibration_path(self) -> str:
        """Path of the calibration file."""
        return _native.calibration_path(self.root)

    def fap_path(self, sentence: int) -> str:
        """Path of the sentence's FAP file."""
        return _native.fap_path(self.root, self._sentence(sentence))

    def gesture_path(self) -> str:
        """Path of the head-gesture file (of the latest facereel run)."""
        return _native.gesture_path(self.root)

    def read_landmarks(self, sentence: int, frame: int) -> np.ndarray:
        """read_landmarks of one frame's landmark file."""
        return read_landmarks(self.landmark_path(sentence, frame))

    def read_calibration(self) -> np.ndarray:
        """read_calibration of the tree's calibration file."""
        return read_calibration(self.calibration_path())

    def read_fap(self, sentence: int) -> FapStream:
        """read_fap of the sentence's FAP file."""
        return read_fap(self.fap_path(sentence))

    def read_gestures(self) -> np.ndarray:
        """read_gestures of the tree's head-gesture file."""
        return read_gestures(self.gesture_path())


@dataclass
class Selection:
    """The result of framepick or framepick2.

    states:           (frames,) int64, the database frame chosen for each
                      source frame: 1-based as in Octave, 0-based when the
                      call asked for zero_based=True
    search_seconds:   wall-clock time of the Viterbi search alone
    transition_count: trellis steps computed (source frames - 1)
    nbest:            states kept per frame (0: plain search)
    """

    states: np.ndarray
    search_seconds: float
    transition_count: int
    nbest: int


def _oriented(matrix, frame_axis: int, what: str) -> np.ndarray:
    if frame_axis not in (0, 1):
        raise ValueError(f"frame_axis must be 0 (one row per frame) or 1 (one column per "
                         f"frame), got {frame_axis!r}")
    a = np.asarray(matrix)
    if a.ndim != 2:
        raise ValueError(f"{what} must be a 2-D array, got {a.ndim} dimensions")
    return a if frame_axis == 0 else a.T


def _select(variant: int, source, centers, members, mfcc, names, indices, weights,
            nbest, join_weights, frame_axis, zero_based, report) -> Selection:
    if nbest is not None:
        if isinstance(nbest, bool) or not isinstance(nbest, (int, np.integer)):
            raise TypeError(f"nbest must be an integer or None, not {type(nbest).__name__}")
        if nbest < 1:
            raise ValueError(f"nbest must be at least 1, or None for the plain search, got {nbest}")
    if isinstance(members, np.ndarray) and members.dtype != object:
        raise TypeError("members must be a sequence of member arrays, one per cluster")
    source = _oriented(source, frame_axis, "source")
    centers = _oriented(centers, frame_axis, "centers")
    mfcc = _oriented(mfcc, frame_axis, "mfcc")
    states, seconds, transitions, kept, lines = _native.unit_selection(
        variant, source, centers, list(members), mfcc, names, indices, weights, join_weights,
        0 if nbest is None else min(int(nbest), 2**31 - 1), 0 if zero_based else 1)
    if zero_based:
        states -= 1
    if report:
        print(lines, end="")
    return Selection(states, seconds, transitions, kept)


_SELECTION_ARGUMENTS = """
    source:   the source utterance's features, one row per frame
              (frames x features, frame_axis=0) or one column per frame
              (features x frames, frame_axis=1, as in Octave). Real numbers.
    centers:  the cluster centres, one row per cluster (one column with
              frame_axis=1), at least as many features as the source; the
              first are used.
    members:  one 1-D array of database frame numbers per cluster, in the
              order that decides ties; 1-based (as in Octave) or 0-based
              with zero_based=True. Integers (or whole floats). A cluster may
              be empty unless it is the nearest of some source frame.
    mfcc:     the database's features (the packed form): one row per
              database frame (one column with frame_axis=1), at least as
              many features as the source.
    names:    the recording of each database frame: a numeric array, or a
              sequence of file name strings (numbers and strings may mix; a
              string never equals a number). Only equality is used.
    indices:  the position of each frame in its recording (numbers); a
              frame follows another when its index is one more in the same
              recording.
    weights:  None (all 1.0) or one weight per source feature; a weight w
              multiplies the difference before it is squared.
    nbest:    None for the plain search (every member of the nearest
              cluster is a state), or the states to keep per frame (the
              lowest target costs); limited to the smallest chosen cluster.
    frame_axis: 0 (default) or 1, for source, centers and mfcc alike.
    zero_based: False (default): members and the returned states are
              1-based frame numbers as in Octave; True: 0-based positions.
    report:   True prints the Octave module's lines (sizes, N-best, search
              time against the utterance length at 8 ms a frame, transition
              count) on standard output; by default nothing is printed.

    Returns a Selection: states, search_seconds, transition_count, nbest.

    The preselection and the search run without the GIL: other Python
    threads run meanwhile. The argument arrays must not be changed while
    the call runs.

    Raises TypeError for arguments of the wrong kind and ValueError for
    wrong shapes, member numbers outside the database, an nbest below 1, or
    an empty cluster that is the nearest of a source frame; the message
    names the argument.
"""


def framepick(source: np.ndarray, centers: np.ndarray, members: Sequence[np.ndarray],
              mfcc: np.ndarray, names: Union[np.ndarray, Sequence[Union[str, float]]],
              indices: np.ndarray, weights: Optional[np.ndarray] = None,
              nbest: Optional[int] = None, *, frame_axis: int = 0,
              zero_based: bool = False, report: bool = False) -> Selection:
    return _select(1, source, centers, members, mfcc, names, indices, weights, nbest, None,
                   frame_axis, zero_based, report)


framepick.__doc__ = """Unit selection: one database frame for each source frame.

    For each source frame the nearest cluster centre (weighted Euclidean
    distance over the source's features, ties to the lower cluster) gives
    the candidate states; a Viterbi search then minimises the sum of the
    target costs (distance of the source frame to the chosen frame) and the
    join costs between consecutive choices: none when the previous frame
    directly precedes the next in the same recording, 1e7 for the same frame
    of the same recording again, the weighted distance otherwise. Ties go to
    the lowest position. The result equals Octave's
    framepick(source', cluster, struct('mfcc', mfcc', 'name', names,
    'index', indices), weights, nbest) frame for frame.
""" + _SELECTION_ARGUMENTS


def framepick2(source: np.ndarray, centers: np.ndarray, members: Sequence[np.ndarray],
               mfcc: np.ndarray, names: Union[np.ndarray, Sequence[Union[str, float]]],
               indices: np.ndarray, weights: Optional[np.ndarray] = None,
               nbest: Optional[int] = None, join_weights: Optional[np.ndarray] = None, *,
               frame_axis: int = 0, zero_based: bool = False,
               report: bool = False) -> Selection:
    return _select(2, source, centers, members, mfcc, names, indices, weights, nbest,
                   join_weights, frame_axis, zero_based, report)


framepick2.__doc__ = """Unit selection, the variant with a join cost of its own.

    As framepick, except: the join cost uses every mfcc column (not only the
    source's features) with join_weights (None: all 1.0; else one weight per
    mfcc column), weights apply to the target cost and preselection only; the
    same frame again costs its ordinary distance (0); and the target cost
    counts for the first frame only (later frames choose through their
    cluster and the N-best pruning). Equals Octave's framepick2 on the same
    arguments.

    join_weights: None or one weight per mfcc column.
""" + _SELECTION_ARGUMENTS


def lagsum(x: np.ndarray, max_lag: int, norm_type: int = 0,
           num_samples: Optional[int] = None) -> np.ndarray:
    """Autocorrelation of a signal for lags 0 .. max_lag.

    r[lag] = sum over j of x[j] * x[j + lag] for j + lag < num_samples (a
    running sum in increasing j); norm_type 1 divides by num_samples - lag
    (unbiased), 2 by num_samples (biased), any other value keeps the raw
    sums. The signal is not centred and not windowed.

    x:           real numbers, read flat (num_samples of them; default all)
    max_lag:     0 or more; lags at or past num_samples give 0 (NaN for
                 norm_type 1 at lag num_samples); at most 1048575 of them
    Returns a (max_lag + 1,) float64 array, equal to Octave's
    lagsum(num_samples, x, max_lag, norm_type). ValueError for a negative
    max_lag or num_samples beyond the length of x.
    """
    return _native.lagsum(x, int(max_lag), int(norm_type),
                          -1 if num_samples is None else int(num_samples))


def splitlev(r: np.ndarray, p: int) -> Tuple[np.ndarray, np.ndarray]:
    """Order-p linear predictor from an autocorrelation, by split Levinson.

    r: the autocorrelation at lags 0 .. p (at least max(p + 1, 3) values).
    p: the order, 0 .. 100.
    Returns (a, k), each (p + 1,) float64: a the prediction-error filter
    A(z) = a[0] + a[1] z^-1 + ... with a[0] = 1, k the reflection
    coefficients with k[0] = 1 and k[1] = -r[1]/r[0]. Equal to Octave's
    [a, k] = splitlev(r, p).
    Raises ValueError with the recursion's message: "Order >
    MAX_PREDICTOR_ORDER (100) ", "r[0] < 1.0E-8", " k[1] >= 1 ", " k[2] >= 1 ",
    or " k[m+1] >= 1 (m = M)" (the Octave module prints M on a line first),
    and for an r shorter than the order needs.
    """
    return _native.splitlev(r, int(p))
