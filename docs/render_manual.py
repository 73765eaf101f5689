#!/usr/bin/env python3
"""Renders the manual's Markdown into the texts PARLOTEX ships.

  PARLOTEX.DOC   plain code page 437 text, CR LF line ends, at most 79 columns, for
                 TYPE and DOS editors
  manual.txt     the same text in UTF-8 with LF line ends, for Linux
  parlotex.1     a man page (man, or groff -man), and parlotex.1.gz
  manual.md      the Markdown itself with its @NAME@ values filled in

The source's @NAME@ values are filled in from --value and --values-file.

The Markdown is a small subset, and anything outside it is refused rather than shown
wrong: headings (#, ##, ###), paragraphs, "- " and "1. " lists whose continuation lines
are indented, fenced blocks (the word after the fence, such as dos-example, is for
tests and is not shown), pipe tables, a picture alone on its line as
![caption](pictures/NAME.svg), and inline `code`, **bold** and *emphasis*.

A picture's text form, NAME.txt beside the SVG that the picture program writes (code
page 437 rows), stands in for the picture in the two plain texts.
"""
import argparse
import gzip
import os
import re
import sys
import textwrap

DOC_WIDTH = 79
MAN_TABLE_WIDTH = 70  # a man page's text width at 80 columns, less its indent


class ManualError(Exception):
    pass


# --- reading the Markdown ----------------------------------------------------------------

def substitute(text, values):
    """A measured figure: `<!--NAME-->1,234<!---->` in the source (which a repository
    browser shows as 1,234, the figure when the text was written) becomes the value of
    NAME; so does `@NAME@`."""
    def value(match):
        name = match.group(1) or match.group(2)
        if name not in values:
            raise ManualError(f"no value given for {name}")
        return values[name]
    return re.sub(r"<!--([A-Z0-9_]+)-->[^<\n]*<!---->|@([A-Z0-9_]+)@", value, text)


def parse_blocks(text):
    """Blocks as (kind, data): heading (level, text), paragraph text, list (ordered,
    items), code (info, lines), table (rows), picture (caption, path)."""
    lines = text.split("\n")
    blocks = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        if line.startswith("<!--"):
            while "-->" not in lines[i]:
                i += 1
            i += 1
            continue
        heading = re.match(r"^(#{1,3}) (.+)$", line)
        if heading:
            blocks.append(("heading", (len(heading.group(1)), heading.group(2).strip())))
            i += 1
            continue
        if line.startswith("```"):
            info = line[3:].strip()
            body = []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            if i == len(lines):
                raise ManualError(f"unclosed fence: {line}")
            blocks.append(("code", (info, body)))
            i += 1
            continue
        picture = re.match(r"^!\[([^\]]*)\]\(([^)]+)\)$", line)
        if picture:
            blocks.append(("picture", (picture.group(1), picture.group(2))))
            i += 1
            continue
        if line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            blocks.append(("table", rows))
            continue
        item = re.match(r"^(- |\d+\. )(.*)$", line)
        if item:
            ordered = item.group(1) != "- "
            items = []
            while i < len(lines):
                item = re.match(r"^(- |\d+\. )(.*)$", lines[i])
                if not item:
                    break
                words = [item.group(2)]
                i += 1
                while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                    words.append(lines[i].strip())
                    i += 1
                items.append(" ".join(words))
                if i < len(lines) and not lines[i].strip() and i + 1 < len(lines) \
                        and re.match(r"^(- |\d+\. )", lines[i + 1]):
                    i += 1
            blocks.append(("list", (ordered, items)))
            continue
        words = []
        while i < len(lines) and lines[i].strip() and not re.match(
                r"^(#{1,3} |```|\||- |\d+\. |!\[)", lines[i]):
            words.append(lines[i].strip())
            i += 1
        blocks.append(("paragraph", " ".join(words)))
    return blocks


INLINE = re.compile(r"`([^`]+)`|\*\*([^*]+)\*\*|\*([^*\s][^*]*)\*")


def inline_pieces(text):
    """(style, text) pieces: style is '', 'code', 'bold' or 'em'."""
    pieces = []
    at = 0
    for match in INLINE.finditer(text):
        if match.start() > at:
            pieces.append(("", text[at:match.start()]))
        if match.group(1) is not None:
            pieces.append(("code", match.group(1)))
        elif match.group(2) is not None:
            pieces.append(("bold", match.group(2)))
        else:
            pieces.append(("em", match.group(3)))
        at = match.end()
    pieces.append(("", text[at:]))
    for style, piece in pieces:
        if style == "" and ("`" in piece or "**" in piece):
            raise ManualError(f"unbalanced inline mark in: {text}")
    return pieces


def plain(text):
    return "".join(piece for _, piece in inline_pieces(text))


