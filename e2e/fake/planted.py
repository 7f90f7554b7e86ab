#!/usr/bin/env python3
"""A library with one planted fault, for the fuzz command's trust tests.

    planted.py MODE REFERENCE-PROGRAM

A worker (see "specprobe help test") that passes every request on to the
reference decoder or encoder, itself started once as a worker, and plants
one fault on the way:

    leading-zero      decoder: accepts integers and floats with leading zeros
    drop-inline-last  decoder: drops the last key/value of inline tables
    float-as-integer  encoder: writes a float without fraction (1000.0) as an
                      integer (1000)
    unquoted-space    encoder: writes a key with a space without quotes
    long-key-crash    decoder: crashes on a key longer than 100 bytes (the
                      answer says exit status 134, as a program run once per
                      document that aborts; the worker itself goes on, since
                      starting Python again for every reduction step is slow)
    wide-integers     decoder: no fault: holds integers beyond 64 bits exactly,
                      as TOML allows, where the reference rejects them
    three-faults      decoder: accepts an underscore at the end of an integer
                      (1_), an offset after a local time (07:32:00Z) and a
                      date cut short (2023-02-)
    no-local-date     decoder: answers that it cannot represent a local date
                      (exit status 3)
    hang-on-crlf      decoder: hangs on a document with a CR LF line end

With PLANTED_VANISH_AFTER=N in the environment, it answers N requests,
then deletes its own file and ends, so that no new worker can be started.
"""
import os
import time
import base64
import json
import re
import subprocess
import sys

