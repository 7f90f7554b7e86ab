"""Unit tests of specprobe.adapter: the value mapping both ways, one
document, the worker loop, and the command line as specprobe runs it.

    python3 -m unittest discover -s adapters/python -p '*_test.py'
"""

import ast
import base64
import datetime
import io
import json
import math
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

from specprobe import adapter

HERE = os.path.dirname(os.path.abspath(__file__))
UTC = datetime.timezone.utc


def tz(hours, minutes=0, seconds=0):
    return datetime.timezone(datetime.timedelta(hours=hours, minutes=minutes, seconds=seconds))


def tagged(kind, text):
    return {"type": kind, "value": text}


# Subclasses that print themselves otherwise, as tomlkit's items do: the
# description must come from the base type's value.
class LoudStr(str):
    def __str__(self):
        return '"quoted"'


class LoudInt(int):
    def __repr__(self):
        return "0x2a"


class LoudFloat(float):
    def __repr__(self):
        return "1.5e0"


class LoudDateTime(datetime.datetime):
    def isoformat(self, *args, **kwargs):
        return "nonsense"


class LoudDict(dict):
    pass


class LoudList(list):
    pass


class DescribeTest(unittest.TestCase):
    def test_values(self):
        cases = [
            (True, tagged("bool", "true")),
            (False, tagged("bool", "false")),
            (0, tagged("integer", "0")),
            (-9223372036854775808, tagged("integer", "-9223372036854775808")),
            (2**70, tagged("integer", str(2**70))),  # judged by specprobe, not here
            (1.0, tagged("float", "1.0")),
            (-0.0, tagged("float", "-0.0")),
            (1e22, tagged("float", "1e+22")),
            (5e-324, tagged("float", "5e-324")),
            (math.nan, tagged("float", "nan")),
            (-math.nan, tagged("float", "nan")),
            (math.inf, tagged("float", "inf")),
            (-math.inf, tagged("float", "-inf")),
            ("", tagged("string", "")),
            ("a\x00\u00e9\U0001f600", tagged("string", "a\x00\u00e9\U0001f600")),
            (datetime.datetime(1979, 5, 27, 7, 32, 0, tzinfo=UTC), tagged("datetime", "1979-05-27T07:32:00+00:00")),
            (
                datetime.datetime(1979, 5, 27, 0, 32, 0, 999999, tzinfo=tz(-7)),
                tagged("datetime", "1979-05-27T00:32:00.999999-07:00"),
            ),
            (datetime.datetime(1, 1, 1, tzinfo=tz(5, 30)), tagged("datetime", "0001-01-01T00:00:00+05:30")),
            # An offset with seconds has no RFC 3339 form: the moment in UTC.
            (datetime.datetime(1900, 1, 1, tzinfo=tz(0, 17, 30)), tagged("datetime", "1899-12-31T23:42:30Z")),
            (datetime.datetime(1979, 5, 27, 7, 32, 0, 500000), tagged("datetime-local", "1979-05-27T07:32:00.500000")),
            (datetime.date(2000, 2, 29), tagged("date-local", "2000-02-29")),
            (datetime.time(7, 32), tagged("time-local", "07:32:00")),
            (datetime.time(0, 0, 0, 1), tagged("time-local", "00:00:00.000001")),
            (LoudStr("plain"), tagged("string", "plain")),
            (LoudInt(42), tagged("integer", "42")),
            (LoudFloat(2.5), tagged("float", "2.5")),
            (LoudDateTime(2020, 1, 2, 3, 4, 5), tagged("datetime-local", "2020-01-02T03:04:05")),
        ]
        for value, want in cases:
            with self.subTest(value=value):
                self.assertEqual(adapter.describe(value), want)

    def test_tables_and_arrays(self):
        doc = LoudDict(
            {
                "type": "not a tag",  # a table with a key "type" stays a table
                "": LoudList([1, (2.0, "x"), []]),
                "t": {"value": {}},
            }
        )
        self.assertEqual(
            adapter.describe(doc),
            {
                "type": tagged("string", "not a tag"),
                "": [tagged("integer", "1"), [tagged("float", "2.0"), tagged("string", "x")], []],
                "t": {"value": {}},
            },
        )

    def test_values_without_a_toml_type(self):
        for value in [None, {1, 2}, b"bytes", datetime.time(1, 2, tzinfo=UTC), {1: "key not a str"}, object()]:
            with self.subTest(value=value):
                with self.assertRaises(adapter.NotTOML):
                    adapter.describe({"a": [value]})

    def test_to_description_is_asked_first(self):
        class Local:
            text = "07:32:00"

        def hook(value):
            return tagged("time-local", value.text) if isinstance(value, Local) else None

        self.assertEqual(
            adapter.describe({"t": [Local(), 1]}, hook),
            {"t": [tagged("time-local", "07:32:00"), tagged("integer", "1")]},
        )
        for bad in [{"type": "time"}, tagged("date", "2000-01-01"), tagged("string", 1), "text"]:
            with self.subTest(bad=bad):
                with self.assertRaises(adapter.NotTOML):
                    adapter.describe({"t": 1}, lambda v, bad=bad: bad if v == 1 else None)


