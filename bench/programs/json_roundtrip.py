import json


def make_batch(round_, count):
    batch = []
    for i in range(count):
        id_ = round_ * count + i
        batch.append({"id": id_, "name": "user" + str(id_), "score": id_ % 97,
                      "active": id_ % 3 == 0, "tags": ["t" + str(id_ % 5), "g" + str(id_ % 7)]})
    return batch


def sum_batch(batch):
    total = 0
    for r in batch:
        total = total + r["id"] + r["score"] + len(r["tags"])
        if r["active"]:
            total = total + 1
    return total


total = 0
chars = 0
for round_ in range(200):
    text = json.dumps(make_batch(round_, 1000), separators=(",", ":"))
    chars = chars + len(text)
    total = total + sum_batch(json.loads(text))
print(total, chars)
