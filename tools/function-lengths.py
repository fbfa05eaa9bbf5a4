#!/usr/bin/env python3
"""Lists the long functions and the large classes of the production code.

Every C++ function definition in the production folders (and their ui/ subfolders) with its
length in lines, longest first, and the number of methods each class declares in its body,
largest first. The parser is a heuristic: it blanks comments, string and character literals
and preprocessor lines, then matches braces; a brace at namespace or class scope whose
statement holds a parameter list opens a function. Lambdas and local classes count as part of
the function they stand in.

A function's length runs from the first line of its signature (its template line included)
to the line of its closing brace. Methods are the member functions a class body declares or
defines (constructors, destructors, operators, signals and slots), each overload once.

    tools/function-lengths.py                       # functions >= 100 lines, classes > 60 methods
    tools/function-lengths.py --lines 60 --methods 40
    tools/function-lengths.py --all erp/            # every function and class under erp/
    tools/function-lengths.py --check               # exit 1 when anything is over the thresholds
"""

import argparse
import os
import re
import sys

PRODUCTION_FOLDERS = ["base", "settings", "taxrules", "erp", "service", "export", "oss", "taxora", "app"]
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")

IDENT = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")


def blank_noise(text):
    """Returns text of the same length and line breaks with comments, literals and
    preprocessor lines replaced by spaces, so that only code braces and parentheses remain."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A preprocessor line with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.extend("\n" if ch == "\n" else " " for ch in text[i:end])
            i = end
        elif c == '"' and raw_string_prefix(text, i):
            m = re.match(r'"([^()\\ ]{0,16})\(', text[i:])
            close = ")" + (m.group(1) if m else "") + '"'
            end = text.find(close, i + 1)
            end = n if end < 0 else end + len(close)
            out.extend("\n" if ch == "\n" else " " for ch in text[i:end])
            i = end
        elif c == '"' or (c == "'" and not digit_separator(text, i)):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" and j + 1 < n and text[j + 1] != "\n" else 1
            if j < n and text[j] == c:
                out.append(c + " " * (j - i - 1) + c)
                i = j + 1
            else:  # unterminated: blank to the end of the line
                out.append(" " * (j - i))
                i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def raw_string_prefix(text, i):
    j = i
    if j > 0 and text[j - 1] == "R":
        k = j - 1
        while k > 0 and (text[k - 1].isalnum() or text[k - 1] == "_"):
            k -= 1
        return text[k:j] in ("R", "u8R", "uR", "UR", "LR")
    return False


def digit_separator(text, i):
    """True for the ' in 1'000'000."""
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] in "'."):
        j -= 1
    return j < i and text[j].isdigit()


def strip_template_prefix(decl):
    """Removes leading 'template <...>' clauses from a declaration."""
    while True:
        m = re.match(r"\s*template\s*<", decl)
        if not m:
            return decl
        depth, k = 1, m.end()
        while k < len(decl) and depth:
            if decl[k] == "<":
                depth += 1
            elif decl[k] == ">":
                depth -= 1
            k += 1
        decl = decl[k:]


def top_level_paren(decl):
    """Index of the first '(' outside template brackets and parentheses, or -1."""
    angle = 0
    k = 0
    while k < len(decl):
        c = decl[k]
        if c == "<":
            before = decl[:k].rstrip()
            if re.search(r"operator\s*<?$", before):
                k += 1
                continue
            if before and (before[-1].isalnum() or before[-1] in "_>:"):
                angle += 1
        elif c == ">" and angle:
            angle -= 1
        elif c == "(" and not angle:
            return k
        elif c in ";={" and not angle:
            if c == "=" and re.search(r"operator\s*[=!<>+\-*/%^&|]*$", decl[:k]):
                k += 1
                continue
            return -1 if c != "=" else -2
        k += 1
    return -1


