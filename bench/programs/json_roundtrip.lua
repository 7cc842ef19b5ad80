-- Lua has no JSON module: a small encoder and decoder for what the
-- records hold (integers, strings without escapes, booleans, arrays of
-- strings, objects).
local concat, sub, byte, find = table.concat, string.sub, string.byte, string.find

local function encode_into(v, out)
  local t = type(v)
  if t == "table" then
    if v[1] ~= nil then
      out[#out + 1] = "["
      for i = 1, #v do
        if i > 1 then out[#out + 1] = "," end
        encode_into(v[i], out)
      end
      out[#out + 1] = "]"
    else
      out[#out + 1] = "{"
      local first = true
      for k, x in pairs(v) do
        if not first then out[#out + 1] = "," end
        first = false
        out[#out + 1] = '"' .. k .. '":'
        encode_into(x, out)
      end
      out[#out + 1] = "}"
    end
  elseif t == "string" then
    out[#out + 1] = '"' .. v .. '"'
  elseif t == "boolean" then
    out[#out + 1] = v and "true" or "false"
  else
    out[#out + 1] = tostring(v)
  end
end
local function encode(v)
  local out = {}
  encode_into(v, out)
  return concat(out)
end

local function decode(s)
  local pos = 1
  local value
  local function skip()
    pos = find(s, "[^ \t\r\n]", pos) or pos
  end
  value = function()
    skip()
    local c = byte(s, pos)
    if c == 123 then -- {
      pos = pos + 1
      local obj = {}
      skip()
      if byte(s, pos) == 125 then pos = pos + 1 return obj end
      while true do
        skip()
        local _, e = find(s, '^"[^"]*"', pos)
        local key = sub(s, pos + 1, e - 1)
        pos = e + 1
        skip()
        pos = pos + 1 -- :
        obj[key] = value()
        skip()
        local d = byte(s, pos)
        pos = pos + 1
        if d == 125 then return obj end
      end
    elseif c == 91 then -- [
      pos = pos + 1
      local arr = {}
      skip()
      if byte(s, pos) == 93 then pos = pos + 1 return arr end
      while true do
        arr[#arr + 1] = value()
        skip()
        local d = byte(s, pos)
        pos = pos + 1
        if d == 93 then return arr end
      end
    elseif c == 34 then -- "
      local _, e = find(s, '^"[^"]*"', pos)
      local str = sub(s, pos + 1, e - 1)
      pos = e + 1
      return str
    elseif c == 116 then
      pos = pos + 4
      return true
    elseif c == 102 then
      pos = pos + 5
      return false
    else
      local _, e = find(s, "^-?[0-9.eE+-]+", pos)
      local n = tonumber(sub(s, pos, e))
      pos = e + 1
      return n
    end
  end
  return value()
end

local function make_batch(round, count)
  local batch = {}
  for i = 0, count - 1 do
    local id = round * count + i
    batch[#batch + 1] = {id = id, name = "user" .. id, score = id % 97,
                         active = id % 3 == 0, tags = {"t" .. id % 5, "g" .. id % 7}}
  end
  return batch
end

local function sum_batch(batch)
  local total = 0
  for _, r in ipairs(batch) do
    total = total + r.id + r.score + #r.tags
    if r.active then total = total + 1 end
  end
  return total
end

local total, chars = 0, 0
for round = 0, 199 do
  local text = encode(make_batch(round, 1000))
  chars = chars + #text
  total = total + sum_batch(decode(text))
end
print(total .. " " .. chars)
