"""Sphinx configuration of the vandrel documentation (make docs)."""
import importlib.metadata
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "_ext"))

project = "vandrel"
author = "the vandrel developers"
copyright = "the vandrel developers"
# The version comes from the installed package's metadata.
release = importlib.metadata.version("vandrel")
version = release

extensions = [
    "sphinx_gallery.gen_gallery",
    "vandrel_docs",
]

root_doc = "index"
exclude_patterns = ["_build", "gallery/README.txt"]
templates_path = []
html_static_path = ["_static"]
html_css_files = ["vandrel.css"]
html_theme = "furo"
html_title = f"vandrel {release}"
html_show_sourcelink = False

# Every cross-reference must resolve; the names below are Python's and
# NumPy's own types, which the site does not document (it is built offline,
# without their inventories).
nitpicky = True
nitpick_ignore = [
    ("py:class", name)
    for name in ("float", "int", "bool", "complex", "bytes", "str", "list", "tuple", "Self",
                 "numpy.ndarray", "array_like", "None")
] + [(role, name) for role in ("py:exc", "py:class")
       for name in ("TypeError", "ValueError", "RuntimeError", "MemoryError")]

default_role = "code"
add_module_names = False

sphinx_gallery_conf = {
    "examples_dirs": "gallery",
    "gallery_dirs": "auto_gallery",
    "filename_pattern": r"/",        # every example runs at build time
    "abort_on_example_error": True,
    "only_warn_on_example_error": False,
    "download_all_examples": False,
    "remove_config_comments": True,
    "within_subsection_order": "FileNameSortKey",
    "matplotlib_animations": False,
    "image_scrapers": ("matplotlib",),
    "show_memory": False,
    "min_reported_time": 3600,
}