def read_picture_text(pictures, path):
    name = os.path.splitext(os.path.basename(path))[0]
    with open(os.path.join(pictures, name + ".txt"), "rb") as f:
        rows = f.read().decode("cp437").split("\n")
    rows = [row.rstrip() for row in rows]
    while rows and not rows[-1]:
        rows.pop()
    return rows


# --- tables, laid out in text ------------------------------------------------------------

def layout_table(rows, width):
    """Lines of a text table: columns separated by two blanks, a rule under the header,
    cells wrapped within their columns when the table would be wider than `width`."""
    columns = max(len(r) for r in rows)
    rows = [[plain(c) for c in r] + [""] * (columns - len(r)) for r in rows]
    natural = [max(len(r[c]) for r in rows) for c in range(columns)]
    gap = 2
    # Narrow columns keep their width; the others share what is left equally.
    widths = [0] * columns
    remaining = width - gap * (columns - 1)
    for left, c in enumerate(sorted(range(columns), key=lambda c: natural[c])):
        widths[c] = min(natural[c], remaining // (columns - left))
        remaining -= widths[c]
    for c in range(columns):
        longest_word = max(len(w) for r in rows for w in r[c].split() or [""])
        if widths[c] < longest_word:
            raise ManualError(f"table does not fit in {width} columns: {rows[0]}")
    lines = []
    for index, row in enumerate(rows):
        wrapped = [textwrap.wrap(cell, widths[c], break_long_words=False) or [""]
                   for c, cell in enumerate(row)]
        for n in range(max(len(w) for w in wrapped)):
            parts = [(w[n] if n < len(w) else "").ljust(widths[c]) for c, w in enumerate(wrapped)]
            lines.append((" " * gap).join(parts).rstrip())
        if index == 0:
            lines.append((" " * gap).join("─" * w for w in widths))
    return lines


# --- PARLOTEX.DOC ------------------------------------------------------------------------

def render_doc(blocks, pictures):
    out = []
    numbers = [0, 0]

    def blank():
        if out and out[-1] != "":
            out.append("")

    def wrap(text, indent="", first=None):
        first = indent if first is None else first
        return textwrap.wrap(text, DOC_WIDTH - 1, initial_indent=first,
                             subsequent_indent=indent, break_long_words=False,
                             break_on_hyphens=False) or [first.rstrip()]

    for kind, data in blocks:
        if kind == "heading":
            level, text = data
            text = plain(text)
            blank()
            if level == 1:
                out.extend(["═" * DOC_WIDTH, text.center(DOC_WIDTH).rstrip(), "═" * DOC_WIDTH])
            elif level == 2:
                numbers[0] += 1
                numbers[1] = 0
                title = f"{numbers[0]}. {text}"
                out.extend(["", title, "─" * len(title)])
            else:
                numbers[1] += 1
                out.append(f"{numbers[0]}.{numbers[1]} {text}")
            out.append("")
        elif kind == "paragraph":
            out.extend(wrap(plain(data)))
            out.append("")
        elif kind == "list":
            ordered, items = data
            for n, item in enumerate(items, 1):
                mark = f"{n}. " if ordered else "- "
                out.extend(wrap(plain(item), indent="  " + " " * len(mark), first="  " + mark))
            out.append("")
        elif kind == "code":
            for line in data[1]:
                out.append(("    " + line).rstrip())
            out.append("")
        elif kind == "table":
            out.extend("  " + line if line else "" for line in layout_table(data, DOC_WIDTH - 3))
            out.append("")
        elif kind == "picture":
            caption, path = data
            rows = read_picture_text(pictures, path)
            out.append("─" * DOC_WIDTH)
            out.extend(rows)
            out.append("─" * DOC_WIDTH)
            out.extend(wrap("Picture: " + plain(caption)))
            out.append("")
    while out and out[-1] == "":
        out.pop()
    for number, line in enumerate(out, 1):
        if len(line) > DOC_WIDTH:
            raise ManualError(f"PARLOTEX.DOC line {number} is {len(line)} columns: {line}")
    return out


def doc_bytes(lines):
    try:
        return ("\r\n".join(lines) + "\r\n").encode("cp437")
    except UnicodeEncodeError as problem:
        raise ManualError(f"not in code page 437: {problem}")


def compressed(data):
    """gzip -9n: no name and no time in the header."""
    return gzip.compress(data, compresslevel=9, mtime=0)


# --- parlotex.1 --------------------------------------------------------------------------

def man_escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    out = []
    for character in text:
        out.append(character if ord(character) < 128 else f"\\[u{ord(character):04X}]")
    return "".join(out)


def man_inline(text):
    out = []
    for style, piece in inline_pieces(text):
        piece = man_escape(piece)
        if style in ("code", "bold"):
            out.append(f"\\fB{piece}\\fR")
        elif style == "em":
            out.append(f"\\fI{piece}\\fR")
        else:
            out.append(piece)
    return "".join(out)


def man_text_line(text):
    """A line of text for the man page: never starting with a request character."""
    return "\\&" + text if text[:1] in (".", "'") else text


def render_man(blocks, pictures, date):
    out = [f'.TH PARLOTEX 1 "{date}" "PARLOTEX 1.0" "User Commands"']
    out += [".nh", ".ad l"]
    first = True
    for kind, data in blocks:
        if kind == "heading":
            level, text = data
            if level == 1:
                if first:
                    name, _, summary = plain(text).partition(":")
                    out.extend([".SH NAME", f"{man_escape(name.strip().lower())} \\- "
                                f"{man_escape(summary.strip())}"])
                    first = False
                    continue
                out.append(f".SH {man_escape(plain(text).upper())}")
            elif level == 2:
                out.append(f".SH {man_escape(plain(text).upper())}")
            else:
                out.append(f".SS {man_escape(plain(text))}")
        elif kind == "paragraph":
            out.extend([".PP", man_text_line(man_inline(data))])
        elif kind == "list":
            ordered, items = data
            out.append(".PP")
            for n, item in enumerate(items, 1):
                out.append(f'.IP "{n}." 4' if ordered else ".IP \\(bu 2")
                out.append(man_text_line(man_inline(item)))
            out.append(".PP")
        elif kind == "code":
            out.extend([".PP", ".RS 4", ".nf"])
            out.extend(man_text_line(man_escape(line)) for line in data[1])
            out.extend([".fi", ".RE"])
        elif kind == "table":
            # Laid out in text as for DOS: tbl's filled text blocks warn at page breaks.
            out.extend([".PP", ".nf"])
            out.extend(man_text_line(man_escape(line)) for line in layout_table(data, MAN_TABLE_WIDTH))
            out.append(".fi")
        elif kind == "picture":
            caption, path = data
            rows = read_picture_text(pictures, path)
            out.extend([".PP", ".in 0", ".nf"])
            # "\&" keeps a blank row of the picture: man takes an empty line for a paragraph break.
            out.extend(man_text_line(man_escape(row)) if row else "\\&" for row in rows)
            out.extend([".fi", ".in", ".PP", man_text_line("Picture: " + man_inline(caption))])
    return ("\n".join(out) + "\n").encode("ascii")


PACKAGE_DOC_FOLDER = "/usr/share/doc/parlotex"  # where the Debian package puts the manual


def main():
    if sys.argv[1:2] == ["--gzip"] and len(sys.argv) == 4:  # --gzip FILE FILE.gz
        with open(sys.argv[2], "rb") as f, open(sys.argv[3], "wb") as out:
            out.write(compressed(f.read()))
        return 0
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("--pictures", default="", help="folder of the pictures' NAME.txt")
    parser.add_argument("--value", action="append", default=[], metavar="NAME=TEXT")
    parser.add_argument("--values-file", help="lines of NAME=TEXT")
    parser.add_argument("--date", default="", help="the man page's date")
    parser.add_argument("--doc")
    parser.add_argument("--text")
    parser.add_argument("--man")
    parser.add_argument("--man-gz")
    parser.add_argument("--markdown")
    parser.add_argument("--doc-folder", default=PACKAGE_DOC_FOLDER,
                        help=f"where the manual is installed, for the texts that name {PACKAGE_DOC_FOLDER}")
    arguments = parser.parse_args()
    pairs = list(arguments.value)
    if arguments.values_file:
        with open(arguments.values_file) as f:
            pairs += [line.strip() for line in f if line.strip()]
    values = dict(pair.split("=", 1) for pair in pairs)
    try:
        with open(arguments.source, encoding="utf-8") as f:
            text = substitute(f.read(), values).replace(PACKAGE_DOC_FOLDER, arguments.doc_folder)
        blocks = parse_blocks(text)
        outputs = []
        if arguments.doc or arguments.text:
            lines = render_doc(blocks, arguments.pictures)
            if arguments.doc:
                outputs.append((arguments.doc, doc_bytes(lines)))
            if arguments.text:
                outputs.append((arguments.text, ("\n".join(lines) + "\n").encode("utf-8")))
        if arguments.man or arguments.man_gz:
            page = render_man(blocks, arguments.pictures, arguments.date)
            if arguments.man:
                outputs.append((arguments.man, page))
            if arguments.man_gz:
                outputs.append((arguments.man_gz, compressed(page)))
        if arguments.markdown:
            outputs.append((arguments.markdown, text.encode("utf-8")))
    except (ManualError, OSError) as problem:
        print(f"render_manual: {problem}", file=sys.stderr)
        return 1
    for path, data in outputs:
        with open(path, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
