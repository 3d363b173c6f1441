// An independent tus server for the engine's tests: @tus/server with its file store, behind a thin route
// that checks the bearer token and serves the service's upload paths for any event.
//
//   node server.mjs --token TOKEN --dir DIR    (or TUS_PEER_TOKEN / TUS_PEER_DIR)
//
// Listens on 127.0.0.1 on a free port, prints {"port":N} once listening, and exits when stdin closes
// (so a test process that dies leaves no server behind) or on SIGTERM.
import http from 'node:http';
import { parseArgs } from 'node:util';
import { Server } from '@tus/server';
import { FileStore } from '@tus/file-store';

const { values: args } = parseArgs({
  options: { token: { type: 'string' }, dir: { type: 'string' } },
});
const token = args.token ?? process.env.TUS_PEER_TOKEN;
const directory = args.dir ?? process.env.TUS_PEER_DIR;
if (!token || !directory) {
  console.error('usage: node server.mjs --token TOKEN --dir DIR');
  process.exit(2);
}

// /api/v1/app/events/{slug}/uploads and /api/v1/app/events/{slug}/uploads/{id}
const uploadsPath = /^\/api\/v1\/app\/events\/([^/]+)\/uploads(?:\/([^/]+))?\/?$/;

const slugOf = (req) => uploadsPath.exec(new URL(req.url).pathname)?.[1] ?? '';

const tus = new Server({
  // Slugs vary per request, so the path is only a prefix: URLs are built from the request's own path.
  path: '/api/v1/app/events',
  datastore: new FileStore({ directory }),
  generateUrl(req, { proto, host, id }) {
    const collection = new URL(req.url).pathname.replace(/\/$/, '');
    return `${proto}://${host}${collection}/${id}`;
  },
  getFileIdFromRequest(req, lastPath) {
    // Ids are the store's default names: hex only, so nothing can reach outside the directory.
    return /^[0-9a-f]+$/.test(lastPath ?? '') ? lastPath : undefined;
  },
  async onUploadFinish(req, upload) {
    const filename = upload.metadata?.filename ?? upload.id;
    return { headers: { 'x-final-name': `${slugOf(req)}-${filename}` } };
  },
});

function reply(res, status, detail) {
  const body = JSON.stringify({ detail });
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

const server = http.createServer((req, res) => {
  const match = uploadsPath.exec(new URL(req.url, 'http://peer').pathname);
  if (!match) return reply(res, 404, 'Not Found');
  const onCollection = match[2] === undefined;
  const allowed = onCollection ? ['POST', 'OPTIONS'] : ['HEAD', 'PATCH', 'DELETE', 'OPTIONS'];
  if (!allowed.includes(req.method)) return reply(res, 405, 'Method Not Allowed');
  if (req.method !== 'OPTIONS' && req.headers.authorization !== `Bearer ${token}`) {
    return reply(res, 401, 'Not authenticated');
  }
  tus.handle(req, res).catch((err) => {
    console.error('tus peer:', err);
    if (!res.headersSent) reply(res, 500, 'tus peer failure');
  });
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${JSON.stringify({ port: server.address().port })}\n`);
});

const quit = () => process.exit(0);
process.on('SIGTERM', quit);
process.on('SIGINT', quit);
process.stdin.on('end', quit);
process.stdin.on('close', quit);
process.stdin.resume();
