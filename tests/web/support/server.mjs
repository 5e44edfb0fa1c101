// A static web server on 127.0.0.1 for the built site: files only, as any
// static host serves them, with the types browsers insist on (a WebAssembly
// module streams only as application/wasm).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const kTypes = new Map([
  ['.html', 'text/html; charset=utf-8'],
  ['.js', 'text/javascript; charset=utf-8'],
  ['.mjs', 'text/javascript; charset=utf-8'],
  ['.css', 'text/css; charset=utf-8'],
  ['.wasm', 'application/wasm'],
  ['.txt', 'text/plain; charset=utf-8'],
  ['.json', 'application/json'],
  ['.png', 'image/png'],
  ['.svg', 'image/svg+xml'],
  ['.ico', 'image/x-icon'],
  ['.woff2', 'font/woff2'],
  ['.woff', 'font/woff'],
  ['.ttf', 'font/ttf'],
]);

function fileFor(root, url) {
  const pathname = decodeURIComponent(new URL(url, 'http://127.0.0.1').pathname);
  const file = path.join(root, pathname.endsWith('/') ? `${pathname}index.html` : pathname);
  return file.startsWith(root + path.sep) ? file : null;
}

// Serves root; resolves to { url, served: [paths asked for], close() }.
export function startServer(root) {
  const served = [];
  const server = http.createServer((request, response) => {
    const file = fileFor(path.resolve(root), request.url);
    served.push(new URL(request.url, 'http://127.0.0.1').pathname);
    fs.readFile(file ?? '', (error, body) => {
      if (error) {
        response.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
        return;
      }
      const type = kTypes.get(path.extname(file)) ?? 'application/octet-stream';
      response.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' }).end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        served,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}
