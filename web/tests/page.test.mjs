// The page itself, in the browser as a person uses it: the keywords highlighted, an example
// opened from the menu, an error shown with its file, line and message and its line marked in
// the editor, Stop ending a render, a shared link opening the same scene, the PNG download
// holding the picture shown, and a screenshot after a render (left in HALVO_WEB_OUT to look at).

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Decode_Png, Launch, Missing, OUT, Open_Page, Scene_Text, Serve_Site, SITE } from './support.mjs';

const missing = Missing();

// A small scene: a ball on a floor under one light.
const BALL = [
    'VIEW_POINT LOCATION <0 1 -4> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.3333 0 0> END_VIEW_POINT',
    'OBJECT SPHERE <0 1 0> 1 END_SPHERE TEXTURE COLOUR RED 1 GREEN 0.3 BLUE 0.2 PHONG 1 END_TEXTURE END_OBJECT',
    'OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE CHECKER COLOUR RED 1 GREEN 1 BLUE 1 COLOUR RED 0 GREEN 0 BLUE 0.5 END_TEXTURE END_OBJECT',
    'OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <3 6 -5> COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT',
    '',
].join('\n');

async function Rendered(page, text, options) {
    return page.evaluate(
        async ([scene, settings]) => {
            const picture = await window.halvoRender(scene, settings);
            return { width: picture.width, height: picture.height, rgba: Array.from(picture.rgba) };
        },
        [text, options],
    );
}

