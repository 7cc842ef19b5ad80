# Answers one approval request file: waits for the request to appear,
# then writes the response (whole, by rename) for its requestId.
# Usage: _approver.py REQUEST RESPONSE ANSWER_JSON [MODE], where ANSWER_JSON
# holds the members to send besides requestId and MODE (octal) is given to
# the response file. Gives up after a minute.
import json
import os
import sys
import time

request, response, answer = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
mode = int(sys.argv[4], 8) if len(sys.argv) > 4 else None
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    try:
        with open(request, encoding="utf-8") as f:
            request_id = json.loads(f.read())["requestId"]
    except (OSError, ValueError, KeyError):
        time.sleep(0.02)
        continue
    answer["requestId"] = request_id
    with open(response + ".part", "w", encoding="utf-8") as f:
        json.dump(answer, f)
    if mode is not None:
        os.chmod(response + ".part", mode)
    os.replace(response + ".part", response)
    break