class UndescribeTest(unittest.TestCase):
    def test_values(self):
        cases = [
            (tagged("string", "a\nb"), "a\nb"),
            (tagged("integer", "-9223372036854775808"), -9223372036854775808),
            (tagged("integer", "+1"), 1),
            (tagged("float", "1e+06"), 1e6),
            (tagged("float", "-0"), -0.0),
            (tagged("float", "inf"), math.inf),
            (tagged("float", "+inf"), math.inf),
            (tagged("float", "-inf"), -math.inf),
            (tagged("bool", "true"), True),
            (tagged("bool", "false"), False),
            (
                tagged("datetime", "1987-07-05T17:45:56.123+08:00"),
                datetime.datetime(1987, 7, 5, 17, 45, 56, 123000, tzinfo=tz(8)),
            ),
            (tagged("datetime", "1979-05-27T07:32:00Z"), datetime.datetime(1979, 5, 27, 7, 32, tzinfo=UTC)),
            (tagged("datetime", "1979-05-27 07:32:00-07:30"), datetime.datetime(1979, 5, 27, 7, 32, tzinfo=tz(-7, -30))),
            # Finer than a microsecond: truncated, not rounded.
            (
                tagged("datetime-local", "1979-05-27T00:32:00.999999999"),
                datetime.datetime(1979, 5, 27, 0, 32, 0, 999999),
            ),
            (tagged("date-local", "0001-01-01"), datetime.date(1, 1, 1)),
            (tagged("time-local", "10:32:00.5"), datetime.time(10, 32, 0, 500000)),
            (tagged("time-local", "10:32"), datetime.time(10, 32)),
            ({"type": "array", "value": [tagged("integer", "1")]}, [1]),
        ]
        for node, want in cases:
            with self.subTest(node=node):
                have = adapter.undescribe({"k": node})["k"]
                self.assertEqual(type(have), type(want))
                self.assertEqual(have, want)
                if isinstance(want, datetime.datetime):
                    self.assertEqual(have.utcoffset(), want.utcoffset())
                if isinstance(want, float) and want == 0:
                    self.assertEqual(math.copysign(1, have), math.copysign(1, want))
        self.assertTrue(math.isnan(adapter.undescribe({"k": tagged("float", "nan")})["k"]))

    def test_tables_and_arrays(self):
        description = {"type": {"type": tagged("string", "x")}, "a": [[], {}], "v": {"value": tagged("bool", "true")}}
        self.assertEqual(
            adapter.undescribe(description),
            {"type": {"type": "x"}, "a": [[], {}], "v": {"value": True}},
        )

    def test_malformed(self):
        for node in [
            tagged("integer", "1_000"),
            tagged("integer", "0x10"),
            tagged("float", "1_0.0"),
            tagged("float", "infinity"),
            tagged("bool", "True"),
            tagged("datetime", "1979-05-27T07:32:00"),  # no offset
            tagged("date-local", "1979-5-27"),
            tagged("decimal", "1"),
            tagged("integer", 1),
            1,
            None,
        ]:
            with self.subTest(node=node):
                with self.assertRaises(adapter.MalformedDescription):
                    adapter.undescribe({"k": [node]})

    def test_dates_python_cannot_hold(self):
        for node in [
            tagged("date-local", "0000-01-01"),
            tagged("datetime", "0000-12-31T23:59:59Z"),
            tagged("time-local", "23:59:60"),
        ]:
            with self.subTest(node=node):
                with self.assertRaises(adapter.CannotRepresent):
                    adapter.undescribe({"k": node})

    def test_from_description_is_asked_first(self):
        hook = lambda node: ("own", node["value"]) if node["type"] == "date-local" else None  # noqa: E731
        self.assertEqual(
            adapter.undescribe({"d": tagged("date-local", "0000-01-01"), "i": tagged("integer", "1")}, hook),
            {"d": ("own", "0000-01-01"), "i": 1},
        )

    def test_round_trip_of_the_corpus_descriptions(self):
        # Every description of the corpus read into Python values and
        # described again means the same: the same types, the same texts
        # up to the form of floats and date-times.
        corpus = os.path.join(HERE, "..", "..", "tests", "valid")
        count = 0
        for directory, _, files in os.walk(corpus):
            for name in files:
                if not name.endswith(".json"):
                    continue
                with open(os.path.join(directory, name), encoding="utf-8") as f:
                    want = json.load(f)
                try:
                    value = adapter.undescribe(want)
                except adapter.CannotRepresent:
                    continue
                count += 1
                with self.subTest(name=name):
                    self.assertEqual(_normalised(adapter.describe(value)), _normalised(want))
        self.assertGreater(count, 200)


