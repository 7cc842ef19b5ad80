"""Checks a recorded language-server session, both directions.

Each direction must be nothing but frames (a header block with a
Content-Length, then exactly that many bytes of JSON); every request the
client sent is answered exactly once; nothing else is answered, so no
notification (a cancellation included) ever gets a response.
Usage: check_frames.py CLIENT_TO_SERVER SERVER_TO_CLIENT
"""
import json
import sys


def frames(data, side):
    """The JSON bodies of data, which must be frames only."""
    bodies = []
    at = 0
    while at < len(data):
        end = data.find(b"\r\n\r\n", at)
        if end < 0:
            raise ValueError(f"{side}: {len(data) - at} bytes outside a frame at offset {at}: {data[at:at + 60]!r}")
        length = None
        for field in data[at:end].split(b"\r\n"):
            name, colon, value = field.partition(b":")
            if not colon or not name or name.strip() != name:
                raise ValueError(f"{side}: not a header field at offset {at}: {field[:60]!r}")
            if name.lower() == b"content-length":
                length = int(value.strip())
        if length is None:
            raise ValueError(f"{side}: header block without Content-Length at offset {at}")
        body = data[end + 4:end + 4 + length]
        if len(body) != length:
            raise ValueError(f"{side}: frame at offset {at} cut short ({len(body)} of {length} bytes)")
        bodies.append(json.loads(body))
        at = end + 4 + length
    return bodies


def check(sent, received):
    """Problems found in the two directions, as text."""
    problems = []
    requests = {}
    for message in frames(sent, "client"):
        if "method" in message and "id" in message:
            requests[json.dumps(message["id"])] = message["method"]
    answers = {}
    for message in frames(received, "server"):
        if "method" in message:
            if "id" in message:
                problems.append(f"server sent a request, which no client here answers: {message['method']}")
            continue
        key = json.dumps(message.get("id"))
        answers[key] = answers.get(key, 0) + 1
    for key, method in requests.items():
        if answers.get(key, 0) != 1:
            problems.append(f"request {key} ({method}) answered {answers.get(key, 0)} times")
    for key, n in answers.items():
        if key not in requests:
            problems.append(f"{n} answer(s) with id {key}, which no request carried")
    return problems, len(requests)


def main():
    with open(sys.argv[1], "rb") as f:
        sent = f.read()
    with open(sys.argv[2], "rb") as f:
        received = f.read()
    try:
        problems, count = check(sent, received)
    except ValueError as e:
        problems, count = [str(e)], 0
    for p in problems:
        print("frame check:", p)
    if not problems:
        print(f"frame check: {count} requests, each answered once; no byte outside a frame")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
