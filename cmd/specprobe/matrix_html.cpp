/*
 * Renders a comparison matrix as a single HTML page that fetches nothing. formatMatrixHTML
 * serializes the matrix through matrixJSON with kMaxPageText as the text limit, escapes the result
 * with scriptSafe, and places it between kHead and kTail. kHead ends by opening a JSON script
 * element, and kTail starts by closing it. The page's own script, inside kTail, parses that
 * element and builds the implementations table, the filter menu, the grid grouped by directory,
 * and the details pane. The C++ side and the script therefore share only the JSON field names.
 */
#include "cmd/specprobe/matrix.h"

namespace specprobe {

namespace {

// A program may print megabytes; the page keeps the start of each text so
// that a whole-corpus page stays quick to load.
constexpr size_t kMaxPageText = size_t{16} << 10;

// The page is one file: style, script and data inline, nothing fetched. The
// data is the JSON document of -json; the script builds the grid from it and
// puts every text in with textContent, so no text from a program under test
// is ever read as markup.
constexpr std::string_view kHead = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>specprobe matrix</title>
<style>
:root { --pass: #c9ebc9; --fail: #f5b5b5; --skip: #e2e2e2; --none: #f6f6f6; --line: #d0d0d0; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.4 system-ui, sans-serif; color: #1d1d1d; background: #fff; }
header { padding: 12px 16px 8px; border-bottom: 1px solid var(--line); }
h1 { font-size: 20px; margin: 0 0 4px; }
#meta { margin: 0 0 8px; color: #555; }
table { border-collapse: collapse; }
#impls td, #impls th { padding: 2px 10px 2px 0; text-align: left; vertical-align: top; }
#impls code { font-size: 12px; color: #444; }
#impls td.n { white-space: nowrap; }
#controls { margin-top: 8px; display: flex; gap: 12px; align-items: center; flex-wrap: wrap; }
#legend span { display: inline-block; padding: 0 6px; margin-right: 4px; border-radius: 3px; }
main { display: flex; align-items: flex-start; }
/* No overflow on the wrapper: it would hold the sticky header row in place of the page. */
#gridwrap { flex: 1 1 auto; padding: 0 16px 16px; }
#grid th, #grid td { border: 1px solid var(--line); padding: 1px 6px; white-space: nowrap; }
#grid thead th { position: sticky; top: 0; background: #fafafa; z-index: 1; max-width: 10em;
  overflow: hidden; text-overflow: ellipsis; }
#grid tbody th { text-align: left; font-weight: normal; font-family: ui-monospace, monospace; font-size: 12px; }
#grid tr.group th, #grid tr.group td { background: #eef1f6; font-weight: 600; font-size: 12px; }
#grid tr.group th { font-family: ui-monospace, monospace; }
#grid tr.disagree > th { box-shadow: inset 4px 0 #c77700; }
#grid td.c { text-align: center; cursor: pointer; font-size: 12px; min-width: 4em; }
.pass { background: var(--pass); } .fail { background: var(--fail); font-weight: 600; }
.skip { background: var(--skip); color: #666; } .none { background: var(--none); color: #999; }
#grid td.sel { outline: 2px solid #1f5fbf; outline-offset: -2px; }
#details { flex: 0 0 45%; max-width: 45%; position: sticky; top: 0; max-height: 100vh; overflow: auto;
  padding: 8px 16px 16px; border-left: 1px solid var(--line); background: #fcfcfc; }
#details h2 { font-size: 16px; margin: 4px 0; font-family: ui-monospace, monospace; overflow-wrap: anywhere; }
#details h3 { font-size: 13px; margin: 12px 0 4px; }
#details pre { margin: 0; padding: 6px 8px; background: #fff; border: 1px solid var(--line);
  white-space: pre-wrap; overflow-wrap: anywhere; font-size: 12px; max-height: 40vh; overflow: auto; }
#details pre.empty { color: #888; font-style: italic; }
.badge { padding: 0 6px; border-radius: 3px; }
#close { float: right; }
</style>
</head>
<body>
<header>
<h1>specprobe matrix</h1>
<p id="meta"></p>
<table id="impls"></table>
<div id="controls">
<label>Show <select id="filter"></select></label>
<label>Name <input id="search" type="search" placeholder="part of a test name"></label>
<span id="count"></span>
<span id="legend"><span class="pass">ok</span><span class="fail">FAIL</span><span class="skip">skip</span><span class="none">&ndash; not run</span></span>
</div>
</header>
<main>
<div id="gridwrap"><table id="grid"><thead></thead><tbody></tbody></table></div>
<aside id="details" hidden></aside>
</main>
<script type="application/json" id="matrix-data">)HTML";

// The script reads each verdict by implementation name (t.results[impls[j].name]), so
// implementation names must be unique for each column to get its own verdicts. A directory row's
// rate counts only passes and failures: 3 passes, 1 failure and 2 skips give floor(300 / 4) = 75%,
// and a group with no pass or fail shows a dash. dirOf of "valid/a/b.toml" is "valid/a", and of a
// path with no slash is empty, since max(-1, 0) = 0. The filter value "fail:2" keeps the failures
// of the implementation at index 2. The name search is a case-sensitive substring test on the full
// path.
constexpr std::string_view kTail = R"HTML(</script>
<script>
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("matrix-data").textContent);
  const impls = data.implementations, tests = data.tests;
  const $ = (id) => document.getElementById(id);
  const WORD = { pass: "ok", fail: "FAIL", skip: "skip", none: "\u2013" };
  const LABEL = { pass: "passed", fail: "failed", skip: "skipped", none: "not run" };

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  const dirOf = (p) => p.slice(0, Math.max(p.lastIndexOf("/"), 0));
  const baseOf = (p) => p.slice(p.lastIndexOf("/") + 1);
  const kindOf = (p) => p.slice(0, p.indexOf("/"));
  const cmd = (words) => (words ? words.join(" ") : "none");
  const verdict = (t, j) => t.results[impls[j].name].verdict;

  document.title = "specprobe matrix: TOML " + data.toml;
  $("meta").textContent = data.version + " \u00b7 TOML " + data.toml + " \u00b7 " + tests.length +
    " tests \u00b7 " + data.disagreements + " with disagreeing verdicts";

  // Tallies of every implementation.
  const head = el("tr");
  for (const h of ["implementation", "decoder", "encoder", "valid", "encoder tests", "invalid", "skipped"])
    head.append(el("th", "", h));
  $("impls").append(head);
  for (const impl of impls) {
    const tr = el("tr");
    const tally = (p, f) => p + " passed, " + f + " failed";
    tr.append(el("td", "", impl.name));
    const dec = el("td"), enc = el("td");
    dec.append(el("code", "", cmd(impl.decoder)));
    enc.append(el("code", "", cmd(impl.encoder)));
    tr.append(dec, enc, el("td", "n", tally(impl.passed_valid, impl.failed_valid)),
      el("td", "n", impl.encoder ? tally(impl.passed_encoder, impl.failed_encoder) : "\u2013"),
      el("td", "n", tally(impl.passed_invalid, impl.failed_invalid)), el("td", "n", String(impl.skipped)));
    $("impls").append(tr);
  }

  const filter = $("filter");
  filter.append(new Option("all tests", "all"), new Option("disagreements", "disagree"));
  impls.forEach((impl, j) => filter.append(new Option("failures of " + impl.name, "fail:" + j)));

  // The grid: tests grouped by directory, groups in the order of their
  // first test.
  const headRow = el("tr");
  headRow.append(el("th", "", "test"));
  for (const impl of impls) {
    const th = el("th", "", impl.name);
    th.title = impl.name;
    headRow.append(th);
  }
  $("grid").tHead.append(headRow);

  const byDir = new Map();
  tests.forEach((t, i) => {
    const d = dirOf(t.path);
    if (!byDir.has(d)) byDir.set(d, []);
    byDir.get(d).push(i);
  });
  const body = $("grid").tBodies[0];
  const frag = document.createDocumentFragment();
  const groups = [];
  for (const [dir, rows] of byDir) {
    const g = el("tr", "group");
    g.append(el("th", "", dir + " (" + rows.length + ")"));
    impls.forEach((impl, j) => {
      let p = 0, f = 0;
      for (const i of rows) {
        const v = verdict(tests[i], j);
        if (v === "pass") p++;
        if (v === "fail") f++;
      }
      const td = el("td", "rate", p + f ? Math.floor((100 * p) / (p + f)) + "%" : "\u2013");
      td.title = impl.name + ": " + p + " of " + (p + f) + " passed";
      g.append(td);
    });
    frag.append(g);
    const group = { tr: g, rows: [] };
    for (const i of rows) {
      const t = tests[i];
      const tr = el("tr", t.disagree ? "t disagree" : "t");
      tr.dataset.i = i;
      const th = el("th", "", baseOf(t.path));
      th.title = t.path;
      tr.append(th);
      impls.forEach((impl, j) => {
        const v = verdict(t, j);
        const td = el("td", "c " + v, WORD[v]);
        td.dataset.j = j;
        td.title = impl.name + ": " + LABEL[v];
        tr.append(td);
      });
      frag.append(tr);
      group.rows.push({ tr, t });
    }
    groups.push(group);
  }
  body.append(frag);

  function apply() {
    const f = filter.value, q = $("search").value.trim();
    const failOf = f.startsWith("fail:") ? Number(f.slice(5)) : -1;
    let shown = 0;
    for (const g of groups) {
      let any = false;
      for (const { tr, t } of g.rows) {
        let ok = f === "all" || (f === "disagree" && t.disagree) || (failOf >= 0 && verdict(t, failOf) === "fail");
        if (ok && q) ok = t.path.includes(q);
        tr.hidden = !ok;
        if (ok) { any = true; shown++; }
      }
      g.tr.hidden = !any;
    }
    $("count").textContent = shown + " of " + tests.length + " tests shown";
  }
  filter.addEventListener("change", apply);
  $("search").addEventListener("input", apply);
  apply();

  // Details of one cell.
  const details = $("details");
  let selected = null;
  function block(title, text) {
    details.append(el("h3", "", title));
    details.append(text === "" ? el("pre", "empty", "(empty)") : el("pre", "", text));
  }
  function show(td) {
    const t = tests[Number(td.parentElement.dataset.i)], impl = impls[Number(td.dataset.j)];
    const r = t.results[impl.name], kind = kindOf(t.path);
    if (selected) selected.classList.remove("sel");
    td.classList.add("sel");
    selected = td;
    details.replaceChildren();
    const close = el("button", "", "close");
    close.id = "close";
    close.addEventListener("click", hide);
    details.append(close, el("h2", "", t.path));
    const p = el("p");
    p.append(el("strong", "", impl.name + " "), el("span", "badge " + r.verdict, LABEL[r.verdict]));
    details.append(p);
    const program = kind === "encoder" ? impl.encoder : impl.decoder;
    if (r.verdict === "none") {
      details.append(el("p", "", impl.name + " has no encoder, so its encoder tests did not run."));
    } else {
      details.append(el("p", "", (kind === "encoder" ? "encoder: " : "decoder: ") + cmd(program)));
    }
    if (r.verdict === "skip") details.append(el("p", "", "Skipped with -skip: the program did not run."));
    if (r.failure) block("Failure", r.failure);
    block("Input", t.input);
    if (r.verdict === "pass" || r.verdict === "fail")
      block("Output (" + (r.output_from_stderr ? "stderr" : "stdout") + ")", r.output);
    if (r.stderr) block("Standard error (not judged)", r.stderr);
    block("Expected", kind === "invalid" ? "Exit code 1: the document must be rejected." : t.want);
    details.hidden = false;
  }
  function hide() {
    details.hidden = true;
    if (selected) selected.classList.remove("sel");
    selected = null;
  }
  body.addEventListener("click", (e) => {
    const td = e.target.closest("td.c");
    if (td) show(td);
  });
  document.addEventListener("keydown", (e) => { if (e.key === "Escape") hide(); });
})();
</script>
</body>
</html>
)HTML";

