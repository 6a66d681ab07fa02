// A static web host for the site tests: a folder's files under a path of
// 127.0.0.1 at a free port, as any static host serves them. The folder can
// be swapped for another (a new build put in place of the old), and the host
// can go away (the network is gone: every connection is refused).
//
// Nothing it sends may be kept by the browser's HTTP cache (no-store): what
// a page gets with no network can then only come from its service worker.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.png': 'image/png',
               '.webmanifest': 'application/manifest+json'};

export class StaticHost {
  // Serves `folder` under `prefix` (like "/apps/lorenz/"); the folder's
  // index.html is its address as well.
  static async start(folder, prefix = '/') {
    const host = new StaticHost(folder, prefix);
    await new Promise((resolve) => host.server.listen(0, '127.0.0.1', resolve));
    host.url = `http://127.0.0.1:${host.server.address().port}${prefix}`;
    return host;
  }

  constructor(folder, prefix) {
    this.folder = folder;
    this.prefix = prefix;
    this.requests = [];  // the paths asked for, in order
    this.sockets = new Set();
    this.server = http.createServer((request, response) => this.answer(request, response));
    this.server.on('connection', (socket) => {
      this.sockets.add(socket);
      socket.on('close', () => this.sockets.delete(socket));
    });
  }

  answer(request, response) {
    const {pathname} = new URL(request.url, 'http://host');
    this.requests.push(pathname);
    const name = pathname.startsWith(this.prefix) ? decodeURIComponent(pathname.slice(this.prefix.length)) : null;
    const file = name === null ? null : path.join(this.folder, name || 'index.html');
    if (!file?.startsWith(this.folder + path.sep) || !fs.statSync(file, {throwIfNoEntry: false})?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                             'Cache-Control': 'no-store'});
    response.end(fs.readFileSync(file));
  }

  // The network is gone: the host stops listening and drops every connection.
  stop() {
    const closed = new Promise((resolve) => this.server.close(resolve));
    for (const socket of this.sockets) socket.destroy();
    return closed;
  }
}
