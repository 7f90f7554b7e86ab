#!/usr/bin/env python3
"""A decoder for specprobe around Python's standard tomllib (TOML 1.0.0).

specprobe gives the TOML document on standard input. A decoder prints the
document's JSON description on standard output and exits 0, or, when the
document is not valid TOML, prints a message on standard error and exits 1.

    specprobe test -decoder='python3 examples/tomllib_decoder.py'

Hook up your own library the same way: read standard input, decode, and
print every value as {"type": ..., "value": ...} with the value as a string.
"""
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


def main():
    data = sys.stdin.buffer.read()
    try:
        doc = tomllib.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, tomllib.TOMLDecodeError) as e:
        print(f"invalid TOML: {e}", file=sys.stderr)
        return 1
    json.dump(describe(doc), sys.stdout, ensure_ascii=False)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
