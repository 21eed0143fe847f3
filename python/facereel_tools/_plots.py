"""plot_faps: FAP tracks over time, one panel per face region (matplotlib)."""
from __future__ import annotations

import math
import os
from typing import TYPE_CHECKING, Union

import numpy as np

if TYPE_CHECKING:  # pragma: no cover
    from matplotlib.figure import Figure

# The 68 FAPs: MPEG-4 names, the face unit each is measured in (as facereel
# measures them) and the scale of the stored value after frame 0.
FAP_NAMES = (
    "viseme expression open_jaw lower_t_midlip raise_b_midlip stretch_l_cornerlip "
    "stretch_r_cornerlip lower_t_lip_lm lower_t_lip_rm raise_b_lip_lm raise_b_lip_rm "
    "raise_l_cornerlip raise_r_cornerlip thrust_jaw shift_jaw push_b_lip push_t_lip "
    "depress_chin close_t_l_eyelid close_t_r_eyelid close_b_l_eyelid close_b_r_eyelid "
    "yaw_l_eyeball yaw_r_eyeball pitch_l_eyeball pitch_r_eyeball thrust_l_eyeball "
    "thrust_r_eyeball dilate_l_pupil dilate_r_pupil raise_l_i_eyebrow raise_r_i_eyebrow "
    "raise_l_m_eyebrow raise_r_m_eyebrow raise_l_o_eyebrow raise_r_o_eyebrow "
    "squeeze_l_eyebrow squeeze_r_eyebrow puff_l_cheek puff_r_cheek lift_l_cheek "
    "lift_r_cheek shift_tongue_tip raise_tongue_tip thrust_tongue_tip raise_tongue "
    "tongue_roll head_pitch head_yaw head_roll lower_t_midlip_o raise_b_midlip_o "
    "stretch_l_cornerlip_o stretch_r_cornerlip_o lower_t_lip_lm_o lower_t_lip_rm_o "
    "raise_b_lip_lm_o raise_b_lip_rm_o raise_l_cornerlip_o raise_r_cornerlip_o "
    "stretch_l_nose stretch_r_nose raise_nose bend_nose raise_l_ear raise_r_ear pull_l_ear "
    "pull_r_ear").split()
_UNIT_KINDS = [0, 0, 4, 4, 4, 5, 5, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 2, 2, 2, 2, 6, 6, 6, 6,
               1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1, 3, 3, 5, 4, 5, 4, 6, 6, 6, 6, 4, 4,
               5, 5, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3]
FAP_UNITS = tuple(("-", "ES", "IRISD", "ENS", "MNS", "MW", "AU")[k] for k in _UNIT_KINDS)
FAP_SCALE = np.ones(68)
FAP_SCALE[np.array([4, 8, 9, 31, 32, 33, 34, 51, 55, 56]) - 1] = 0.1

# Face regions and their FAP numbers, in panel order.
REGIONS = (
    ("jaw", (3, 14, 15, 18)),
    ("inner lips", (4, 5, 8, 9, 10, 11, 16, 17)),
    ("inner lip corners", (6, 7, 12, 13)),
    ("outer lips", (51, 52, 55, 56, 57, 58)),
    ("outer lip corners", (53, 54, 59, 60)),
    ("eyelids", (19, 20, 21, 22)),
    ("eyebrows", tuple(range(31, 39))),
    ("nose", (61, 62, 63, 64)),
    ("head rotation", (48, 49, 50)),
)


def plot_faps(stream: Union["FapStream", str, "os.PathLike[str]"]) -> "Figure":
    """FAP tracks over time, one panel per face region, as Octave's plotfaps.

    stream: a FapStream (read_fap) or the path of a FAP file.
    The FAPs the file carries are grouped by region (jaw, inner lips, inner
    lip corners, outer lips, outer lip corners, eyelids, eyebrows, nose, head
    rotation); each track is labelled with its number and MPEG-4 name and
    each panel with its face unit. Values are in face units: the x0.1 of the
    stored values after frame 0 is undone, so each track is continuous from
    frame 0 on. Time is frame number / frame rate. Panels stand in one column
    (two beyond three panels), 7 x 2.2 inches each.

    Returns a matplotlib Figure (not shown, no pyplot state); save it with
    fig.savefig("faps.png").
    """
    from matplotlib.figure import Figure

    from . import FapStream, read_fap

    if not isinstance(stream, FapStream):
        stream = read_fap(stream)
    values = np.asarray(stream.values, dtype=np.float64).copy()
    values[1:] /= FAP_SCALE
    t = np.asarray(stream.frames, dtype=np.float64) / stream.frame_rate
    carried = np.asarray(stream.masks, dtype=bool).any(axis=0)
    shown = [(name, [f for f in faps if carried[f - 1]]) for name, faps in REGIONS]
    shown = [(name, faps) for name, faps in shown if faps]

    panels = max(len(shown), 1)
    columns = 1 + (panels > 3)
    rows = math.ceil(panels / columns)
    figure = Figure(figsize=(7 * columns, 2.2 * rows))
    for r, (name, faps) in enumerate(shown):
        axes = figure.add_subplot(rows, columns, r + 1)
        for f in faps:
            axes.plot(t, values[:, f - 1], label=f"{f} {FAP_NAMES[f - 1]}")
        axes.grid(True)
        axes.legend(loc="center left", bbox_to_anchor=(1.0, 0.5), fontsize=7)
        units = ", ".join(sorted(set(FAP_UNITS[f - 1] for f in faps)))
        axes.set_title(f"{name} ({units})")
        axes.set_ylabel(units)
        if r >= len(shown) - columns:
            axes.set_xlabel("time (s)")
    figure.tight_layout()
    return figure
