-- Richards: an operating-system task scheduler simulation. Tasks of four
-- kinds pass packets through queues; the counts prove the schedule.
-- LuaJIT has no bitwise operators and Lua 5.4 no bit library.
local band, bor, bxor, rshift
if bit then
  band, bor, bxor, rshift = bit.band, bit.bor, bit.bxor, bit.rshift
else
  band, bor, bxor, rshift = load([[return function(a, b) return a & b end, function(a, b) return a | b end,
    function(a, b) return a ~ b end, function(a, b) return a >> b end]])()
end
local ID_IDLE, ID_WORKER, ID_HANDLER_A, ID_HANDLER_B, ID_DEVICE_A, ID_DEVICE_B = 0, 1, 2, 3, 4, 5
local KIND_DEVICE, KIND_WORK = 0, 1
local DATA_SIZE = 4
local STATE_RUNNING, STATE_RUNNABLE, STATE_SUSPENDED, STATE_HELD = 0, 1, 2, 4
local STATE_SUSPENDED_RUNNABLE, STATE_NOT_HELD = 3, -5
-- A state is three bits: tables of its eight values (read at state + 1)
-- spare the hot paths a call per bitwise operation.
local WITH_HELD, WITHOUT_HELD, WITH_SUSPENDED, WITH_RUNNABLE, HAS_HELD = {}, {}, {}, {}, {}
for s = 0, 7 do
  WITH_HELD[s + 1] = bor(s, STATE_HELD)
  WITHOUT_HELD[s + 1] = band(s, STATE_NOT_HELD)
  WITH_SUSPENDED[s + 1] = bor(s, STATE_SUSPENDED)
  WITH_RUNNABLE[s + 1] = bor(s, STATE_RUNNABLE)
  HAS_HELD[s + 1] = band(s, STATE_HELD) ~= 0
end

local function class(base)
  local c = {}
  c.__index = c
  if base then setmetatable(c, {__index = base}) end
  return c
end

local Packet = class()
function Packet.new(link, id, kind)
  return setmetatable({link = link, id = id, kind = kind, a1 = 0, a2 = {0, 0, 0, 0}}, Packet)
end
function Packet:add_to(queue)
  self.link = nil
  if queue == nil then return self end
  local last = queue
  local peek = last.link
  while peek ~= nil do
    last = peek
    peek = last.link
  end
  last.link = self
  return queue
end

local TaskControlBlock = class()
function TaskControlBlock.new(link, id, priority, queue, task)
  local state = STATE_SUSPENDED_RUNNABLE
  if queue == nil then state = STATE_SUSPENDED end
  return setmetatable({link = link, id = id, priority = priority, queue = queue, task = task, state = state},
    TaskControlBlock)
end
function TaskControlBlock:set_running() self.state = STATE_RUNNING end
function TaskControlBlock:mark_as_not_held() self.state = WITHOUT_HELD[self.state + 1] end
function TaskControlBlock:mark_as_held() self.state = WITH_HELD[self.state + 1] end
function TaskControlBlock:is_held_or_suspended()
  return HAS_HELD[self.state + 1] or self.state == STATE_SUSPENDED
end
function TaskControlBlock:mark_as_suspended() self.state = WITH_SUSPENDED[self.state + 1] end
function TaskControlBlock:mark_as_runnable() self.state = WITH_RUNNABLE[self.state + 1] end
function TaskControlBlock:run()
  local packet = nil
  if self.state == STATE_SUSPENDED_RUNNABLE then
    packet = self.queue
    self.queue = packet.link
    if self.queue == nil then self.state = STATE_RUNNING else self.state = STATE_RUNNABLE end
  end
  return self.task:run(packet)
end
function TaskControlBlock:check_priority_add(task, packet)
  if self.queue == nil then
    self.queue = packet
    self:mark_as_runnable()
    if self.priority > task.priority then return self end
  else
    self.queue = packet:add_to(self.queue)
  end
  return task
end

local Task = class()
function Task.init(t, scheduler) t.scheduler = scheduler end

local IdleTask = class(Task)
function IdleTask.new(scheduler, v1, count)
  local t = setmetatable({}, IdleTask)
  Task.init(t, scheduler)
  t.v1 = v1
  t.count = count
  return t
end
function IdleTask:run(packet)
  self.count = self.count - 1
  if self.count == 0 then return self.scheduler:hold_current() end
  if band(self.v1, 1) == 0 then
    self.v1 = rshift(self.v1, 1)
    return self.scheduler:release(ID_DEVICE_A)
  end
  self.v1 = bxor(rshift(self.v1, 1), 53256)
  return self.scheduler:release(ID_DEVICE_B)
end

local DeviceTask = class(Task)
function DeviceTask.new(scheduler)
  local t = setmetatable({}, DeviceTask)
  Task.init(t, scheduler)
  t.v1 = nil
  return t
end
function DeviceTask:run(packet)
  if packet == nil then
    if self.v1 == nil then return self.scheduler:suspend_current() end
    local v = self.v1
    self.v1 = nil
    return self.scheduler:queue(v)
  end
  self.v1 = packet
  return self.scheduler:hold_current()
end

local WorkerTask = class(Task)
function WorkerTask.new(scheduler, v1, v2)
  local t = setmetatable({}, WorkerTask)
  Task.init(t, scheduler)
  t.v1 = v1
  t.v2 = v2
  return t
