// How long the browser scripts wait, shared by the page and the scripts that drive it.

// A program's start (Chromium, the host, the simulated scanner): a busy machine makes it slow.
export const kStartDeadlineMs = 30000;
// One step of a conversation with a host that runs: it answers at once when it works.
export const kStepDeadlineMs = 10000;
