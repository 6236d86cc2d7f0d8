"""Reads a WaveCache's text dump back into a dictionary for assertions."""


def cache_entries(wc):
    """{(kind, name, offset): [feature tuples]} with kind 'real' or 'complex'."""
    out = {}
    kind = name = offset = None
    for line in repr(wc).splitlines():
        if line == "real_cache:":
            kind = "real"
        elif line == "complex_cache:":
            kind = "complex"
        elif line.startswith("      ["):
            out[(kind, name, offset)].append(tuple(int(v) for v in line.strip()[1:-1].split()))
        elif line.startswith("    ") and line.endswith(":"):
            offset = int(line.strip()[:-1])
            out[(kind, name, offset)] = []
        elif line.startswith("  ") and line.endswith(":"):
            name = line.strip()[:-1]
    return out
