#!/usr/bin/python3
"""Measures the player program on a private X server:

  start-up   time from exec to the main window mapped, with no argument and
             with a directory of 10,000 and of 100,000 files (symlinks to one
             small MPEG file), and the front end's memory (VmRSS) once the
             playlist is shown;
  playing    CPU time of the front end and of the engine while playing a
             20-second 128 kbit/s Layer III file through the sound server's OSS
             emulation, against mpg123 -o oss playing the same file the same way.

usage: bench/frontend_bench.py [OSTREL] (default build/frontend/ostrel)
Needs Xvfb, python3-xlib, sox, lame, mpg123, pulseaudio (scripts/install-deps).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, display as xdisplay

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PLAYER = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/frontend/ostrel")
MULTIARCH = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True, text=True).stdout.strip()
PRELOAD = f"/usr/lib/{MULTIARCH}/pulseaudio/libpulsedsp.so"


def start_xvfb():
    r, w = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    return server, ":" + number.decode().strip()


def start_sound_server(folder):
    env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
         "-L", f"module-native-protocol-unix auth-anonymous=1 socket={folder}/native",
         "-L", f"module-pipe-sink sink_name=cap file={folder}/sink.fifo format=s16le rate=44100 channels=2 "
               "use_system_clock_for_timing=yes"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(1000):
        if os.path.exists(f"{folder}/native") and os.path.exists(f"{folder}/sink.fifo"):
            break
        time.sleep(0.01)
    drain = subprocess.Popen(["sh", "-c", f"cat {folder}/sink.fifo > /dev/null"])
    return server, drain, {"PULSE_SERVER": f"unix:{folder}/native", "LD_PRELOAD": PRELOAD}


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def wait_mapped(conn, timeout=60):
    """Seconds until a top-level window named Ostrel... is mapped."""
    root = conn.screen().root
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        while conn.pending_events():
            event = conn.next_event()
            if event.type == X.MapNotify:
                try:
                    name = event.window.get_wm_name() or ""
                except Exception:
                    name = ""
                if name.startswith("Ostrel"):
                    return True
        time.sleep(0.001)
    return False


def start_player(args, env, home):
    conn = xdisplay.Display(env["DISPLAY"])
    conn.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
    conn.sync()
    started = time.monotonic()
    player = subprocess.Popen([PLAYER] + args, env=dict(env, HOME=home), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    mapped = wait_mapped(conn)
    elapsed = time.monotonic() - started
    conn.close()
    return player, (elapsed if mapped else None)


def stop(process):
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()


def main():
    for tool in ("Xvfb", "sox", "lame", "mpg123", "pulseaudio"):
        if shutil.which(tool) is None:
            sys.exit(f"frontend_bench: {tool} is missing (scripts/install-deps)")
    work = tempfile.mkdtemp()
    xvfb, name = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=name)
        env.pop("LD_PRELOAD", None)
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, ".corvane"))
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", f"{work}/tone.wav", "synth", "20", "sine", "440",
                        "sine", "660", "gain", "-6"], check=True)
        subprocess.run(["lame", "--quiet", "-b", "128", f"{work}/tone.wav", f"{work}/tone.mp3"], check=True)
        subprocess.run(["lame", "--quiet", "-b", "128", "-t", f"{work}/tone.wav", f"{work}/short.mp3"], check=True)

        print("start-up (exec to main window mapped), front-end memory:")
        base_rss = None
        for count in (0, 10000, 100000):
            args = []
            if count:
                folder = os.path.join(work, f"dir{count}")
                os.makedirs(folder)
                for i in range(count):
                    os.symlink(f"{work}/short.mp3", os.path.join(folder, f"track{i:06d}.mp3"))
                args = [folder]
            runs = []
            rss = 0
            for _ in range(3):
                player, elapsed = start_player(args, env, home)
                time.sleep(1.0)
                rss = rss_kib(player.pid)
                stop(player)
                runs.append(elapsed)
            shown = ", ".join("%.3f s" % r if r is not None else "not mapped" for r in runs)
            if base_rss is None:
                base_rss = rss
            extra = "" if not count else "  (%.0f bytes per entry)" % ((rss - base_rss) * 1024 / count)
            print(f"  {count:>6} files: {shown}; VmRSS {rss} KiB{extra}")

        print("playing 20 s of 128 kbit/s Layer III through the OSS emulation (CPU seconds):")
        sound_folder = os.path.join(work, "pulse")
        os.makedirs(sound_folder, mode=0o700)
        sound, drain, sound_env = start_sound_server(sound_folder)
        try:
            penv = dict(env, **sound_env)
            player, _ = start_player([f"{work}/tone.mp3"], penv, home)
            engine = children(player.pid)
            time.sleep(22)
            front = cpu_seconds(player.pid)
            eng = sum(cpu_seconds(p) for p in engine)
            stop(player)
            peer_started = time.monotonic()
            peer = subprocess.run(["/usr/bin/time", "-f", "%U %S", "mpg123", "-q", "-o", "oss", f"{work}/tone.mp3"],
                                  env=dict(os.environ, **sound_env), capture_output=True, text=True)
            peer_wall = time.monotonic() - peer_started
            user, system = (float(x) for x in peer.stderr.strip().split()[-2:])
            print(f"  front end {front:.2f} s ({100 * front / 20:.2f} % of the playing time), engine {eng:.2f} s, "
                  f"together {front + eng:.2f} s")
            print(f"  mpg123 -o oss {user + system:.2f} s (wall {peer_wall:.1f} s); "
                  f"ratio {(front + eng) / max(user + system, 0.01):.2f}")
        finally:
            stop(drain)
            stop(sound)
    finally:
        stop(xvfb)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
