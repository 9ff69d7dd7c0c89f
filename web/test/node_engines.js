// Every package the page test installs must run on Debian 12's own node
// (18.20.4) as well as on the node at hand: each `engines.node` range in the
// lock file must admit both. The machine's node may be newer than Debian's,
// so 18 is checked by the field, not by running on it.
//
// Usage: node node_engines.js PACKAGE_LOCK [VERSION...]
// (default versions: 18.20.4 and this node's own)
'use strict';

const fs = require('node:fs');
const semver = require('semver');

const [lockFile, ...asked] = process.argv.slice(2);
const versions = asked.length > 0 ? asked : ['18.20.4', process.versions.node];
const lock = JSON.parse(fs.readFileSync(lockFile, 'utf8'));
const packages = Object.entries(lock.packages || {}).filter(([where]) => where !== '');
if (packages.length === 0) {
  console.error(`${lockFile}: no packages`);
  process.exit(1);
}

const refused = [];
let ranges = 0;
for (const [where, info] of packages) {
  const range = info.engines && info.engines.node;
  if (!range) continue;
  ranges += 1;
  for (const version of versions)
    if (!semver.satisfies(version, range))
      refused.push(`${where.replace(/^node_modules\//, '')} ${info.version}: node ${range} refuses ${version}`);
}
for (const line of refused) console.error(line);
console.log(`${packages.length} packages, ${ranges} with a node range; ` +
            `${refused.length === 0 ? 'all admit' : 'not all admit'} node ${versions.join(' and ')}`);
process.exit(refused.length === 0 ? 0 : 1);
