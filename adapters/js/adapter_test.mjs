// Unit tests of the JavaScript adapter: the value mapping both ways, one
// document, the worker loop, loading a library, and the command line as
// specprobe runs it.
//
//   node --test adapters/js/adapter_test.mjs

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { Readable } from 'node:stream';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  describe as describeValue, undescribe, decodeDocument, encodeDocument, serveRequests, loadFunction,
  tomlVersion, DescribedDate, NotTOML, MalformedDescription, serve,
} from './adapter.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tagged = (type, value) => ({ type, value });
const plain = (value) => JSON.parse(JSON.stringify(value));

// The shapes in which the most used libraries give local dates and times,
// rebuilt here so that the tests need no package from the registry.
class SmolDate extends Date { // smol-toml: methods, toISOString in the TOML form
  constructor(ms, kind, text) {
    super(ms);
    this.kind_ = kind;
    this.text_ = text;
  }
  isDate() { return this.kind_ === 'date'; }
  isTime() { return this.kind_ === 'time'; }
  isLocal() { return this.kind_ !== 'offset'; }
  isDateTime() { return this.kind_ === 'offset' || this.kind_ === 'local'; }
  toISOString() { return this.text_; }
}
function iarnaDate(marker, text, ms = 0) { // @iarna/toml: a Date marked by a property
  const d = new Date(ms);
  d[marker] = true;
  d.toISOString = () => text;
  return d;
}
class JsTomlDate extends Date { // js-toml: a kind getter
  #kind;
  constructor(ms, kind) { super(ms); this.#kind = kind; }
  get kind() { return this.#kind; }
  toISOString() {
    const iso = super.toISOString();
    return this.#kind === 'local-date' ? iso.slice(0, 10) : this.#kind === 'local-date-time' ? iso.slice(0, -1) : iso;
  }
}
class JsTomlTime extends Date { // js-toml: no kind, the time as toISOString
  toISOString() { return '07:32:00.25'; }
}

test('describe: scalars', () => {
  const cases = [
    ['', tagged('string', '')],
    ['\u00e9\u{1F600}', tagged('string', '\u00e9\u{1F600}')],
    [true, tagged('bool', 'true')],
    [false, tagged('bool', 'false')],
    [-9223372036854775808n, tagged('integer', '-9223372036854775808')],
    [1, tagged('float', '1')],
    [-0, tagged('float', '-0')],
    [0.1, tagged('float', '0.1')],
    [1e21, tagged('float', '1e+21')],
    [NaN, tagged('float', 'nan')],
    [Infinity, tagged('float', 'inf')],
    [-Infinity, tagged('float', '-inf')],
    [new Date('1979-05-27T07:32:00.999Z'), tagged('datetime', '1979-05-27T07:32:00.999Z')],
    // In UTC beyond 9999 or before 0000: the same moment with an offset.
    [new Date('9999-12-31T23:00:00-05:00'), tagged('datetime', '9999-12-31T04:01:00.000-23:59')],
    [new Date('0000-01-01T00:00:00+01:00'), tagged('datetime', '0000-01-01T22:59:00.000+23:59')],
    [new SmolDate(0, 'offset', '1979-05-27T00:32:00.999-07:00'), tagged('datetime', '1979-05-27T00:32:00.999-07:00')],
    [new SmolDate(0, 'local', '1979-05-27T07:32:00.000'), tagged('datetime-local', '1979-05-27T07:32:00.000')],
    [new SmolDate(0, 'date', '1979-05-27'), tagged('date-local', '1979-05-27')],
    [new SmolDate(0, 'time', '07:32:00.250'), tagged('time-local', '07:32:00.250')],
    [iarnaDate('isFloating', '1979-05-27T07:32:00.500'), tagged('datetime-local', '1979-05-27T07:32:00.500')],
    [iarnaDate('isDate', '1979-05-27'), tagged('date-local', '1979-05-27')],
    [iarnaDate('isTime', '07:32:00.250'), tagged('time-local', '07:32:00.250')],
    // Its year 1 written "1-01-01": the UTC fields hold the local value.
    [iarnaDate('isFloating', '1-01-01T00:00:00.000', Date.parse('0001-01-01T00:00:00.5Z')),
      tagged('datetime-local', '0001-01-01T00:00:00.500')],
    [iarnaDate('isDate', '1-01-01', Date.parse('0001-01-01T00:00:00Z')), tagged('date-local', '0001-01-01')],
    [new JsTomlDate(Date.UTC(1979, 4, 27, 7, 32), 'local-date-time'), tagged('datetime-local', '1979-05-27T07:32:00.000')],
    [new JsTomlDate(Date.UTC(1979, 4, 27), 'local-date'), tagged('date-local', '1979-05-27')],
    [new JsTomlDate(Date.UTC(1979, 4, 27), 'offset-date-time'), tagged('datetime', '1979-05-27T00:00:00.000Z')],
    [new JsTomlTime(0), tagged('time-local', '07:32:00.25')],
    // Any other object with toISOString, by the form of its text.
    [{ toISOString: () => '2000-02-29' }, tagged('date-local', '2000-02-29')],
  ];
  for (const [value, want] of cases) {
    assert.deepEqual(plain(describeValue({ k: value }).k), want, `value ${String(value)}`);
  }
});

test('describe: --numbers=int-when-whole', () => {
  const cases = [
    [1, tagged('integer', '1')],
    [2 ** 60, tagged('integer', '1152921504606846976')],
    [-0, tagged('float', '-0')],
    [1.5, tagged('float', '1.5')],
    [NaN, tagged('float', 'nan')],
    [7n, tagged('integer', '7')],
  ];
  for (const [value, want] of cases) {
    assert.deepEqual(plain(describeValue({ k: value }, { numbers: 'int-when-whole' }).k), want, `value ${value}`);
  }
});

test('describe: tables and arrays', () => {
  const table = Object.create(null);
  table.type = 'not a tag';
  table.nested = [[], {}, new Map([['m', 1n]])];
  const withProto = JSON.parse('{"__proto__": {"x": true}}');
  const have = describeValue({ table, withProto, [Symbol('meta')]: 'not a key' });
  assert.deepEqual(plain(have), {
    table: { type: tagged('string', 'not a tag'), nested: [[], {}, { m: tagged('integer', '1') }] },
    withProto: { ['__proto__']: { x: tagged('bool', 'true') } },
  });
  assert.deepEqual(Object.keys(have.withProto), ['__proto__']);
});

test('describe: values without a TOML type', () => {
  class Custom {}
  for (const value of [undefined, null, () => 1, Symbol('s'), new Custom(), /re/, new Set([1]),
    new Map([[1, 'key not a string']]), new Date(NaN), { toISOString: () => 'yesterday' }]) {
    assert.throws(() => describeValue({ k: [value] }), NotTOML, `value ${String(value)}`);
  }
});

test('describe: toDescription is asked first', () => {
  class Local { constructor(text) { this.text = text; } }
  const toDescription = (v) => (v instanceof Local ? tagged('time-local', v.text) : undefined);
  assert.deepEqual(plain(describeValue({ t: [new Local('07:32:00'), 1n] }, { toDescription })),
    { t: [tagged('time-local', '07:32:00'), tagged('integer', '1')] });
  for (const bad of [{ type: 'time' }, tagged('date', '2000-01-01'), tagged('string', 1), 'text']) {
    assert.throws(() => describeValue({ t: 1n }, { toDescription: (v) => (v === 1n ? bad : undefined) }), NotTOML);
  }
});

test('undescribe: values', () => {
  const cases = [
    [tagged('string', 'a\nb'), 'a\nb'],
    [tagged('integer', '-9223372036854775808'), -9223372036854775808n],
    [tagged('integer', '+1'), 1n],
    [tagged('float', '1e+06'), 1e6],
    [tagged('float', '-0'), -0],
    [tagged('float', 'nan'), NaN],
    [tagged('float', '+inf'), Infinity],
    [tagged('float', '-inf'), -Infinity],
    [tagged('bool', 'true'), true],
    [tagged('bool', 'false'), false],
    [{ type: 'array', value: [tagged('integer', '1')] }, [1n]],
  ];
  for (const [node, want] of cases) {
    assert.deepEqual(undescribe({ k: node }).k, want, JSON.stringify(node));
  }
  const numbers = undescribe({ a: tagged('integer', '42'), b: tagged('integer', '9223372036854775807') },
    { numbers: 'int-when-whole' });
  assert.deepEqual([numbers.a, numbers.b], [42, 9223372036854775807n]);
});

test('undescribe: dates and times keep their text, to the nanosecond', () => {
  const cases = [
    ['datetime', '1979-05-27T00:32:00.999999999-07:00', '1979-05-27T00:32:00.999999999-07:00', Date.UTC(1979, 4, 27, 7, 32, 0, 999)],
    ['datetime', '1979-05-27 07:32:00z', '1979-05-27T07:32:00Z', Date.UTC(1979, 4, 27, 7, 32)],
    ['datetime', '0000-01-01T00:00:00Z', '0000-01-01T00:00:00Z', -62167219200000],
    ['datetime-local', '1979-05-27T07:32:00.5', '1979-05-27T07:32:00.5', Date.UTC(1979, 4, 27, 7, 32, 0, 500)],
    ['date-local', '2000-02-29', '2000-02-29', Date.UTC(2000, 1, 29)],
    ['time-local', '07:32:00.123456', '07:32:00.123456', Date.UTC(1970, 0, 1, 7, 32, 0, 123)],
  ];
  for (const [type, text, iso, ms] of cases) {
    const value = undescribe({ k: tagged(type, text) }).k;
    assert.ok(value instanceof Date && value instanceof DescribedDate);
    assert.equal(value.type, type);
    assert.equal(value.toISOString(), iso);
    assert.equal(JSON.stringify(value), JSON.stringify(iso));
    assert.equal(value.getTime(), ms, text);
  }
});

test('undescribe: tables are plain objects, "__proto__" a key like any other', () => {
  const value = undescribe(JSON.parse('{"__proto__": {"polluted": {"type": "bool", "value": "true"}}, "t": {"type": {}}}'));
  assert.equal(Object.getPrototypeOf(value), Object.prototype);
  assert.deepEqual(Object.keys(value), ['__proto__', 't']);
  assert.equal(value.polluted, undefined);
  assert.equal(({}).polluted, undefined);
  assert.deepEqual(value.t, { type: {} });
});

test('undescribe: malformed descriptions', () => {
  for (const node of [tagged('integer', '1_000'), tagged('integer', '0x10'), tagged('float', 'infinity'),
    tagged('bool', 'True'), tagged('datetime', '1979-05-27T07:32:00'), tagged('date-local', '1979-13-45'),
    tagged('decimal', '1'), tagged('integer', 1), 1, null, 'text']) {
    assert.throws(() => undescribe({ k: [node] }), MalformedDescription, JSON.stringify(node));
  }
});

test('undescribe: fromDescription is asked first', () => {
  const fromDescription = (n) => (n.type === 'date-local' ? `own ${n.value}` : undefined);
  assert.deepEqual(undescribe({ d: tagged('date-local', '2000-01-01'), i: tagged('integer', '1') }, { fromDescription }),
    { d: 'own 2000-01-01', i: 1n });
});

const bytes = (text) => Buffer.from(text, 'latin1');
const refuse = () => { throw new SyntaxError('line 1: bad document'); };

test('decodeDocument', async () => {
  const cases = [
    [(text) => ({ s: text }), Buffer.from('caf\u00e9'), [0, '{"s":{"type":"string","value":"caf\u00e9"}}', '']],
    [(text) => ({ s: text }), Buffer.from('\uFEFFa'), [0, '{"s":{"type":"string","value":"\uFEFFa"}}', '']],
    [async (text) => ({ n: text.length }), bytes('abc'), [0, '{"n":{"type":"float","value":"3"}}', '']],
    [refuse, bytes('a ='), [1, '', 'SyntaxError: line 1: bad document']],
    [() => { throw 'a string'; }, bytes(''), [1, '', 'a string']],
    [() => [1], bytes(''), [2, '', 'specprobe-adapter: the decoder returned an object of class Array, not a table']],
    [() => undefined, bytes(''), [2, '', 'specprobe-adapter: the decoder returned undefined, not a table']],
    [() => ({ a: null }), bytes(''), [2, '', 'specprobe-adapter: null has no TOML type']],
    // A library's value that throws as it is read rejects the document.
    [() => ({ get a() { throw new RangeError('key "a" defined twice'); } }), bytes(''),
      [1, '', 'RangeError: key "a" defined twice']],
  ];
  for (const [fn, data, want] of cases) {
    assert.deepEqual(await decodeDocument(data, fn), want, String(fn));
  }
  assert.deepEqual(await decodeDocument(bytes(''), (text, options) => ({ o: options.x }), { options: { x: 'y' } }),
    [0, '{"o":{"type":"string","value":"y"}}', '']);
});

test('decodeDocument rejects what is not UTF-8 without calling the library', async () => {
  const called = [];
  for (const data of [bytes("a = '\xff'"), bytes("a = '\xed\xa0\x80'"), bytes("a = '\xc3'")]) {
    assert.deepEqual(await decodeDocument(data, (t) => called.push(t)), [1, '', 'specprobe-adapter: the document is not UTF-8']);
  }
  assert.deepEqual(called, []);
});

test('decodeDocument of values nested too deeply', async () => {
  let deep = [];
  for (let i = 0; i < 200000; i++) deep = [deep];
  const [code, out, err] = await decodeDocument(bytes(''), () => ({ deep }));
  assert.deepEqual([code, out], [3, '']);
  assert.match(err, /cannot represent/);
});

test('encodeDocument', async () => {
  const description = Buffer.from(JSON.stringify({ a: tagged('integer', '1'), d: tagged('date-local', '2000-01-01') }));
  const cases = [
    [(v) => `a = ${v.a}\nd = ${v.d.toISOString()}\n`, description, [0, 'a = 1\nd = 2000-01-01\n', '']],
    [() => new TextEncoder().encode('a = 1\n'), description, [0, 'a = 1\n', '']],
    [() => 1, description, [2, '', 'specprobe-adapter: the encoder returned number, not a string']],
    [refuse, description, [1, '', 'SyntaxError: line 1: bad document']],
    [String, Buffer.from('[1]'), [1, '', 'specprobe-adapter: malformed description: the input is not a table']],
    [String, Buffer.from('{"type": "integer", "value": "1"}'), [1, '', 'specprobe-adapter: malformed description: the input is not a table']],
  ];
  for (const [fn, data, want] of cases) {
    assert.deepEqual(await encodeDocument(data, fn), want, String(fn));
  }
  for (const data of [Buffer.from('{'), Buffer.from('{"a": 1}'), bytes('{"a": "\xff"}')]) {
    const [code, , err] = await encodeDocument(data, String);
    assert.equal(code, 1);
    assert.match(err, /malformed description/);
  }
});

const request = (id, data, toml = '1.0.0') =>
  `${JSON.stringify({ id, toml, input: Buffer.from(data).toString('base64') })}\n`;

// The answers of one write, a line each.
const answerLines = (text) => text.split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));