def _normalised(node):
    if isinstance(node, list):
        return [_normalised(n) for n in node]
    if len(node) == 2 and "type" in node and "value" in node:
        kind, text = node["type"], node["value"]
        if kind == "float":
            return kind, "nan" if text.endswith("nan") else float(text)
        if kind.startswith("date") or kind.startswith("time"):
            parsed = adapter.undescribe({"k": node})["k"]
            return kind, parsed.isoformat()
        return kind, text
    return {k: _normalised(v) for k, v in node.items()}


def refuse(text):
    raise ValueError("line 1: bad document")


class DocumentTest(unittest.TestCase):
    def test_decode(self):
        cases = [
            (lambda text: {"s": text}, b"caf\xc3\xa9", 0, '{"s": {"type": "string", "value": "caf\u00e9"}}', ""),
            (refuse, b"a = ", 1, "", "ValueError: line 1: bad document"),
            (lambda text: 1 / 0, b"", 1, "", "ZeroDivisionError: division by zero"),
            (lambda text: [1], b"", 2, "", "specprobe.adapter: the decoder returned list, not a table"),
            (lambda text: {"a": None}, b"", 2, "", "specprobe.adapter: a value of type NoneType has no TOML type: None"),
        ]
        for function, data, code, out, err in cases:
            with self.subTest(data=data, code=code):
                self.assertEqual(adapter.decode_document(data, function), (code, out, err))

    def test_decode_rejects_when_the_values_raise_as_they_are_read(self):
        class Lazy(dict):  # as tomlkit's tables, which check some keys only then
            def items(self):
                raise KeyError("Key \"b\" already exists.")

        self.assertEqual(
            adapter.decode_document(b"", lambda text: {"a": Lazy()}),
            (1, "", "KeyError: 'Key \"b\" already exists.'"),
        )

    def test_decode_rejects_what_is_not_utf8_without_calling_the_library(self):
        called = []
        for data in [b"a = '\xff'", b"a = '\xed\xa0\x80'", b"a = '\xc3'"]:
            with self.subTest(data=data):
                code, out, err = adapter.decode_document(data, called.append)
                self.assertEqual((code, out), (1, ""))
                self.assertIn("not UTF-8", err)
        self.assertEqual(called, [])

    def test_decode_of_a_lone_surrogate_stays_valid_utf8(self):
        code, out, _ = adapter.decode_document(b"", lambda text: {"s": "\ud800"})
        self.assertEqual(code, 0)
        self.assertEqual(json.loads(out.encode("utf-8")), {"s": tagged("string", "\ud800")})

    def test_decode_of_values_nested_too_deeply(self):
        deep = []
        for _ in range(sys.getrecursionlimit() + 10):
            deep = [deep]
        code, out, err = adapter.decode_document(b"", lambda text: {"a": deep})
        self.assertEqual((code, out), (3, ""))
        self.assertIn("cannot represent", err)

    def test_library_prints_go_to_stderr(self):
        def chatty(text):
            print("debug line")
            return {}

        stdout, stderr = io.StringIO(), io.StringIO()
        saved = sys.stdout, sys.stderr
        sys.stdout, sys.stderr = stdout, stderr
        try:
            self.assertEqual(adapter.decode_document(b"", chatty), (0, "{}", ""))
        finally:
            sys.stdout, sys.stderr = saved
        self.assertEqual((stdout.getvalue(), stderr.getvalue()), ("", "debug line\n"))

    def test_encode(self):
        description = json.dumps({"a": tagged("integer", "1"), "d": tagged("date-local", "2000-01-01")}).encode()
        cases = [
            (lambda v: "a = %d\nd = %s\n" % (v["a"], v["d"]), description, 0, "a = 1\nd = 2000-01-01\n", ""),
            (lambda v: b"a = '\xff'\n", description, 0, "a = '\udcff'\n", ""),
            (lambda v: None, description, 2, "", "specprobe.adapter: the encoder returned NoneType, not a str"),
            (refuse, description, 1, "", "ValueError: line 1: bad document"),
            (str, b"[1]", 1, "", "specprobe.adapter: malformed description: the input is not a table"),
            (str, json.dumps(tagged("integer", "1")).encode(), 1, "", "specprobe.adapter: malformed description: the input is not a table"),
        ]
        for function, data, code, out, err in cases:
            with self.subTest(data=data, code=code):
                self.assertEqual(adapter.encode_document(data, function), (code, out, err))
        for data in [b"{", b'{"a": 1}', b'{"a": "\xff"}']:
            with self.subTest(data=data):
                code, _, err = adapter.encode_document(data, str)
                self.assertEqual(code, 1)
                self.assertIn("malformed description", err)
        code, _, err = adapter.encode_document(b'{"d": {"type": "date-local", "value": "0000-01-01"}}', str)
        self.assertEqual(code, 3)
        self.assertIn("cannot represent", err)