end
function WorkerTask:run(packet)
  if packet == nil then return self.scheduler:suspend_current() end
  if self.v1 == ID_HANDLER_A then self.v1 = ID_HANDLER_B else self.v1 = ID_HANDLER_A end
  packet.id = self.v1
  packet.a1 = 0
  local data = packet.a2
  for i = 1, DATA_SIZE do
    self.v2 = self.v2 + 1
    if self.v2 > 26 then self.v2 = 1 end
    data[i] = self.v2
  end
  return self.scheduler:queue(packet)
end

local HandlerTask = class(Task)
function HandlerTask.new(scheduler)
  local t = setmetatable({}, HandlerTask)
  Task.init(t, scheduler)
  t.v1 = nil
  t.v2 = nil
  return t
end
function HandlerTask:run(packet)
  if packet ~= nil then
    if packet.kind == KIND_WORK then
      self.v1 = packet:add_to(self.v1)
    else
      self.v2 = packet:add_to(self.v2)
    end
  end
  if self.v1 ~= nil then
    local count = self.v1.a1
    if count < DATA_SIZE then
      if self.v2 ~= nil then
        local v = self.v2
        self.v2 = v.link
        local work = self.v1
        v.a1 = work.a2[count + 1]
        work.a1 = count + 1
        return self.scheduler:queue(v)
      end
    else
      local v = self.v1
      self.v1 = v.link
      return self.scheduler:queue(v)
    end
  end
  return self.scheduler:suspend_current()
end

local Scheduler = class()
function Scheduler.new()
  return setmetatable({queue_count = 0, hold_count = 0, blocks = {}, list = nil, current_tcb = nil,
    current_id = nil}, Scheduler)
end
function Scheduler:add_idle_task(id, priority, queue, count)
  self:add_running_task(id, priority, queue, IdleTask.new(self, 1, count))
end
function Scheduler:add_worker_task(id, priority, queue)
  self:add_task(id, priority, queue, WorkerTask.new(self, ID_HANDLER_A, 0))
end
function Scheduler:add_handler_task(id, priority, queue)
  self:add_task(id, priority, queue, HandlerTask.new(self))
end
function Scheduler:add_device_task(id, priority, queue)
  self:add_task(id, priority, queue, DeviceTask.new(self))
end
function Scheduler:add_running_task(id, priority, queue, task)
  self:add_task(id, priority, queue, task)
  self.current_tcb:set_running()
end
function Scheduler:add_task(id, priority, queue, task)
  self.current_tcb = TaskControlBlock.new(self.list, id, priority, queue, task)
  self.list = self.current_tcb
  self.blocks[id] = self.current_tcb
end
function Scheduler:schedule()
  local tcb = self.list
  while tcb ~= nil do
    if tcb:is_held_or_suspended() then
      tcb = tcb.link
    else
      self.current_tcb = tcb
      self.current_id = tcb.id
      tcb = tcb:run()
    end
  end
  self.current_tcb = nil
end
function Scheduler:release(id)
  local tcb = self.blocks[id]
  if tcb == nil then return tcb end
  tcb:mark_as_not_held()
  if tcb.priority > self.current_tcb.priority then return tcb end
  return self.current_tcb
end
function Scheduler:hold_current()
  self.hold_count = self.hold_count + 1
  local tcb = self.current_tcb
  tcb:mark_as_held()
  return tcb.link
end
function Scheduler:suspend_current()
  local tcb = self.current_tcb
  tcb:mark_as_suspended()
  return tcb
end
function Scheduler:queue(packet)
  local tcb = self.blocks[packet.id]
  if tcb == nil then return tcb end
  self.queue_count = self.queue_count + 1
  packet.link = nil
  packet.id = self.current_id
  return tcb:check_priority_add(self.current_tcb, packet)
end

local function run_richards(count)
  local s = Scheduler.new()
  s:add_idle_task(ID_IDLE, 0, nil, count)
  local queue = Packet.new(nil, ID_WORKER, KIND_WORK)
  queue = Packet.new(queue, ID_WORKER, KIND_WORK)
  s:add_worker_task(ID_WORKER, 1000, queue)
  queue = Packet.new(nil, ID_DEVICE_A, KIND_DEVICE)
  queue = Packet.new(queue, ID_DEVICE_A, KIND_DEVICE)
  queue = Packet.new(queue, ID_DEVICE_A, KIND_DEVICE)
  s:add_handler_task(ID_HANDLER_A, 2000, queue)
  queue = Packet.new(nil, ID_DEVICE_B, KIND_DEVICE)
  queue = Packet.new(queue, ID_DEVICE_B, KIND_DEVICE)
  queue = Packet.new(queue, ID_DEVICE_B, KIND_DEVICE)
  s:add_handler_task(ID_HANDLER_B, 3000, queue)
  s:add_device_task(ID_DEVICE_A, 4000, nil)
  s:add_device_task(ID_DEVICE_B, 5000, nil)
  s:schedule()
  return s
end

local queued, held = 0, 0
for _ = 1, 10 do
  local s = run_richards(10000)
  if s.queue_count ~= 23246 or s.hold_count ~= 9297 then
    error("Richards gave " .. s.queue_count .. " " .. s.hold_count)
  end
  queued = queued + s.queue_count
  held = held + s.hold_count
end
print("Richards " .. queued .. " " .. held)
