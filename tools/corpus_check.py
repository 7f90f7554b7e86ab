#!/usr/bin/env python3
"""Checks corpus directories against Python's tomllib (TOML 1.0.0) and the
corpus's own rules: every valid document's description must describe what
tomllib reads, every invalid document must be rejected, files keep to the
byte rules, and the .multi sheets agree with the files they give.

    corpus_check.py DIR_OR_FILE...        check
    corpus_check.py --format FILE.json... re-lay out descriptions in place

Descriptions are never generated here: --format only re-lays out JSON.
"""
import datetime
import fnmatch
import json
import math
import os
import re
import sys
import tomllib

# Tests whose verdict holds under TOML 1.1.0 only; tomllib reads 1.0.0.
ONLY_11 = [
    "valid/spec-1.1.0/*", "invalid/spec-1.1.0/*",
    "valid/string/escape-esc", "valid/string/hex-escape",
    "valid/datetime/no-seconds", "valid/inline-table/newline",
    "valid/inline-table/newline-comment",
    "invalid/control/multi-cr", "invalid/control/rawmulti-cr",
]
# Tests whose bytes are the point: exempt from the plain-text rules.
BYTE_EXACT = [
    "valid/empty-*", "valid/newline-crlf", "valid/comment/noeol",
    "valid/string/multiline-escaped-crlf",
    "invalid/control/*", "invalid/encoding/*",
    "invalid/inline-table/overwrite-07", "invalid/inline-table/overwrite-08",
    "invalid/string/no-close-05", "invalid/string/no-close-06",
    "invalid/string/no-close-07", "invalid/string/no-close-08",
]
RAW_DEL_JSON = [
    "valid/key/quoted-unicode", "valid/string/escapes",
    "valid/string/hex-escape", "valid/string/quoted-unicode",
]

problems = []
notes = []


def matches(name, pats):
    return any(fnmatch.fnmatchcase(name, p) for p in pats)


def test_name(path):
    p = os.path.abspath(path).replace(os.sep, "/")
    i = p.rfind("/tests/")
    rel = p[i + 7:] if i >= 0 else p
    return rel[:-5] if rel.endswith(".toml") or rel.endswith(".json") else rel


def is_tagged(o):
    return isinstance(o, dict) and len(o) == 2 and "type" in o and "value" in o


DT_RE = re.compile(r"^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-]\d{2}:\d{2})?$")
D_RE = re.compile(r"^(\d{4})-(\d{2})-(\d{2})$")
T_RE = re.compile(r"^(\d{2}):(\d{2}):(\d{2})(\.\d+)?$")


def frac_us(f):
    if not f:
        return 0
    digits = (f[1:] + "000000")[:6]
    return int(digits)


def parse_want_dt(kind, text):
    if kind in ("datetime", "datetime-local"):
        m = DT_RE.match(text)
        if not m:
            return None
        y, mo, d, h, mi, s = map(int, m.groups()[:6])
        us = frac_us(m.group(7))
        off = m.group(8)
        if (kind == "datetime") != (off is not None):
            return None
        tz = None
        if off is not None:
            if off in ("Z", "z"):
                tz = datetime.timezone.utc
            else:
                sign = -1 if off[0] == "-" else 1
                tz = datetime.timezone(sign * datetime.timedelta(hours=int(off[1:3]), minutes=int(off[4:6])))
        return datetime.datetime(y, mo, d, h, mi, s, us, tzinfo=tz)
    if kind == "date-local":
        m = D_RE.match(text)
        return datetime.date(*map(int, m.groups())) if m else None
    if kind == "time-local":
        m = T_RE.match(text)
        if not m:
            return None
        h, mi, s = map(int, m.groups()[:3])
        return datetime.time(h, mi, s, frac_us(m.group(4)))
    return None


def type_of(v):
    if isinstance(v, bool):
        return "bool"
    if isinstance(v, int):
        return "integer"
    if isinstance(v, float):
        return "float"
    if isinstance(v, str):
        return "string"
    if isinstance(v, datetime.datetime):
        return "datetime" if v.tzinfo is not None else "datetime-local"
    if isinstance(v, datetime.date):
        return "date-local"
    if isinstance(v, datetime.time):
        return "time-local"
    return type(v).__name__


