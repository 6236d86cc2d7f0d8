"""Every example, and the script that draws the guide's figures, runs to the
end as a separate process, with small sizes and a scratch output directory.
The parallel examples check their result against a serial decode themselves
and fail when it differs; the segmented one checks its segments against one
whole decode, byte for byte."""
import importlib.util
import os
import subprocess
import sys
from pathlib import Path

import pytest

import vandrel

ROOT = Path(__file__).resolve().parents[2]

# Script -> (arguments, files it must write); {out} is the scratch directory.
SCRIPTS = {
    "examples/demo.py": (["--out", "{out}/demo.png"], ["demo.png"]),
    "examples/shapes.py": (["--out", "{out}/shapes.png"], ["shapes.png"]),
    "examples/parallel_channels.py": (
        ["--channels", "6", "--pulses", "200", "--workers", "2", "--out", "{out}"], ["channels.npz"]),
    "examples/dask_channels.py": (
        ["--channels", "4", "--pulses", "100", "--workers", "2", "--out", "{out}"], ["channels.npz"]),
    "examples/segmented_render.py": (
        ["--pulses", "2000", "--blocks", "20", "--workers", "2", "--out", "{out}"], ["train.npy"]),
    "docs/make_figures.py": (["--out", "{out}"], ["shapes.png", "grid.png", "mix.png"]),
}
NEEDS = {"examples/dask_channels.py": "distributed"}


def child_env():
    """The environment of the test run, with the module this test imported
    first on PYTHONPATH and a plotting backend that needs no display."""
    env = dict(os.environ)
    module_dir = str(Path(vandrel.__file__).resolve().parent)
    paths = [module_dir] + [str(Path(p).resolve()) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p]
    env["PYTHONPATH"] = os.pathsep.join(paths)
    env["MPLBACKEND"] = "Agg"
    return env


def test_every_example_is_run():
    examples = {f"examples/{p.name}" for p in (ROOT / "examples").glob("*.py")}
    assert examples <= set(SCRIPTS), f"give arguments for {sorted(examples - set(SCRIPTS))} in SCRIPTS"


@pytest.mark.parametrize("script", sorted(SCRIPTS))
def test_script_runs(script, tmp_path):
    if script in NEEDS and importlib.util.find_spec(NEEDS[script]) is None:
        pytest.skip(f"{script} needs {NEEDS[script]}")
    args, outputs = SCRIPTS[script]
    result = subprocess.run(
        [sys.executable, str(ROOT / script)] + [a.format(out=tmp_path) for a in args],
        cwd=tmp_path, env=child_env(), capture_output=True, text=True, timeout=600,
    )
    assert result.returncode == 0, result.stdout + result.stderr
    for name in outputs:
        assert (tmp_path / name).stat().st_size > 0, f"{script} wrote no {name}"
