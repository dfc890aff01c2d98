#!/usr/bin/env python3
"""Writes the thirteen Qt translation catalogues (<name>.ts) from catalogue.json.

catalogue.json names the catalogues and holds the interface texts; each texts-<area>.json
beside it holds more texts of one area of the program, as a JSON array of entries of the
same form. Each entry holds the source id (context "ui") and its text in the twelve
languages; a catalogue may take its own text through a member named like the catalogue
("zh-cn-cn"). A text may be null: that language deliberately has none, and the program
shows what it shows for an untranslated source. The build runs this script to
write the .ts files into its own tree and compiles them with lrelease into the program's
resources (":/qm/<name>.qm"); no .ts file is kept in the source tree.

  python3 catalogue.py --out DIR   write the .ts files into DIR (exit 1, writing nothing,
                                   when catalogue.json is not sound)
  python3 catalogue.py --check     check catalogue.json and that every catalogue renders
                                   to a well-formed .ts document; writes nothing
  python3 catalogue.py --list      print the catalogue names, one a line
"""

import argparse
import glob
import json
import os
import sys
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))


def area_files(path):
    """The texts-<area>.json files beside a catalogue document, in name order."""
    return sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(path)), "texts-*.json")))


def load(path):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    problems = []
    for area in area_files(path):
        with open(area, encoding="utf-8") as f:
            entries = json.load(f)
        if not isinstance(entries, list):
            problems.append("%s is not a list of texts" % os.path.basename(area))
            continue
        document["texts"].extend(entries)
    columns = {spec["texts"] for spec in document["catalogues"].values()}
    seen = set()
    for entry in document["texts"]:
        source = entry.get("source", "")
        if not source or source in seen:
            problems.append("empty or repeated source: %r" % source)
        seen.add(source)
        for column in sorted(columns):
            if column not in entry or entry[column] == "":
                problems.append("%r has no %s text" % (source, column))
        for column, text in entry.items():
            if column != "source" and text is not None and text.count("%1") != entry.get("en", "").count("%1"):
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
            "        <translation>%s</translation>" % escape(text) if text is not None
            else '        <translation type="unfinished"></translation>',
            "    </message>",
        ]
    lines += ["</context>", "</TS>", ""]
    return "\n".join(lines)


def render_problems(document, name, text):
    """What is wrong with a rendered catalogue: not well-formed, or not one message a text."""
    try:
        root = ElementTree.fromstring(text.encode("utf-8"))
    except ElementTree.ParseError as error:
        return ["%s does not render to a well-formed document: %s" % (name, error)]
    messages = root.findall("./context/message")
    if len(messages) != len(document["texts"]):
        return ["%s renders %d messages for %d texts" % (name, len(messages), len(document["texts"]))]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--out", help="directory to write the .ts files into")
    action.add_argument("--check", action="store_true", help="check, write nothing")
    action.add_argument("--list", action="store_true", help="print the catalogue names")
    parser.add_argument("--json", default=os.path.join(HERE, "catalogue.json"))
    args = parser.parse_args()

    document, problems = load(args.json)
    if args.list:
        print("\n".join(document["catalogues"]))
        return 0
    rendered = {}
    for name in document["catalogues"] if not problems else []:
        rendered[name] = render(document, name)
        problems += render_problems(document, name, rendered[name])
    if args.out and not problems:
        os.makedirs(args.out, exist_ok=True)
        for name, text in rendered.items():
            with open(os.path.join(args.out, name + ".ts"), "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    for problem in problems:
        print("catalogue: " + problem, file=sys.stderr)
    if not problems:
        print("catalogue: %d texts in %d catalogues" % (len(document["texts"]), len(document["catalogues"])))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
