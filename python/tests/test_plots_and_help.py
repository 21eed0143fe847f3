"""plot_faps panels and the package's reference texts."""
import numpy as np
import pydoc

import facereel_tools as ft


def test_plot_faps_groups_carried_faps_by_region(sentence_tree, tmp_path):
    stream = ft.read_fap(ft.SentenceTree(sentence_tree).fap_path(12))
    figure = ft.plot_faps(stream)
    titles = [axes.get_title() for axes in figure.axes]
    carried = set(np.flatnonzero(stream.masks.any(axis=0)) + 1)
    assert "jaw (MNS, MW)" in titles and "head rotation (AU)" in titles
    labels = {int(line.get_label().split()[0]) for axes in figure.axes for line in axes.lines}
    assert labels == carried & set(f for _, faps in ft._plots.REGIONS for f in faps)
    figure.savefig(tmp_path / "faps.png")
    assert (tmp_path / "faps.png").stat().st_size > 10000


def test_plot_undoes_the_tenth_after_frame_zero():
    masks = np.zeros((3, 68), bool)
    masks[:, [3, 2]] = True                     # FAP 4 (stored x0.1 after frame 0), FAP 3
    values = np.zeros((3, 68), np.int32)
    values[:, 3] = [100, 10, 20]
    values[:, 2] = [5, 6, 7]
    figure = ft.plot_faps(ft.FapStream(25.0, 3, np.arange(3), masks, values))
    lines = {line.get_label(): line for axes in figure.axes for line in axes.lines}
    assert lines["4 lower_t_midlip"].get_ydata().tolist() == [100, 100, 200]
    assert lines["3 open_jaw"].get_ydata().tolist() == [5, 6, 7]
    assert lines["3 open_jaw"].get_xdata().tolist() == [0, 0.04, 0.08]


def test_help_is_a_complete_reference():
    text = pydoc.render_doc(ft.framepick, renderer=pydoc.plaintext)
    for word in ("source", "centers", "members", "mfcc", "names", "indices", "weights",
                 "nbest", "frame_axis", "zero_based", "report", "Selection", "GIL"):
        assert word in text, word
    for name in ft.__all__:
        if callable(getattr(ft, name)):
            assert getattr(ft, name).__doc__, name


def test_examples_of_the_python_reference_run(tmp_path):
    """Every block of docs/python.md marked as an example runs as written."""
    from pathlib import Path
    import re
    doc = (Path(__file__).resolve().parents[2] / "docs" / "python.md").read_text()
    blocks = re.findall(r"<!-- example -->\n```python\n(.*?)```", doc, re.S)
    assert blocks
    for block in blocks:
        exec(compile(block.replace("/tmp/", f"{tmp_path}/"), "docs/python.md", "exec"), {})