def function_name(decl):
    """The (qualified) name before the parameter list of a function declaration, or None."""
    decl = strip_template_prefix(decl)
    p = top_level_paren(decl)
    if p < 0:
        return None
    before = decl[:p].rstrip()
    m = re.search(r"((?:[A-Za-z_][A-Za-z_0-9]*\s*(?:<[^<>;{}()]*>)?\s*::\s*)*~?\s*"
                  r"(?:operator\s*(?:\(\s*\)|[^\sA-Za-z_0-9(]+|[A-Za-z_][A-Za-z_0-9:<>\s\*&]*?)|[A-Za-z_][A-Za-z_0-9]*))$",
                  before)
    if not m:
        return None
    name = re.sub(r"\s+", "", m.group(1))
    last = name.split("::")[-1]
    if last in ("if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignas",
                "static_assert", "noexcept", "requires"):
        return None
    if re.fullmatch(r"Q_[A-Z_]+|[A-Z][A-Z_0-9]+", last) and not name.startswith("operator"):
        return None  # a macro such as Q_PROPERTY(...) or Q_DECLARE_METATYPE(...)
    return name


class Scope:
    def __init__(self, kind, name, start_line=0, file=None):
        self.kind = kind          # "file", "namespace", "class", "function", "other"
        self.name = name
        self.start_line = start_line
        self.file = file
        self.methods = set()


def analyse(path, rel):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank_noise(f.read())
    functions, classes = [], []
    stack = [Scope("file", "")]
    decl_start = 0          # index where the current declaration at namespace/class scope begins
    line = 1
    line_at = [0] * (len(text) + 1)
    for i, ch in enumerate(text):
        line_at[i] = line
        if ch == "\n":
            line += 1
    line_at[len(text)] = line

    def first_code(start, end):
        k = start
        while k < end and text[k].isspace():
            k += 1
        return k

    i, n = 0, len(text)
    paren = 0
    while i < n:
        c = text[i]
        top = stack[-1]
        in_body = top.kind in ("function", "other")
        if c == "(":
            paren += 1
        elif c == ")":
            paren = max(0, paren - 1)
        elif c == ";" and not in_body and paren == 0:
            if top.kind == "class":
                note_method(top, text[decl_start:i])
            decl_start = i + 1
        elif c == ":" and not in_body and top.kind == "class" and paren == 0:
            label = text[decl_start:i].strip()
            if re.fullmatch(r"(public|private|protected)?\s*(Q_SLOTS|slots|signals|Q_SIGNALS)?", label) and label:
                decl_start = i + 1
        elif c == "{":
            if in_body:
                stack.append(Scope("other", ""))
            else:
                decl = text[decl_start:i]
                stripped = strip_template_prefix(decl)
                start = first_code(decl_start, i)
                if re.match(r"\s*(inline\s+)?namespace\b", decl) or re.match(r'\s*extern\s*"\s*"', decl) \
                        or re.match(r"\s*extern\s+\"", decl):
                    stack.append(Scope("namespace", ""))
                    decl_start = i + 1
                elif re.match(r"\s*(?:[A-Za-z_][A-Za-z_0-9]*\s+)*?(class|struct|union)\b", stripped) \
                        and top_level_paren(stripped.split(":")[0]) < 0 \
                        and not re.search(r"\)\s*(const\s*)?$", stripped.strip()):
                    m = re.match(r"\s*(?:[A-Za-z_][A-Za-z_0-9]*\s+)*?(?:class|struct|union)\s+"
                                 r"(?:(?:alignas\s*\([^)]*\)|\[\[[^\]]*\]\]|[A-Z_]+_EXPORT)\s+)*"
                                 r"([A-Za-z_][A-Za-z_0-9:]*)?", stripped)
                    name = m.group(1) if m and m.group(1) else "(anonymous)"
                    if top.kind == "class":
                        name = top.name + "::" + name
                    scope = Scope("class", name, line_at[start], rel)
                    stack.append(scope)
                    decl_start = i + 1
                elif re.match(r"\s*(?:[A-Za-z_][A-Za-z_0-9]*\s+)*?enum\b", stripped):
                    stack.append(Scope("other", ""))
                else:
                    name = function_name(decl)
                    if name is not None:
                        if top.kind == "class":
                            top.methods.add(method_key(name, decl))
                            name = top.name + "::" + name
                        stack.append(Scope("function", name, line_at[start], rel))
                    else:
                        stack.append(Scope("other", ""))
            paren = 0 if not in_body else paren
        elif c == "}":
            if len(stack) == 1:
                print("%s:%d: a closing brace without an opening one" % (rel, line_at[i]), file=sys.stderr)
            else:
                done = stack.pop()
                if done.kind == "function":
                    functions.append((line_at[i] - done.start_line + 1, rel, done.start_line, done.name))
                elif done.kind == "class":
                    classes.append((len(done.methods), rel, done.start_line, done.name))
                if stack[-1].kind in ("file", "namespace", "class"):
                    if done.kind in ("function", "namespace", "class") \
                            or done.kind == "other" and not following_semicolon(text, i):
                        decl_start = i + 1
        i += 1
    if len(stack) != 1:
        print("%s: %d brace(s) left open at the end; its figures may be wrong" % (rel, len(stack) - 1),
              file=sys.stderr)
    return functions, classes


