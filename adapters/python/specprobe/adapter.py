"""Puts a Python TOML library under specprobe's test, with no program of your own.

    python3 -m specprobe.adapter decode MODULE:FUNCTION [--worker]
    python3 -m specprobe.adapter encode MODULE:FUNCTION [--worker]

decode: FUNCTION takes the document as a str and returns the table as Python
values (tomllib:loads, tomli:loads, tomlkit:loads, rtoml:loads). encode:
FUNCTION takes a dict and returns the TOML text (tomli_w:dumps,
tomlkit:dumps). With --worker the adapter is started once and answers one
request per line, which makes a run of the whole corpus take a second:

    specprobe test -worker=decoder,encoder \\
        -decoder='python3 -m specprobe.adapter decode tomllib:loads --worker' \\
        -encoder='python3 -m specprobe.adapter encode tomli_w:dumps --worker'

Values: dict (any Mapping), list (and tuple), str, int, float (nan, the
infinities, -0.0), bool, datetime (with an offset: "datetime", without:
"datetime-local"), date and time; subclasses count as their base type, so
tomlkit's items work as they are. Encoders get the same types back; a date or
time whose fraction of a second is finer than a microsecond is truncated to
microseconds, as TOML allows.

Exit status, in one-shot and worker mode alike:
    0  the document was decoded (or encoded); the description (the TOML) is
       on standard output
    1  FUNCTION raised an exception, or the values it returned did as the
       adapter read them: the document is rejected, and the exception is on
       standard error. A document that is not UTF-8 is rejected before
       FUNCTION is called (TOML is UTF-8, and FUNCTION takes a str); so is
       an encoder's input that is not a description.
    2  FUNCTION returned something that is not TOML (None, a set, a time of
       day with an offset, a table key that is not a str), or a usage error
    3  a value that the adapter cannot represent: the description holds a
       date that Python's datetime cannot hold (year 0, a leap second), or
       the value is nested too deeply for the adapter

The TOML version of the test, "1.0.0" or "1.1.0", is toml_version(); it is
also in the environment variable SPECPROBE_TOML_VERSION, in worker mode set
for each request.

A library that needs set-up, options or its own types is served from a
small script of your own, which takes "decode" or "encode" and --worker as
arguments as the command above does:

    from specprobe.adapter import serve
    import mylib

    serve(decode=lambda text: mylib.loads(text, strict=True),
          encode=mylib.dumps,
          to_description=None,    # value -> {"type": ..., "value": ...}, or None
          from_description=None)  # {"type": ..., "value": ...} -> value, or None

to_description is asked first for every value the decoder returned; a
tagged value it returns is the value's description, None leaves the value to
the adapter. from_description is asked for every tagged value of an
encoder's input in the same way.
"""

import base64
import collections.abc
import contextlib
import datetime
import importlib
import json
import math
import os
import re
import sys

__all__ = [
    "serve",
    "describe",
    "undescribe",
    "toml_version",
    "NotTOML",
    "CannotRepresent",
    "MalformedDescription",
]

USAGE = "usage: python3 -m specprobe.adapter decode|encode MODULE:FUNCTION [--worker]"

# Exit codes of one test.
ACCEPTED, REJECTED, NOT_TOML, CANNOT_REPRESENT = 0, 1, 2, 3

TAGGED_TYPES = frozenset(
    ("string", "integer", "float", "bool", "datetime", "datetime-local", "date-local", "time-local")
)


class NotTOML(Exception):
    """The library gave a value that has no TOML type."""


class CannotRepresent(Exception):
    """A value the adapter cannot represent; the library is not at fault."""


class MalformedDescription(Exception):
    """An encoder's input is not a JSON description."""


def toml_version():
    """The TOML version of the document at hand: "1.0.0" or "1.1.0"."""
    # Kept in the environment, which every copy of this module shares (run
    # with -m, it is imported a second time by the library's own code).
    return os.environ.get("SPECPROBE_TOML_VERSION") or "1.0.0"


