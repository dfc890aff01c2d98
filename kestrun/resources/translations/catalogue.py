#!/usr/bin/env python3
"""Writes the thirteen Qt translation catalogues (<name>.ts) from catalogue.json.

catalogue.json is the one place where interface texts are added: each entry holds the
source id (context "ui") and its text in the twelve languages; a catalogue may take its
own text through a member named like the catalogue ("zh-cn-cn"). The build compiles the
.ts files with lrelease into the program's resources (":/qm/<name>.qm").

  python3 catalogue.py           rewrite the .ts files beside this script
  python3 catalogue.py --check   exit 1 when a .ts file is not what catalogue.json makes
"""

import argparse
import json
import os
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))


def load(path):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    problems = []
    columns = {spec["texts"] for spec in document["catalogues"].values()}
    seen = set()
    for entry in document["texts"]:
        source = entry.get("source", "")
        if not source or source in seen:
            problems.append("empty or repeated source: %r" % source)
        seen.add(source)
        for column in sorted(columns):
            if not entry.get(column):
                problems.append("%r has no %s text" % (source, column))
        for column, text in entry.items():
            if column != "source" and text.count("%1") != entry.get("en", "").count("%1"):
                problems.append("%r: %s text does not keep the %%1 placeholder" % (source, column))
    return document, problems


def render(document, name):
    spec = document["catalogues"][name]
    lines = [
        '<?xml version="1.0" encoding="utf-8"?>',
        "<!DOCTYPE TS>",
        '<TS version="2.1" language="%s" sourcelanguage="en_US">' % spec["language"],
        "<context>",
        "    <name>%s</name>" % escape(document["context"]),
    ]
    for entry in document["texts"]:
        text = entry.get(name) or entry[spec["texts"]]
        lines += [
            "    <message>",
            "        <source>%s</source>" % escape(entry["source"]),
            "        <translation>%s</translation>" % escape(text),
            "    </message>",
        ]
    lines += ["</context>", "</TS>", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    parser.add_argument("--json", default=os.path.join(HERE, "catalogue.json"))
    parser.add_argument("--out", default=HERE, help="directory of the .ts files")
    args = parser.parse_args()

    document, problems = load(args.json)
    for name in document["catalogues"]:
        path = os.path.join(args.out, name + ".ts")
        wanted = render(document, name)
        if args.check:
            current = open(path, encoding="utf-8").read() if os.path.isfile(path) else None
            if current != wanted:
                problems.append("%s is not what catalogue.json makes: run catalogue.py" % path)
        else:
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(wanted)
    for problem in problems:
        print("catalogue: " + problem, file=sys.stderr)
    if not problems:
        print("catalogue: %d texts in %d catalogues" % (len(document["texts"]), len(document["catalogues"])))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
