"""A fast SMTP sink: accepts every command and drops the message data.

Prints "PORT <n>" once it listens on 127.0.0.1 (port 0 picks a free one). On SIGTERM it prints
"CONNECTIONS <n> MESSAGES <m> BYTES <b>" and ends, so a bench can check both sides did the same work.
"""

import argparse
import asyncio
import signal
import sys

stats = {"connections": 0, "messages": 0, "bytes": 0}


async def session(reader, writer):
    stats["connections"] += 1
    writer.write(b"220 sink ESMTP\r\n")
    try:
        while True:
            line = await reader.readline()
            if not line:
                break
            verb = line[:4].upper()
            if verb == b"EHLO":
                writer.write(b"250-sink\r\n250-PIPELINING\r\n250-8BITMIME\r\n250 SIZE 104857600\r\n")
            elif verb == b"DATA":
                writer.write(b"354 go ahead\r\n")
                await writer.drain()
                data = await reader.readuntil(b"\r\n.\r\n")
                stats["messages"] += 1
                stats["bytes"] += len(data)
                writer.write(b"250 dropped\r\n")
            elif verb == b"QUIT":
                writer.write(b"221 bye\r\n")
                await writer.drain()
                break
            else:
                writer.write(b"250 ok\r\n")
            await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = await asyncio.start_server(session, "127.0.0.1", args.port, limit=1 << 24)
    print(f"PORT {server.sockets[0].getsockname()[1]}", flush=True)
    done = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, done.set)
    await done.wait()
    print(f"CONNECTIONS {stats['connections']} MESSAGES {stats['messages']} BYTES {stats['bytes']}", flush=True)
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
