// A scene as a link: its name, its text and the render settings, as JSON compressed with the
// browser's own deflate and written in the URL's fragment in base64url, so that the server
// never sees the scene and a link opens it exactly as it was.

const PREFIX = 'scene=';

function To_Base64url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
        binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function From_Base64url(text) {
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

async function Through(stream, bytes) {
    const piped = new Blob([bytes]).stream().pipeThrough(stream);
    return new Uint8Array(await new Response(piped).arrayBuffer());
}

// The fragment (without '#') that holds the shared scene.
export async function Fragment_Of(shared) {
    const json = new TextEncoder().encode(JSON.stringify(shared));
    return PREFIX + To_Base64url(await Through(new CompressionStream('deflate-raw'), json));
}

// The scene a fragment holds, or null when it holds none (or is damaged).
export async function Shared_Of(fragment) {
    const text = fragment.startsWith('#') ? fragment.slice(1) : fragment;
    if (!text.startsWith(PREFIX)) return null;
    try {
        const json = await Through(
            new DecompressionStream('deflate-raw'),
            From_Base64url(text.slice(PREFIX.length)),
        );
        const shared = JSON.parse(new TextDecoder().decode(json));
        return typeof shared.text === 'string' ? shared : null;
    } catch (damaged) {
        return null;
    }
}
