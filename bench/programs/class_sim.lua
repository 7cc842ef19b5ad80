local Entity = {}
Entity.__index = Entity
function Entity.new(cls, name, hp)
  local e = setmetatable({name = name, hp = hp, pos = 0}, cls)
  return e
end
function Entity:describe()
  return self.name .. ":" .. self.hp
end
function Entity:step(world)
  self.pos = self.pos + 1
end
local Monster = setmetatable({}, {__index = Entity})
Monster.__index = Monster
function Monster.new(name, hp)
  local m = Entity.new(Monster, name, hp)
  m.power = 1
  return m
end
function Monster:step(world)
  self.pos = self.pos + self.power
  world.log[self.name] = self.pos
end
local Hero = setmetatable({}, {__index = Entity})
Hero.__index = Hero
function Hero.new(name, hp)
  local h = Entity.new(Hero, name, hp)
  h.xp = 0
  return h
end
function Hero:step(world)
  self.xp = self.xp + 1
  world.log[self.name] = self.xp
end
local World = {}
World.__index = World
function World.new()
  return setmetatable({log = {}, things = {}}, World)
end
function World:run(ticks)
  for _ = 1, ticks do
    for _, e in ipairs(self.things) do
      e:step(self)
    end
  end
end
local w = World.new()
for i = 0, 49 do
  if i % 2 == 0 then
    w.things[#w.things + 1] = Monster.new("m" .. i, 10)
  else
    w.things[#w.things + 1] = Hero.new("h" .. i, 20)
  end
end
w:run(20000)
print(w.log["m0"] .. " " .. w.log["h1"] .. " " .. w.things[4]:describe())
