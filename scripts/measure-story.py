#!/usr/bin/env python3
"""Measures, through a real zorvane-mcp over stdin/stdout, the story a client can read of a
living site: deaths found in the snapshot's events and answered by `why ant <id> death`, an
introduced predator's end told in the events, and dug tiles answered by `why tile`.

  scripts/measure-story.py EXE deaths near|readme [DAYS]     every 10,000-tick call to DAYS (90)
  scripts/measure-story.py EXE tiles [DAY ...]               the last 10,000 ticks before each DAY (5 30)
  scripts/measure-story.py EXE windows DAYS WINDOW           every WINDOW ticks from the start to DAYS
  scripts/measure-story.py EXE predator near|readme DAY      a wolf spider beside the nest on DAY

A tile counts as answered when `why tile` names an ant and its dig of that very tile. Tiles are
read with inspect_tile, one call each: a whole-site scan takes some fifteen seconds.
"""
import json
import subprocess
import sys

WORLDS = {
    "near": {"world_seed": 11, "mode": "sandbox", "rivals": [{"id": 2, "seed": 5, "nest_site": {"x": 420, "y": 40}}]},
    "readme": {"world_seed": 7, "mode": "sandbox", "rivals": [{"id": 2, "seed": 21, "nest_site": {"x": 60, "y": 40}}]},
}
TICKS_PER_DAY = 14400
DEATHS = {"AntDied"}
SOIL = {"Topsoil", "Subsoil", "Clay", "Sand"}
OWN_SIDE_X = 206  # README world: colony 1 nests at x 352, the rival at 60


