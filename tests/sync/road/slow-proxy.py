#!/usr/bin/env python3
# A loopback proxy that passes bytes to and from a server at a limited rate, so a download takes a while.
# Usage: slow-proxy.py LISTEN_PORT TARGET_PORT BYTES_PER_SECOND
import asyncio, sys

listen, target, rate = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])

async def pipe(reader, writer, limited):
    try:
        while data := await reader.read(16384):
            writer.write(data)
            await writer.drain()
            if limited:
                await asyncio.sleep(len(data) / rate)
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        writer.close()

async def handle(client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_connection('127.0.0.1', target)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pipe(client_reader, server_writer, False), pipe(server_reader, client_writer, True))

async def main():
    server = await asyncio.start_server(handle, '127.0.0.1', listen)
    async with server:
        await server.serve_forever()

asyncio.run(main())
