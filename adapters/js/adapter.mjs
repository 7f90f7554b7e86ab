// The adapter as an ES module: import { serve } from 'specprobe/adapter'.
// One implementation serves both module systems (adapter.cjs).
import adapter from './adapter.cjs';

export const {
  serve,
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
} = adapter;
export default adapter;
