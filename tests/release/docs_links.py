#!/usr/bin/python3
"""The project's pages point at what is there: every relative link and
picture of README.md and docs/*.md names a file or folder of the tree, every
#anchor a heading of the page it points into, and every path of the tree that
README names in backticks (`src/win/`, `debian/tests/window`) exists. Each
fault is one line on stderr, with the page and its line; any fails the check.
    docs_links.py TREE

Links to other sites are not followed: the tests have no network. Paths with
a placeholder (VERSION, NAME, ARCH) or a glob, and what the doors write (the
paths the tree's .gitignore names), are not files of the tree and are not
looked for.
"""

import fnmatch
import os
import re
import sys

kLink = re.compile(r'!?\[[^\]]*\]\(([^)\s]+)(?:\s+"[^"]*")?\)')
kCode = re.compile(r'`([^`\s]+)`')
kTreeDirs = ('src/', 'tests/', 'scripts/', 'cmake/', 'tools/', 'data/', 'debian/', 'docs/', '.ci/')
kPlaceholders = re.compile(r'VERSION|NAME|ARCH|\*|\.\.\.|[<>{}$]')


def slug(heading):
    """slug: the anchor a Markdown renderer gives a heading: lower case, no
    punctuation but hyphens, spaces as hyphens."""
    text = re.sub(r'`', '', heading.strip().lower())
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors(path):
    """anchors: the anchors of a page's headings (outside code blocks), with
    the -1, -2 that a repeated heading gets."""
    seen = {}
    found = set()
    fenced = False
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('```'):
                fenced = not fenced
                continue
            m = None if fenced else re.match(r'#{1,6}\s+(.*)', line)
            if m:
                base = slug(m.group(1))
                n = seen.get(base, 0)
                found.add(base if n == 0 else f'{base}-{n}')
                seen[base] = n + 1
    return found


def ignored_patterns(tree):
    """ignored_patterns: the .gitignore's patterns, as paths from the top."""
    patterns = []
    with open(os.path.join(tree, '.gitignore'), encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith('#'):
                patterns.append(line.strip('/'))
    return patterns


def is_ignored(path, patterns):
    """is_ignored: the path, or a folder above it, matches a pattern."""
    parts = path.strip('/').split('/')
    prefixes = ['/'.join(parts[:n]) for n in range(1, len(parts) + 1)]
    return any(fnmatch.fnmatchcase(p, pattern) for p in prefixes for pattern in patterns)


def check_page(tree, page, faults):
    """check_page: the links of one page, and for README its tree paths."""
    here = os.path.dirname(page)
    name = os.path.relpath(page, tree)
    fenced = False
    with open(page, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            if line.startswith('```'):
                fenced = not fenced
            if fenced:
                continue
            for target in kLink.findall(line):
                if re.match(r'[a-z]+:', target):
                    continue
                path, _, anchor = target.partition('#')
                full = os.path.normpath(os.path.join(here, path)) if path else page
                if not os.path.exists(full):
                    faults.append(f'{name}:{number}: the link to {target} names no file of the tree')
                elif anchor and full.endswith('.md') and anchor not in anchors(full):
                    faults.append(f'{name}:{number}: {os.path.relpath(full, tree)} has no heading #{anchor}')
            if name != 'README.md':
                continue
            for code in kCode.findall(line):
                if not code.startswith(kTreeDirs) or kPlaceholders.search(code):
                    continue
                if is_ignored(code, ignored_patterns(tree)):
                    continue
                if not os.path.exists(os.path.join(tree, code)):
                    faults.append(f'{name}:{number}: `{code}` is not in the tree')


def main():
    if len(sys.argv) != 2:
        print(f'usage: {sys.argv[0]} TREE', file=sys.stderr)
        return 2
    tree = os.path.abspath(sys.argv[1])
    pages = [os.path.join(tree, 'README.md')]
    docs = os.path.join(tree, 'docs')
    pages += sorted(os.path.join(docs, p) for p in os.listdir(docs) if p.endswith('.md'))
    faults = []
    for page in pages:
        check_page(tree, page, faults)
    for fault in faults:
        print(f'docs_links: {fault}', file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
