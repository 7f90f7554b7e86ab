// A worker around smol-toml, for bench/fuzz_rate.py only: one of the
// libraries that the fuzz command's speed is measured with. The library is
// installed by that script into a scratch directory, whose module is named
// on the command line.
//
//   node smol_toml_worker.mjs MODULE --worker        answers requests
//   node smol_toml_worker.mjs MODULE --bench FILE    parses the documents of
//                                                    FILE (one a line, in
//                                                    hexadecimal) in a loop
//                                                    and prints how many a
//                                                    second
import { readFileSync } from "node:fs";

const [modulePath, mode, file] = process.argv.slice(2);
const { parse, TomlDate } = await import(modulePath);
const options = { integersAsBigInt: true };
const utf8 = new TextDecoder("utf-8", { fatal: true });

function describe(v) {
  if (typeof v === "bigint") return { type: "integer", value: v.toString() };
  if (typeof v === "number") {
    const text = Number.isNaN(v) ? "nan" : v === Infinity ? "inf" : v === -Infinity ? "-inf" : String(v);
    return { type: "float", value: text };
  }
  if (typeof v === "string") return { type: "string", value: v };
  if (typeof v === "boolean") return { type: "bool", value: String(v) };
  if (v instanceof TomlDate) {
    const text = v.toISOString();
    if (v.isDate()) return { type: "date-local", value: text };
    if (v.isTime()) return { type: "time-local", value: text };
    return { type: v.isLocal() ? "datetime-local" : "datetime", value: text };
  }
  if (Array.isArray(v)) return v.map(describe);
  const out = {};
  for (const k in v) out[k] = describe(v[k]);
  return out;
}

function decode(bytes) {
  try {
    return [0, JSON.stringify(describe(parse(utf8.decode(bytes), options))), ""];
  } catch (e) {
    return [1, "", String(e.message)];
  }
}

if (mode === "--worker") {
  // specprobe sends several requests ahead: the answers to the requests of
  // one read go out in one write.
  let rest = "";
  process.stdin.setEncoding("utf8");
  process.stdin.on("data", (chunk) => {
    const lines = (rest + chunk).split("\n");
    rest = lines.pop();
    let answers = "";
    for (const line of lines) {
      if (line === "") continue;
      const request = JSON.parse(line);
      const [code, out, err] = decode(Buffer.from(request.input, "base64"));
      answers += JSON.stringify({ id: request.id, exit: code, stdout: out, stderr: err }) + "\n";
    }
    if (answers) process.stdout.write(answers);
  });
} else if (mode === "--bench") {
  const docs = readFileSync(file, "utf8").split("\n").filter((l) => l.length > 0 || true).slice(0, -1)
    .map((l) => Buffer.from(l, "hex"));
  const start = process.hrtime.bigint();
  let ok = 0;
  for (const d of docs) {
    try {
      parse(utf8.decode(d), options);
      ok++;
    } catch {}
  }
  const s = Number(process.hrtime.bigint() - start) / 1e9;
  console.log(`${docs.length / s} ${ok}`);
} else {
  console.error("usage: node smol_toml_worker.mjs MODULE --worker | --bench FILE");
  process.exit(2);
}
