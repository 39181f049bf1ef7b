// The page's side: talks to the host through the test extension's content script with
// window.postMessage, and keeps what it saw in window.scanner for whoever drives the browser.
import { HostSession } from './host_session.mjs';

const kExtensionDeadlineMs = 5000;
const port = new URLSearchParams(location.search).get('port') || '/dev/ttyS0';
const statusBox = document.getElementById('status');
const codes = document.getElementById('codes');
const logBox = document.getElementById('log');

// restores: how often the page came back from the back/forward cache (pageshow's persisted).
const scanner = window.scanner = {
    state: 'starting', error: null, port, siteId: null, events: [], log: [], restores: 0,
};

function log(text) {
    scanner.log.push(text);
    logBox.textContent += text + '\n';
}

function setState(state, text) {
    scanner.state = state;
    statusBox.className = state;
    statusBox.textContent = text;
}

function show(event) {
    const row = codes.insertRow();
    const time = new Date(performance.timeOrigin + event.at).toLocaleTimeString();
    for (const [cls, text] of [['n', String(scanner.events.length)], ['code', event.data],
                               ['source', `${event.source} / ${event.message}`], ['time', time]]) {
        const cell = row.insertCell();
        cell.className = cls;
        cell.textContent = text;
    }
}

const toExtension = (body) => window.postMessage({ channel: 'velmor-page', ...body }, location.origin);

// One session a connection to the host: a page restored from the back/forward cache starts
// a new one, since the browser closed the old connection when it cached the page.
let session = null;
function newSession() {
    session = new HostSession({
        send: (message) => toExtension({ kind: 'message', message }),
        log,
        onScan: (scan) => {
            const event = { ...scan, at: performance.now() };
            scanner.events.push(event);
            show(event);
            console.log(`scan ${JSON.stringify(event.data)}`);
        },
        // A claimed line that went away (a scanner unplugged) says so once.
        onError: ({ description }) => {
            log(`error report: ${description}`);
            if (scanner.state === 'claimed') {
                scanner.error = description;
                setState('failed', description);
            }
        },
    });
    return session;
}

let extensionReady;
const ready = new Promise((resolve) => { extensionReady = resolve; });
window.addEventListener('message', (e) => {
    if (e.source !== window || !e.data || e.data.channel !== 'velmor-extension') return;
    const { kind } = e.data;
    if (kind === 'ready') extensionReady();
    else if (kind === 'message') session.receive(e.data.message);
    else if (kind === 'disconnected') {
        session.disconnected(e.data.error);
        if (scanner.state === 'claimed') setState('failed', `host gone: ${e.data.error}`);
    }
});

async function start() {
    const mine = newSession();
    try {
        toExtension({ kind: 'hello' });
        const timeout = new Promise((_, reject) => setTimeout(
            () => reject(new Error(`the test extension did not answer within ${kExtensionDeadlineMs} ms`)),
            kExtensionDeadlineMs));
        await Promise.race([ready, timeout]);
        log('extension ready');
        const siteId = await mine.open(port);
        if (mine !== session) return;
        scanner.siteId = siteId;
        setState('claimed', `listening on ${port}`);
        // For a script that reads the browser's console: codes written from now on arrive.
        console.log(`listening on ${port}`);
    } catch (err) {
        // A session the page has since replaced has nothing more to say.
        if (mine !== session) return;
        scanner.error = err.message;
        log(`failed: ${err.message}`);
        setState('failed', err.message);
    }
}

// Back from the back/forward cache the page still looks as it was, but its host has gone
// without a word: the browser closed the connection when it cached the page. So connect and
// claim again; the codes seen so far stay on the page.
window.addEventListener('pageshow', (e) => {
    if (!e.persisted) return;
    scanner.restores += 1;
    session.disconnected('the page went into the back/forward cache');
    scanner.siteId = null;
    scanner.error = null;
    setState('starting', 'back from the back/forward cache: connecting again');
    start();
});

start();
