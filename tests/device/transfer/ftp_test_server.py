"""A loopback FTP server for the EPO download tests.

Serves ROOT to one account. With --drop-after N it ends every data connection
after N bytes, as a server does that goes down in the middle of a file. With
--rate N it sends at most N bytes a second, as a distant server does.
"""
import argparse

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class DroppingProducer:
    def __init__(self, inner, limit, handler):
        self.inner = inner
        self.left = limit
        self.handler = handler

    def more(self):
        if self.left <= 0:
            if self.handler.data_channel is not None:
                self.handler.data_channel.close()
            return b""
        chunk = self.inner.more()[: self.left]
        self.left -= len(chunk)
        return chunk


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--drop-after", type=int, default=None)
    parser.add_argument("--rate", type=int, default=None)
    args = parser.parse_args()

    class Handler(FTPHandler):
        use_sendfile = False

        def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
            if isproducer and args.drop_after is not None:
                data = DroppingProducer(data, args.drop_after, self)
            return super().push_dtp_data(data, isproducer, file, cmd)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")
    Handler.authorizer = authorizer
    if args.rate is not None:
        class Throttled(ThrottledDTPHandler):
            write_limit = args.rate

        Handler.dtp_handler = Throttled
    server = FTPServer(("127.0.0.1", args.port), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
