#!/usr/bin/env python3
"""Loopback HTTP server with the answers a radio station should not give.
Usage: radio_server.py MP3_FILE. Prints its port, serves until killed.
/404 (not found), /loop (redirects to itself), /ftp (redirects to ftp://), /stall (ICY
headers, then nothing), /hugemeta (ICY MP3 whose metadata blocks are the largest allowed)."""
import socket, sys, threading, time

mp3 = open(sys.argv[1], 'rb').read()
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', 0))
srv.listen(16)
print(srv.getsockname()[1], flush=True)


def serve(c):
    try:
        req = b''
        while b'\r\n\r\n' not in req and len(req) < 65536:
            d = c.recv(4096)
            if not d:
                return
            req += d
        path = req.split(b' ')[1].decode()
        if path == '/404':
            c.sendall(b'HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nnot found')
        elif path == '/loop':
            c.sendall(b'HTTP/1.0 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n')
        elif path == '/ftp':
            c.sendall(b'HTTP/1.0 302 Found\r\nLocation: ftp://127.0.0.1/a.mp3\r\nContent-Length: 0\r\n\r\n')
        elif path == '/stall':
            c.sendall(b'ICY 200 OK\r\nicy-name: Stalled FM\r\nContent-Type: audio/mpeg\r\n\r\n')
            time.sleep(30)
        elif path == '/hugemeta':
            metaint = 8192
            title = ("StreamTitle='" + "Long 'n' Loud " * 400)[:4070] + "';"
            block = title.encode().ljust(4080, b'\0')
            c.sendall(b'ICY 200 OK\r\nicy-name: Huge Meta FM\r\nicy-br: 128\r\n'
                      b'Content-Type: audio/mpeg\r\nicy-metaint: 8192\r\n\r\n')
            pos, start, sent = 0, time.time(), 0
            while pos < len(mp3):
                c.sendall(mp3[pos:pos + metaint] + bytes([255]) + block)
                pos += metaint
                sent += metaint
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
