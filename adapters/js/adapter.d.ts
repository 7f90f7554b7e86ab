// Types of specprobe/adapter (adapter.cjs, adapter.mjs).

/** A scalar of the JSON description: {"type": "integer", "value": "42"}. */
export interface Tagged {
  type: 'string' | 'integer' | 'float' | 'bool' | 'datetime' | 'datetime-local' | 'date-local' | 'time-local';
  value: string;
}
export type Description = Tagged | Description[] | { [key: string]: Description };

/** What a JavaScript number is: a float, or an integer when it is whole. */
export type Numbers = 'float' | 'int-when-whole';

export interface ServeOptions {
  /** Takes the document as a string and returns the table (or a promise of it); throws to reject. */
  decode?: (text: string) => unknown;
  /** Takes the table and returns the TOML text (or a promise of it). */
  encode?: (table: Record<string, unknown>) => string | Uint8Array | Promise<string | Uint8Array>;
  /** Asked first for every decoded value: its description, or undefined for the adapter's own. */
  toDescription?: (value: unknown) => Tagged | undefined;
  /** Asked first for every tagged value of an encoder's input: the value, or undefined for the adapter's own. */
  fromDescription?: (tagged: Tagged) => unknown;
  numbers?: Numbers;
  /** The arguments: "decode" or "encode", --worker; process.argv.slice(2) by default. */
  argv?: string[];
}

/** Serves a decoder and/or an encoder to specprobe and ends the process when the run is over. */
export function serve(options: ServeOptions): Promise<void>;

/** The TOML version of the document at hand: "1.0.0" or "1.1.0". */
export function tomlVersion(): string;

export function describe(value: unknown, options?: { toDescription?: ServeOptions['toDescription']; numbers?: Numbers }): Description;
export function undescribe(description: Description, options?: { fromDescription?: ServeOptions['fromDescription']; numbers?: Numbers }): unknown;

/** A date or time of a description: toISOString() gives its text, to the nanosecond. */
export class DescribedDate extends Date {
  constructor(type: Tagged['type'], text: string);
  readonly type: Tagged['type'];
  readonly text: string;
}

export class NotTOML extends Error {}
export class CannotRepresent extends Error {}
export class MalformedDescription extends Error {}
