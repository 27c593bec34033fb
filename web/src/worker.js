// The playground's Web Worker: it loads the renderer (the threads build where the page is
// cross-origin isolated, so that SharedArrayBuffer exists, the one-thread build elsewhere), puts
// the include files and pictures served beside the page into the module's /include folder, and
// runs one render at a time, posting each final line to the page as it comes. The page stops a
// render by ending this worker and starting another.

const isolated = self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';
const threads = isolated ? Math.max(1, navigator.hardwareConcurrency || 1) : 1;
const script = new URL(isolated ? 'halvo-threads.js' : 'halvo.js', self.location.href).href;
importScripts(script);

// What the program writes while a render runs, stream by stream.
let output = [];
let errors = [];
let current = null; // { id, error }

async function Load_Include_Files(module) {
    const base = new URL('include/', self.location.href);
    const names = await (await fetch(new URL('index.json', base))).json();
    module.FS.mkdir('/include');
    module.FS.mkdir('/output');
    await Promise.all(
        names.map(async (name) => {
            const response = await fetch(new URL(encodeURIComponent(name), base));
            if (!response.ok) throw new Error(`include/${name}: ${response.status}`);
            const bytes = new Uint8Array(await response.arrayBuffer());
            module.FS.writeFile(`/include/${name}`, bytes);
        }),
    );
}

const module_ready = self.Halvo_Module({
    halvoThreads: threads,
    mainScriptUrlOrBlob: script,
    print: (text) => output.push(text),
    printErr: (text) => errors.push(text),
    onLine: (y, rgba) => {
        // The view into the module's memory is copied: it is reused for the next line.
        const line = new Uint8Array(rgba);
        self.postMessage({ type: 'line', id: current.id, y, rgba: line.buffer }, [line.buffer]);
    },
    onError: (text) => {
        current.error = text;
    },
}).then(async (module) => {
    await Load_Include_Files(module);
    return module;
});

module_ready.then(
    (module) => {
        const keywords = module.UTF8ToString(module._Halvo_Keywords()).split(' ');
        self.postMessage({ type: 'ready', keywords, threads, isolated });
    },
    (failure) => self.postMessage({ type: 'failed', error: String(failure) }),
);

// The option words of the page's settings.
function Option_Words(settings) {
    const words = [`+w${settings.width}`, `+h${settings.height}`, `+q${settings.quality}`];
    words.push(`+n${threads}`);
    if (settings.antialias > 0) words.push(`+a${settings.antialias}`);
    return words.join(' ');
}

self.onmessage = async (event) => {
    const message = event.data;
    if (message.type !== 'render') return;
    const module = await module_ready;
    output = [];
    errors = [];
    current = { id: message.id, error: '' };
    try {
        module.FS.unlink('/output/halvo.png');
    } catch (missing) {
        // No picture from an earlier render.
    }
    const started = performance.now();
    // The strings go on the module's heap: a long scene would not fit on its stack.
    const strings = [message.name, message.text, Option_Words(message.settings)].map((text) => {
        const size = module.lengthBytesUTF8(text) + 1;
        const at = module._malloc(size);
        module.stringToUTF8(text, at, size);
        return at;
    });
    const status = module._Halvo_Render(...strings);
    strings.forEach((at) => module._free(at));
    const milliseconds = performance.now() - started;
    let png = null;
    try {
        png = module.FS.readFile('/output/halvo.png');
    } catch (missing) {
        // An error before the file was opened.
    }
    const reply = {
        type: 'done',
        id: message.id,
        status,
        error: current.error,
        output: output.join('\n'),
        errors: errors.join('\n'),
        milliseconds,
        threads,
        png: png ? png.buffer : null,
    };
    self.postMessage(reply, png ? [png.buffer] : []);
};
