'use strict';
// Puts a JavaScript TOML library under specprobe's test, with no program of
// your own:
//
//   npx specprobe-adapter decode PACKAGE[:EXPORT] [--worker] [--numbers=MODE] [--options=JSON]
//   npx specprobe-adapter encode PACKAGE[:EXPORT] [--worker] [--numbers=MODE] [--options=JSON]
//
// or, for a library that needs set-up or has its own types, from a small
// script: import { serve } from 'specprobe/adapter'. specprobe help test
// describes the protocol; the README shows the recipes.

const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { createRequire } = require('node:module');

const USAGE = `usage: specprobe-adapter decode|encode PACKAGE[:EXPORT] [--worker] [--numbers=float|int-when-whole] [--options=JSON]

PACKAGE is a package as the project in the current directory sees it
(smol-toml, @iarna/toml, the project's own name) or a path (./src/index.js).
EXPORT is the function: a decoder takes the document as a string and returns
the table; an encoder takes the table and returns the TOML text. Without
EXPORT, decode uses parse or load, encode stringify or dump.

  --worker          answer one request per line (specprobe test -worker)
  --numbers=MODE    what a JavaScript number is: "float" (the default; run
                    specprobe with -int-as-float when the library gives
                    integers as numbers), or "int-when-whole": a whole number
                    is an integer, and an encoder gets integers as numbers
  --options=JSON    a second argument for the function, such as
                    {"integersAsBigInt":true} (no blanks: specprobe splits
                    -decoder at blanks)

Exit status: 0 decoded, 1 rejected (the function threw, or the values it
returned did as they were read; a document that is not UTF-8 is rejected
before the function is called), 2 the function returned something that is
not TOML, or a usage error, 3 a value the adapter cannot represent.
`;

const ACCEPTED = 0;
const REJECTED = 1;
const NOT_TOML = 2;
const CANNOT_REPRESENT = 3;

const TAGGED_TYPES = new Set([
  'string', 'integer', 'float', 'bool', 'datetime', 'datetime-local', 'date-local', 'time-local',
]);

/** The library gave a value that has no TOML type. */
class NotTOML extends Error {}
/** A value the adapter cannot represent; the library is not at fault. */
class CannotRepresent extends Error {}
/** An encoder's input is not a JSON description. */
class MalformedDescription extends Error {}

/** The TOML version of the document at hand: "1.0.0" or "1.1.0". */
function tomlVersion() {
  return process.env.SPECPROBE_TOML_VERSION || '1.0.0';
}

function setTomlVersion(version) {
  process.env.SPECPROBE_TOML_VERSION = version || '1.0.0';
}

function tag(type, value) {
  return { type, value };
}

// A key that is "__proto__" must become a key, not the prototype.
function setOwn(object, key, value) {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
}