class RecordingStream(io.BytesIO):
    """Remembers what had been written at each flush."""

    def __init__(self):
        super().__init__()
        self.flushed = []

    def flush(self):
        self.flushed.append(self.getvalue())


def request(ident, data, version="1.0.0"):
    return json.dumps({"id": ident, "toml": version, "input": base64.b64encode(data).decode()}).encode() + b"\n"


class WorkerTest(unittest.TestCase):
    def serve(self, lines, function=None):
        seen = []

        def decode(text):
            seen.append((text, adapter.toml_version(), os.environ.get("SPECPROBE_TOML_VERSION")))
            if text.startswith("bad"):
                raise ValueError("bad document")
            return {"text": text}

        answers = RecordingStream()
        adapter.serve_requests(
            lambda data: adapter.decode_document(data, function or decode),
            io.BytesIO(b"".join(lines)),
            answers,
        )
        return [json.loads(line) for line in answers.getvalue().splitlines()], answers.flushed, seen

    def test_answers_one_line_per_request_flushed_at_once(self):
        answers, flushed, seen = self.serve(
            [request(1, b"a"), b"\n", request(2, b"bad", "1.1.0"), request(3, b"\xff"), request(4, b"\xc3\xa9")]
        )
        self.assertEqual(
            answers,
            [
                {"id": 1, "exit": 0, "stdout": '{"text": {"type": "string", "value": "a"}}'},
                {"id": 2, "exit": 1, "stderr": "ValueError: bad document"},
                {"id": 3, "exit": 1, "stderr": "specprobe.adapter: the document is not UTF-8: invalid start byte at byte 0"},
                {"id": 4, "exit": 0, "stdout": '{"text": {"type": "string", "value": "\u00e9"}}'},
            ],
        )
        # Each answer was flushed before the next request was read.
        self.assertEqual(len(flushed), 4)
        self.assertTrue(all(flushed[i].count(b"\n") == i + 1 for i in range(4)))
        self.assertEqual([(t, v) for t, v, _ in seen], [("a", "1.0.0"), ("bad", "1.1.0"), ("\u00e9", "1.0.0")])
        self.assertEqual([v for _, v, e in seen], [e for _, _, e in seen])

    def test_malformed_requests_get_exit_2(self):
        answers, _, seen = self.serve(
            [
                b"not json\n",
                b"[1]\n",
                b'{"id": 7, "toml": "1.0.0"}\n',
                b'{"id": 8, "toml": "1.0.0", "input": "!!!!"}\n',
                b'{"id": 9, "input": "YQ=="}\n',
                request(10, b"a"),
            ]
        )
        self.assertEqual([(a["id"], a["exit"]) for a in answers], [(0, 2), (0, 2), (7, 2), (8, 2), (9, 2), (10, 0)])
        self.assertTrue(all(a["stderr"].startswith("specprobe.adapter: malformed request") for a in answers[:5]))
        self.assertEqual(len(seen), 1)

    def test_a_fault_of_the_adapter_fails_one_request(self):
        def broken(data):
            raise AttributeError("no such thing")

        answers = RecordingStream()
        adapter.serve_requests(broken, io.BytesIO(request(1, b"a") + request(2, b"b")), answers)
        self.assertEqual(
            [json.loads(line) for line in answers.getvalue().splitlines()],
            [
                {"id": 1, "exit": 2, "stderr": "specprobe.adapter: AttributeError: no such thing"},
                {"id": 2, "exit": 2, "stderr": "specprobe.adapter: AttributeError: no such thing"},
            ],
        )

    def test_bytes_that_are_not_utf8_travel_as_surrogate_escapes(self):
        answers = RecordingStream()
        adapter.serve_requests(
            lambda data: adapter.encode_document(data, lambda v: b"a = '\xff'\n"),
            io.BytesIO(request(1, b"{}")),
            answers,
        )
        line = answers.getvalue()
        self.assertTrue(line.isascii())
        self.assertIn(b'"stdout": "a = \'\\udcff\'\\n"', line)


