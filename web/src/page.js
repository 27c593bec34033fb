// The playground page: the editor, the settings, the canvas that fills as the lines become
// final, the progress, the statistics and the messages, the example scenes, the shared link and
// the PNG download. Every render, the Render button's and window.halvoRender's alike, goes
// through Render_Scene and the worker (src/worker.js).

import { Scene_Editor } from './editor.js';
import { Fragment_Of, Shared_Of } from './share.js';

const DEFAULT_NAME = 'scene.dat';
const DEFAULT_EXAMPLE = 'showcase.dat';
const DEFAULT_ANTIALIAS = 0.3;

const $ = (id) => document.getElementById(id);
const elements = {
    examples: $('examples'),
    render: $('render'),
    stop: $('stop'),
    share: $('share'),
    download: $('download'),
    width: $('width'),
    height: $('height'),
    antialias: $('antialias'),
    threshold: $('threshold'),
    quality: $('quality'),
    canvas: $('picture'),
    progress: $('progress'),
    progress_bar: $('progress-bar'),
    error: $('error'),
    report: $('report'),
    messages: $('messages'),
    link: $('link'),
    scene_name: $('scene-name'),
};

// The worker that renders, started again after a stop.
class Render_Worker {
    constructor(on_ready) {
        this.on_ready = on_ready;
        this.next_id = 1;
        this.Start();
    }

    Start() {
        this.worker = new Worker('worker.js');
        this.pending = null;
        this.ready = new Promise((resolve, reject) => {
            this.worker.onmessage = (event) => {
                const message = event.data;
                if (message.type === 'ready') {
                    this.on_ready(message);
                    resolve(message);
                } else if (message.type === 'failed') {
                    reject(new Error(message.error));
                } else if (this.pending && message.id === this.pending.id) {
                    if (message.type === 'line') this.pending.on_line(message.y, new Uint8Array(message.rgba));
                    if (message.type === 'done') {
                        const { resolve: done } = this.pending;
                        this.pending = null;
                        done(message);
                    }
                }
            };
            this.worker.onerror = (event) => {
                const failure = new Error(event.message || 'The renderer failed');
                reject(failure);
                if (this.pending) {
                    this.pending.reject(failure);
                    this.pending = null;
                }
            };
        });
    }

    // One render; the promise of the worker's done message.
    async Render(name, text, settings, on_line) {
        await this.ready;
        return new Promise((resolve, reject) => {
            const id = this.next_id++;
            this.pending = { id, resolve, reject, on_line };
            this.worker.postMessage({ type: 'render', id, name, text, settings });
        });
    }

    // Ends the render under way (the worker with it) and starts a fresh worker.
    Stop() {
        const stopped = this.pending;
        this.worker.terminate();
        this.Start();
        if (stopped) stopped.reject(new Error('Render stopped'));
        return stopped !== null;
    }

    Busy() {
        return this.pending !== null;
    }
}

let editor;
let worker;
let scene_name = DEFAULT_NAME;
let last_png = null;
let last_name = DEFAULT_NAME;
let threads = 1;

function Set_Scene_Name(name) {
    scene_name = name;
    elements.scene_name.textContent = name;
}

// The settings the inputs hold, held to what the program takes.
function Settings_From_Inputs() {
    const whole = (input, low, high) => Math.min(high, Math.max(low, Math.round(Number(input.value) || low)));
    const threshold = Number(elements.threshold.value);
    return {
        width: whole(elements.width, 1, 4096),
        height: whole(elements.height, 1, 4096),
        antialias: elements.antialias.checked ? (threshold > 0 ? threshold : DEFAULT_ANTIALIAS) : 0,
        quality: whole(elements.quality, 0, 9),
    };
}

function Show_Settings(settings) {
    elements.width.value = settings.width;
    elements.height.value = settings.height;
    elements.antialias.checked = settings.antialias > 0;
    if (settings.antialias > 0) elements.threshold.value = settings.antialias;
    elements.quality.value = settings.quality;
}

// "Error in file NAME line N" (the parser) or "Error in NAME line N" (the tokenizer): the file
// and the line, counted from 0 as the program counts them.
export function Error_Place(text) {
    const match = /^Error in (?:file )?(.+) line (-?\d+)$/m.exec(text);
    return match ? { file: match[1], line: Number(match[2]) } : null;
}

function Show_Error(text) {
    elements.error.textContent = text;
    elements.error.hidden = text === '';
    const place = text ? Error_Place(text) : null;
    editor.Mark_Line(place && place.file === scene_name ? place.line + 1 : 0);
}

function Set_Busy(busy) {
    elements.render.disabled = busy;
    elements.stop.disabled = !busy;
    document.body.classList.toggle('busy', busy);
}

function Show_Progress(done, height, extra = '') {
    elements.progress.textContent = `Line ${done} of ${height}${extra}`;
    elements.progress_bar.style.width = `${height > 0 ? (100 * done) / height : 0}%`;
}

