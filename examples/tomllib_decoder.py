#!/usr/bin/env python3
"""A decoder for specprobe around Python's standard tomllib (TOML 1.0.0).

specprobe gives the TOML document on standard input. A decoder prints the
document's JSON description on standard output and exits 0, or, when the
document is not valid TOML, prints a message on standard error and exits 1.

    specprobe test -decoder='python3 examples/tomllib_decoder.py'

Hook up your own library the same way: read standard input, decode, and
print every value as {"type": ..., "value": ...} with the value as a string.

With --worker it is started once and answers one request per line: a JSON
object with "id" and the document in base64 as "input"; the answer holds the
same "id", the exit code as "exit" and what it would print as "stdout" and
"stderr". Many times faster, since Python starts only once:

    specprobe test -worker=decoder -decoder='python3 examples/tomllib_decoder.py --worker'
"""
import base64
import datetime
import json
import math
import sys
import tomllib


def describe(v):
    if isinstance(v, dict):
        return {k: describe(x) for k, x in v.items()}
    if isinstance(v, list):
        return [describe(x) for x in v]
    if isinstance(v, bool):
        return {"type": "bool", "value": "true" if v else "false"}
    if isinstance(v, int):
        return {"type": "integer", "value": str(v)}
    if isinstance(v, float):
        if math.isnan(v):
            text = "nan"
        elif math.isinf(v):
            text = "inf" if v > 0 else "-inf"
        else:
            text = repr(v)
        return {"type": "float", "value": text}
    if isinstance(v, str):
        return {"type": "string", "value": v}
    if isinstance(v, datetime.datetime):
        if v.tzinfo is None:
            return {"type": "datetime-local", "value": v.isoformat()}
        text = v.isoformat()
        if text.endswith("+00:00"):
            text = text[:-6] + "Z"
        return {"type": "datetime", "value": text}
    if isinstance(v, datetime.date):
        return {"type": "date-local", "value": v.isoformat()}
    if isinstance(v, datetime.time):
        return {"type": "time-local", "value": v.isoformat()}
    raise TypeError(f"unexpected value {v!r}")


def decode(data):
    """The exit code and the texts for standard output and standard error."""
    try:
        doc = tomllib.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, tomllib.TOMLDecodeError) as e:
        return 1, "", f"invalid TOML: {e}"
    return 0, json.dumps(describe(doc), ensure_ascii=False), ""


def main():
    if sys.argv[1:] == ["--worker"]:
        for line in sys.stdin:
            request = json.loads(line)
            code, out, err = decode(base64.b64decode(request["input"]))
            answer = {"id": request["id"], "exit": code, "stdout": out, "stderr": err}
            print(json.dumps(answer), flush=True)
        return 0
    code, out, err = decode(sys.stdin.buffer.read())
    print(out or err, file=sys.stderr if err else sys.stdout)
    return code


if __name__ == "__main__":
    sys.exit(main())