// Inside a script element, "</script" or "<!--" in the data would end it or
// change how it is read; JSON allows escaping these characters in strings,
// and they appear nowhere else.
std::string scriptSafe(const std::string& json) {
  std::string out;
  // Each escape adds five bytes, so the extra size/16 covers one escaped character per 80 input
  // bytes without a reallocation. Denser data only makes the string grow again.
  out.reserve(json.size() + json.size() / 16);
  // The loop works byte by byte. The bytes of a multi-byte UTF-8 sequence are all 0x80 or above,
  // so they never match these three ASCII characters and pass through unchanged.
  for (char c : json) {
    // '>' and '&' are escaped as well as '<', so no '<', '>' or '&' byte of the data reaches the
    // page, whatever sequence a test's text forms.
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  return out;
}

}  // namespace

// Builds the whole page in memory and returns it; writing it is left to the caller. The args go to
// matrixJSON unchanged. The limit kMaxPageText is 16 << 10 = 16384 bytes, so long texts are cut in
// the page's data and kept whole in the -json document.
std::string formatMatrixHTML(const Matrix& m, const std::vector<std::string>& args) {
  // dump(-1) writes compact JSON with no line breaks or indentation, which keeps the page small.
  // ensure_ascii is false, so non-ASCII text stays as raw UTF-8, matching the page's utf-8
  // charset. With error_handler_t::replace, invalid UTF-8 in a program's output becomes U+FFFD
  // instead of making dump throw, which nlohmann::json does by default.
  std::string data = matrixJSON(m, args, kMaxPageText)
                         .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // The order is fixed: kHead ends with the opening tag of the data script element, so the escaped
  // JSON must come right after it and before kTail, whose first text closes that element.
  std::string out(kHead);
  out += scriptSafe(data);
  out += kTail;
  return out;
}

}  // namespace specprobe