describe('the playground page', { skip: missing || false }, () => {
    let browser;
    let site;
    let page;
    before(async () => {
        browser = await Launch();
        site = await Serve_Site();
        page = await Open_Page(browser, site.url);
    });
    after(async () => {
        await browser?.close();
        await site?.close();
    });

    test('opens showcase.dat, its keywords highlighted', async () => {
        const text = await page.evaluate(() => window.halvoScene().text);
        assert.equal(text, Scene_Text('showcase.dat'));
        // A keyword in any case is one; a declared name is not.
        const colours = await page.evaluate(() => {
            const colour = (word) => {
                const token = [...document.querySelectorAll('.cm-line span')].find(
                    (span) => span.textContent === word,
                );
                return token ? getComputedStyle(token).color : 'none';
            };
            return { keyword: colour('VIEW_POINT'), name: colour('Tiled_Floor') };
        });
        assert.equal(colours.keyword, 'rgb(31, 79, 191)');
        assert.notEqual(colours.name, colours.keyword);
    });

    test('the example menu opens a scene as it is in scenes/', async () => {
        await page.selectOption('#examples', 'glass.dat');
        await page.waitForFunction(() => document.getElementById('scene-name').textContent === 'glass.dat');
        const text = await page.evaluate(() => window.halvoScene().text);
        assert.equal(text, Scene_Text('glass.dat'));
    });

    test('an error shows its file, line and message, and the editor marks its line', async () => {
        // The misspelt END_PLANE is on the third line, line 2 as the program counts them.
        const scene = ['// a floor', 'OBJECT', '  PLANE <0 1 0> 0 END_PLAN', 'END_OBJECT', ''].join('\n');
        const error = await page.evaluate(
            (text) => window.halvoRender(text, { width: 40, height: 30 }).then(() => '', (e) => e.message),
            scene,
        );
        const expected = [
            'Error in file scene.dat line 2',
            '  PLANE <0 1 0> 0 END_PLAN',
            `${' '.repeat(18)}^`,
            'END_PLANE expected but IDENTIFIER found instead',
            '',
        ].join('\n');
        assert.equal(error, expected);
        assert.equal(await page.textContent('#error'), expected);
        const marked = await page.evaluate(() =>
            [...document.querySelectorAll('.cm-line')].map((line) => line.classList.contains('cm-error-line')),
        );
        assert.deepEqual(marked, [false, false, true, false, false]);
        // Mended and rendered again, the mark goes.
        await Rendered(page, BALL, { width: 40, height: 30 });
        assert.equal(await page.locator('.cm-error-line').count(), 0);
        assert.equal(await page.isHidden('#error'), true);
    });

    test('Stop ends a render, and the next one runs', async () => {
        await page.evaluate((text) => {
            window.stopped = window.halvoRender(text, { width: 2000, height: 1500, antialias: 0.3 }).then(
                () => 'finished',
                (e) => e.message,
            );
        }, Scene_Text('showcase.dat'));
        // Some lines have come, not all of them.
        await page.waitForFunction(() => /^Line [1-9]\d* of 1500$/.test(document.getElementById('progress').textContent));
        await page.click('#stop');
        assert.equal(await page.evaluate(() => window.stopped), 'Render stopped');
        const progress = await page.textContent('#progress');
        const [, lines] = /^Line (\d+) of 1500 \(stopped\)$/.exec(progress) || [];
        assert.ok(Number(lines) > 0 && Number(lines) < 1500, progress);
        assert.equal(await page.isDisabled('#stop'), true);
        const picture = await Rendered(page, BALL, { width: 40, height: 30 });
        assert.equal(picture.rgba.length, 40 * 30 * 4);
        assert.equal(await page.isEnabled('#render'), true);
    });

    test('a shared link opens the same scene, which renders the same', async () => {
        const scene = `// shared\n${BALL}`;
        const first = await Rendered(page, scene, { width: 64, height: 48, antialias: 0.2, quality: 7 });
        await page.click('#share');
        await page.waitForFunction(() => !document.getElementById('link').hidden);
        const link = await page.inputValue('#link');
        assert.match(link, /#scene=[A-Za-z0-9_-]+$/);
        const other = await Open_Page(browser, link);
        try {
            assert.equal(await other.evaluate(() => window.halvoScene().text.trim()), scene.trim());
            assert.deepEqual(
                await other.evaluate(() => ['width', 'height', 'threshold', 'quality'].map((id) => document.getElementById(id).value)),
                ['64', '48', '0.2', '7'],
            );
            assert.equal(await other.isChecked('#antialias'), true);
            await other.click('#render');
            await other.waitForFunction(() => /\(.* s on .*\)$/.test(document.getElementById('progress').textContent));
            const shown = await other.evaluate(() => {
                const canvas = document.getElementById('picture');
                return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
            });
            assert.deepEqual(shown, first.rgba);
        } finally {
            await other.close();
        }
    });

    test('Download PNG saves the picture shown, and a screenshot is taken', async () => {
        await page.selectOption('#examples', 'showcase.dat');
        await page.waitForFunction(() => document.getElementById('scene-name').textContent === 'showcase.dat');
        await page.fill('#width', '480');
        await page.fill('#height', '360');
        await page.check('#antialias');
        await page.fill('#threshold', '0.3');
        await page.selectOption('#quality', '9');
        await page.click('#render');
        await page.waitForFunction(() => /\(.* s on .*\)$/.test(document.getElementById('progress').textContent));
        const statistics = await page.textContent('#report');
        assert.match(statistics, /^showcase\.dat Statistics$/m);
        // Antialiasing traces the line above the first as well: 480 x (360 + 1) pixels.
        assert.match(statistics, /# Pixels:\s+173280 /);
        assert.match(statistics, /^  Reflected Rays: +[1-9]\d*$/m);
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
        assert.equal(download.suggestedFilename(), 'showcase.png');
        const saved = join(OUT, 'download.png');
        await download.saveAs(saved);
        const png = Decode_Png(saved);
        const shown = await page.evaluate(() => {
            const canvas = document.getElementById('picture');
            return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
        });
        assert.equal(png.width, 480);
        assert.equal(png.height, 360);
        for (let i = 0; i < png.width * png.height; i += 1) {
            for (let c = 0; c < 3; c += 1) {
                if (png.rgb[3 * i + c] !== shown[4 * i + c]) assert.fail(`pixel ${i} differs`);
            }
        }
        await page.screenshot({ path: join(OUT, 'page.png') });
        assert.ok(readFileSync(join(OUT, 'page.png')).length > 10000);
        console.log(`screenshot: ${join(OUT, 'page.png')}`);
        assert.deepEqual(page.errors, []);
    });
});