def following_semicolon(text, i):
    """True when the closing brace at i ends an initialiser or a type, i.e. a ';' follows it."""
    k = i + 1
    while k < len(text) and text[k].isspace():
        k += 1
    return k < len(text) and text[k] in ";,)"


def method_key(name, decl):
    """One key per declared method: its name with its parameter list."""
    decl = strip_template_prefix(decl)
    p = top_level_paren(decl)
    depth, k = 0, p
    while k < len(decl):
        if decl[k] == "(":
            depth += 1
        elif decl[k] == ")":
            depth -= 1
            if depth == 0:
                break
        k += 1
    params = re.sub(r"\s+", " ", decl[p:k + 1])
    return name + params


def note_method(scope, decl):
    decl_s = decl.strip()
    if not decl_s or re.match(r"(friend|using|typedef|static_assert)\b", decl_s):
        return
    if "(" not in decl_s:
        return
    name = function_name(decl_s)
    if name is None:
        return
    scope.methods.add(method_key(name, decl_s))


def source_files(root, paths):
    if paths:
        for p in paths:
            full = os.path.join(root, p)
            if os.path.isfile(full):
                yield full
            else:
                for dirpath, _, names in sorted(os.walk(full)):
                    for name in sorted(names):
                        if name.endswith(SOURCE_SUFFIXES):
                            yield os.path.join(dirpath, name)
        return
    for folder in PRODUCTION_FOLDERS:
        for sub in (folder, os.path.join(folder, "ui")):
            full = os.path.join(root, sub)
            if not os.path.isdir(full):
                continue
            for name in sorted(os.listdir(full)):
                if name.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(full, name)):
                    yield os.path.join(full, name)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("paths", nargs="*", help="files or folders relative to the root (default: the production folders)")
    parser.add_argument("--root", default=os.path.dirname(here), help="the source tree (default: this repository)")
    parser.add_argument("--lines", type=int, default=100, help="list functions of at least this many lines (default 100)")
    parser.add_argument("--methods", type=int, default=60, help="list classes of more than this many methods (default 60)")
    parser.add_argument("--all", action="store_true", help="list every function and class")
    parser.add_argument("--check", action="store_true", help="exit 1 when a function or class is over the thresholds")
    args = parser.parse_args()

    functions, classes = [], []
    for path in source_files(args.root, args.paths):
        rel = os.path.relpath(path, args.root)
        f, c = analyse(path, rel)
        functions += f
        classes += c

    functions.sort(key=lambda x: (-x[0], x[1], x[2]))
    classes.sort(key=lambda x: (-x[0], x[1], x[2]))
    long_functions = [f for f in functions if args.all or f[0] >= args.lines]
    large_classes = [c for c in classes if args.all or c[0] > args.methods]

    print("Functions of %s lines (longest first): %d" % ("any number of" if args.all else "%d or more" % args.lines,
                                                         len(long_functions)))
    for length, rel, line, name in long_functions:
        print("%6d  %s  %s:%d" % (length, name, rel, line))
    print()
    print("Classes with %s methods (largest first): %d" % ("any number of" if args.all else "more than %d" % args.methods,
                                                         len(large_classes)))
    for count, rel, line, name in large_classes:
        print("%6d  %s  %s:%d" % (count, name, rel, line))
    if args.check:
        over = [f for f in functions if f[0] >= args.lines] + [c for c in classes if c[0] > args.methods]
        return 1 if over else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
