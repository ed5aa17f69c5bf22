#!/usr/bin/env python3
"""Loopback HTTP server for URL stream tests: a good ICY stream and misbehaving answers.
Usage: scripted_server.py MP3_FILE [CHAINED_OGG_FILE]. Prints the port, serves until killed.
Paths: /good (ICY MP3, metaint 4096, two titles), /silent (accepts, never answers),
/endless (header lines forever), /huge (one 1 MB header line), /badmeta (icy-metaint: -5),
/loop (redirects to itself), /drop (Content-Length larger than sent, then closes),
/list.pls (PLS naming /good), /chained.ogg (the Ogg file, pausing inside the headers of
its second link)."""
import socket, sys, threading, time

mp3 = open(sys.argv[1], 'rb').read()
chained = open(sys.argv[2], 'rb').read() if len(sys.argv) > 2 else b''
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', 0))
srv.listen(16)
port = srv.getsockname()[1]
print(port, flush=True)


def meta_block(text):
    b = text.encode()
    n = (len(b) + 15) // 16
    return bytes([n]) + b.ljust(n * 16, b'\0')


def serve(c):
    try:
        req = b''
        while b'\r\n\r\n' not in req and len(req) < 65536:
            d = c.recv(4096)
            if not d:
                return
            req += d
        path = req.split(b' ')[1].decode()
        if path == '/silent':
            time.sleep(60)
        elif path == '/endless':
            c.sendall(b'HTTP/1.0 200 OK\r\n')
            for i in range(600):  # bounded: at most a minute
                c.sendall(b'X-Filler-%d: yes\r\n' % i)
                time.sleep(0.1)
        elif path == '/huge':
            c.sendall(b'HTTP/1.0 200 OK\r\nX-Big: ' + b'a' * (1 << 20) + b'\r\n\r\n')
        elif path == '/badmeta':
            c.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: -5\r\n\r\n' + mp3[:65536])
        elif path == '/loop':
            c.sendall(b'HTTP/1.0 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n')
        elif path == '/drop':
            c.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: %d\r\n\r\n'
                      % (len(mp3) * 4) + mp3[:len(mp3) // 2])
        elif path == '/chained.ogg':
            c.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\n\r\n')
            # The second link starts at the next page flagged "beginning of stream".
            split = chained.find(b'OggS\x00\x02', 4) + 100
            c.sendall(chained[:split])
            time.sleep(0.6)
            c.sendall(chained[split:])
        elif path == '/list.pls':
            body = ('[playlist]\nNumberOfEntries=1\nFile1=http://127.0.0.1:%d/good\n' % port).encode()
            c.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n' + body)
        elif path == '/good':
            metaint = 4096
            c.sendall(b'ICY 200 OK\r\nicy-name: Loopback FM\r\nicy-genre: Test\r\n'
                      b'Content-Type: audio/mpeg\r\nicy-metaint: 4096\r\n\r\n')
            pos, chunk, sent = 0, 0, 0
            titles = ["StreamTitle='First Artist - First Song';",
                      "StreamTitle='Second Artist - Second Song';"]
            start = time.time()
            while pos < len(mp3):
                c.sendall(mp3[pos:pos + metaint])
                pos += metaint
                sent += metaint
                title = titles[0] if pos < len(mp3) // 2 else titles[1]
                c.sendall(meta_block(title) if chunk % 4 == 0 or pos // metaint == len(mp3) // 2 // metaint + 1 else b'\0')
                chunk += 1
                # Slightly faster than real time (128 kbit/s = 16000 bytes/s).
                ahead = sent / 32000.0 - (time.time() - start)
                if ahead > 0:
                    time.sleep(ahead)
    except OSError:
        pass
    finally:
        c.close()


while True:
    conn, _ = srv.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
