// Browser test: a barcode written into the simulated scanner reaches a page in headless
// Chromium through the test extension and the Chrome host, also after the page went to
// another page and came back from the browser's back/forward cache; a page whose claim is
// refused is told why.
//   node e2e_test.mjs <directory of the built host>
import {
    cleanup, hostManifest, hostPath, openScannerPage, pageLog, startBrowser,
    startPageServer, startScanner, waitForClaim, waitUntil, withDeadline, workDir,
} from './lib/harness.mjs';
import { kStartDeadlineMs, kStepDeadlineMs } from './page/deadlines.mjs';

const kScanDeadlineMs = 10000;

// Each case writes its bytes (Latin-1: one character a byte) into the pty in one write and
// expects these codes, in order.
const kScans = [
    { name: 'a first code ended by CR reaches the page', bytes: '4006381333931\r', codes: ['4006381333931'] },
    { name: 'a second code ended by LF follows it', bytes: 'SCAN-0002\n', codes: ['SCAN-0002'] },
    { name: 'two codes in one write arrive as two events, in order', bytes: '111\r222\r', codes: ['111', '222'] },
    { name: 'bytes above 0x7F arrive as the characters of their values', bytes: 'A\xC4\xFF\r', codes: ['A\u00C4\u00FF'] },
];

// Written once the page, restored from the back/forward cache, has claimed the scanner again.
const kScanAfterBack = {
    name: 'codes reach the page after it went to another page and came back from the back/forward cache',
    bytes: 'BACK-1\rBACK-2\r', codes: ['BACK-1', 'BACK-2'],
};

// A page that names no serial line: its Claim is refused, and the page is told why.
const kRefusedClaim = {
    name: 'a page whose claim is refused is told why',
    port: '/dev/null', error: 'Port /dev/null cannot be claimed: not a serial line',
};

// Opens the page for a port that cannot be claimed and checks that it shows the add-in's
// reason; answers the error, or null.
async function checkRefusedClaim(page, url) {
    await page.goto(`${url}?port=${encodeURIComponent(kRefusedClaim.port)}`, { timeout: kStartDeadlineMs });
    await page.waitForFunction(() => window.scanner && window.scanner.state !== 'starting', null,
        { timeout: kStartDeadlineMs }).catch(() => {});
    const { state, error } = await page.evaluate(() => ({ state: window.scanner.state, error: window.scanner.error }));
    if (state === 'failed' && error === kRefusedClaim.error) return null;
    return `expected the page to fail with ${JSON.stringify(kRefusedClaim.error)}; it is ${state}` +
        ` (${JSON.stringify(error)})\n${await pageLog(page)}`;
}

// Chromium's error output, where the host's own error output lands too, without the noise
// of a machine that has no desktop bus.
function browserLog(text) {
    const lines = text.split('\n').filter((l) => l && !/dbus|DBus/.test(l)).slice(-20);
    return `Chromium's and the host's error output (last lines):\n${indent(lines.join('\n') || '(none)')}`;
}

const results = [];
function report(name, error) {
    results.push({ name, error });
    console.log(error ? `FAIL - ${name}\n${indent(error)}` : `ok - ${name}`);
}
const indent = (text) => String(text).split('\n').map((l) => `    ${l}`).join('\n');

// Writes scan.bytes into the scanner and checks that the page gets scan.codes, in order, from
// its site; answers the error, or null.
async function checkScan(page, scanner, scan, seenSoFar) {
    const { before, siteId } = await page.evaluate(
        () => ({ before: window.scanner.events.length, siteId: window.scanner.siteId ?? null }));
    const want = before + scan.codes.length;
    await scanner.write(scan.bytes);
    try {
        await page.waitForFunction((n) => window.scanner.events.length >= n || window.scanner.state === 'failed',
            want, { timeout: kScanDeadlineMs });
        const state = await page.evaluate(() => window.scanner.state);
        if (state === 'failed') throw new Error('the page lost its host');
        const got = (await page.evaluate(() => window.scanner.events)).slice(before);
        const expected = scan.codes.map((data) => ({ source: 'Scandor', message: 'Barcode', data, clsId: siteId }));
        const seen = got.map(({ source, message, data, clsId }) => ({ source, message, data, clsId }));
        if (JSON.stringify(seen) !== JSON.stringify(expected)) {
            return `expected ${JSON.stringify(expected)}\n got ${JSON.stringify(seen)}`;
        }
        return null;
    } catch (err) {
        const got = (await page.evaluate(() => window.scanner.events)).slice(before).map((e) => e.data);
        return `waited up to ${kScanDeadlineMs} ms for ${JSON.stringify(scan.codes)} after writing ` +
            `${JSON.stringify(scan.bytes)} into ${scanner.path}; the page got ${JSON.stringify(got)}` +
            ` (${err.message.split('\n')[0]})\n${await seenSoFar()}`;
    }
}

