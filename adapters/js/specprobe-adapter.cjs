#!/usr/bin/env node
'use strict';
// npx specprobe-adapter decode|encode PACKAGE[:EXPORT] [--worker]: see --help.
require('./adapter.cjs').main(process.argv.slice(2));