test('serveRequests: one answer per request, those of one read written together before the next read', async () => {
  const events = [];
  const decode = (text) => {
    events.push(`decode ${text} ${tomlVersion()} ${process.env.SPECPROBE_TOML_VERSION}`);
    if (text === 'bad') throw new Error('bad document');
    return { text };
  };
  // Lines split across chunks, two in one chunk, a blank line, the last
  // without its line feed.
  const all = request(1, 'a') + request(2, 'bad', '1.1.0') + '\n' + request(3, Buffer.from([0xff])) + request(4, '\u00e9').trimEnd();
  const chunks = [all.slice(0, 10), all.slice(10, 90), all.slice(90)].map((s) => Buffer.from(s));
  const answers = [];
  await serveRequests((data) => decodeDocument(data, decode), Readable.from(chunks), async (text) => {
    events.push(`answer ${answerLines(text).length}`);
    answers.push(...answerLines(text));
  });
  assert.deepEqual(answers, [
    { id: 1, exit: 0, stdout: '{"text":{"type":"string","value":"a"}}' },
    { id: 2, exit: 1, stderr: 'Error: bad document' },
    { id: 3, exit: 1, stderr: 'specprobe-adapter: the document is not UTF-8' },
    { id: 4, exit: 0, stdout: '{"text":{"type":"string","value":"\u00e9"}}' },
  ]);
  // The second piece ends the first request and holds the second; the
  // third holds the third and the fourth, which ends with the input.
  assert.deepEqual(events, ['decode a 1.0.0 1.0.0', 'decode bad 1.1.0 1.1.0', 'answer 2', 'answer 1',
    'decode \u00e9 1.0.0 1.0.0', 'answer 1']);
});

