// A static server for the playground on localhost. It sends the cross-origin isolation headers
// (COOP and COEP), with which the browser gives the page SharedArrayBuffer and the renderer its
// threads; `isolated: false` leaves them out, as a plain static server would.
//   node serve.mjs OUT [PORT]        (scripts/serve-web OUT [PORT])
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.map': 'application/json; charset=utf-8',
    '.json': 'application/json; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.png': 'image/png',
    '.gif': 'image/gif',
    '.dat': 'text/plain; charset=utf-8',
};

// Serves root on 127.0.0.1 at port (0: any free one); the promise of the listening server.
export function Serve(root, port = 0, { isolated = true } = {}) {
    const top = resolve(root);
    const server = createServer((request, response) => {
        const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        let file = normalize(join(top, path));
        if (file !== top && !file.startsWith(top + sep)) {
            response.writeHead(403).end();
            return;
        }
        try {
            if (statSync(file).isDirectory()) file = join(file, 'index.html');
            statSync(file);
        } catch (missing) {
            response.writeHead(404, { 'Content-Type': 'text/plain' }).end('Not found\n');
            return;
        }
        const headers = {
            'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
            'Cache-Control': 'no-cache',
        };
        if (isolated) {
            headers['Cross-Origin-Opener-Policy'] = 'same-origin';
            headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
        }
        response.writeHead(200, headers);
        createReadStream(file).pipe(response);
    });
    return new Promise((done, failed) => {
        server.once('error', failed);
        server.listen(port, '127.0.0.1', () => done(server));
    });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const [root, port] = process.argv.slice(2);
    if (!root) {
        console.error('usage: node serve.mjs OUT [PORT]');
        process.exit(2);
    }
    const server = await Serve(root, Number(port || 8080));
    console.log(`Serving ${resolve(root)} at http://127.0.0.1:${server.address().port}/ (Ctrl-C ends)`);
}
