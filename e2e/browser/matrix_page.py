#!/usr/bin/env python3
"""Checks a page written by `specprobe matrix -html` in headless Chromium.

    matrix_page.py PAGE SCREENSHOT [MAX-SECONDS]

The browser is driven over the DevTools protocol on a pipe (no port, no
third-party client), with host name resolution switched off, so the page
can fetch nothing. The checks, against the data the page carries:

  - the grid renders: one row per test, one cell per implementation, each
    cell coloured by its verdict, and a group row per directory;
  - the filters work: "disagreements" and "failures of NAME" show exactly
    those tests; typing into the name box narrows the rows;
  - a real mouse click on a cell shows its details: failure, input, output
    and the expected answer; a cell that did not run says why (no encoder,
    or left out of the report the implementation comes from);
  - the page loads without script errors or requests beyond its own file,
    within MAX-SECONDS (default 10) from navigation to a rendered grid.

A screenshot after the click (among the disagreements, when there are
any) is written to SCREENSHOT. Exit status 0 when
every check passed, 1 otherwise, 2 when the browser could not be driven.
"""

import base64
import json
import os
import pathlib
import select
import shutil
import subprocess
import sys
import tempfile
import time


class Browser:
    """Chromium with --remote-debugging-pipe: commands on its fd 3, answers
    and events on its fd 4, each message a JSON text ended by a NUL byte."""

    def __init__(self, exe, workdir):
        cmd_r, self.cmd_w = os.pipe()
        self.res_r, res_w = os.pipe()
        self.log = open(os.path.join(workdir, "chromium.log"), "wb")
        args = [
            exe, "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
            "--user-data-dir=" + os.path.join(workdir, "profile"), "--no-first-run",
            "--no-default-browser-check", "--disable-extensions", "--disable-sync",
            "--disable-background-networking", "--disable-component-update",
            "--host-resolver-rules=MAP * ~NOTFOUND", "--hide-scrollbars", "about:blank",
        ]
        # bash puts the pipe ends on the descriptors Chromium reads and writes.
        self.proc = subprocess.Popen(
            ["bash", "-c", 'exec "$@" 3<&"$CMD_FD" 4>&"$RES_FD"', "bash", *args],
            env={**os.environ, "CMD_FD": str(cmd_r), "RES_FD": str(res_w)},
            pass_fds=(cmd_r, res_w), stdin=subprocess.DEVNULL, stdout=self.log,
            stderr=self.log)
        os.close(cmd_r)
        os.close(res_w)
        self.buf = b""
        self.messages = []  # received, not yet taken
        self.events = []  # every event, for the checks at the end
        self.next_id = 0

    def send(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self.cmd_w, json.dumps(msg).encode() + b"\0")
        answer = self.wait(lambda m: m.get("id") == msg["id"], timeout)
        if "error" in answer:
            raise RuntimeError(f"{method}: {answer['error']}")
        return answer.get("result", {})

    def wait(self, pred, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            for i, m in enumerate(self.messages):
                if pred(m):
                    return self.messages.pop(i)
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from the browser")
            ready, _, _ = select.select([self.res_r], [], [], left)
            if not ready:
                continue
            data = os.read(self.res_r, 1 << 20)
            if not data:
                raise RuntimeError("the browser exited")
            self.buf += data
            while b"\0" in self.buf:
                raw, self.buf = self.buf.split(b"\0", 1)
                m = json.loads(raw)
                if "method" in m:
                    self.events.append(m)
                self.messages.append(m)

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except Exception:  # noqa: BLE001 - it may be gone already
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.cmd_w)
        os.close(self.res_r)
        self.log.close()


def page_data(path):
    text = pathlib.Path(path).read_text(encoding="utf-8")
    start = text.index('id="matrix-data">') + len('id="matrix-data">')
    return json.loads(text[start:text.index("</script>", start)])


