# Swaps a folder for a symbolic link to target and back, as fast as it can,
# until the stop file appears or the seconds run out, so a test can race a
# reader against a path that changes under it. Writes STOP.ready once it
# runs and STOP.done (the number of swaps) when it ends with the folder back
# in place.
import os
import sys
import time

folder, target, stop, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
aside = folder + '.aside'
link = folder + '.link'
os.symlink(target, link)
deadline = time.monotonic() + seconds
with open(stop + '.ready', 'w'):
    pass
swaps = 0
try:
    while time.monotonic() < deadline and not os.path.exists(stop):
        os.rename(folder, aside)
        os.rename(link, folder)
        os.rename(folder, link)
        os.rename(aside, folder)
        swaps += 1
finally:
    os.unlink(link)
    with open(stop + '.done', 'w') as f:
        f.write(str(swaps))