class Server:
    def __init__(self, exe):
        self.p = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.n = 0
        self.send({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                   "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                              "clientInfo": {"name": "measure-story", "version": "1"}}})
        self.p.stdout.readline()
        self.send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def send(self, msg):
        self.p.stdin.write(json.dumps(msg) + "\n")
        self.p.stdin.flush()

    def call(self, name, args=None):
        self.n += 1
        self.send({"jsonrpc": "2.0", "id": self.n, "method": "tools/call",
                   "params": {"name": name, "arguments": args or {}}})
        return json.loads(json.loads(self.p.stdout.readline())["result"]["content"][0]["text"])

    def card(self, line):
        return self.call("run_command", {"command": line, "ticks": 0})["terminal"]

    def step_to(self, tick):
        now = self.call("colony_status")
        while now["tick"] < tick:
            now = self.call("step", {"ticks": min(10000, tick - now["tick"])})["status"]
        return now

    def close(self):
        self.p.stdin.close()
        self.p.wait()


def ant_id(raw):
    return f"{raw >> 32}:{raw & 0xffffffff}"


def deaths(exe, world, days):
    s = Server(exe)
    status = s.call("create_scenario", WORLDS[world])
    active = status["activeColonyId"]
    grown = shown = answered = 0
    print("| call | tick | deaths grew | in the snapshot | answered by why | events span |\n|---|---|---|---|---|---|")
    call = 0
    while status["tick"] < days * TICKS_PER_DAY:
        before = status
        status = s.call("step", {"ticks": 10000})["status"]
        call += 1
        grew = status["deaths"] - before["deaths"]
        events = s.call("snapshot", {"max_ants": 0})["events"]
        died = [e for e in events if e["kind"] in DEATHS and e["colonyId"] == active and e["tick"] > before["tick"]]
        told = sum(1 for e in died
                   if s.card(f"why ant {ant_id(e['subject']['raw'])} death")["title"] == "Why Death")
        grown += grew
        shown += min(len(died), grew)
        answered += min(told, grew)
        if grew or died:
            span = f"{events[0]['tick']}-{events[-1]['tick']}" if events else "-"
            print(f"| {call} | {status['tick']} | {grew} | {len(died)} | {told} | {span} |")
    print(f"\n{world}, to day {days}: {grown} deaths, {shown} in a snapshot, {answered} answered by why")
    s.close()


def scan(s, width, height, x0=0):
    return {(x, y): s.call("inspect_tile", {"x": x, "y": y})["material"]
            for y in range(height) for x in range(x0, width)}


def dug_answers(s, before, after):
    dug = sorted(t for t, m in after.items() if m == "Tunnel" and before[t] in SOIL and t[0] >= OWN_SIDE_X)
    answered, missed = 0, []
    for (x, y) in dug:
        body = s.card(f"why tile {x},{y}")["body"]
        ok = ("Digging to Carrying spoil" in body and f"dig target x={x}.00;" in body
              and f"dig target y={y}.00;" in body and " - ant " in body)
        answered += ok
        if not ok:
            missed.append(f"  why tile {x},{y}: {body[:160]}")
    return dug, answered, missed


def tiles(exe, days):
    s = Server(exe)
    s.call("create_scenario", WORLDS["readme"])
    width = s.call("snapshot", {"max_ants": 0})["world"]["width"]
    for day in days:
        s.step_to(day * TICKS_PER_DAY - 10000)
        before = scan(s, width, 200, OWN_SIDE_X)
        s.step_to(day * TICKS_PER_DAY)
        dug, answered, missed = dug_answers(s, before, scan(s, width, 200, OWN_SIDE_X))
        print(f"day {day}: {len(dug)} tiles of colony 1's side went from soil to tunnel in the last "
              f"10,000 ticks, {answered} answered with their dig")
        print("\n".join(missed))
    s.close()


def windows(exe, days, window):
    s = Server(exe)
    s.call("create_scenario", WORLDS["readme"])
    width = s.call("snapshot", {"max_ants": 0})["world"]["width"]
    total = total_answered = 0
    before = scan(s, width, 200, OWN_SIDE_X)
    print("| ticks | dug on colony 1's side | answered with their dig |\n|---|---|---|")
    tick = 0
    while tick < days * TICKS_PER_DAY:
        start = tick
        tick = s.step_to(start + window)["tick"]
        after = scan(s, width, 200, OWN_SIDE_X)
        dug, answered, missed = dug_answers(s, before, after)
        total += len(dug)
        total_answered += answered
        if dug:
            print(f"| {start}-{tick} | {len(dug)} | {answered} |")
        print("\n".join(missed), end="\n" if missed else "")
        before = after
    print(f"total: {total} dug, {total_answered} answered with their dig")
    s.close()


def predator(exe, world, day):
    s = Server(exe)
    s.call("create_scenario", WORLDS[world])
    status = s.step_to(day * TICKS_PER_DAY)
    queen = [a for a in s.call("snapshot", {"max_ants": 512})["ants"] if a["isQueen"] and a["colonyId"] == 1]
    x = int(queen[0]["positionPx"][0] // 8)
    placed = s.call("run_command", {"command": f"introduce predator wolf-spider {x},7", "ticks": 10})["status"]
    spider = placed["predators"][-1]["id"]
    print(f"day {day}: {status['ants']} ants; wolf spider #{spider} at {x},7, listed at +10")
    status = s.call("step", {"ticks": 10000})["status"]
    events = s.call("snapshot", {"max_ants": 0})["events"]
    ends = [f"{e['tick']} {e['text']}" for e in events
            if e["predatorId"] == spider and e["kind"] in ("PredatorDeparted", "PredatorKilled")]
    listed = [p["id"] for p in status["predators"]]
    print(f"  10,000 ticks later: predators listed {listed}; its end in the snapshot: {'; '.join(ends) or 'none'}")
    s.close()


if __name__ == "__main__":
    exe, what = sys.argv[1], sys.argv[2]
    if what == "deaths":
        deaths(exe, sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 90)
    elif what == "tiles":
        tiles(exe, [int(d) for d in sys.argv[3:]] or [5, 30])
    elif what == "windows":
        windows(exe, int(sys.argv[3]), int(sys.argv[4]))
    elif what == "predator":
        predator(exe, sys.argv[3], int(sys.argv[4]))
    else:
        sys.exit(__doc__)
