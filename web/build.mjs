// Bundles the page's scripts (with CodeMirror) into the site folder given, beside its page and
// style: node build.mjs OUT
import { build } from 'esbuild';
import { copyFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
    console.error('usage: node build.mjs OUT');
    process.exit(2);
}
await build({
    entryPoints: { page: join(here, 'src/page.js'), worker: join(here, 'src/worker.js') },
    outdir: out,
    bundle: true,
    format: 'iife',
    minify: true,
    sourcemap: true,
    target: ['chrome100', 'firefox100', 'safari16'],
    logLevel: 'warning',
});
for (const file of ['index.html', 'style.css']) copyFileSync(join(here, file), join(out, file));
