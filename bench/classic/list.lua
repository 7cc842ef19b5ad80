-- List: the Takeuchi-style tail function over linked lists of element
-- objects; recursion and list walks.
local Element = {}
Element.__index = Element
function Element.new(value) return setmetatable({value = value, next = nil}, Element) end
function Element:length()
  if self.next == nil then return 1 end
  return 1 + self.next:length()
end

local ListBenchmark = {}
ListBenchmark.__index = ListBenchmark
function ListBenchmark.new() return setmetatable({}, ListBenchmark) end
function ListBenchmark:make_list(length)
  if length == 0 then return nil end
  local e = Element.new(length)
  e.next = self:make_list(length - 1)
  return e
end
function ListBenchmark:is_shorter_than(x, y)
  local x_tail, y_tail = x, y
  while y_tail ~= nil do
    if x_tail == nil then return true end
    x_tail = x_tail.next
    y_tail = y_tail.next
  end
  return false
end
function ListBenchmark:tail(x, y, z)
  if self:is_shorter_than(y, x) then
    return self:tail(self:tail(x.next, y, z), self:tail(y.next, z, x), self:tail(z.next, x, y))
  end
  return z
end
function ListBenchmark:run()
  local result = self:tail(self:make_list(15), self:make_list(10), self:make_list(6))
  return result:length()
end

local total = 0
local b = ListBenchmark.new()
for _ = 1, 300 do
  local length = b:run()
  if length ~= 10 then error("List gave " .. length) end
  total = total + length
end
print("List " .. total)
