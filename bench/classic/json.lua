-- Json: a small JSON parser written in the language itself, reading a fixed
-- catalog text character by character into value objects, then walking the
-- tree for a checksum.
local function class(base)
  local c = {}
  c.__index = c
  if base then setmetatable(c, {__index = base}) end
  return c
end

local JsonValue = class()
function JsonValue:is_object() return false end
function JsonValue:is_array() return false end
function JsonValue:weight() return 1 end

local JsonLiteral = class(JsonValue)
function JsonLiteral.new(text) return setmetatable({text = text}, JsonLiteral) end
function JsonLiteral:weight() return 1 + #self.text end

local JsonNumber = class(JsonValue)
function JsonNumber.new(text) return setmetatable({text = text}, JsonNumber) end
function JsonNumber:weight() return 2 + #self.text end

local JsonString = class(JsonValue)
function JsonString.new(text) return setmetatable({text = text}, JsonString) end
function JsonString:weight() return 3 + #self.text end

local JsonArray = class(JsonValue)
function JsonArray.new() return setmetatable({values = {}}, JsonArray) end
function JsonArray:add(value)
  local values = self.values
  values[#values + 1] = value
end
function JsonArray:is_array() return true end
function JsonArray:weight()
  local total = 4
  for _, v in ipairs(self.values) do total = total + v:weight() end
  return total
end

local JsonObject = class(JsonValue)
function JsonObject.new() return setmetatable({names = {}, values = {}, table = {}}, JsonObject) end
function JsonObject:add(name, value)
  local names = self.names
  self.table[name] = #names + 1
  names[#names + 1] = name
  self.values[#self.values + 1] = value
end
function JsonObject:get(name)
  local i = self.table[name]
  if i == nil then return nil end
  return self.values[i]
end
function JsonObject:is_object() return true end
function JsonObject:weight()
  local total = 5
  local values = self.values
  for i, name in ipairs(self.names) do
    total = total + #name + values[i]:weight()
  end
  return total
end

local TRUE = JsonLiteral.new("true")
local FALSE = JsonLiteral.new("false")
local NULL = JsonLiteral.new("null")
local function is_digit(c) return c ~= nil and c >= "0" and c <= "9" end

local JsonParser = class()
function JsonParser.new(text)
  return setmetatable({input = text, size = #text, index = 0, line = 1, column = 0, current = nil,
    capture_buffer = "", capture_start = -1}, JsonParser)
end
function JsonParser:parse()
  self:read()
  self:skip_white_space()
  local result = self:read_value()
  self:skip_white_space()
  if self.current ~= nil then error(self:error("end of input")) end
  return result
end
function JsonParser:read_value()
  local c = self.current
  if c == "n" then
    return self:read_literal("null", NULL)
  elseif c == "t" then
    return self:read_literal("true", TRUE)
  elseif c == "f" then
    return self:read_literal("false", FALSE)
  elseif c == '"' then
    return JsonString.new(self:read_string_internal())
  elseif c == "[" then
    return self:read_array()
  elseif c == "{" then
    return self:read_object()
  elseif c == "-" or is_digit(c) then
    return self:read_number()
  end
  error(self:error("value"))
end
function JsonParser:read_array()
  self:read()
  local array = JsonArray.new()
  self:skip_white_space()
  if self:read_char("]") then return array end
  local more = true
  while more do
    self:skip_white_space()
    array:add(self:read_value())
    self:skip_white_space()
    more = self:read_char(",")
  end
  if not self:read_char("]") then error(self:error("',' or ']'")) end
  return array
end
function JsonParser:read_object()
  self:read()
  local object = JsonObject.new()
  self:skip_white_space()
  if self:read_char("}") then return object end
  local more = true
  while more do
    self:skip_white_space()
    if self.current ~= '"' then error(self:error("name")) end
    local name = self:read_string_internal()
    self:skip_white_space()
    if not self:read_char(":") then error(self:error("':'")) end
    self:skip_white_space()
    object:add(name, self:read_value())
    self:skip_white_space()
    more = self:read_char(",")
  end
  if not self:read_char("}") then error(self:error("',' or '}'")) end
  return object
end
function JsonParser:read_literal(word, value)
  self:read()
  for i = 2, #word do
    local ch = string.sub(word, i, i)
    if not self:read_char(ch) then error(self:error("'" .. ch .. "'")) end
  end
  return value
end
function JsonParser:read_string_internal()
  self:read()
  self:start_capture()
  while self.current ~= '"' do
    local c = self.current
    if c == "\\" then
      self:pause_capture()
      self:read_escape()
      self:start_capture()
    elseif c == nil or c == "\n" then
      error(self:error("valid string character"))
    else
      self:read()
    end
  end
  local text = self:end_capture()
  self:read()
  return text
end
function JsonParser:read_escape()
  self:read()
  local c = self.current
  if c == '"' or c == "/" or c == "\\" then
    self.capture_buffer = self.capture_buffer .. c
  elseif c == "n" then
    self.capture_buffer = self.capture_buffer .. "\n"
  elseif c == "t" then
    self.capture_buffer = self.capture_buffer .. "\t"
  else
    error(self:error("valid escape sequence"))
  end
  self:read()
end
function JsonParser:read_number()
  self:start_capture()
  self:read_char("-")
  local first = self.current
  if not self:read_digit() then error(self:error("digit")) end
  if first ~= "0" then
    while self:read_digit() do end
  end
  if self:read_char(".") then
    if not self:read_digit() then error(self:error("digit")) end
    while self:read_digit() do end
  end
  if self:read_char("e") or self:read_char("E") then
    if not self:read_char("+") then self:read_char("-") end
    if not self:read_digit() then error(self:error("digit")) end
    while self:read_digit() do end
  end
  return JsonNumber.new(self:end_capture())
end
function JsonParser:read_char(ch)
  if self.current ~= ch then return false end
  self:read()
  return true
end
function JsonParser:read_digit()
  if not is_digit(self.current) then return false end
  self:read()
  return true
end
function JsonParser:skip_white_space()
  local c = self.current
  while c == " " or c == "\n" or c == "\t" do
    self:read()
    c = self.current
  end
end
function JsonParser:read()
  if self.current == "\n" then
    self.line = self.line + 1
    self.column = 0
  end
  self.index = self.index + 1
  self.column = self.column + 1
  if self.index <= self.size then
    self.current = string.sub(self.input, self.index, self.index)
  else
    self.current = nil
  end
end
function JsonParser:start_capture() self.capture_start = self.index end
function JsonParser:pause_capture()
  self.capture_buffer = self.capture_buffer .. string.sub(self.input, self.capture_start, self.index - 1)
  self.capture_start = -1
end
function JsonParser:end_capture()
  local rest = string.sub(self.input, self.capture_start, self.index - 1)
  self.capture_start = -1
  if self.capture_buffer == "" then return rest end
  local captured = self.capture_buffer .. rest
  self.capture_buffer = ""
  return captured
end
function JsonParser:error(expected)
  return "Expected " .. expected .. " at " .. self.line .. ":" .. self.column
end

local TEXT = table.concat({
  "{\"version\": 3, \"title\": \"catalog\\tof items\", \"scale\": 0.0015, \"items\": [",
  "{\"id\": 1000, \"name\": \"omega gamma\", \"price\": \"203.83\", \"tags\": [], \"stock\": {\"count\": 9, \"warehouse\": \"theta\", \"ratio\": -0.002}, \"active\": true, \"note\": null},",
  "{\"id\": 1001, \"name\": \"theta delta\", \"price\": \"20.11\", \"tags\": [\"kappa\", \"beta\", \"delta\"], \"stock\": {\"count\": 11, \"warehouse\": \"theta\", \"ratio\": -0.007}, \"active\": true, \"note\": \"line \\\"1\\\"\\\\path/delta\"},",
  "{\"id\": 1002, \"name\": \"lambda alpha\", \"price\": \"296.74\", \"tags\": [\"alpha\", \"delta\", \"alpha\"], \"stock\": {\"count\": 71, \"warehouse\": \"gamma\", \"ratio\": -0.005}, \"active\": true, \"note\": \"line \\\"2\\\"\\\\path/lambda\"},",
  "{\"id\": 1003, \"name\": \"sigma theta\", \"price\": \"418.87\", \"tags\": [\"beta\"], \"stock\": {\"count\": 74, \"warehouse\": \"lambda\", \"ratio\": -0.004}, \"active\": true, \"note\": \"line \\\"3\\\"\\\\path/beta\"},",
  "{\"id\": 1004, \"name\": \"lambda alpha\", \"price\": \"317.26\", \"tags\": [\"theta\", \"kappa\", \"omega\"], \"stock\": {\"count\": 59, \"warehouse\": \"lambda\", \"ratio\": -0.008}, \"active\": true, \"note\": null},",
  "{\"id\": 1005, \"name\": \"gamma delta\", \"price\": \"42.73\", \"tags\": [\"theta\", \"zeta\"], \"stock\": {\"count\": 43, \"warehouse\": \"zeta\", \"ratio\": -0.005}, \"active\": false, \"note\": null},",
  "{\"id\": 1006, \"name\": \"theta kappa\", \"price\": \"85.96\", \"tags\": [\"gamma\", \"zeta\"], \"stock\": {\"count\": 53, \"warehouse\": \"alpha\", \"ratio\": -0.002}, \"active\": false, \"note\": \"line \\\"6\\\"\\\\path/omega\"},",
  "{\"id\": 1007, \"name\": \"omega omega\", \"price\": \"305.63\", \"tags\": [\"zeta\", \"beta\", \"beta\", \"sigma\"], \"stock\": {\"count\": 60, \"warehouse\": \"beta\", \"ratio\": -0.001}, \"active\": false, \"note\": \"line \\\"7\\\"\\\\path/lambda\"},",
  "{\"id\": 1008, \"name\": \"zeta sigma\", \"price\": \"367.49\", \"tags\": [\"alpha\", \"zeta\"], \"stock\": {\"count\": 45, \"warehouse\": \"gamma\", \"ratio\": -0.002}, \"active\": true, \"note\": null},",
  "{\"id\": 1009, \"name\": \"sigma gamma\", \"price\": \"379.31\", \"tags\": [\"kappa\", \"zeta\", \"beta\"], \"stock\": {\"count\": 21, \"warehouse\": \"zeta\", \"ratio\": -0.007}, \"active\": false, \"note\": \"line \\\"9\\\"\\\\path/kappa\"},",
  "{\"id\": 1010, \"name\": \"theta sigma\", \"price\": \"362.53\", \"tags\": [\"kappa\", \"delta\"], \"stock\": {\"count\": 19, \"warehouse\": \"beta\", \"ratio\": -0.003}, \"active\": true, \"note\": \"line \\\"10\\\"\\\\path/alpha\"},",
  "{\"id\": 1011, \"name\": \"zeta lambda\", \"price\": \"94.33\", \"tags\": [\"alpha\", \"gamma\"], \"stock\": {\"count\": 53, \"warehouse\": \"theta\", \"ratio\": -0.006}, \"active\": false, \"note\": \"line \\\"11\\\"\\\\path/gamma\"},",
  "{\"id\": 1012, \"name\": \"theta lambda\", \"price\": \"336.86\", \"tags\": [], \"stock\": {\"count\": 58, \"warehouse\": \"theta\", \"ratio\": -0.007}, \"active\": true, \"note\": \"line \\\"12\\\"\\\\path/zeta\"},",
  "{\"id\": 1013, \"name\": \"kappa alpha\", \"price\": \"98.08\", \"tags\": [\"zeta\"], \"stock\": {\"count\": 20, \"warehouse\": \"beta\", \"ratio\": -0.006}, \"active\": false, \"note\": null},",
  "{\"id\": 1014, \"name\": \"lambda gamma\", \"price\": \"275.12\", \"tags\": [\"lambda\", \"alpha\"], \"stock\": {\"count\": 9, \"warehouse\": \"delta\", \"ratio\": -0.007}, \"active\": true, \"note\": null},",
  "{\"id\": 1015, \"name\": \"omega lambda\", \"price\": \"187.60\", \"tags\": [], \"stock\": {\"count\": 14, \"warehouse\": \"zeta\", \"ratio\": -0.008}, \"active\": true, \"note\": \"line \\\"15\\\"\\\\path/gamma\"},",
  "{\"id\": 1016, \"name\": \"beta omega\", \"price\": \"380.33\", \"tags\": [\"gamma\", \"theta\", \"alpha\"], \"stock\": {\"count\": 26, \"warehouse\": \"theta\", \"ratio\": -0.006}, \"active\": true, \"note\": \"line \\\"16\\\"\\\\path/alpha\"},",
  "{\"id\": 1017, \"name\": \"theta sigma\", \"price\": \"330.11\", \"tags\": [\"theta\", \"omega\"], \"stock\": {\"count\": 21, \"warehouse\": \"omega\", \"ratio\": -0.004}, \"active\": false, \"note\": \"line \\\"17\\\"\\\\path/omega\"},",
  "{\"id\": 1018, \"name\": \"delta lambda\", \"price\": \"416.97\", \"tags\": [\"delta\"], \"stock\": {\"count\": 51, \"warehouse\": \"delta\", \"ratio\": -0.004}, \"active\": false, \"note\": \"line \\\"18\\\"\\\\path/alpha\"},",
  "{\"id\": 1019, \"name\": \"alpha sigma\", \"price\": \"242.33\", \"tags\": [\"lambda\"], \"stock\": {\"count\": 44, \"warehouse\": \"zeta\", \"ratio\": -0.006}, \"active\": false, \"note\": \"line \\\"19\\\"\\\\path/delta\"},",
  "{\"id\": 1020, \"name\": \"beta delta\", \"price\": \"241.25\", \"tags\": [\"delta\", \"zeta\"], \"stock\": {\"count\": 79, \"warehouse\": \"lambda\", \"ratio\": -0.001}, \"active\": true, \"note\": \"line \\\"20\\\"\\\\path/beta\"},",
  "{\"id\": 1021, \"name\": \"beta kappa\", \"price\": \"401.91\", \"tags\": [\"zeta\"], \"stock\": {\"count\": 22, \"warehouse\": \"kappa\", \"ratio\": -0.006}, \"active\": true, \"note\": \"line \\\"21\\\"\\\\path/kappa\"},",
  "{\"id\": 1022, \"name\": \"zeta kappa\", \"price\": \"381.10\", \"tags\": [\"gamma\"], \"stock\": {\"count\": 16, \"warehouse\": \"alpha\", \"ratio\": -0.003}, \"active\": false, \"note\": \"line \\\"22\\\"\\\\path/gamma\"},",
  "{\"id\": 1023, \"name\": \"lambda lambda\", \"price\": \"243.84\", \"tags\": [\"gamma\", \"theta\"], \"stock\": {\"count\": 70, \"warehouse\": \"gamma\", \"ratio\": -0.001}, \"active\": true, \"note\": \"line \\\"23\\\"\\\\path/beta\"}",
  "], \"empty\": {}, \"none\": []}",
}, "\n")

local total, doc, items = 0, nil, nil
for _ = 1, 500 do
  doc = JsonParser.new(TEXT):parse()
  items = doc:get("items")
  if not doc:is_object() or not items:is_array() or #items.values ~= 24 then error("Json parsed wrongly") end
  total = total + doc:weight()
end
print("Json " .. total .. " " .. #doc:get("title").text .. " " .. items.values[24]:get("price").text)