test('serveRequests: malformed requests get exit 2', async () => {
  const lines = ['not json', '[1]', '{"id": 7, "toml": "1.0.0"}', '{"id": 8, "toml": "1.0.0", "input": "!!!!"}',
    '{"id": 9, "input": "YQ=="}', '{"id": 10, "toml": "1.0.0", "input": "YQ"}', request(11, 'a').trim()];
  const answers = [];
  await serveRequests((data) => decodeDocument(data, (t) => ({ t })), Readable.from([Buffer.from(lines.join('\n'))]),
    async (text) => answers.push(...answerLines(text)));
  assert.deepEqual(answers.map((a) => [a.id, a.exit]), [[0, 2], [0, 2], [7, 2], [8, 2], [9, 2], [10, 2], [11, 0]]);
  assert.ok(answers.slice(0, 6).every((a) => a.stderr.startsWith('specprobe-adapter: malformed request')));
});

test('serveRequests: a fault of the adapter fails one request, not the run', async () => {
  const answers = [];
  await serveRequests(async () => { throw new TypeError('no such thing'); },
    Readable.from([Buffer.from(request(1, 'a') + request(2, 'b'))]), async (text) => answers.push(...answerLines(text)));
  assert.deepEqual(answers, [
    { id: 1, exit: 2, stderr: 'specprobe-adapter: TypeError: no such thing' },
    { id: 2, exit: 2, stderr: 'specprobe-adapter: TypeError: no such thing' },
  ]);
});

