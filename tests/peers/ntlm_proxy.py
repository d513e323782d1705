"""A scripted HTTP CONNECT proxy that asks for NTLM (and optionally Basic) authentication,
since no Debian proxy offers NTLM without a domain. Prints "PORT <n>"; relays opened tunnels.
The log names the steps only, never credentials or messages."""

import argparse
import asyncio
import base64
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ntlm_server  # noqa: E402


class Proxy:
    def __init__(self, args):
        self.args = args

    def log(self, text):
        if self.args.log:
            with open(self.args.log, "a") as f:
                f.write(text + "\n")

    async def reply(self, writer, status, headers=(), close=False):
        body = b"<html>no</html>"
        lines = [f"HTTP/1.0 {status}"] + list(headers) + [f"Content-Length: {len(body)}"]
        if close:
            lines.append("Connection: close")
        writer.write(("\r\n".join(lines) + "\r\n\r\n").encode() + body)
        await writer.drain()

    async def relay(self, reader, writer, target):
        host, _, port = target.rpartition(":")
        up_reader, up_writer = await asyncio.open_connection(host.strip("[]"), int(port))
        writer.write(b"HTTP/1.0 200 Connection established\r\n\r\n")
        await writer.drain()
        self.log("tunnel")

        async def pipe(src, dst):
            try:
                while data := await src.read(65536):
                    dst.write(data)
                    await dst.drain()
            except ConnectionError:
                pass
            finally:
                dst.close()
        await asyncio.gather(pipe(reader, up_writer), pipe(up_reader, writer))

    async def handle(self, reader, writer):
        domain, _, user = self.args.user.rpartition("\\")
        try:
            while True:
                request = []
                while (line := (await reader.readline()).decode("latin-1").rstrip("\r\n")):
                    request.append(line)
                if not request:
                    return
                target = request[0].split()[1]
                auth = next((l.split(":", 1)[1].strip() for l in request
                             if l.lower().startswith("proxy-authorization:")), "")
                scheme, _, token = auth.partition(" ")
                if not auth:
                    self.log("probe")
                    headers = [f"Proxy-Authenticate: {s}" + (' realm="test"' if s == "Basic" else "")
                               for s in self.args.schemes.split(",")]
                    await self.reply(writer, "407 Proxy Authentication Required", headers)
                elif scheme == "Basic":
                    ok = base64.b64decode(token).decode() == f"{self.args.user}:{self.args.password}"
                    self.log("basic " + ("ok" if ok else "fail"))
                    if ok:
                        return await self.relay(reader, writer, target)
                    await self.reply(writer, "407 Proxy Authentication Required", ["Proxy-Authenticate: Basic"])
                elif scheme == "NTLM":
                    message = base64.b64decode(token)
                    version = ntlm_server.type1_version(message)
                    if version:
                        self.log(f"negotiate v{version}")
                        challenge = base64.b64encode(ntlm_server.challenge(False)).decode()
                        await self.reply(writer, "407 Proxy Authentication Required",
                                         [f"Proxy-Authenticate: NTLM {challenge}"],
                                         close=self.args.close_after_challenge)
                        if self.args.close_after_challenge:
                            return
                        continue
                    ok = not self.args.reject_all and ntlm_server.verify(message, user, domain, self.args.password)
                    self.log("authenticate " + ("ok" if ok else "fail"))
                    if ok:
                        return await self.relay(reader, writer, target)
                    await self.reply(writer, "407 Proxy Authentication Required", ["Proxy-Authenticate: NTLM"])
                else:
                    await self.reply(writer, "400 Bad Request", close=True)
                    return
        except (ConnectionError, IndexError, ValueError):
            pass
        finally:
            writer.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--schemes", default="NTLM")
    parser.add_argument("--reject-all", action="store_true")
    parser.add_argument("--close-after-challenge", action="store_true")
    parser.add_argument("--log")
    args = parser.parse_args()
    proxy = Proxy(args)
    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(asyncio.start_server(proxy.handle, "127.0.0.1", 0))
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    loop.add_signal_handler(signal.SIGINT, loop.stop)
    loop.run_forever()


if __name__ == "__main__":
    main()
