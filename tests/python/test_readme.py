"""The user's guide stays true: every ```python block of README.md runs,
unchanged and in order, in one namespace and a scratch directory; and every
file the guide links to exists."""
import re
import textwrap
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
README = ROOT / "README.md"


def python_blocks(text):
    """(first line number, code) of each ```python block, also of blocks
    indented inside list items."""
    blocks = []
    for m in re.finditer(r"^( *)```python\n(.*?)^\1```$", text, flags=re.S | re.M):
        blocks.append((text.count("\n", 0, m.start(2)) + 1, textwrap.dedent(m.group(2))))
    return blocks


def test_readme_snippets_run_in_order(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("MPLBACKEND", "Agg")
    blocks = python_blocks(README.read_text())
    assert len(blocks) == len(re.findall(r"```python", README.read_text()))
    namespace = {"__name__": "__readme__"}
    for line, code in blocks:
        # Line numbers in tracebacks are those of README.md.
        exec(compile("\n" * (line - 1) + code, str(README), "exec"), namespace)


def test_readme_links_point_to_files():
    text = README.read_text()
    targets = re.findall(r"\]\(([^)#\s]+)\)", text)
    local = [t for t in targets if "://" not in t]
    assert local, "the guide links to its figures and examples"
    missing = [t for t in local if not (ROOT / t).exists()]
    assert not missing
