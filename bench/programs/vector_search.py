# Top-10 cosine search over 100,000 seeded rows of 384 numbers in plain
# Python (lists, no numpy); the same rows and output as vector_search.zevo.
import heapq
import math
import sys
import time

dim, count, modulus = 384, 100000, 2147483647
seed = 42


def draw():
    global seed
    seed = seed * 16807 % modulus
    return seed / modulus * 2 - 1


query = [draw() for _ in range(dim)]
rows = [[draw() for _ in range(dim)] for _ in range(count)]


def search(query, rows, k):
    query_squares = 0.0
    for x in query:
        query_squares += x * x
    hits = []
    for i, row in enumerate(rows):
        dot = 0.0
        row_squares = 0.0
        for x, y in zip(query, row):
            dot += x * y
            row_squares += y * y
        if query_squares == 0 or row_squares == 0:
            score = 0.0
        else:
            score = dot / (math.sqrt(query_squares) * math.sqrt(row_squares))
        hits.append((-score, i))
    return [(i, -s) for s, i in heapq.nsmallest(k, hits)]


runs = 3 if len(sys.argv) > 1 else 1
best = -1
for _ in range(runs):
    start = time.perf_counter()
    found = search(query, rows, 10)
    took = time.perf_counter() - start
    if best < 0 or took < best:
        best = took
for i, score in found:
    print(i, math.floor(score * 1000000000))
if runs > 1:
    print("seconds", best)
