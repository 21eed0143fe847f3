"""Shared helpers of the Python tests: the built tools and Octave with the
built modules (paths from the environment CTest sets)."""
import os
import subprocess
from pathlib import Path

import pytest


def _required(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set: run the tests through ctest (python_tests)")
    return value


@pytest.fixture(scope="session")
def bin_dir():
    return Path(_required("FACEREEL_BIN_DIR"))


@pytest.fixture(scope="session")
def run_octave():
    """Runs Octave code with the built MEX modules and the Octave readers on
    the path; returns its standard output."""
    octave = _required("OCTAVE_CLI")
    mex = _required("FACEREEL_MEX_DIR")
    readers = Path(__file__).resolve().parents[2] / "octave"
    here = Path(__file__).resolve().parent

    def run(code, cwd):
        script = f"addpath('{mex}'); addpath('{readers}'); addpath('{here}'); {code}"
        done = subprocess.run([octave, "--no-gui", "--norc", "--quiet", "--no-window-system",
                               "--eval", script], cwd=cwd, capture_output=True, text=True)
        if done.returncode != 0:
            pytest.fail(f"octave failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
        return done.stdout

    return run


@pytest.fixture(scope="session")
def sentence_tree(bin_dir, tmp_path_factory):
    """A generated 6-frame sentence 12, run through facereel: every file type
    as the tools write it."""
    root = tmp_path_factory.mktemp("tree")
    subprocess.run([str(bin_dir / "make-sentence"), "--dir", str(root), "--sentence", "12",
                    "--frames", "6", "--size", "160x120", "--motion", "full"],
                   check=True, capture_output=True)
    subprocess.run([str(bin_dir / "facereel"), "--root", str(root), "12"], check=True,
                   capture_output=True)
    return root