def _set_toml_version(version):
    os.environ["SPECPROBE_TOML_VERSION"] = version or "1.0.0"


# ---------------------------------------------------------------------------
# Python values to the JSON description


def describe(value, to_description=None):
    """The JSON description of a decoded value: dicts, lists and tagged values.

    Raises NotTOML for a value without a TOML type and CannotRepresent for
    one the description cannot hold.
    """
    if to_description is not None:
        own = to_description(value)
        if own is not None:
            return _checked_tagged(own)
    if isinstance(value, collections.abc.Mapping):
        table = {}
        for key, item in value.items():
            if not isinstance(key, str):
                raise NotTOML("a table key is not a str: %r" % (key,))
            table[str.__str__(key)] = describe(item, to_description)
        return table
    if isinstance(value, (list, tuple)):
        return [describe(item, to_description) for item in value]
    kind, text = _scalar(value)
    return {"type": kind, "value": text}


def _checked_tagged(own):
    if (
        isinstance(own, dict)
        and len(own) == 2
        and own.get("type") in TAGGED_TYPES
        and isinstance(own.get("value"), str)
    ):
        return own
    raise NotTOML("to_description returned %r, not {'type': ..., 'value': ...}" % (own,))


def _scalar(value):
    # bool before int, datetime before date: each is a subclass of the other.
    # The base types' own methods are called, so that a subclass's way of
    # printing itself (tomlkit writes TOML) does not count.
    if isinstance(value, bool):
        return "bool", "true" if value else "false"
    if isinstance(value, int):
        try:
            return "integer", int.__repr__(value)
        except ValueError:  # beyond Python's limit on the length of int texts
            raise NotTOML("an integer of thousands of digits") from None
    if isinstance(value, float):
        if math.isnan(value):
            return "float", "nan"
        if math.isinf(value):
            return "float", "inf" if value > 0 else "-inf"
        return "float", float.__repr__(value)
    if isinstance(value, str):
        return "string", str.__str__(value)
    if isinstance(value, datetime.datetime):
        return _datetime_text(value)
    if isinstance(value, datetime.date):
        return "date-local", datetime.date.isoformat(value)
    if isinstance(value, datetime.time):
        if datetime.time.utcoffset(value) is not None:
            raise NotTOML("a time of day with an offset has no TOML type: %r" % (value,))
        return "time-local", datetime.time.isoformat(value)
    raise NotTOML("a value of type %s has no TOML type: %r" % (type(value).__name__, value))


_MINUTE = datetime.timedelta(minutes=1)


def _datetime_text(value):
    naive = datetime.datetime(
        value.year, value.month, value.day, value.hour, value.minute, value.second,
        value.microsecond,
    )
    offset = datetime.datetime.utcoffset(value)
    if offset is None:
        return "datetime-local", naive.isoformat()
    if offset % _MINUTE:
        # An offset with seconds (a historical zone's local mean time) has
        # no RFC 3339 form; the same moment in UTC has.
        try:
            return "datetime", (naive - offset).isoformat() + "Z"
        except OverflowError:
            raise CannotRepresent("%s in UTC lies outside the years 1 to 9999" % (value,)) from None
    minutes = offset // _MINUTE
    hours, minutes = divmod(abs(minutes), 60)
    sign = "-" if offset < datetime.timedelta(0) else "+"
    return "datetime", "%s%s%02d:%02d" % (naive.isoformat(), sign, hours, minutes)


# ---------------------------------------------------------------------------
# The JSON description to Python values


def undescribe(node, from_description=None):
    """The Python values of a JSON description (as json.loads reads it).

    Raises MalformedDescription for a text that is not a description and
    CannotRepresent for a date or time that Python's datetime cannot hold.
    """
    if isinstance(node, dict):
        if _is_tagged(node):
            if from_description is not None:
                own = from_description(node)
                if own is not None:
                    return own
            return _value(node["type"], node["value"], from_description)
        return {key: undescribe(item, from_description) for key, item in node.items()}
    if isinstance(node, list):
        return [undescribe(item, from_description) for item in node]
    raise MalformedDescription(
        "%s where a table, an array or a tagged value belongs" % json.dumps(node)
    )