function isTable(value) {
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

function typeName(value) {
  if (value === null) return 'null';
  if (typeof value !== 'object') return typeof value;
  return `an object of class ${value.constructor?.name ?? '(none)'}`;
}

// ---------------------------------------------------------------------------
// JavaScript values to the JSON description

// The kinds that the date and time objects of the most used libraries carry,
// recognised without importing them.
const KIND_NAMES = {
  // js-toml's TomlDate.kind
  'offset-date-time': 'datetime',
  'local-date-time': 'datetime-local',
  'local-date': 'date-local',
  'local-time': 'time-local',
};

function markedKind(value) {
  // smol-toml: TomlDate with isDate(), isTime() and isLocal()
  if (typeof value.isDate === 'function' && typeof value.isTime === 'function' &&
      typeof value.isLocal === 'function') {
    if (value.isDate()) return 'date-local';
    if (value.isTime()) return 'time-local';
    return value.isLocal() ? 'datetime-local' : 'datetime';
  }
  // @iarna/toml: Date objects marked with isDate, isTime or isFloating
  if (value.isDate === true) return 'date-local';
  if (value.isTime === true) return 'time-local';
  if (value.isFloating === true) return 'datetime-local';
  if (typeof value.kind === 'string' && KIND_NAMES[value.kind]) return KIND_NAMES[value.kind];
  return null;
}

const DATE = '\\d{4}-\\d{2}-\\d{2}';
const TIME = '\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?';
const SHAPES = {
  datetime: new RegExp(`^${DATE}[Tt ]${TIME}(?:[Zz]|[+-]\\d{2}:\\d{2})$`),
  'datetime-local': new RegExp(`^${DATE}[Tt ]${TIME}$`),
  'date-local': new RegExp(`^${DATE}$`),
  'time-local': new RegExp(`^${TIME}$`),
};

function kindOfText(text) {
  for (const [kind, shape] of Object.entries(SHAPES)) {
    if (shape.test(text)) return kind;
  }
  return null;
}

// A moment whose year in UTC lies outside 0000 to 9999 (9999-12-31T23:00:00-05:00
// is in the year 10000 in UTC) is written with the offset that brings it in.
function dateWithOffset(date) {
  const ms = date.getTime();
  const year = date.getUTCFullYear();
  const minutes = year > 9999 ? -(23 * 60 + 59) : year < 0 ? 23 * 60 + 59 : 0;
  const local = new Date(ms + minutes * 60000);
  const localYear = local.getUTCFullYear();
  if (localYear < 0 || localYear > 9999) {
    throw new CannotRepresent(`the date ${date.toISOString()} lies outside the years 0000 to 9999`);
  }
  if (minutes === 0) return date.toISOString();
  const sign = minutes < 0 ? '-' : '+';
  return `${local.toISOString().slice(0, -1)}${sign}23:59`;
}

// A local date or time from the UTC fields of a Date, where libraries keep
// it.
function localText(date, kind) {
  const pad = (n, width = 2) => String(n).padStart(width, '0');
  const day = `${pad(date.getUTCFullYear(), 4)}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
  const ms = date.getUTCMilliseconds();
  const time = `${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:${pad(date.getUTCSeconds())}` +
    (ms ? `.${pad(ms, 3)}` : '');
  return kind === 'date-local' ? day : kind === 'time-local' ? time : `${day}T${time}`;
}

function dateDescription(value) {
  if (value instanceof Date && Number.isNaN(value.getTime())) {
    throw new NotTOML('an invalid Date has no TOML value');
  }
  const kind = markedKind(value);
  let text = String(value.toISOString());
  if (value instanceof Date && (kind ?? kindOfText(text)) === null) {
    text = dateWithOffset(value);
  } else if (value instanceof Date && kind !== null && kind !== 'datetime' && !SHAPES[kind].test(text)) {
    // @iarna/toml writes the year 1 as "1-01-01".
    text = localText(value, kind);
  }
  const type = kind ?? kindOfText(text);
  if (type === null || !SHAPES[type].test(text)) {
    throw new NotTOML(`${typeName(value)} gives the date or time ${JSON.stringify(text)}, which has no TOML type`);
  }
  return tag(type, text);
}

function numberDescription(value, numbers) {
  if (numbers === 'int-when-whole' && Number.isInteger(value) && !Object.is(value, -0)) {
    return tag('integer', BigInt(value).toString());
  }
  if (Number.isNaN(value)) return tag('float', 'nan');
  if (value === Infinity) return tag('float', 'inf');
  if (value === -Infinity) return tag('float', '-inf');
  return tag('float', Object.is(value, -0) ? '-0' : String(value));
}

function checkedTagged(own) {
  if (own !== null && typeof own === 'object' && Object.keys(own).length === 2 &&
      TAGGED_TYPES.has(own.type) && typeof own.value === 'string') {
    return tag(own.type, own.value);
  }
  throw new NotTOML(`toDescription returned ${JSON.stringify(own)}, not {type, value}`);
}

/**
 * The JSON description of a decoded value. Throws NotTOML for a value
 * without a TOML type and CannotRepresent for one the description cannot
 * hold.
 */
function describe(value, { toDescription, numbers = 'float' } = {}) {
  const walk = (v) => {
    if (toDescription) {
      const own = toDescription(v);
      if (own !== undefined && own !== null) return checkedTagged(own);
    }
    switch (typeof v) {
      case 'string': return tag('string', v);
      case 'boolean': return tag('bool', v ? 'true' : 'false');
      case 'bigint': return tag('integer', v.toString());
      case 'number': return numberDescription(v, numbers);
      case 'object': break;
      default: throw new NotTOML(`a value of type ${typeof v} has no TOML type`);
    }
    if (v === null) throw new NotTOML('null has no TOML type');
    if (Array.isArray(v)) return v.map(walk);
    if (typeof v.toISOString === 'function') return dateDescription(v);
    const table = Object.create(null);
    if (v instanceof Map) {
      for (const [key, item] of v) {
        if (typeof key !== 'string') throw new NotTOML(`a table key is not a string: ${String(key)}`);
        setOwn(table, key, walk(item));
      }
      return table;
    }
    if (!isTable(v)) {
      throw new NotTOML(`${typeName(v)} has no TOML type (describe it with a toDescription hook)`);
    }
    for (const key of Object.keys(v)) setOwn(table, key, walk(v[key]));
    return table;
  };
  return walk(value);
}

// ---------------------------------------------------------------------------
// The JSON description to JavaScript values

/**
 * A date or time of a description, as a Date: toISOString() gives the
 * description's text (with "T" and "Z"), which is how the TOML libraries
 * write a Date; "type" is the description's type. The Date's own moment
 * holds the text in milliseconds, local values read as UTC.
 */
class DescribedDate extends Date {
  constructor(type, text) {
    const normal = text.replace(/^(\d{4}-\d{2}-\d{2})[Tt ]/, '$1T').replace(/z$/, 'Z');
    const ms = normal.replace(/(\.\d{3})\d+/, '$1');
    const moment = {
      datetime: ms,
      'datetime-local': `${ms}Z`,
      'date-local': `${ms}T00:00:00Z`,
      'time-local': `1970-01-01T${ms}Z`,
    }[type];
    super(Date.parse(moment));
    Object.defineProperty(this, 'type', { value: type, enumerable: false });
    Object.defineProperty(this, 'text', { value: normal, enumerable: false });
  }

  toISOString() {
    return this.text;
  }

  toJSON() {
    return this.text;
  }

  toString() {
    return this.text;
  }
}

const INTEGER = /^[+-]?\d+$/;
const FLOAT = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

function isTagged(node) {
  const keys = Object.keys(node);
  return keys.length === 2 && 'type' in node && 'value' in node;
}

function valueOf(type, text, numbers, walk) {
  if (type === 'array' && Array.isArray(text)) return text.map(walk); // a tagged array
  if (!TAGGED_TYPES.has(type) || typeof text !== 'string') {
    throw new MalformedDescription(`not a tagged value: ${JSON.stringify({ type, value: text })}`);
  }
  switch (type) {
    case 'string':
      return text;
    case 'integer':
      if (INTEGER.test(text)) {
        const n = BigInt(text);
        return numbers === 'int-when-whole' && Number.isSafeInteger(Number(n)) ? Number(n) : n;
      }
      break;
    case 'float': {
      const special = text.toLowerCase().replace(/^[+-]/, '');
      if (special === 'nan') return NaN;
      if (special === 'inf') return text.startsWith('-') ? -Infinity : Infinity;
      if (FLOAT.test(text)) return Number(text);
      break;
    }
    case 'bool':
      if (text === 'true' || text === 'false') return text === 'true';
      break;
    default:
      if (SHAPES[type].test(text)) {
        const date = new DescribedDate(type, text);
        if (!Number.isNaN(date.getTime())) return date;
      }
  }
  throw new MalformedDescription(`not a valid ${type}: ${JSON.stringify(text)}`);
}

/**
 * The JavaScript values of a JSON description (as JSON.parse reads it):
 * tables are plain objects, integers BigInt (numbers with
 * numbers: 'int-when-whole' where they are safe), dates and times
 * DescribedDate. Throws MalformedDescription.
 */
function undescribe(node, { fromDescription, numbers = 'float' } = {}) {
  const walk = (n) => {
    if (Array.isArray(n)) return n.map(walk);
    if (n === null || typeof n !== 'object') {
      throw new MalformedDescription(`${JSON.stringify(n)} where a table, an array or a tagged value belongs`);
    }
    if (isTagged(n)) {
      if (fromDescription) {
        const own = fromDescription(n);
        if (own !== undefined) return own;
      }
      return valueOf(n.type, n.value, numbers, walk);
    }
    const table = {};
    for (const key of Object.keys(n)) setOwn(table, key, walk(n[key]));
    return table;
  };
  return walk(node);
}

// ---------------------------------------------------------------------------
// One document: [exit code, stdout, stderr]

function errorText(e) {
  if (e instanceof Error) return e.message ? `${e.name}: ${e.message}` : e.name;
  return String(e);
}

function isStackOverflow(e) {
  return e instanceof RangeError && /call stack/i.test(e.message);
}

function descriptionFailure(e) {
  if (e instanceof CannotRepresent) return [CANNOT_REPRESENT, '', `specprobe-adapter: cannot represent: ${e.message}`];
  if (isStackOverflow(e)) {
    return [CANNOT_REPRESENT, '', 'specprobe-adapter: cannot represent: nested too deeply for the adapter'];
  }
  return null;
}

function callWith(fn, input, options) {
  return options === undefined ? fn(input) : fn(input, options);
}

/** Runs a decoder on a document's bytes. */
async function decodeDocument(data, fn, settings = {}) {
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(data);
  } catch {
    return [REJECTED, '', 'specprobe-adapter: the document is not UTF-8'];
  }
  let value;
  try {
    value = await callWith(fn, text, settings.options);
  } catch (e) {
    return [REJECTED, '', errorText(e)];
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value) ||
      !(isTable(value) || value instanceof Map)) {
    return [NOT_TOML, '', `specprobe-adapter: the decoder returned ${typeName(value)}, not a table`];
  }
  try {
    return [ACCEPTED, JSON.stringify(describe(value, settings)), ''];
  } catch (e) {
    const failure = descriptionFailure(e);
    if (failure) return failure;
    if (e instanceof NotTOML) return [NOT_TOML, '', `specprobe-adapter: ${e.message}`];
    // Thrown by the library's own values as they are read (a getter, a
    // toISOString): the library's error.
    return [REJECTED, '', errorText(e)];
  }
}

/** Runs an encoder on a JSON description's bytes. */
async function encodeDocument(data, fn, settings = {}) {
  let value;
  try {
    const description = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(data));
    if (description === null || typeof description !== 'object' || Array.isArray(description) ||
        isTagged(description)) {
      throw new MalformedDescription('the input is not a table');
    }
    value = undescribe(description, settings);
  } catch (e) {
    const failure = descriptionFailure(e);
    if (failure) return failure;
    return [REJECTED, '', `specprobe-adapter: malformed description: ${e.message}`];
  }
  let text;
  try {
    text = await callWith(fn, value, settings.options);
  } catch (e) {
    return [REJECTED, '', errorText(e)];
  }
  if (text instanceof Uint8Array) text = Buffer.from(text).toString('utf8');
  if (typeof text !== 'string') {
    return [NOT_TOML, '', `specprobe-adapter: the encoder returned ${typeName(text)}, not a string`];
  }
  return [ACCEPTED, text, ''];
}

// ---------------------------------------------------------------------------
// Worker mode and one-shot mode

// A string that UTF-8 can carry: a lone surrogate becomes U+FFFD, as when a
// program run once prints it.
function wellFormed(text) {
  return typeof text.toWellFormed === 'function'
    ? text.toWellFormed()
    : text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
}

const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

async function answer(line, handle) {
  let id = 0;
  let data;
  try {
    const request = JSON.parse(line);
    if (request === null || typeof request !== 'object' || Array.isArray(request)) {
      throw new Error('not a JSON object');
    }
    id = request.id ?? 0;
    if (typeof request.input !== 'string' || typeof request.toml !== 'string') {
      throw new Error('"input" and "toml" must be strings');
    }
    if (!BASE64.test(request.input)) throw new Error('"input" is not base64');
    data = Buffer.from(request.input, 'base64');
    setTomlVersion(request.toml);
  } catch (e) {
    return { id, exit: 2, stderr: `specprobe-adapter: malformed request: ${e.message}` };
  }
  let code;
  let out;
  let err;
  try {
    [code, out, err] = await handle(data);
  } catch (e) { // a fault of the adapter fails this test, not the run
    [code, out, err] = [2, '', `specprobe-adapter: ${errorText(e)}`];
  }
  const result = { id, exit: code };
  if (out) result.stdout = wellFormed(out);
  if (err) result.stderr = wellFormed(err);
  return result;
}

/**
 * Answers one request per line of the stream input until it ends. The
 * answers to the requests that came in one piece are written together, in
 * order, before the next piece is read: specprobe sends several requests
 * ahead, and one write for them all saves a system call and a turn of the
 * event loop each.
 */
async function serveRequests(handle, input, write) {
  let pending = [];
  const answerLine = async (bytes) => {
    const line = bytes.toString('utf8');
    return line.trim() === '' ? '' : `${JSON.stringify(await answer(line, handle))}\n`;
  };
  for await (const piece of input) {
    const chunk = Buffer.isBuffer(piece) ? piece : Buffer.from(piece);
    let answers = '';
    let start = 0;
    for (let end = chunk.indexOf(10); end >= 0; end = chunk.indexOf(10, start)) {
      pending.push(chunk.subarray(start, end));
      start = end + 1;
      const line = Buffer.concat(pending);
      pending = [];
      answers += await answerLine(line);
    }
    if (start < chunk.length) pending.push(chunk.subarray(start));
    if (answers) await write(answers);
  }
  const last = await answerLine(Buffer.concat(pending));
  if (last) await write(last);
}

// The answers go to standard output through its own write; whatever else
// writes there (console.log in the library) goes to standard error, so that
// it cannot garble an answer.
function answerChannel() {
  const stdout = process.stdout;
  const write = stdout.write.bind(stdout);
  stdout.write = (...args) => process.stderr.write(...args);
  return (text) => new Promise((resolve, reject) => {
    write(text, (e) => (e ? reject(e) : resolve()));
  });
}

async function readAll(input) {
  const chunks = [];
  for await (const chunk of input) chunks.push(Buffer.isBuffer(chunk) ? chunk : Buffer.from(chunk));
  return Buffer.concat(chunks);
}

async function run(mode, load, settings, worker) {
  const writeAnswer = answerChannel();
  if (!worker) setTomlVersion(process.env.SPECPROBE_TOML_VERSION);
  let fn;
  try {
    fn = await load();
  } catch (e) {
    process.stderr.write(`specprobe-adapter: ${e.message}\n`);
    return 2;
  }
  const handle = (data) => (mode === 'decode' ? decodeDocument : encodeDocument)(data, fn, settings);
  try {
    if (worker) {
      await serveRequests(handle, process.stdin, writeAnswer);
      return 0;
    }
    const [code, out, err] = await handle(await readAll(process.stdin));
    if (code === ACCEPTED) {
      await writeAnswer(out.endsWith('\n') ? out : `${out}\n`);
    } else {
      process.stderr.write(err.endsWith('\n') ? err : `${err}\n`);
    }
    return code;
  } catch (e) {
    if (e.code === 'EPIPE') return 0; // specprobe went away: nobody reads the answers
    throw e;
  }
}

// Ends the process once the run is over: a library's timers or handles must
// not keep a worker alive after its input closed.
function finish(promise) {
  return promise.then(
    (code) => process.exit(code),
    (e) => {
      process.stderr.write(`specprobe-adapter: ${e && e.stack ? e.stack : e}\n`);
      process.exit(2);
    },
  );
}

// ---------------------------------------------------------------------------
// Loading the library

// Resolves a package's entry for a subpath through its "exports", as an
// import() from the project would.
function conditionalTarget(target, conditions) {
  if (typeof target === 'string') return target;
  if (Array.isArray(target)) {
    for (const t of target) {
      const found = conditionalTarget(t, conditions);
      if (found) return found;
    }
    return null;
  }
  if (target !== null && typeof target === 'object') {
    for (const key of Object.keys(target)) {
      if (!conditions.includes(key)) continue;
      const found = conditionalTarget(target[key], conditions);
      if (found) return found;
    }
  }
  return null;
}

function exportsTarget(exports, subpath) {
  const isMap = exports !== null && typeof exports === 'object' && !Array.isArray(exports) &&
    Object.keys(exports).some((k) => k.startsWith('.'));
  const map = isMap ? exports : { '.': exports };
  let entry = map[subpath];
  let star = null;
  if (entry === undefined) {
    let best = null;
    for (const key of Object.keys(map)) {
      const at = key.indexOf('*');
      if (at < 0) continue;
      const prefix = key.slice(0, at);
      const suffix = key.slice(at + 1);
      if (subpath.startsWith(prefix) && subpath.endsWith(suffix) &&
          subpath.length >= prefix.length + suffix.length && (!best || prefix.length > best.prefix.length)) {
        best = { key, prefix, star: subpath.slice(prefix.length, subpath.length - suffix.length) };
      }
    }
    if (best) {
      entry = map[best.key];
      star = best.star;
    }
  }
  for (const conditions of [['node', 'import', 'default'], ['node', 'require', 'default']]) {
    const found = conditionalTarget(entry, conditions);
    if (found) return star === null ? found : found.split('*').join(star);
  }
  return null;
}

function readPackageJson(dir) {
  try {
    return JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  } catch {
    return null;
  }
}

function packageEntry(dir, subpath) {
  const manifest = readPackageJson(dir) ?? {};
  if (manifest.exports !== undefined) {
    const target = exportsTarget(manifest.exports, subpath);
    if (!target) throw new Error(`${manifest.name ?? dir} exports no ${subpath}`);
    return path.resolve(dir, target);
  }
  // No "exports": "main" or index.js, found as require() finds them.
  return createRequire(path.join(dir, 'package.json')).resolve(subpath === '.' ? dir : path.join(dir, subpath));
}

function findPackage(name, cwd) {
  // The project itself by its own name (a library tested in its own
  // repository), then node_modules here and in every directory above.
  for (let dir = cwd; ; dir = path.dirname(dir)) {
    const manifest = readPackageJson(dir);
    if (manifest) {
      if (manifest.name === name) return dir;
      break;
    }
    if (path.dirname(dir) === dir) break;
  }
  for (let dir = cwd; ; dir = path.dirname(dir)) {
    const candidate = path.join(dir, 'node_modules', name);
    if (fs.existsSync(candidate)) return candidate;
    if (path.dirname(dir) === dir) break;
  }
  throw new Error(`cannot find the package ${name} from ${cwd} (npm install it)`);
}

/** The file that PACKAGE (a package name with a subpath, or a path) stands for. */
function resolveTarget(target, cwd) {
  if (target === '.' || target === '..' || /^\.\.?\//.test(target) || path.isAbsolute(target)) {
    const file = path.resolve(cwd, target);
    return fs.statSync(file, { throwIfNoEntry: false })?.isDirectory() ? packageEntry(file, '.') : file;
  }
  const match = /^((?:@[^/]+\/)?[^/]+)(\/.+)?$/.exec(target);
  if (!match) throw new Error(`not a package name or a path: ${target}`);
  return packageEntry(findPackage(match[1], cwd), match[2] ? `.${match[2]}` : '.');
}

const DEFAULT_EXPORTS = { decode: ['parse', 'load'], encode: ['stringify', 'dump'] };

function lookup(root, dotted) {
  let owner;
  let value = root;
  for (const name of dotted.split('.')) {
    if (value === null || value === undefined) return [undefined, undefined];
    owner = value;
    value = value[name];
  }
  return [value, owner];
}

/** Imports PACKAGE[:EXPORT] and returns the function it names. */
async function loadFunction(spec, mode, cwd = process.cwd()) {
  const colon = spec.lastIndexOf(':');
  const hasExport = colon > 0 && /^[A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)*$/.test(spec.slice(colon + 1));
  const target = hasExport ? spec.slice(0, colon) : spec;
  const names = hasExport ? [spec.slice(colon + 1)] : DEFAULT_EXPORTS[mode];
  const module = await import(pathToFileURL(resolveTarget(target, cwd)).href);
  for (const name of names) {
    // CommonJS first: its functions may use this, which is module.exports.
    for (const root of [module.default, module]) {
      const [fn, owner] = lookup(root, name);
      if (typeof fn === 'function') return (...args) => fn.apply(owner, args);
    }
  }
  throw new Error(`${target} has no function ${names.join(' or ')}`);
}

// ---------------------------------------------------------------------------
// The command line and serve()

const NUMBERS = ['float', 'int-when-whole'];

function parseFlags(args) {
  const settings = { numbers: 'float' };
  const words = [];
  let worker = false;
  for (const arg of args) {
    if (arg === '--worker') {
      worker = true;
    } else if (arg.startsWith('--numbers=')) {
      settings.numbers = arg.slice('--numbers='.length);
      if (!NUMBERS.includes(settings.numbers)) throw new Error(`--numbers: one of ${NUMBERS.join(', ')}`);
    } else if (arg.startsWith('--options=')) {
      try {
        settings.options = JSON.parse(arg.slice('--options='.length));
      } catch (e) {
        throw new Error(`--options: not JSON: ${e.message}`);
      }
    } else if (arg.startsWith('-')) {
      throw new Error(`unknown flag ${arg}`);
    } else {
      words.push(arg);
    }
  }
  return { settings, words, worker };
}

/** The command line of specprobe-adapter; ends the process. */
function main(args) {
  if (args.includes('--help') || args.includes('-h')) {
    process.stdout.write(USAGE);
    return;
  }
  let parsed;
  try {
    parsed = parseFlags(args);
    const [mode, spec] = parsed.words;
    if (parsed.words.length !== 2 || !(mode in DEFAULT_EXPORTS)) throw new Error('');
  } catch (e) {
    process.stderr.write(e.message ? `specprobe-adapter: ${e.message}\n${USAGE}` : USAGE);
    process.exitCode = 2;
    return;
  }
  const [mode, spec] = parsed.words;
  finish(run(mode, () => loadFunction(spec, mode), parsed.settings, parsed.worker));
}

/**
 * Serves a decoder and/or an encoder to specprobe and ends the process when
 * the run is over. The program's arguments (argv, process.argv.slice(2) by
 * default) are "decode" or "encode" (which may be left out when only one
 * of the two is given), --worker and --numbers=MODE.
 */
function serve({ decode, encode, toDescription, fromDescription, numbers, argv } = {}) {
  const given = Object.entries({ decode, encode }).filter(([, fn]) => fn).map(([mode]) => mode);
  if (given.length === 0) throw new TypeError('serve() needs decode, encode or both');
  let parsed;
  try {
    parsed = parseFlags(argv ?? process.argv.slice(2));
    if (parsed.words.length === 0 && given.length === 1) parsed.words = given;
    if (parsed.words.length !== 1 || !given.includes(parsed.words[0])) throw new Error('');
  } catch (e) {
    process.stderr.write(`${e.message ? `${e.message}\n` : ''}usage: ${path.basename(process.argv[1] ?? 'adapter')} ${given.join('|')} [--worker]\n`);
    process.exitCode = 2;
    return Promise.resolve();
  }
  const mode = parsed.words[0];
  const settings = { toDescription, fromDescription, numbers: numbers ?? parsed.settings.numbers };
  const fn = mode === 'decode' ? decode : encode;
  return finish(run(mode, async () => fn, settings, parsed.worker));
}

module.exports = {
  serve,
  main,
  describe,
  undescribe,
  decodeDocument,
  encodeDocument,
  serveRequests,
  loadFunction,
  tomlVersion,
  DescribedDate,
  NotTOML,
  CannotRepresent,
  MalformedDescription,
};