def run_adapter(args, stdin=b"", env=None, cwd=None):
    environment = {k: v for k, v in os.environ.items() if k != "SPECPROBE_TOML_VERSION"}
    environment["PYTHONPATH"] = HERE
    environment.update(env or {})
    return subprocess.run(
        [sys.executable] + args, input=stdin, capture_output=True, env=environment, cwd=cwd, timeout=60
    )


# A library as a module of the current directory, as a library's own
# repository has it.
FAKE_LIBRARY = textwrap.dedent(
    """\
    import os, sys
    from specprobe.adapter import toml_version
    print("imported")  # not an answer

    def loads(text):
        print("decoding")
        os.write(1, b"written on descriptor 1\\n")
        if text.startswith("bad"):
            raise ValueError("bad document")
        return {"text": text, "version": toml_version()}

    def dumps(value):
        return "a = %d\\n" % value["a"]
    """
)


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        with open(os.path.join(self.directory.name, "fakelib.py"), "w") as f:
            f.write(FAKE_LIBRARY)

    def tearDown(self):
        self.directory.cleanup()

    def adapter(self, args, stdin=b"", env=None):
        return run_adapter(["-m", "specprobe.adapter"] + args, stdin, env, cwd=self.directory.name)

    def test_one_shot(self):
        run = self.adapter(["decode", "fakelib:loads"], b"x", {"SPECPROBE_TOML_VERSION": "1.1.0"})
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(
            json.loads(run.stdout),
            {"text": tagged("string", "x"), "version": tagged("string", "1.1.0")},
        )
        self.assertIn(b"decoding", run.stderr)
        run = self.adapter(["decode", "fakelib:loads"], b"x")
        self.assertEqual(json.loads(run.stdout)["version"], tagged("string", "1.0.0"))
        run = self.adapter(["decode", "fakelib:loads"], b"bad")
        self.assertEqual((run.returncode, run.stdout), (1, b""))
        self.assertTrue(run.stderr.endswith(b"ValueError: bad document\n"), run.stderr)
        run = self.adapter(["encode", "fakelib:dumps"], json.dumps({"a": tagged("integer", "7")}).encode())
        self.assertEqual((run.returncode, run.stdout), (0, b"a = 7\n"), run.stderr)

    def test_worker_answers_stay_clean_whatever_the_library_prints(self):
        run = self.adapter(["decode", "fakelib:loads", "--worker"], request(1, b"x", "1.1.0") + request(2, b"bad"))
        self.assertEqual(run.returncode, 0, run.stderr)
        answers = [json.loads(line) for line in run.stdout.splitlines()]
        self.assertEqual([(a["id"], a["exit"]) for a in answers], [(1, 0), (2, 1)])
        self.assertEqual(json.loads(answers[0]["stdout"])["version"], tagged("string", "1.1.0"))
        for noise in [b"imported", b"decoding", b"written on descriptor 1"]:
            self.assertIn(noise, run.stderr)

    def test_usage_and_load_errors_exit_2(self):
        cases = [
            ([], "usage:"),
            (["decode"], "usage:"),
            (["parse", "fakelib:loads"], "usage:"),
            (["decode", "fakelib"], "usage:"),
            (["decode", "nosuchmodule:loads"], "cannot import nosuchmodule"),
            (["decode", "fakelib:load"], "fakelib has no load"),
            (["decode", "fakelib:os.sep"], "fakelib:os.sep is not a function"),
            (["decode", "nosuchmodule:loads", "--worker"], "cannot import nosuchmodule"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = self.adapter(args, b"x")
                self.assertEqual((run.returncode, run.stdout), (2, b""))
                self.assertIn(message.encode(), run.stderr)

    def test_serve(self):
        script = os.path.join(self.directory.name, "adapter.py")
        with open(script, "w") as f:
            f.write(
                textwrap.dedent(
                    """\
                    from specprobe.adapter import serve
                    serve(decode=lambda text: {"text": text}, encode=lambda value: "a = %d\\n" % value["a"],
                          to_description=lambda v: {"type": "integer", "value": "0"} if v == "x" else None)
                    """
                )
            )
        run = run_adapter([script, "decode"], b"x", cwd=self.directory.name)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(json.loads(run.stdout)["text"], tagged("integer", "0"))
        run = run_adapter([script, "encode", "--worker"], request(5, b'{"a": {"type": "integer", "value": "3"}}'))
        self.assertEqual(json.loads(run.stdout), {"id": 5, "exit": 0, "stdout": "a = 3\n"})
        run = run_adapter([script], b"x", cwd=self.directory.name)  # decode or encode?
        self.assertEqual(run.returncode, 2)
        self.assertIn(b"decode|encode", run.stderr)


class CompatibilityTest(unittest.TestCase):
    def test_the_adapter_is_python_38(self):
        path = os.path.join(HERE, "specprobe", "adapter.py")
        with open(path, encoding="utf-8") as f:
            ast.parse(f.read(), path, feature_version=(3, 8))


if __name__ == "__main__":
    unittest.main()