class Checker:
    def __init__(self, browser, session):
        self.b = browser
        self.s = session
        self.failures = []

    def js(self, expr):
        r = self.b.send("Runtime.evaluate",
                        {"expression": expr, "returnByValue": True, "awaitPromise": True},
                        self.s)
        if "exceptionDetails" in r:
            raise RuntimeError(f"script failed: {expr[:80]}: {r['exceptionDetails']}")
        return r["result"].get("value")

    def expect(self, ok, message):
        if not ok:
            self.failures.append(message)
        return ok

    def visible_paths(self):
        return sorted(self.js(
            "[...document.querySelectorAll('#grid tbody tr.t')]"
            ".filter(tr => !tr.hidden && tr.getClientRects().length > 0)"
            ".map(tr => tr.firstElementChild.title)"))

    def set_filter(self, value):
        self.js("(() => { const f = document.getElementById('filter');"
                f" f.value = {json.dumps(value)};"
                " f.dispatchEvent(new Event('change')); })()")

    def click(self, selector):
        """A real left click at the middle of the element."""
        rect = self.js(f"(() => {{ const e = document.querySelector({json.dumps(selector)});"
                       " e.scrollIntoView({block: 'center', inline: 'center'});"
                       " const r = e.getBoundingClientRect();"
                       " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        x, y = rect
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.b.send("Input.dispatchMouseEvent",
                        {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1},
                        self.s)

    def details(self):
        return self.js(
            "(() => { const d = document.getElementById('details');"
            " if (d.hidden || d.getClientRects().length === 0) return null;"
            " return {title: d.querySelector('h2').textContent,"
            " blocks: [...d.querySelectorAll('h3')].map(h =>"
            " [h.textContent, h.nextElementSibling.textContent]),"
            " text: d.textContent}; })()")


def check_page(c, data):
    impls = [i["name"] for i in data["implementations"]]
    tests = data["tests"]

    # The grid.
    c.expect(c.js("[...document.querySelectorAll('#grid thead th')].map(th => th.textContent)")
             == ["test"] + impls, "header row names the implementations")
    rows = c.js("[...document.querySelectorAll('#grid tbody tr.t')].map(tr =>"
                " [tr.firstElementChild.title,"
                " [...tr.querySelectorAll('td.c')].map(td => td.classList[1])])")
    want = [[t["path"], [t["results"][n]["verdict"] for n in impls]] for t in tests]
    c.expect(sorted(rows) == sorted(want),
             f"grid cells match the verdicts ({len(rows)} rows, {len(want)} tests)")
    dirs = {t["path"].rsplit("/", 1)[0] for t in tests}
    c.expect(c.js("document.querySelectorAll('#grid tbody tr.group').length") == len(dirs),
             "one group row per directory")
    colours = c.js("(() => { const get = (v) => { const e = document.querySelector("
                   "'#grid td.c.' + v); return e && getComputedStyle(e).backgroundColor; };"
                   " return ['pass', 'fail'].map(get); })()")
    c.expect(None not in colours and colours[0] != colours[1],
             f"passed and failed cells differ in colour: {colours}")
    all_paths = sorted(t["path"] for t in tests)
    c.expect(c.visible_paths() == all_paths, "every test shown at first")

    # Filters.
    c.set_filter("disagree")
    c.expect(c.visible_paths() == sorted(t["path"] for t in tests if t["disagree"]),
             "the disagreements filter shows exactly the disagreements")
    for j, name in enumerate(impls):
        c.set_filter(f"fail:{j}")
        failed = sorted(t["path"] for t in tests if t["results"][name]["verdict"] == "fail")
        c.expect(c.visible_paths() == failed, f"the failures filter of {name} shows its failures")
    c.set_filter("all")
    c.js("document.getElementById('search').focus()")
    c.b.send("Input.insertText", {"text": "bool"}, c.s)
    c.expect(c.visible_paths() == [p for p in all_paths if "bool" in p],
             "typing into the name box narrows the rows")
    c.js("(() => { const s = document.getElementById('search'); s.value = '';"
         " s.dispatchEvent(new Event('input')); })()")
    c.expect(c.visible_paths() == all_paths, "an empty name box shows every test again")

    # Details: the first failed cell of a disagreement (or any failure).
    failing = [(t, j) for t in tests for j, n in enumerate(impls)
               if t["results"][n]["verdict"] == "fail"]
    failing.sort(key=lambda tj: not tj[0]["disagree"])
    if c.expect(failing, "the data has a failed cell to click"):
        t, j = failing[0]
        r = t["results"][impls[j]]
        idx = tests.index(t)
        # Clicked among the disagreements, as a person looking for them would.
        if t["disagree"]:
            c.set_filter("disagree")
        c.click(f'#grid tr.t[data-i="{idx}"] td.c[data-j="{j}"]')
        d = c.details()
        if c.expect(d is not None, "a click on a cell shows the details panel"):
            blocks = dict(d["blocks"])
            c.expect(d["title"] == t["path"], f"details name the test: {d['title']!r}")
            c.expect(impls[j] in d["text"] and "failed" in d["text"],
                     "details name the implementation and its verdict")
            c.expect(blocks.get("Failure") == r["failure"], "details show the failure text")
            c.expect(blocks.get("Input") == (t["input"] or "(empty)"), "details show the input")
            stream = "stderr" if r["output_from_stderr"] else "stdout"
            c.expect(blocks.get(f"Output ({stream})") == (r["output"] or "(empty)"),
                     "details show the output")
            expected = blocks.get("Expected", "")
            if t["path"].startswith("invalid/"):
                c.expect("Exit code 1" in expected, "an invalid test expects exit code 1")
            else:
                c.expect(expected == t["want"], "details show the expected answer")
        c.expect(c.js("document.querySelectorAll('#grid td.sel').length") == 1,
                 "the clicked cell is marked")

    # Cells of an implementation without encoder, and of tests its report
    # leaves out: what their details must say.
    return [(tests.index(t), j, say) for t in tests for j, n in enumerate(impls)
            for verdict, say in (("none", "has no encoder"), ("notrun", "leaves this test out"))
            if t["results"][n]["verdict"] == verdict]


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    page, screenshot = sys.argv[1], sys.argv[2]
    max_seconds = float(sys.argv[3]) if len(sys.argv) == 4 else 10.0
    exe = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which(
        "chromium-browser")
    if not exe:
        print("matrix_page.py: no chromium found", file=sys.stderr)
        return 2
    data = page_data(page)
    url = pathlib.Path(page).resolve().as_uri()

    workdir = tempfile.mkdtemp(prefix="specprobe-browser-")
    b = Browser(exe, workdir)
    try:
        target = b.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        s = b.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Network", "Log"):
            b.send(domain + ".enable", session=s)
        b.send("Emulation.setDeviceMetricsOverride",
               {"width": 1400, "height": 900, "deviceScaleFactor": 1, "mobile": False}, s)
        c = Checker(b, s)

        start = time.monotonic()
        b.send("Page.navigate", {"url": url}, s)
        b.wait(lambda m: m.get("method") == "Page.loadEventFired", timeout=max(30, max_seconds))
        rendered = c.js("document.querySelectorAll('#grid tbody tr.t').length")
        seconds = time.monotonic() - start
        print(f"matrix_page.py: {rendered} rows x {len(data['implementations'])} "
              f"implementations rendered in {seconds:.2f}s")
        c.expect(seconds <= max_seconds, f"page ready in {seconds:.2f}s, over {max_seconds}s")

        unrun = check_page(c, data)
        pathlib.Path(screenshot).parent.mkdir(parents=True, exist_ok=True)
        shot = b.send("Page.captureScreenshot", {"format": "png"}, s)["data"]
        pathlib.Path(screenshot).write_bytes(base64.b64decode(shot))
        c.set_filter("all")
        for say in {say for _, _, say in unrun}:
            i, j, _ = next(cell for cell in unrun if cell[2] == say)
            c.click(f'#grid tr.t[data-i="{i}"] td.c[data-j="{j}"]')
            d = c.details()
            c.expect(d is not None and say in d["text"],
                     f"the details of a cell that did not run say it {say}")
        c.js("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")
        c.expect(c.details() is None, "Escape closes the details")

        # What the page did besides: script errors, requests beyond its file.
        for e in b.events:
            p = e.get("params", {})
            if e["method"] == "Runtime.exceptionThrown":
                c.failures.append(f"script error: {p['exceptionDetails']}")
            elif e["method"] == "Runtime.consoleAPICalled" and p.get("type") == "error":
                c.failures.append(f"console error: {p.get('args')}")
            elif e["method"] == "Log.entryAdded" and p["entry"]["level"] == "error":
                c.failures.append(f"browser error: {p['entry'].get('text')}")
            elif e["method"] == "Network.requestWillBeSent" and p["request"]["url"] != url:
                c.failures.append(f"request beyond the page: {p['request']['url']}")
    except (RuntimeError, TimeoutError, OSError) as err:
        print(f"matrix_page.py: {err}", file=sys.stderr)
        log = pathlib.Path(workdir, "chromium.log").read_text(errors="replace")
        print(log[-2000:], file=sys.stderr)
        return 2
    finally:
        b.close()
        shutil.rmtree(workdir, ignore_errors=True)

    for f in c.failures:
        print(f"matrix_page.py: FAIL: {f}")
    print(f"matrix_page.py: {'ok' if not c.failures else 'failed'}; screenshot {screenshot}")
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
