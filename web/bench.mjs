// How fast the playground traces: a scene at a size, rendered by the native program on one thread
// (the best of three runs, timed around the program) and in the browser through
// window.halvoRender on the threads build (the page cross-origin isolated) and on the one-thread
// build (served without the isolation headers), each timed by the worker with performance.now()
// around the render itself (the best of three, after one render to warm up). Prints the times
// and the browser's against the native one-thread time.
//   node bench.mjs SITE HALVO [scene] [width] [height]      (scripts/bench-web runs it)
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { Launch, Open_Page, Serve_Site, TOP } from './tests/support.mjs';

const [site_root, halvo, scene = 'showcase.dat', width = '640', height = '480'] = process.argv.slice(2);
if (!site_root || !halvo) {
    console.error('usage: node bench.mjs SITE HALVO [scene] [width] [height]');
    process.exit(2);
}
const RUNS = 3;
const path = join(TOP, 'scenes', scene);
const words = [`-i${path}`, `-l${join(TOP, 'scenes/include')}`, `+w${width}`, `+h${height}`];

function Native(threads) {
    let best = Infinity;
    for (let run = 0; run < RUNS; run += 1) {
        const started = process.hrtime.bigint();
        execFileSync(halvo, [...words, `+n${threads}`], { stdio: 'ignore' });
        best = Math.min(best, Number(process.hrtime.bigint() - started) / 1e6);
    }
    return best;
}

async function Browser(isolated) {
    const browser = await Launch();
    const site = await Serve_Site(site_root, isolated);
    try {
        const page = await Open_Page(browser, site.url);
        return await page.evaluate(
            async ([text, options, runs]) => {
                let best = Infinity;
                await window.halvoRender(text, options);
                for (let run = 0; run < runs; run += 1) {
                    await window.halvoRender(text, options);
                    best = Math.min(best, window.halvoLastRender.milliseconds);
                }
                return { milliseconds: best, threads: window.halvoLastRender.threads };
            },
            [readFileSync(path, 'utf8'), { width: Number(width), height: Number(height), antialias: 0, quality: 9 }, RUNS],
        );
    } finally {
        await browser.close();
        await site.close();
    }
}

const native_one = Native(1);
const native_all = Native(0);
const isolated = await Browser(true);
const plain = await Browser(false);
const line = (what, ms, extra = '') => console.log(`${what.padEnd(44)} ${(ms / 1000).toFixed(3)} s${extra}`);
console.log(`${scene} at ${width} x ${height}, no antialiasing, quality 9 (best of ${RUNS})`);
line('native, one thread', native_one);
line('native, a thread per core', native_all);
line(`browser, threads build (${isolated.threads} threads)`, isolated.milliseconds,
     `  ${(isolated.milliseconds / native_one).toFixed(2)} x native one thread`);
line('browser, one-thread build', plain.milliseconds,
     `  ${(plain.milliseconds / native_one).toFixed(2)} x native one thread`);