MODE = sys.argv[1]
REFERENCE = subprocess.Popen([sys.argv[2], "-worker"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)

# A basic string as the reference encoder writes it, or a literal string.
STRING = r'"(?:[^"\\\n]|\\.)*"|\'[^\'\n]*\''


def ask(request, document):
    """The reference's answer on document, in the request's version."""
    request = dict(request, input=base64.b64encode(document).decode())
    REFERENCE.stdin.write(json.dumps(request) + "\n")
    REFERENCE.stdin.flush()
    return json.loads(REFERENCE.stdout.readline())


def without_leading_zeros(doc):
    text = doc.decode("utf-8", "surrogateescape")
    number = r"(?<![\w.:+-])([+-]?)0+(\d)"
    return re.sub(f"({STRING})|{number}",
                  lambda m: m.group(1) or m.group(2) + m.group(3), text
                  ).encode("utf-8", "surrogateescape")


def drop_inline_last(doc):
    """Every innermost inline table loses its last key/value."""
    text = doc.decode("utf-8", "surrogateescape")
    out, i = [], 0
    while i < len(text):
        m = re.compile(STRING).match(text, i)
        if m:
            out.append(m.group(0))
            i = m.end()
            continue
        if text[i] == "#":
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            out.append(text[i:end])
            i = end
            continue
        out.append(text[i])
        if text[i] == "}":
            body = "".join(out)
            start = body.rfind("{")
            inner = body[start + 1:-1]
            if start >= 0 and "{" not in inner:
                cut = inner.rfind(",")
                kept = inner[:cut] if cut >= 0 else ""
                out = [body[:start + 1] + kept + "}"]
        i += 1
    return "".join(out).encode("utf-8", "surrogateescape")


INTEGER = r"(?<![\w.:+-])([+-]?(?:0x[0-9A-Fa-f_]+|0o[0-7_]+|0b[01_]+|[0-9][0-9_]*))(?![\w.:+-])"


def wide(token):
    """The value of an integer token beyond 64 bits, else None."""
    text = token.replace("_", "")
    sign = -1 if text.startswith("-") else 1
    text = text.lstrip("+-")
    base = {"0x": 16, "0o": 8, "0b": 2}.get(text[:2], 10)
    value = sign * int(text[2:] if base != 10 else text, base)
    return value if not -2**63 <= value < 2**63 else None


def with_wide_integers(request, doc):
    """The reference's answer with each wide integer value held exactly:
    each stands in the document as a string while the reference reads it."""
    text = doc.decode("utf-8", "surrogateescape")
    values = []

    def placeholder(m):
        if m.group(1) or wide(m.group(2)) is None:
            return m.group(0)
        values.append(wide(m.group(2)))
        return '"\\u0000wide%d"' % (len(values) - 1)

    changed = re.sub(f"({STRING})|{INTEGER}", placeholder, text)
    if not values:
        return None
    reply = ask(request, changed.encode("utf-8", "surrogateescape"))
    if reply["exit"] != 0:
        return None

    def restore(value):
        if isinstance(value, dict):
            if set(value) == {"type", "value"} and value["type"] == "string" and \
                    value["value"].startswith("\0wide"):
                return {"type": "integer", "value": str(values[int(value["value"][5:])])}
            return {k: restore(v) for k, v in value.items()}
        if isinstance(value, list):
            return [restore(v) for v in value]
        return value

    reply["stdout"] = json.dumps(restore(json.loads(reply["stdout"])))
    return reply


def three_faults(doc):
    """The document with the three planted faults' mistakes put right."""
    text = doc.decode("utf-8", "surrogateescape")
    text = re.sub(r"(^|[ =\[,{])([+-]?[0-9]+)_(?![\w.])", r"\1\2", text)
    text = re.sub(r"\b([0-9]{2}:[0-9]{2}:[0-9]{2})Z", r"\1", text)
    text = re.sub(r"\b([0-9]{4}-[0-9]{2})-([^0-9]|$)", r"\1-01\2", text)
    return text.encode("utf-8", "surrogateescape")


def keys(value):
    if isinstance(value, dict):
        if set(value) == {"type", "value"}:
            return
        for k, v in value.items():
            yield k
            yield from keys(v)
    elif isinstance(value, list):
        for v in value:
            yield from keys(v)


def answer(request):
    doc = base64.b64decode(request["input"])
    if MODE == "drop-inline-last":
        changed = ask(request, drop_inline_last(doc))
        return changed if changed["exit"] == 0 else ask(request, doc)
    if MODE == "hang-on-crlf" and b"\r\n" in doc:
        time.sleep(3600)
    reply = ask(request, doc)
    if MODE == "three-faults" and reply["exit"] == 1:
        fixed = ask(request, three_faults(doc))
        if fixed["exit"] == 0:
            return fixed
    if MODE == "no-local-date" and reply["exit"] == 0 and '"date-local"' in reply["stdout"]:
        return {"id": request["id"], "exit": 3, "stderr": "this language has no local dates"}
    if MODE == "leading-zero" and reply["exit"] == 1:
        fixed = ask(request, without_leading_zeros(doc))
        if fixed["exit"] == 0:
            return fixed
    if MODE == "wide-integers" and reply["exit"] == 1 and "64-bit signed" in reply["stderr"]:
        return with_wide_integers(request, doc) or reply
    if MODE == "long-key-crash" and reply["exit"] == 0:
        if any(len(k.encode()) > 100 for k in keys(json.loads(reply["stdout"]))):
            return {"id": request["id"], "exit": 134, "stderr": "abort: key too long"}
    if MODE == "float-as-integer" and reply["exit"] == 0:
        reply["stdout"] = re.sub(f"({STRING})|(?<![\\w.:+-])(-?[0-9]+)\\.0(?![\\w.])",
                                 lambda m: m.group(1) or m.group(2), reply["stdout"])
    if MODE == "unquoted-space" and reply["exit"] == 0:
        reply["stdout"] = re.sub(r'"([A-Za-z0-9_-]+(?: [A-Za-z0-9_-]+)+)"(?=[ ]*[=.])', r"\1",
                                 reply["stdout"])
    return reply


VANISH_AFTER = int(os.environ.get("PLANTED_VANISH_AFTER", "0"))
for answered, line in enumerate(sys.stdin, 1):
    print(json.dumps(answer(json.loads(line))), flush=True)
    if answered == VANISH_AFTER:
        os.remove(sys.argv[0])
        sys.exit(0)
