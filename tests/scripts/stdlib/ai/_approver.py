# Answers one approval request file: waits for the request to appear,
# then writes the response (whole, by rename) for its requestId.
# Usage: _approver.py REQUEST RESPONSE ANSWER_JSON, where ANSWER_JSON holds
# the members to send besides requestId. Gives up after a minute.
import json
import os
import sys
import time

request, response, answer = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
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
    os.replace(response + ".part", response)
    break