test('serveRequests: a lone surrogate reaches specprobe as U+FFFD', async () => {
  const answers = [];
  await serveRequests(() => [1, '', 'bad \uD800 key'], Readable.from([Buffer.from(request(1, 'a'))]),
    async (line) => answers.push(line));
  assert.equal(JSON.parse(answers[0]).stderr, 'bad \uFFFD key');
});

// A project directory with packages in the shapes that libraries ship.
function project() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'adapter-test-'));
  const write = (name, text) => {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), text);
  };
  const library = `
    export function parse(text) {
      console.log('parsing');
      process.stdout.write('written on stdout\\n');
      if (text.startsWith('bad')) throw new Error('bad document');
      return { text, version: process.env.SPECPROBE_TOML_VERSION };
    }
    export function stringify(value) { return 'a = ' + value.a + '\\n'; }
    console.log('imported');
  `;
  write('package.json', JSON.stringify({ name: 'mylib', exports: { '.': { import: './src/index.mjs' } } }));
  write('src/index.mjs', library);
  write('lib.cjs', 'module.exports = { load: (t) => ({ cjs: t }), dump: () => "x = 1\\n" };');
  // ESM only, conditions nested.
  write('node_modules/esm-only/package.json', JSON.stringify({
    name: 'esm-only', type: 'module', exports: { '.': { types: './x.d.ts', import: { default: './dist/index.js' } } },
  }));
  write('node_modules/esm-only/dist/index.js', 'export const load = (t) => ({ esm: t });');
  // CommonJS with "main" and no exports.
  write('node_modules/old-cjs/package.json', JSON.stringify({ name: 'old-cjs', main: 'lib/main' }));
  write('node_modules/old-cjs/lib/main.js', 'exports.parse = function (t) { return { old: this === exports ? t : "unbound" }; };');
  // Scoped, with a subpath pattern; require only.
  write('node_modules/@scope/toml/package.json', JSON.stringify({
    name: '@scope/toml', exports: { './*': { require: './dist/*.cjs' } },
  }));
  write('node_modules/@scope/toml/dist/parse-string.cjs', 'module.exports = (t) => ({ scoped: t });');
  return dir;
}