def _is_tagged(node):
    return len(node) == 2 and "type" in node and "value" in node


_INTEGER = re.compile(r"[+-]?[0-9]+")
_FLOAT = re.compile(r"[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?")
_DATE = r"([0-9]{4})-([0-9]{2})-([0-9]{2})"
_TIME = r"([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\.([0-9]+))?)?"
_DATETIME = re.compile(_DATE + "[Tt ]" + _TIME + r"(?:([Zz])|([+-])([0-9]{2}):([0-9]{2}))")
_DATETIME_LOCAL = re.compile(_DATE + "[Tt ]" + _TIME)
_DATE_LOCAL = re.compile(_DATE)
_TIME_LOCAL = re.compile(_TIME)


def _value(kind, text, from_description):
    if kind == "array" and isinstance(text, list):  # a tagged array
        return [undescribe(item, from_description) for item in text]
    if kind not in TAGGED_TYPES or not isinstance(text, str):
        tagged = json.dumps({"type": kind, "value": text})
        raise MalformedDescription("not a tagged value: %s" % tagged)
    if kind == "string":
        return text
    if kind == "integer" and _INTEGER.fullmatch(text):
        try:
            return int(text)
        except ValueError:  # beyond Python's limit on the length of int texts
            pass
    elif kind == "float":
        special = text.lower().lstrip("+-")
        if special == "nan":
            return math.nan
        if special == "inf":
            return -math.inf if text.startswith("-") else math.inf
        if _FLOAT.fullmatch(text):
            return float(text)
    elif kind == "bool" and text in ("true", "false"):
        return text == "true"
    else:
        pattern = {
            "datetime": _DATETIME,
            "datetime-local": _DATETIME_LOCAL,
            "date-local": _DATE_LOCAL,
            "time-local": _TIME_LOCAL,
        }.get(kind)
        match = pattern and pattern.fullmatch(text)
        if match:
            try:
                return _datetime_value(kind, match.groups())
            except ValueError as e:
                message = "Python's datetime cannot hold the %s %s: %s" % (kind, text, e)
                raise CannotRepresent(message) from None
    raise MalformedDescription("not a valid %s: %s" % (kind, json.dumps(text)))


def _time_parts(hour, minute, second, fraction):
    # Digits beyond the microsecond are truncated, as TOML asks of an
    # implementation that holds fewer.
    micro = int((fraction or "").ljust(6, "0")[:6])
    return int(hour), int(minute), int(second or 0), micro


def _datetime_value(kind, groups):
    if kind == "time-local":
        return datetime.time(*_time_parts(*groups))
    date = datetime.date(int(groups[0]), int(groups[1]), int(groups[2]))
    if kind == "date-local":
        return date
    parts = _time_parts(*groups[3:7])
    if kind == "datetime-local":
        return datetime.datetime(date.year, date.month, date.day, *parts)
    zulu, sign, hours, minutes = groups[7:]
    zone = datetime.timezone.utc
    if not zulu:
        offset = datetime.timedelta(hours=int(hours), minutes=int(minutes))
        zone = datetime.timezone(-offset if sign == "-" else offset)
    return datetime.datetime(date.year, date.month, date.day, *parts, tzinfo=zone)


# ---------------------------------------------------------------------------
# One document: the exit code and the texts for standard output and error


def _error_text(e):
    message = str(e)
    return "%s: %s" % (type(e).__name__, message) if message else type(e).__name__


def _json_text(description):
    text = json.dumps(description, ensure_ascii=False)
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        # A lone surrogate in a string cannot be written as UTF-8; as a JSON
        # escape it can.
        text = json.dumps(description)
    return text


