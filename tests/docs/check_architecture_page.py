#!/usr/bin/env python3
"""Keeps docs/architecture.md true to the code.

Checks, from the page's first "## " section on:
- every name in backticks exists in src/ under that name: an identifier as a whole word (or a module's
  file name without extension), a qualified name (A::b) as written or as b in a file that declares A,
  a file name as a file under src/, a folder as a folder;
- every module of src/tessary (the stem of each .h, .cpp and .ui file) and every class or struct a
  header there declares at namespace scope is named in backticks somewhere on the page;
- the README links the page.

Usage: check_architecture_page.py <repository root>. Prints what to fix and exits 1 when anything
is wrong.
"""

import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".cpp", ".ui", ".inc"}
FILE_TOKEN = re.compile(r"^[\w./-]+\.(cpp|h|ui|inc|md)$")
IDENTIFIER = re.compile(r"^[A-Za-z_]\w*$")
QUALIFIED = re.compile(r"^[A-Za-z_]\w*(::[A-Za-z_]\w*)+$")
TYPE_AT_NAMESPACE_SCOPE = re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:class|struct)\s+(\w+)(?:\s+final)?\s*[:{]",
                                     re.MULTILINE)


def backticked(text):
    # Inline code spans; fenced blocks hold the layer diagram, not names.
    text = re.sub(r"```.*?```", "", text, flags=re.DOTALL)
    return re.findall(r"`([^`\n]+)`", text)


def main(root):
    root = pathlib.Path(root)
    page_path = root / "docs" / "architecture.md"
    page = page_path.read_text(encoding="utf-8")
    sources = {p: p.read_text(encoding="utf-8", errors="replace")
               for p in sorted((root / "src").rglob("*")) if p.suffix in SOURCE_SUFFIXES and p.is_file()}
    words = set()
    for text in sources.values():
        words.update(re.findall(r"\w+", text))
    file_names = {p.name for p in sources}
    module_names = {p.stem for p in sources}

    def declares(text, scope):
        return re.search(r"\b(class|struct|namespace)\s+(\w+::)*" + re.escape(scope) + r"\b", text)

    def exists(token):
        name = token.split("(")[0].strip()
        if FILE_TOKEN.match(name):
            return (root / name).is_file() or (root / "src" / name).is_file() or \
                (root / "src" / "tessary" / name).is_file() or pathlib.PurePath(name).name in file_names
        if IDENTIFIER.match(name):
            return name in words or name in module_names
        if name.startswith("src/") and (root / name).is_dir():
            return True
        if QUALIFIED.match(name):
            parts = name.split("::")
            scope, member = parts[-2], parts[-1]
            if any(f"{scope}::{member}" in text for text in sources.values()):
                return True
            return any(declares(text, scope) and re.search(r"\b" + re.escape(member) + r"\b", text)
                       for text in sources.values())
        return False

    problems = []
    body = page[page.find("\n## "):]
    tokens = backticked(body)
    for token in dict.fromkeys(tokens):
        if not exists(token):
            problems.append(f"`{token}` is on the page but not in src/: write the name the code uses now")

    named = set()
    for token in tokens:
        name = token.split("(")[0].strip()
        named.add(name)
        named.add(pathlib.PurePath(name).name)
        named.add(pathlib.PurePath(name).stem)
    tessary = root / "src" / "tessary"
    for path in sorted(p for p in sources if tessary in p.parents and p.suffix in {".h", ".cpp", ".ui"}):
        if path.stem not in named:
            problems.append(f"module {path.stem} ({path.parent.relative_to(root)}) has no line on the page: "
                            f"add `{path.stem}` and its role to the glossary")
        if path.suffix == ".h":
            for name in TYPE_AT_NAMESPACE_SCOPE.findall(sources[path]):
                if name not in named:
                    problems.append(f"class {name} ({path.relative_to(root)}) is not in the glossary: add `{name}`")

    readme = (root / "README.md").read_text(encoding="utf-8")
    if "docs/architecture.md" not in readme:
        problems.append("README.md does not link docs/architecture.md")

    for problem in dict.fromkeys(problems):
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
