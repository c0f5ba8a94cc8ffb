"""A loopback SMTP server for the mail tests (aiosmtpd).

Prints its port, then stores every accepted message as <n>.json in the output folder: the
envelope, the commands seen, and the message read back with Python's email parser.
  smtp_server.py OUT [--login USER:PASS] [--no-auth] [--no-ehlo] [--refuse ADDRESS] [--port N]
                 [--auth-equals]
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

args = argparse.ArgumentParser()
args.add_argument("out")
args.add_argument("--login", default="")
args.add_argument("--no-auth", action="store_true")
args.add_argument("--no-ehlo", action="store_true")
args.add_argument("--refuse", action="append", default=[])
args.add_argument("--port", type=int, default=0)
args.add_argument("--auth-equals", action="store_true")
opts = args.parse_args()
commands = []
count = 0


def log(line):
    commands.append(line)
    with open(os.path.join(opts.out, "commands.txt"), "a", encoding="utf-8") as f:
        f.write(line + "\n")


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if opts.auth_equals:
            # The form of AUTH that early servers announce, beside the standard one.
            responses.insert(1, "250-AUTH=LOGIN")
        return responses

    async def handle_MAIL(self, server, session, envelope, address, options):
        log("MAIL " + address)
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        log("RCPT " + address)
        if address in opts.refuse:
            return "550 no such mailbox"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        raw = envelope.original_content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        body = msg.get_body(preferencelist=("html", "plain"))
        record = {
            "from": envelope.mail_from,
            "rcpt": envelope.rcpt_tos,
            "login": session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else "",
            "headers": {k: str(v) for k, v in msg.items()},
            "subject": str(msg["subject"]),
            "to": str(msg["to"]),
            "mailer": str(msg.get("x-mailer", "")),
            "body_type": body.get_content_type(),
            "body_charset": body.get_content_charset(),
            "body": body.get_content(),
            "attachments": [
                {"name": part.get_filename(), "data": base64.b64encode(part.get_content()).decode()}
                for part in msg.iter_attachments()
            ],
            "raw": raw.decode("latin-1"),
        }
        with open(os.path.join(opts.out, "%d.json" % count), "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        log("DATA")
        return "250 queued"


class Server(SMTP):
    async def smtp_EHLO(self, hostname):
        log("EHLO " + hostname)
        if opts.no_ehlo:
            await self.push("502 command not implemented")
            return
        await super().smtp_EHLO(hostname)

    async def smtp_HELO(self, hostname):
        log("HELO " + hostname)
        await super().smtp_HELO(hostname)

    async def smtp_AUTH(self, arg):
        log("AUTH " + arg)
        await super().smtp_AUTH(arg)


def authenticator(server, session, envelope, mechanism, auth_data):
    user, _, password = opts.login.partition(":")
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
        and auth_data.password.decode() == password
    log("LOGIN %s %s" % (auth_data.login.decode(), "ok" if ok else "refused"))
    return AuthResult(success=ok, auth_data=auth_data)


def make():
    kw = dict(auth_require_tls=False, authenticator=authenticator, hostname="mail.test")
    if opts.no_auth:
        kw["auth_exclude_mechanism"] = ["LOGIN", "PLAIN"]
    return Server(Handler(), **kw)


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(make, "127.0.0.1", opts.port)
    print(server.sockets[0].getsockname()[1], flush=True)
    # Ends with the test: its standard input closes when the test's process object goes.
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


asyncio.run(main())