@contextlib.contextmanager
def _library_prints_to_stderr():
    # What the library prints is not an answer: on standard output it would
    # garble the description, or the worker's answers.
    with contextlib.redirect_stdout(sys.stderr):
        yield


def _failure(code, message):
    return code, "", "specprobe.adapter: " + message


_TOO_DEEP = "cannot represent: nested too deeply for the adapter"


def decode_document(data, function, to_description=None):
    """Runs a decoder on a document's bytes: (exit code, stdout, stderr)."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        return _failure(REJECTED, "the document is not UTF-8: %s at byte %d" % (e.reason, e.start))
    try:
        with _library_prints_to_stderr():
            value = function(text)
    except Exception as e:
        return REJECTED, "", _error_text(e)
    if not isinstance(value, collections.abc.Mapping):
        kind = type(value).__name__
        return _failure(NOT_TOML, "the decoder returned %s, not a table" % kind)
    try:
        return ACCEPTED, _json_text(describe(value, to_description)), ""
    except NotTOML as e:
        return _failure(NOT_TOML, str(e))
    except CannotRepresent as e:
        return _failure(CANNOT_REPRESENT, "cannot represent: %s" % e)
    except RecursionError:
        return _failure(CANNOT_REPRESENT, _TOO_DEEP)
    except Exception as e:
        # Raised by the library's own values as they are read: tomlkit
        # finds some conflicting tables only then.
        return REJECTED, "", _error_text(e)


def encode_document(data, function, from_description=None):
    """Runs an encoder on a JSON description's bytes: (exit code, stdout, stderr)."""
    try:
        description = json.loads(data.decode("utf-8"))
        if not isinstance(description, dict) or _is_tagged(description):
            raise MalformedDescription("the input is not a table")
        value = undescribe(description, from_description)
    except (ValueError, MalformedDescription) as e:  # also bad UTF-8 and bad JSON
        return _failure(REJECTED, "malformed description: %s" % e)
    except CannotRepresent as e:
        return _failure(CANNOT_REPRESENT, "cannot represent: %s" % e)
    except RecursionError:
        return _failure(CANNOT_REPRESENT, _TOO_DEEP)
    try:
        with _library_prints_to_stderr():
            text = function(value)
    except Exception as e:
        return REJECTED, "", _error_text(e)
    if isinstance(text, (bytes, bytearray)):
        # The bytes as they are; in an answer, surrogate escapes carry them.
        text = bytes(text).decode("utf-8", "surrogateescape")
    if not isinstance(text, str):
        kind = type(text).__name__
        return _failure(NOT_TOML, "the encoder returned %s, not a str" % kind)
    return ACCEPTED, text, ""


# ---------------------------------------------------------------------------
# Worker mode and one-shot mode


def _answer(line, handle):
    ident = 0
    try:
        request = json.loads(line)
        if not isinstance(request, dict):
            raise ValueError("not a JSON object")
        ident, data, version = request.get("id", 0), request.get("input"), request.get("toml")
        if not isinstance(data, str) or not isinstance(version, str):
            raise ValueError('"input" and "toml" must be strings')
        data = base64.b64decode(data, validate=True)
    except ValueError as e:  # also bad JSON, bad UTF-8 and bad base64
        return {"id": ident, "exit": 2, "stderr": "specprobe.adapter: malformed request: %s" % e}
    _set_toml_version(version)
    try:
        code, out, err = handle(data)
    except Exception as e:  # a fault of the adapter fails this test, not the run
        code, out, err = 2, "", "specprobe.adapter: %s" % _error_text(e)
    answer = {"id": ident, "exit": code}
    if out:
        answer["stdout"] = out
    if err:
        answer["stderr"] = err
    return answer


def serve_requests(handle, requests, answers):
    """Answers one request per line of the binary stream requests until it
    ends, one line each on answers, flushed at once."""
    for line in requests:
        if not line.strip():
            continue
        # ASCII only: every other character and a lone surrogate is escaped.
        answers.write(json.dumps(_answer(line, handle)).encode("ascii") + b"\n")
        answers.flush()


