#!/usr/bin/env python3
"""An encoder for specprobe around tomli_w, written by hand.

specprobe gives a JSON description on standard input; an encoder prints the
TOML document it describes on standard output and exits 0.

    specprobe test -decoder='python3 examples/tomllib_decoder.py' \\
        -encoder='python3 examples/tomli_w_encoder.py'

With --worker it answers one request per line, as the tomllib example does.
The adapter of the wheel does the same without a program of your own:
python3 -m specprobe.adapter encode tomli_w:dumps.
"""
import base64
import datetime
import json
import sys

import tomli_w


def value(node):
    if isinstance(node, list):
        return [value(x) for x in node]
    if set(node) != {"type", "value"}:
        return {k: value(x) for k, x in node.items()}
    kind, text = node["type"], node["value"]
    if kind == "string":
        return text
    if kind == "integer":
        return int(text)
    if kind == "float":
        return float(text)
    if kind == "bool":
        return text == "true"
    text = text.replace(" ", "T").replace("Z", "+00:00")
    if "." in text:  # datetime reads six digits of a fraction at most
        head, _, tail = text.partition(".")
        digits = len(tail) - len(tail.lstrip("0123456789"))
        text = head + "." + tail[:digits][:6].ljust(6, "0") + tail[digits:]
    if kind == "datetime":
        return datetime.datetime.fromisoformat(text)
    if kind == "datetime-local":
        return datetime.datetime.fromisoformat(text)
    if kind == "date-local":
        return datetime.date.fromisoformat(text)
    return datetime.time.fromisoformat(text)


def encode(data):
    """The exit code and the texts for standard output and standard error."""
    try:
        doc = value(json.loads(data))
        return 0, tomli_w.dumps(doc), ""
    except (ValueError, TypeError) as e:
        return 1, "", f"cannot encode: {e}"


def main():
    if sys.argv[1:] == ["--worker"]:
        for line in sys.stdin:
            request = json.loads(line)
            code, out, err = encode(base64.b64decode(request["input"]))
            answer = {"id": request["id"], "exit": code, "stdout": out, "stderr": err}
            print(json.dumps(answer), flush=True)
        return 0
    code, out, err = encode(sys.stdin.buffer.read())
    print(out or err, file=sys.stderr if err else sys.stdout)
    return code


if __name__ == "__main__":
    sys.exit(main())
