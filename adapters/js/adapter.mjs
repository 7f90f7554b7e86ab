// The adapter as an ES module: import { serve } from 'specprobe/adapter'.
// One implementation serves both module systems: Node finds the names that
// adapter.cjs exports in its module.exports = { ... }.
export * from './adapter.cjs';
export { default } from './adapter.cjs';
