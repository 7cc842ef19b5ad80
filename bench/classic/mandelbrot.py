# Mandelbrot: the set on a square grid, its escape bits packed into bytes
# and folded by exclusive or.


class Mandelbrot:
    def run(self, size):
        sum = 0
        byte_acc = 0
        bit_num = 0
        y = 0
        while y < size:
            ci = 2.0 * y / size - 1.0
            x = 0
            while x < size:
                zrzr = 0.0
                zi = 0.0
                zizi = 0.0
                cr = 2.0 * x / size - 1.5
                z = 0
                not_done = True
                escape = 0
                while not_done and z < 50:
                    zr = zrzr - zizi + cr
                    zi = 2.0 * zr * zi + ci
                    zrzr = zr * zr
                    zizi = zi * zi
                    if zrzr + zizi > 4.0:
                        not_done = False
                        escape = 1
                    z += 1
                byte_acc = (byte_acc << 1) + escape
                bit_num += 1
                if bit_num == 8:
                    sum ^= byte_acc
                    byte_acc = 0
                    bit_num = 0
                elif x == size - 1:
                    byte_acc = byte_acc << (8 - bit_num)
                    sum ^= byte_acc
                    byte_acc = 0
                    bit_num = 0
                x += 1
            y += 1
        return sum


m = Mandelbrot()
sum = m.run(500)
if sum != 191:
    raise RuntimeError("Mandelbrot gave %d" % sum)
print("Mandelbrot %d %d" % (sum, m.run(1)))
