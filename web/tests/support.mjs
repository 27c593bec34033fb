// What the browser tests share: the site served on localhost (with or without the isolation
// headers), Debian's chromium driven by playwright-core, the native program's PNG of a scene
// decoded by netpbm's pngtopnm, and the comparison of two pictures.
//   HALVO_SITE     the site scripts/build-web made
//   HALVO_BINARY   the native halvo
//   CHROMIUM       the browser (else chromium found on the PATH)
//   HALVO_WEB_OUT  where screenshots and pictures are left for looking at (else a temporary folder)

import { execFileSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, mkdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { Serve } from '../serve.mjs';

export const TOP = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const SITE = process.env.HALVO_SITE;
export const HALVO = process.env.HALVO_BINARY;
export const OUT = process.env.HALVO_WEB_OUT || mkdtempSync(join(tmpdir(), 'halvo-web-'));
mkdirSync(OUT, { recursive: true });

// The first of the names that is an executable file on the PATH, or ''.
function On_Path(names) {
    for (const folder of (process.env.PATH || '').split(delimiter)) {
        for (const name of names) {
            try {
                accessSync(join(folder, name), constants.X_OK);
                return join(folder, name);
            } catch (missing) {
                // Not in this folder.
            }
        }
    }
    return '';
}

export const CHROMIUM = process.env.CHROMIUM || On_Path(['chromium', 'chromium-browser']);

// Why the browser tests cannot run here, or '' when they can.
export function Missing() {
    if (!SITE) return 'HALVO_SITE (the folder scripts/build-web made) is not set';
    if (!HALVO) return 'HALVO_BINARY (the native halvo) is not set';
    if (!CHROMIUM) return 'no chromium on the PATH (scripts/install-web-deps installs it)';
    if (!On_Path(['pngtopnm'])) return "netpbm's pngtopnm is missing (scripts/install-deps)";
    return '';
}

// The browser, with nothing of it talking to the network: no background fetches, updates or
// sync (the machines it runs on have none). Playwright gives each launch a new empty profile.
// Chromium's sandbox stays on but for root, as whom chromium will not start with it.
export async function Launch() {
    return chromium.launch({
        executablePath: CHROMIUM,
        chromiumSandbox: process.getuid?.() !== 0,
        args: [
            '--disable-gpu',
            '--disable-quic',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
        ],
    });
}

// The site served on 127.0.0.1; isolated sends the cross-origin isolation headers. The promise
// of { url, close }.
export async function Serve_Site(root = SITE, isolated = true) {
    const server = await Serve(root, 0, { isolated });
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
    };
}

// A page of the site, ready to render (its worker loaded); page errors fail the test that
// looks at page.errors.
export async function Open_Page(browser, url) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error.message));
    await page.goto(url);
    await page.evaluate(() => window.halvoReady);
    return page;
}

// A binary PPM's width, height and RGB bytes (maxval 255).
export function Parse_Ppm(bytes) {
    let at = 0;
    const fields = [];
    while (fields.length < 4) {
        while (/\s/.test(String.fromCharCode(bytes[at]))) at += 1;
        if (bytes[at] === 0x23) {
            while (bytes[at] !== 0x0a) at += 1;
            continue;
        }
        let field = '';
        while (!/\s/.test(String.fromCharCode(bytes[at]))) field += String.fromCharCode(bytes[at++]);
        fields.push(field);
    }
    at += 1;
    const [magic, width, height, maxval] = [fields[0], Number(fields[1]), Number(fields[2]), Number(fields[3])];
    if (magic !== 'P6' || maxval !== 255) throw new Error(`not an 8-bit P6 picture: ${fields}`);
    return { width, height, rgb: bytes.subarray(at, at + width * height * 3) };
}

// A PNG file as pngtopnm decodes it.
export function Decode_Png(path) {
    return Parse_Ppm(execFileSync('pngtopnm', [path], { maxBuffer: 1 << 28 }));
}

// The native program's picture of the scene file with the page's settings (its include files
// and pictures in the library folder), as netpbm reads the PNG file it writes:
// { width, height, rgb }.
export function Native_Picture(scene, settings, name, library = join(TOP, 'scenes/include')) {
    const png = join(OUT, `${name}.native.png`);
    const words = [`-i${scene}`, `-l${library}`, '+fp', `-o${png}`];
    words.push(`+w${settings.width}`, `+h${settings.height}`, `+q${settings.quality}`);
    if (settings.antialias > 0) words.push(`+a${settings.antialias}`);
    execFileSync(HALVO, words, { stdio: ['ignore', 'ignore', 'pipe'] });
    return Decode_Png(png);
}

// How two pictures of the same size differ: the pixels whose red, green or blue differ, and
// the largest difference of one component.
export function Difference(rgb, rgba) {
    let pixels = 0;
    let largest = 0;
    const count = rgba.length / 4;
    for (let i = 0; i < count; i += 1) {
        let differs = false;
        for (let c = 0; c < 3; c += 1) {
            const d = Math.abs(rgb[3 * i + c] - rgba[4 * i + c]);
            if (d > 0) differs = true;
            if (d > largest) largest = d;
        }
        if (differs) pixels += 1;
    }
    return { pixels, largest, count };
}

export function Scene_Text(name) {
    return readFileSync(join(TOP, 'scenes', name), 'utf8');
}
