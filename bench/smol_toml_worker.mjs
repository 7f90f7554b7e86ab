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
import { createInterface } from "node:readline";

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
  for (const [k, x] of Object.entries(v)) out[k] = describe(x);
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
  for await (const line of createInterface({ input: process.stdin })) {
    const request = JSON.parse(line);
    const [code, out, err] = decode(Buffer.from(request.input, "base64"));
    process.stdout.write(JSON.stringify({ id: request.id, exit: code, stdout: out, stderr: err }) + "\n");
  }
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
