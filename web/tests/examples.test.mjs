// Every example scene rendered in the browser through window.halvoRender, compared with the
// native program's PNG of the same scene and settings. The browser's math library (musl's, in
// the WebAssembly module) is not glibc's: sin, cos, pow, exp, asin and acos may round a last bit
// differently, and a pixel on an edge may then come out another colour. So a picture may differ
// in at most 0.5% of its pixels; each comparison prints how many differ and by how much.
// The threads build (the page cross-origin isolated) renders them at 320 x 240, the one-thread
// build (the page served without the isolation headers) at 160 x 120; both antialiased.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, cpSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
    Difference,
    Launch,
    Missing,
    Native_Picture,
    OUT,
    Open_Page,
    Scene_Text,
    Serve_Site,
    SITE,
    TOP,
} from './support.mjs';

const MOST_DIFFERING = 0.005;
const missing = Missing();
const scenes = readdirSync(join(TOP, 'scenes')).filter((name) => name.endsWith('.dat')).sort();

// The browser's picture against the native one; the numbers are printed whatever they are.
function Compare(name, native, browser) {
    assert.equal(browser.width, native.width);
    assert.equal(browser.height, native.height);
    const { pixels, largest, count } = Difference(native.rgb, browser.rgba);
    const share = pixels / count;
    console.log(
        `${name}: ${pixels} of ${count} pixels differ (${(100 * share).toFixed(3)}%), ` +
            `by at most ${largest} of 255`,
    );
    assert.ok(share <= MOST_DIFFERING, `${name}: ${pixels} pixels differ, more than 0.5%`);
}

async function Render_In(page, text, settings, name) {
    const result = await page.evaluate(
        async ([scene, options]) => {
            const picture = await window.halvoRender(scene, options);
            return { width: picture.width, height: picture.height, rgba: Array.from(picture.rgba) };
        },
        [text, { ...settings, name }],
    );
    return { ...result, rgba: Uint8Array.from(result.rgba) };
}

for (const [mode, isolated, settings] of [
    ['threads', true, { width: 320, height: 240, antialias: 0.3, quality: 9 }],
    ['one thread', false, { width: 160, height: 120, antialias: 0.3, quality: 9 }],
]) {
    describe(`example scenes in the browser, ${mode}`, { skip: missing || false }, () => {
        let browser;
        let site;
        let page;
        before(async () => {
            browser = await Launch();
            site = await Serve_Site(SITE, isolated);
            page = await Open_Page(browser, site.url);
            const threads = await page.evaluate(() => document.getElementById('threads').textContent);
            assert.match(threads, isolated ? /threads \(cross-origin isolated\)/ : /one thread/);
        });
        after(async () => {
            await browser?.close();
            await site?.close();
        });

        for (const scene of scenes) {
            test(scene, async () => {
                const native = Native_Picture(join(TOP, 'scenes', scene), settings, `${scene}.${settings.width}`);
                const rendered = await Render_In(page, Scene_Text(scene), settings, scene);
                Compare(`${scene} (${mode})`, native, rendered);
                assert.deepEqual(page.errors, []);
            });
        }
    });
}

// A PNG picture as an image map: the browser reads it with our own reader, the native program
// with libpng. The picture is made by netpbm and put beside the include files of a copy of the
// site.
describe('a PNG image map in the browser', { skip: missing || false }, () => {
    test('renders as the native program renders it', async () => {
        const root = mkdtempSync(join(OUT, 'site-'));
        cpSync(SITE, root, { recursive: true });
        const ppm = join(root, 'stripes.ppm');
        let text = 'P3\n8 4\n255\n';
        for (let y = 0; y < 4; y += 1) {
            for (let x = 0; x < 8; x += 1) text += `${(x * 37) % 256} ${(y * 80) % 256} ${255 - x * 30}\n`;
        }
        writeFileSync(ppm, text);
        writeFileSync(join(root, 'include', 'stripes.png'), execFileSync('pnmtopng', ['-interlace', ppm]));
        const names = readdirSync(join(root, 'include')).filter((name) => name !== 'index.json').sort();
        writeFileSync(join(root, 'include', 'index.json'), JSON.stringify(names));
        const scene = join(root, 'map.dat');
        writeFileSync(
            scene,
            [
                'VIEW_POINT LOCATION <0 0 -3> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.3333 0 0> END_VIEW_POINT',
                'OBJECT PLANE <0 0 1> 0 END_PLANE',
                '  TEXTURE IMAGEMAP PNG "stripes.png" END_MAP SCALE <2 2 2> TRANSLATE <-1 -1 0>',
                '  AMBIENT 1 DIFFUSE 0 END_TEXTURE',
                'END_OBJECT',
                '',
            ].join('\n'),
        );
        copyFileSync(join(root, 'include', 'stripes.png'), join(OUT, 'stripes.png'));
        const settings = { width: 96, height: 72, antialias: 0, quality: 9 };
        const native = Native_Picture(scene, settings, 'png-map', join(root, 'include'));
        const browser = await Launch();
        const site = await Serve_Site(root, true);
        try {
            const page = await Open_Page(browser, site.url);
            const rendered = await Render_In(page, readFileSync(scene, 'utf8'), settings, 'map.dat');
            Compare('PNG image map', native, rendered);
            // The map shows: more than the two or three colours of a plane without it.
            const colours = new Set();
            for (let i = 0; i < rendered.rgba.length; i += 4) colours.add(rendered.rgba.slice(i, i + 3).join());
            assert.ok(colours.size >= 16, `only ${colours.size} colours`);
        } finally {
            await browser.close();
            await site.close();
        }
    });
});