// Renders the editor's scene with the settings given; the promise of { width, height, rgba },
// rejected with an Error whose message is the program's error text (or "Render stopped").
async function Render_Scene(settings) {
    if (worker.Busy()) worker.Stop();
    const { width, height } = settings;
    const canvas = elements.canvas;
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    context.fillStyle = '#20242b';
    context.fillRect(0, 0, width, height);
    const rgba = new Uint8Array(width * height * 4);
    const row = context.createImageData(width, 1);
    let lines = 0;
    Show_Error('');
    elements.report.textContent = '';
    elements.messages.textContent = '';
    elements.download.disabled = true;
    Show_Progress(0, height, ' (starting)');
    Set_Busy(true);
    const name = scene_name;
    let done;
    try {
        done = await worker.Render(name, editor.Text(), settings, (y, line) => {
            rgba.set(line, y * width * 4);
            row.data.set(line);
            context.putImageData(row, 0, y);
            lines += 1;
            Show_Progress(lines, height);
        });
    } catch (failure) {
        Show_Progress(lines, height, failure.message === 'Render stopped' ? ' (stopped)' : '');
        if (failure.message !== 'Render stopped') Show_Error(failure.message);
        Set_Busy(false);
        throw failure;
    }
    Set_Busy(false);
    elements.report.textContent = done.output;
    elements.messages.textContent = done.errors;
    last_png = done.png ? new Uint8Array(done.png) : null;
    last_name = name.replace(/\.[^.]*$/, '') + '.png';
    elements.download.disabled = last_png === null;
    const seconds = (done.milliseconds / 1000).toFixed(2);
    const on = `${done.threads} thread${done.threads === 1 ? '' : 's'}`;
    if (done.status !== 0 || done.error) {
        const text = done.error || done.errors || `The render ended with status ${done.status}`;
        Show_Progress(lines, height, ` (failed after ${seconds} s)`);
        Show_Error(text);
        throw new Error(text);
    }
    Show_Progress(lines, height, ` (${seconds} s on ${on})`);
    // The worker's own timing of the render (performance.now() around it), for scripts.
    window.halvoLastRender = { milliseconds: done.milliseconds, threads: done.threads };
    return { width, height, rgba };
}

async function Load_Example(name) {
    const response = await fetch(`scenes/${encodeURIComponent(name)}`);
    if (!response.ok) throw new Error(`scenes/${name}: ${response.status}`);
    editor.Set_Text(await response.text());
    Set_Scene_Name(name);
    elements.examples.value = name;
}

async function Load_Examples() {
    const names = await (await fetch('scenes/index.json')).json();
    for (const name of names) {
        const option = document.createElement('option');
        option.value = name;
        option.textContent = name;
        elements.examples.append(option);
    }
}

async function Share() {
    const fragment = await Fragment_Of({ name: scene_name, text: editor.Text(), settings: Settings_From_Inputs() });
    history.replaceState(null, '', `#${fragment}`);
    elements.link.value = location.href;
    elements.link.hidden = false;
    elements.link.select();
    try {
        await navigator.clipboard.writeText(location.href);
    } catch (refused) {
        // The link stays selected in its field for copying by hand.
    }
}

// Opens the scene a link holds; false when the fragment holds none.
async function Open_Shared(fragment) {
    const shared = await Shared_Of(fragment);
    if (shared === null) return false;
    editor.Set_Text(shared.text);
    Set_Scene_Name(typeof shared.name === 'string' && shared.name ? shared.name : DEFAULT_NAME);
    elements.examples.value = '';
    if (shared.settings) Show_Settings({ ...Settings_From_Inputs(), ...shared.settings });
    return true;
}

function Download() {
    if (last_png === null) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([last_png], { type: 'image/png' }));
    link.download = last_name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// The test hook: renders sceneText (shown in the editor) with the options given, as the Render
// button does.
window.halvoRender = async (scene_text, options = {}) => {
    await window.halvoReady;
    const current = Settings_From_Inputs();
    let antialias = options.antialias ?? 0;
    if (antialias === true) antialias = DEFAULT_ANTIALIAS;
    if (antialias === false) antialias = 0;
    const settings = {
        width: options.width ?? current.width,
        height: options.height ?? current.height,
        antialias: Number(antialias),
        quality: options.quality ?? 9,
    };
    editor.Set_Text(scene_text);
    Set_Scene_Name(options.name || DEFAULT_NAME);
    elements.examples.value = '';
    Show_Settings(settings);
    const { width, height, rgba } = await Render_Scene(settings);
    return { width, height, rgba };
};

// What the editor holds, for scripts driving the page (as the tests do).
window.halvoScene = () => ({ name: scene_name, text: editor.Text() });

async function Start() {
    editor = new Scene_Editor($('editor'), '');
    let signal_ready;
    window.halvoReady = new Promise((resolve) => {
        signal_ready = resolve;
    });
    worker = new Render_Worker((message) => {
        threads = message.threads;
        editor.Set_Keywords(message.keywords);
        $('threads').textContent = message.isolated
            ? `${threads} threads (cross-origin isolated)`
            : 'one thread (the page is not cross-origin isolated)';
        elements.render.disabled = worker.Busy();
    });
    elements.render.disabled = true;
    elements.stop.disabled = true;
    elements.download.disabled = true;
    elements.render.onclick = () => Render_Scene(Settings_From_Inputs()).catch(() => {});
    elements.stop.onclick = () => {
        worker.Stop();
        Set_Busy(false);
        elements.render.disabled = true;
        worker.ready.then(() => {
            elements.render.disabled = worker.Busy();
        });
    };
    elements.share.onclick = () => Share();
    elements.download.onclick = () => Download();
    elements.examples.onchange = () => {
        if (elements.examples.value) Load_Example(elements.examples.value);
    };
    window.addEventListener('hashchange', () => Open_Shared(location.hash));
    await Load_Examples();
    if (!(await Open_Shared(location.hash))) await Load_Example(DEFAULT_EXAMPLE);
    await worker.ready;
    signal_ready();
}

Start();
