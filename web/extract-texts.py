#!/usr/bin/env python3
"""Writes the desktop's string table (app/texts.cpp) as a script for the page:
the page's messages are the window's, word for word."""
import json
import os
import re
import sys

source, target = sys.argv[1], sys.argv[2]
folder = os.path.dirname(source)
text = open(source, encoding="utf-8").read()
# Messages are keyed by number or by their name in texts.h; commands carry
# their texts in their rows (commands.h): "prompt\ntool tip", as the page
# takes them.
names = dict(re.findall(r"inline constexpr unsigned (TXT_\w+) = (\d+);",
                        open(os.path.join(folder, "texts.h"), encoding="utf-8").read()))
commands_h = open(os.path.join(folder, "commands.h"), encoding="utf-8").read()
names.update(re.findall(r"^\s*(CMD_\w+) = (\d+),", commands_h, re.M))
entry = re.compile(r'\{\s*(\d+|TXT_\w+),\s*QStringLiteral\(((?:\s*"(?:[^"\\]|\\.)*")+)\s*\)\s*\}')
piece = re.compile(r'"((?:[^"\\]|\\.)*)"')
escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


def unescape(s):
    return re.sub(r"\\(.)", lambda e: escapes.get(e.group(1), e.group(1)), s)


table = {}
for m in entry.finditer(text):
    key = m.group(1)
    s = "".join(piece.findall(m.group(2)))
    table[int(names.get(key, key))] = unescape(s)
row = re.compile(r'\{ \.id = (?:Command\()?(CMD_\w+)(?: \+ (\d+)\))?, .*?'
                 r'\.prompt = "((?:[^"\\]|\\.)*)"(?:, \.toolTip = "((?:[^"\\]|\\.)*)")?')
# The encodings' commands: from the encodings' rows (lexoria/core/textformat.h)
# and the texts before their labels (commands.h).
before = dict(re.findall(r'inline constexpr char (\w+)\[\] = "([^"]*)";', commands_h))
textformat_h = open(os.path.join(folder, "..", "core", "include", "lexoria", "core",
                                 "textformat.h"), encoding="utf-8").read()
encodings = re.findall(r'\{ TextEncoding::\w+, "[^"]*", "([^"]*)", "([^"]*)",', textformat_h)
for i, (label, short) in enumerate(encodings):
    table[int(names["CMD_REOPEN_WINDOWS_1251"]) + i] = before["ReopenPrompt"] + label + "\n" + short
    table[int(names["CMD_SAVE_WINDOWS_1251"]) + i] = before["SavePrompt"] + label + "\n" + short
for m in row.finditer(commands_h):
    if m.group(1) in names:
        tip = m.group(4)
        number = int(names[m.group(1)]) + int(m.group(2) or 0)
        table[number] = unescape(m.group(3) + ("\\n" + tip if tip else ""))
# The page cannot work without these; a string table that no longer has them
# in this form fails the build rather than the page.
needed = [61447, 61448, 61475, 62210, 62213, 62214, 62215, 62216, 62217, 62218, 62219, 62220,
          62221, 62222, 62223, 32771, 32772]
missing = [n for n in needed if n not in table]
if missing:
    sys.exit("extract-texts.py: no text %s in %s" % (missing, source))
with open(target, "w", encoding="utf-8") as out:
    out.write("// Made from the desktop's string table when the page is built.\n")
    out.write("export const TEXTS = ")
    json.dump({str(k): v for k, v in sorted(table.items())}, out, ensure_ascii=False, indent=0)
    out.write(";\n")
