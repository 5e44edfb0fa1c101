// Where the tests find what they use. ctest passes each one in the
// environment (tests/web/CMakeLists.txt); run by hand from the source tree,
// the defaults are the usual build directories.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, '../../..');

function fromEnvironment(name, fallback) {
  const value = process.env[name];
  return value !== undefined && value !== '' ? value : fallback;
}

export const paths = {
  source,
  site: fromEnvironment('TAVO_WEB_SITE', path.join(source, 'build-web/site')),
  golden: fromEnvironment('TAVO_GOLDEN_DIR', path.join(source, 'tests/app/golden')),
  // The folder npm ci installed playwright-core and axe-core into.
  modules: fromEnvironment('TAVO_WEB_MODULES', path.join(here, '../node_modules')),
  screenshots: fromEnvironment('TAVO_SCREENSHOTS', path.join(source, 'build/tavo_screenshots')),
  nativeReport: fromEnvironment('TAVO_NATIVE_REPORT', path.join(source, 'build/tavo_native_report')),
  font: fromEnvironment('TAVO_SHOT_FONT', '/usr/share/consolefonts/Uni2-VGA16.psf.gz'),
  chromium: fromEnvironment('TAVO_CHROMIUM', '/usr/bin/chromium'),
  pdftotext: fromEnvironment('TAVO_PDFTOTEXT', '/usr/bin/pdftotext'),
};

// A package installed by npm ci, by name.
export const requireModule = createRequire(path.join(paths.modules, 'package.json'));