def compare(want, have, key):
    """want: description node; have: tomllib value. Returns a message or None."""
    if isinstance(have, dict):
        if not isinstance(want, dict) or is_tagged(want):
            return f"{key!r}: description has {json.dumps(want)[:60]}, document has a table"
        for k in sorted(set(want) | set(have)):
            if k not in have:
                return f"{key}.{k}: in description, not in document"
            if k not in want:
                return f"{key}.{k}: in document, not in description"
            m = compare(want[k], have[k], f"{key}.{k}" if key else k)
            if m:
                return m
        return None
    if isinstance(have, list):
        if not isinstance(want, list):
            return f"{key!r}: description has {json.dumps(want)[:60]}, document has an array"
        if len(want) != len(have):
            return f"{key!r}: array lengths {len(want)} (description) vs {len(have)} (document)"
        for w, h in zip(want, have):
            m = compare(w, h, key)
            if m:
                return m
        return None
    if not is_tagged(want) or not isinstance(want["type"], str) or not isinstance(want["value"], str):
        return f"{key!r}: description {json.dumps(want)[:60]} is not a tagged value with string type and value"
    t, v = want["type"], want["value"]
    ht = type_of(have)
    if t != ht:
        return f"{key!r}: type {t!r} in description, {ht!r} in document"
    if t == "string":
        ok = v == have
    elif t == "integer":
        ok = v == str(have)
    elif t == "bool":
        ok = v == ("true" if have else "false")
    elif t == "float":
        if v == "nan":
            ok = math.isnan(have)
        elif v.lower() in ("nan", "+nan", "-nan"):
            return f"{key!r}: NaN must be written \"nan\""
        else:
            try:
                ok = float(v) == have and (math.copysign(1, float(v)) == math.copysign(1, have))
            except ValueError:
                return f"{key!r}: float text {v!r} does not read"
    else:
        w = parse_want_dt(t, v)
        if w is None:
            return f"{key!r}: {t} text {v!r} does not read"
        ok = w == have
    if not ok:
        return f"{key!r}: value {v!r} in description, {have!r} in document"
    return None


def check_bytes(path, name, data):
    if matches(name, BYTE_EXACT):
        return
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        problems.append(f"{path}: not UTF-8 ({e})")
        return
    if text.startswith("\ufeff"):
        problems.append(f"{path}: starts with a byte-order mark")
    if "\r" in text:
        problems.append(f"{path}: holds a CR")
    if data and not text.endswith("\n"):
        problems.append(f"{path}: no final line feed")
    allow_del = path.endswith(".json") and name in RAW_DEL_JSON
    for ch in text:
        if (ord(ch) < 0x20 and ch not in "\t\n") or (ch == "\x7f" and not allow_del):
            problems.append(f"{path}: control character {ord(ch):#04x}")
            break


def check_valid(path, name):
    base = path[:-5]
    if not os.path.exists(base + ".json"):
        problems.append(f"{path}: no .json beside it")
        return
    data = open(path, "rb").read()
    try:
        want = json.loads(open(base + ".json", "rb").read().decode("utf-8"))
    except Exception as e:
        problems.append(f"{base}.json: not JSON: {e}")
        return
    if not isinstance(want, dict) or is_tagged(want):
        problems.append(f"{base}.json: root must be a table object")
    if matches(name, ONLY_11):
        notes.append(f"{name}: TOML 1.1.0 only, not checked by tomllib")
        return
    try:
        have = tomllib.loads(data.decode("utf-8"))
    except Exception as e:
        problems.append(f"{path}: tomllib rejects a valid test: {e}")
        return
    m = compare(want, have, "")
    if m:
        problems.append(f"{name}: description differs from tomllib: {m}")


