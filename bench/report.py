"""Formatting of the printed report: times, sizes, the cells and ratio
cells of the regime tables, and the three-column rows of the segment and
window sections."""

LABEL = 38          # width of the row labels


def fmt(seconds):
    return f"{seconds * 1e3:9.2f} ms"


def ms(seconds):
    return f"{seconds * 1e3:9.2f}"


def mb(nbytes):
    return f"{nbytes / 2 ** 20:.1f} MB"


def cell(entry):
    """ms and faults of one regime's median, or blanks."""
    if entry is None:
        return f"{'-':>9} {'-':>7}"
    return f"{ms(entry['s'])} {entry['faults']:7.0f}"


def ratio_cell(value, spec=".1f", suffix="x"):
    return f"{'-':>17}" if value is None else f"{format(value, spec) + suffix:>17}"


def regime_header(title):
    return [title,
            f"{'':<{LABEL}}{'drop':>17}{'keep':>17}{'one-shot':>17}",
            f"{'':<{LABEL}}" + f"{'ms':>9} {'faults':>7}" * 3]


def row(label, entries, note=""):
    text = f"  {label:<{LABEL - 2}}" + "".join(cell(e) for e in entries)
    return (text + ("  " + note if note else "")).rstrip()


def ratio_row(label, values, note="", spec=".1f", suffix="x"):
    text = f"  {label:<{LABEL - 2}}" + "".join(ratio_cell(v, spec, suffix) for v in values)
    return (text + ("  " + note if note else "")).rstrip()


def columns(rows):
    """(label, value, ratio) rows as lines, labels padded to the widest."""
    width = max(len(r[0]) for r in rows)
    return [f"{label:<{width}}  {value:>12}  {ratio}".rstrip() for label, value, ratio in rows]
