-- Mandelbrot: the set on a square grid, its escape bits packed into bytes
-- and folded by exclusive or.
-- LuaJIT has no bitwise operators and Lua 5.4 no bit library.
local bxor, lshift
if bit then
  bxor, lshift = bit.bxor, bit.lshift
else
  bxor, lshift = load("return function(a, b) return a ~ b end, function(a, b) return a << b end")()
end

local Mandelbrot = {}
Mandelbrot.__index = Mandelbrot
function Mandelbrot.new() return setmetatable({}, Mandelbrot) end
function Mandelbrot:run(size)
  local sum, byte_acc, bit_num = 0, 0, 0
  local y = 0
  while y < size do
    local ci = 2.0 * y / size - 1.0
    local x = 0
    while x < size do
      local zrzr, zi, zizi = 0.0, 0.0, 0.0
      local cr = 2.0 * x / size - 1.5
      local z = 0
      local not_done = true
      local escape = 0
      while not_done and z < 50 do
        local zr = zrzr - zizi + cr
        zi = 2.0 * zr * zi + ci
        zrzr = zr * zr
        zizi = zi * zi
        if zrzr + zizi > 4.0 then
          not_done = false
          escape = 1
        end
        z = z + 1
      end
      byte_acc = byte_acc * 2 + escape
      bit_num = bit_num + 1
      if bit_num == 8 then
        sum = bxor(sum, byte_acc)
        byte_acc = 0
        bit_num = 0
      elseif x == size - 1 then
        byte_acc = lshift(byte_acc, 8 - bit_num)
        sum = bxor(sum, byte_acc)
        byte_acc = 0
        bit_num = 0
      end
      x = x + 1
    end
    y = y + 1
  end
  return sum
end

local m = Mandelbrot.new()
local sum = m:run(500)
if sum ~= 191 then error("Mandelbrot gave " .. sum) end
print("Mandelbrot " .. sum .. " " .. m:run(1))