const cli = path.join(here, 'specprobe-adapter.cjs');
function adapter(cwd, args, input, env = {}) {
  const environment = { ...process.env, ...env };
  if (!('SPECPROBE_TOML_VERSION' in env)) delete environment.SPECPROBE_TOML_VERSION;
  return spawnSync(process.execPath, [cli, ...args], { cwd, input, env: environment, timeout: 60000 });
}

test('loadFunction finds packages as the project sees them', async () => {
  const dir = project();
  const cases = [
    ['mylib', 'decode', 'x', { text: 'x', version: process.env.SPECPROBE_TOML_VERSION }],
    ['esm-only', 'decode', 'x', { esm: 'x' }],
    ['old-cjs', 'decode', 'x', { old: 'x' }],
    ['@scope/toml/parse-string:default', 'decode', 'x', { scoped: 'x' }],
    ['../lib.cjs', 'decode', 'x', { cjs: 'x' }],
    ['../lib.cjs:dump', 'encode', 'x', 'x = 1\n'],
    ['..', 'encode', { a: 1 }, 'a = 1\n'],
  ];
  for (const [spec, mode, input, want] of cases) {
    const fn = await loadFunction(spec, mode, path.join(dir, 'src'));
    assert.deepEqual(await fn(input), want, spec);
  }
  for (const [spec, message] of [['nosuch', /cannot find the package nosuch/], ['esm-only:parse', /has no function parse/],
    ['@scope/toml', /exports no \./]]) {
    await assert.rejects(loadFunction(spec, 'decode', dir), message, spec);
  }
});