def _utf8(text):
    try:
        return text.encode("utf-8", "surrogateescape")
    except UnicodeEncodeError:
        return text.encode("utf-8", "replace")


def _run(mode, load_function, hooks, worker):
    # The answers go to a copy of standard output, and standard output
    # itself to standard error: whatever else writes there (the library, a
    # print at import, C code) cannot garble an answer. So does what a
    # print before left in the buffer.
    answers = os.fdopen(os.dup(1), "wb")
    os.dup2(2, 1)
    sys.stdout.flush()
    if not worker:
        _set_toml_version(os.environ.get("SPECPROBE_TOML_VERSION"))
    try:
        with _library_prints_to_stderr():
            function = load_function()
    except Exception as e:
        sys.stderr.write("specprobe.adapter: %s\n" % e)
        return 2
    if mode == "decode":
        hook, run_document = hooks.get("to_description"), decode_document
    else:
        hook, run_document = hooks.get("from_description"), encode_document

    def handle(data):
        return run_document(data, function, hook)

    try:
        if worker:
            serve_requests(handle, sys.stdin.buffer, answers)
            return 0
        code, out, err = handle(sys.stdin.buffer.read())
        stream = answers if code == ACCEPTED else sys.stderr.buffer
        text = out if code == ACCEPTED else err
        stream.write(_utf8(text if text.endswith("\n") else text + "\n"))
        stream.flush()
        return code
    except BrokenPipeError:
        # specprobe went away and nobody reads the answers; the flush at exit
        # must not fail again.
        os.dup2(os.open(os.devnull, os.O_WRONLY), answers.fileno())
        return 0


def _parse_arguments(args):
    """(worker mode, the other arguments)"""
    return "--worker" in args, [a for a in args if a != "--worker"]


def serve(decode=None, encode=None, to_description=None, from_description=None, argv=None):
    """Serves a decoder and/or an encoder to specprobe and exits.

    The program's arguments (argv, sys.argv[1:] by default) are "decode" or
    "encode", which may be left out when only one of the two is given, and
    --worker for worker mode.
    """
    args = sys.argv[1:] if argv is None else list(argv)
    worker, rest = _parse_arguments(args)
    given = [m for m, f in (("decode", decode), ("encode", encode)) if f is not None]
    if not given:
        raise TypeError("serve() needs decode=, encode= or both")
    if len(rest) == 0 and len(given) == 1:
        rest = given
    if len(rest) != 1 or rest[0] not in given:
        sys.stderr.write("usage: %s %s [--worker]\n" % (sys.argv[0], "|".join(given)))
        sys.exit(2)
    function = decode if rest[0] == "decode" else encode
    hooks = {"to_description": to_description, "from_description": from_description}
    sys.exit(_run(rest[0], lambda: function, hooks, worker))


def _load(target):
    module_name, _, path = target.partition(":")
    try:
        value = importlib.import_module(module_name)
    except ImportError as e:
        raise RuntimeError("cannot import %s: %s" % (module_name, e)) from None
    for name in path.split("."):
        try:
            value = getattr(value, name)
        except AttributeError:
            raise RuntimeError("%s has no %s" % (target.partition(":")[0], path)) from None
    if not callable(value):
        raise RuntimeError("%s is not a function" % target)
    return value


def main(argv=None):
    args = sys.argv[1:] if argv is None else list(argv)
    if any(a in ("-h", "--help") for a in args):
        sys.stdout.write(__doc__)
        return 0
    worker, rest = _parse_arguments(args)
    target = rest[1] if len(rest) == 2 else ""
    if rest[0:1] not in (["decode"], ["encode"]) or not re.fullmatch(r"[\w.]+:[\w.]+", target):
        sys.stderr.write(USAGE + "\n")
        return 2
    return _run(rest[0], lambda: _load(rest[1]), {}, worker)


if __name__ == "__main__":
    sys.exit(main())
