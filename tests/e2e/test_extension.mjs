// Whether a host built for the extension ID can serve the test extension, which the browser
// test and the demo load: exits 0 when it can, otherwise 3 after saying why.
//   node test_extension.mjs ID
import { otherExtensionReason } from './lib/harness.mjs';

const reason = otherExtensionReason(process.argv[2] || '');
if (reason) console.log(reason);
process.exit(reason ? 3 : 0);