// Goes from the claimed page to another page of the same server and Back, and waits until
// the page, restored from the back/forward cache, has claimed `port` again. Throws saying
// what went otherwise.
async function returnThroughCache(browser, url, port) {
    const { page, context } = browser;
    // The browser's own account: how the page came back, and why not from the cache.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Page.enable');
    let notCachedBecause = null;
    cdp.on('Page.backForwardCacheNotUsed', (e) => {
        notCachedBecause = e.notRestoredExplanations.map((r) => r.reason).join(', ') || 'no reason given';
    });
    const cameBack = new Promise((resolve) => {
        cdp.on('Page.frameNavigated', (e) => { if (!e.frame.parentId && e.frame.url.startsWith(`${url}?`)) resolve(e.type); });
    });

    // Each navigation may start a renderer: a program's start.
    await page.goto(`${url}away.html`, { timeout: kStartDeadlineMs });
    // The page's host ends once the page is cached or gone, letting go of the scanner; going
    // Back only then keeps the page's new claim from meeting the old one.
    await waitUntil(() => browser.hosts().length === 0, kStepDeadlineMs, 'the host of the page left behind to end');
    // A page restored from the cache is not loaded again: no load event to wait for.
    await page.goBack({ waitUntil: 'commit', timeout: kStartDeadlineMs });
    const how = await withDeadline(cameBack, kStartDeadlineMs, 'the browser to show the page again');
    await cdp.detach();
    if (how !== 'BackForwardCacheRestore') {
        throw new Error(`the browser loaded the page anew instead of restoring it from its back/forward cache` +
            ` (${notCachedBecause ? `it said why: ${notCachedBecause}` : 'it said nothing why'})`);
    }
    // pageshow with persisted, as the page saw it.
    await page.waitForFunction(() => window.scanner.restores > 0, null, { timeout: kStepDeadlineMs }).catch(() => {
        throw new Error('the page, restored from the back/forward cache, recorded no pageshow with persisted');
    });
    await waitForClaim(page, port);
}

async function main() {
    const host = hostPath(process.argv[2] || '.');
    const work = workDir();
    const scanner = await startScanner(work);
    const url = await startPageServer();
    const browser = await startBrowser(work, hostManifest(host));
    const { page, log } = browser;
    // The first failure shows what the page and the browser saw; later ones refer to it.
    let shown = false;
    const seenSoFar = async () => {
        if (shown) return '(page and browser output: see the first failure)';
        shown = true;
        return `${await pageLog(page)}\n${browserLog(log())}`;
    };

    try {
        await openScannerPage(page, url, scanner.path);
        report('the page claims the simulated scanner through the host');
    } catch (err) {
        report('the page claims the simulated scanner through the host', `${err.message}\n${browserLog(log())}`);
        for (const scan of [...kScans, kScanAfterBack]) report(scan.name, 'not run: the page has no claimed scanner');
        report(kRefusedClaim.name, await checkRefusedClaim(page, url));
        return;
    }
    for (const scan of kScans) report(scan.name, await checkScan(page, scanner, scan, seenSoFar));

    try {
        await returnThroughCache(browser, url, scanner.path);
        const error = await checkScan(page, scanner, kScanAfterBack, seenSoFar);
        const state = await page.evaluate(() => window.scanner.state);
        report(kScanAfterBack.name, error && `${error}\nthe page's state: ${state}; hosts the browser runs: ${browser.hosts().length}`);
    } catch (err) {
        report(kScanAfterBack.name, `${err.message}\n${await seenSoFar()}`);
    }
    report(kRefusedClaim.name, await checkRefusedClaim(page, url));
}

let exitCode = 0;
try {
    await main();
} catch (err) {
    report('the browser test runs', err.stack || err.message);
} finally {
    await cleanup();
    const failed = results.filter((r) => r.error).length;
    console.log(`${results.length - failed} passed, ${failed} failed`);
    exitCode = failed || !results.length ? 1 : 0;
}
process.exit(exitCode);
