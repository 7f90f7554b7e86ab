"use strict";
(function () {
  const data = JSON.parse(document.getElementById("matrix-data").textContent);
  const impls = data.implementations, tests = data.tests;
  const $ = (id) => document.getElementById(id);
  const WORD = { pass: "ok", fail: "FAIL", skip: "skip", none: "\u2013", notrun: "\u2013" };
  const LABEL = { pass: "passed", fail: "failed", skip: "skipped", none: "not run", notrun: "not run" };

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
      el("td", "n", tally(impl.passed_invalid, impl.failed_invalid)),
      el("td", "n", impl.skipped + (impl.not_run ? ", " + impl.not_run + " not run" : "")));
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
    } else if (r.verdict === "notrun") {
      details.append(el("p", "", "The report of " + impl.name + " leaves this test out: its run did not run it."));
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