test('the command line, one-shot', () => {
  const dir = project();
  let run = adapter(dir, ['decode', 'mylib'], 'x', { SPECPROBE_TOML_VERSION: '1.1.0' });
  assert.equal(run.status, 0, String(run.stderr));
  assert.deepEqual(JSON.parse(run.stdout), { text: tagged('string', 'x'), version: tagged('string', '1.1.0') });
  assert.match(String(run.stderr), /imported\nparsing\nwritten on stdout\n/);
  run = adapter(dir, ['decode', 'mylib:parse'], 'x');
  assert.equal(JSON.parse(run.stdout).version.value, '1.0.0');
  run = adapter(dir, ['decode', 'mylib'], 'bad');
  assert.deepEqual([run.status, String(run.stdout)], [1, '']);
  assert.match(String(run.stderr), /Error: bad document\n$/);
  run = adapter(dir, ['encode', 'mylib', '--numbers=int-when-whole'], JSON.stringify({ a: tagged('integer', '7') }));
  assert.deepEqual([run.status, String(run.stdout)], [0, 'a = 7\n']);
});

test('the command line, worker: the answers stay clean whatever the library prints', () => {
  const dir = project();
  const run = adapter(dir, ['decode', 'mylib', '--worker'], request(1, 'x', '1.1.0') + request(2, 'bad'));
  assert.equal(run.status, 0, String(run.stderr));
  const answers = String(run.stdout).trim().split('\n').map((line) => JSON.parse(line));
  assert.deepEqual(answers.map((a) => [a.id, a.exit]), [[1, 0], [2, 1]]);
  assert.equal(JSON.parse(answers[0].stdout).version.value, '1.1.0');
  assert.match(String(run.stderr), /imported\nparsing\nwritten on stdout\n/);
});

test('the command line: usage and load errors exit 2', () => {
  const dir = project();
  const cases = [
    [[], /usage:/],
    [['decode'], /usage:/],
    [['parse', 'mylib'], /usage:/],
    [['decode', 'mylib', '--numbers=int'], /--numbers: one of float, int-when-whole/],
    [['decode', 'mylib', '--options={x}'], /--options: not JSON/],
    [['decode', 'mylib', '--strict'], /unknown flag --strict/],
    [['decode', 'nosuch'], /cannot find the package nosuch/],
    [['decode', 'nosuch', '--worker'], /cannot find the package nosuch/],
    [['encode', 'esm-only'], /has no function stringify or dump/],
  ];
  for (const [args, message] of cases) {
    const run = adapter(dir, args, 'x');
    assert.deepEqual([run.status, String(run.stdout)], [2, ''], args.join(' '));
    assert.match(String(run.stderr), message, args.join(' '));
  }
});

test('serve() from a script, as ES module and as CommonJS', () => {
  const dir = project();
  const esm = path.join(dir, 'adapter.mjs');
  fs.writeFileSync(esm, `
    import { serve } from ${JSON.stringify(path.join(here, 'adapter.mjs'))};
    serve({ decode: (text) => ({ text }), encode: (value) => 'a = ' + value.a + '\\n',
            toDescription: (v) => (v === 'x' ? { type: 'integer', value: '0' } : undefined) });
  `);
  const cjs = path.join(dir, 'adapter.cjs');
  fs.writeFileSync(cjs, `
    const { serve } = require(${JSON.stringify(path.join(here, 'adapter.cjs'))});
    serve({ decode: (text) => ({ text }) });
  `);
  const node = (args, input) => spawnSync(process.execPath, args, { cwd: dir, input, timeout: 60000 });
  let run = node([esm, 'decode'], 'x');
  assert.equal(run.status, 0, String(run.stderr));
  assert.deepEqual(JSON.parse(run.stdout), { text: tagged('integer', '0') });
  run = node([esm, 'encode', '--worker'], request(5, '{"a": {"type": "integer", "value": "3"}}'));
  assert.deepEqual(JSON.parse(run.stdout), { id: 5, exit: 0, stdout: 'a = 3\n' });
  run = node([esm], 'x'); // decode or encode?
  assert.equal(run.status, 2);
  assert.match(String(run.stderr), /decode\|encode/);
  run = node([cjs], 'y'); // one function: no mode word needed
  assert.deepEqual(JSON.parse(run.stdout), { text: tagged('string', 'y') });
  // One implementation behind both module systems.
  assert.equal(createRequire(import.meta.url)('./adapter.cjs').serve, serve);
});