def check_invalid(path, name):
    data = open(path, "rb").read()
    try:
        tomllib.loads(data.decode("utf-8"))
    except Exception:
        return
    if matches(name, ONLY_11):
        notes.append(f"{name}: TOML 1.1.0 only; tomllib (1.0.0) accepts it")
    else:
        problems.append(f"{path}: tomllib accepts an invalid test")


def unescape_control(line):
    return re.sub(r"\\x([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), line)


def check_multi(path):
    d = os.path.dirname(path)
    lines = open(path, "rb").read().decode("utf-8").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    else:
        problems.append(f"{path}: no final line feed")
    if path.endswith("valid/key/numeric.multi"):
        body = [l for l in lines]
        for i, l in enumerate(body, 1):
            f = os.path.join(d, f"numeric-{i:02d}.toml")
            if not os.path.exists(f) or open(f, "rb").read() != (l + "\n").encode():
                problems.append(f"{f}: differs from line {i} of {path}")
        return
    control = path.endswith("control.multi")
    want = {}
    for l in lines:
        if l == "" or l.startswith("#"):
            continue
        if "=" not in l:
            problems.append(f"{path}: line without '=': {l!r}")
            continue
        nm = l.split("=", 1)[0].strip()
        content = unescape_control(l) if control else l
        want[nm] = (content + "\n").encode("utf-8")
    for nm, content in want.items():
        f = os.path.join(d, nm + ".toml")
        if not os.path.exists(f):
            problems.append(f"{f}: given by {os.path.basename(path)} but missing")
        elif open(f, "rb").read() != content:
            problems.append(f"{f}: differs from its line in {os.path.basename(path)}")


def walk(arg):
    if os.path.isfile(arg):
        yield arg
        return
    for root, dirs, files in os.walk(arg):
        dirs.sort()
        for f in sorted(files):
            yield os.path.join(root, f)


def layout(v, ind=0):
    pad = "    " * (ind + 1)
    if is_tagged(v):
        return "{" + ", ".join(f"{json.dumps(k, ensure_ascii=False)}: {layout(v[k])}" for k in ("type", "value")) + "}"
    if isinstance(v, dict):
        if not v:
            return "{}"
        keys = sorted(v)
        one = {k: layout(v[k], ind + 1) for k in keys}
        width = max([len(json.dumps(k, ensure_ascii=False)) for k in keys if "\n" not in one[k]] or [0])
        out = []
        for k in keys:
            q = json.dumps(k, ensure_ascii=False) + ":"
            if "\n" not in one[k]:
                q = q.ljust(width + 1)
            out.append(f"{pad}{q} {one[k]}")
        return "{\n" + ",\n".join(out) + "\n" + "    " * ind + "}"
    if isinstance(v, list):
        if not v:
            return "[]"
        return "[\n" + ",\n".join(pad + layout(e, ind + 1) for e in v) + "\n" + "    " * ind + "]"
    return json.dumps(v, ensure_ascii=False)


def main(argv):
    if argv and argv[0] == "--format":
        for f in argv[1:]:
            v = json.loads(open(f, "rb").read().decode("utf-8"))
            open(f, "wb").write((layout(v) + "\n").encode("utf-8"))
        return 0
    if not argv:
        print(__doc__)
        return 2
    counts = {}
    for arg in argv:
        for path in walk(arg):
            name = test_name(path)
            data = open(path, "rb").read()
            if path.endswith(".multi"):
                check_multi(path)
                continue
            check_bytes(path, name, data)
            if path.endswith(".toml"):
                top = os.path.dirname(name)
                counts[top] = counts.get(top, 0) + 1
                if name.startswith("valid/"):
                    check_valid(path, name)
                elif name.startswith("invalid/"):
                    check_invalid(path, name)
            elif path.endswith(".json"):
                if not os.path.exists(path[:-5] + ".toml"):
                    problems.append(f"{path}: no .toml beside it")
                elif not name.startswith("valid/"):
                    problems.append(f"{path}: .json outside valid/")
    for d in sorted(counts):
        print(f"{counts[d]:4d} tests in {d}/")
    for n in notes:
        print("note:", n)
    for p in problems:
        print("PROBLEM:", p)
    print(f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
