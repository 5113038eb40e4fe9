#!/usr/bin/env python3
"""Stand-ins for Twitter/TwitPic, Facebook, Tumblr and Flickr on 127.0.0.1 over HTTPS, for the
end-to-end sharing check. Each service listens on its own port (written to PORTS as shell
assignments); every upload is saved under OUT with the service's name, every request logged.
The authorisation pages answer as a service would after the user agreed: a redirect back to
the application's redirect address."""
import http.server, json, os, re, ssl, sys, threading, urllib.parse

OUT = sys.argv[1]
CERT, KEY = sys.argv[2], sys.argv[3]
LOG = open(os.path.join(OUT, 'services.log'), 'a', buffering=1)
callbacks = {}


def oauth_params(header):
    return {k: urllib.parse.unquote(v) for k, v in re.findall(r'(\w+)="([^"]*)"', header or '')}


def multipart(handler, body):
    m = re.search(r'boundary=(.+)', handler.headers.get('Content-Type', ''))
    fields, files = {}, {}
    if not m:
        return dict(urllib.parse.parse_qsl(body.decode())), files
    for part in body.split(b'--' + m.group(1).encode()):
        head, _, data = part.partition(b'\r\n\r\n')
        name = re.search(rb'name="([^"]+)"', head)
        if not name:
            continue
        data = data[:-2] if data.endswith(b'\r\n') else data
        if b'filename=' in head:
            files[name.group(1).decode()] = data
        else:
            fields[name.group(1).decode()] = data.decode()
    return fields, files


class Handler(http.server.BaseHTTPRequestHandler):
    service = ''

    def log_message(self, *args):
        pass

    def answer(self, status, body, ctype='application/json', location=None):
        body = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        if location:
            self.send_header('Location', location)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def save(self, name, data):
        with open(os.path.join(OUT, name), 'wb') as f:
            f.write(data)

    def handle_any(self, method):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        body = self.rfile.read(int(self.headers.get('Content-Length', 0) or 0))
        auth = self.headers.get('Authorization', '')
        fields, files = multipart(self, body) if method == 'POST' else ({}, {})
        LOG.write('%s %s %s fields=%s files=%s\n' % (self.service, method, url.path, sorted(fields), sorted(files)))
        if 'access_token' in url.query:
            LOG.write('SECRET IN ADDRESS\n')
        p, s = url.path, self.service
        if s in ('tumblr', 'flickr') and p.endswith('/request_token'):
            callbacks[s] = oauth_params(auth).get('oauth_callback')
            return self.answer(200, 'oauth_token=rt&oauth_token_secret=rts&oauth_callback_confirmed=true', 'text/plain')
        if s in ('tumblr', 'flickr') and p.endswith('/authorize'):
            return self.answer(302, '', location=callbacks[s] + '?oauth_token=rt&oauth_verifier=ver')
        if p.endswith('/access_token'):
            ok = s == 'twitter' or oauth_params(auth).get('oauth_verifier') == 'ver'
            return self.answer(200 if ok else 401, 'oauth_token=at&oauth_token_secret=ats&username=e2e', 'text/plain')
        if s == 'twitter' and p == '/2/upload.json':
            self.save('twitpic.jpg', files.get('media', b''))
            return self.answer(200, json.dumps({'url': 'https://twitpic.example/e2e'}))
        if s == 'twitter' and p == '/1/statuses/update.json':
            self.save('tweet.txt', fields.get('status', '').encode())
            return self.answer(200, '{}')
        if s == 'tumblr' and p == '/v2/user/info':
            return self.answer(200, json.dumps({'response': {'user': {'blogs': [{'name': 'e2e-blog', 'title': 'Evening Light'}]}}}))
        if s == 'tumblr' and p.startswith('/v2/blog/'):
            self.save('tumblr.jpg', files.get('data', b''))
            self.save('tumblr-caption.txt', fields.get('caption', '').encode())
            return self.answer(201, json.dumps({'meta': {'status': 201}}))
        if s == 'flickr' and p == '/services/rest':
            return self.answer(200, json.dumps({'stat': 'ok', 'user': {'username': {'_content': 'e2e'}}}))
        if s == 'flickr' and p == '/services/upload/':
            self.save('flickr.jpg', files.get('photo', b''))
            self.save('flickr-fields.json', json.dumps(fields).encode())
            return self.answer(200, '<rsp stat="ok"><photoid>1</photoid></rsp>', 'text/xml')
        if s == 'facebook' and p == '/oauth/authorize':
            frag = urllib.parse.urlencode({'access_token': 'fb-e2e-token', 'expires_in': '5000', 'state': query.get('state', '')})
            return self.answer(302, '', location=query['redirect_uri'] + '#' + frag)
        if s == 'facebook':
            if auth != 'Bearer fb-e2e-token':
                return self.answer(400, json.dumps({'error': {'message': 'bad token'}}))
            if p == '/me':
                return self.answer(200, json.dumps({'name': 'E2E User'}))
            if p == '/me/albums':
                return self.answer(200, json.dumps({'data': [{'id': '111', 'name': 'Trips', 'can_upload': True}]}))
            if p.endswith('/photos'):
                self.save('facebook.jpg', files.get('media', b''))
                self.save('facebook-path.txt', p.encode())
                return self.answer(200, json.dumps({'id': 'p1'}))
        return self.answer(404, '{}')

    def do_GET(self):
        self.handle_any('GET')

    def do_POST(self):
        self.handle_any('POST')


ports = []
for service in ('twitter', 'facebook', 'tumblr', 'flickr'):
    cls = type(service, (Handler,), {'service': service})
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), cls)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(CERT, KEY)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    ports.append('%s_PORT=%d' % (service.upper(), server.server_address[1]))
    threading.Thread(target=server.serve_forever, daemon=True).start()
with open(os.path.join(OUT, 'PORTS'), 'w') as f:
    f.write('\n'.join(ports) + '\n')
threading.Event().wait()
