-- Havlak: loop recognition. Builds a generated control-flow graph of nested
-- loops and finds its loop nesting forest with union-find, many times over.
-- Block names and depth-first numbers count from 0; arrays they index are
-- read at number + 1.
local function class(base)
  local c = {}
  c.__index = c
  if base then setmetatable(c, {__index = base}) end
  return c
end

local BasicBlock = class()
function BasicBlock.new(name) return setmetatable({name = name, in_edges = {}, out_edges = {}}, BasicBlock) end
function BasicBlock:add_out_edge(block) self.out_edges[#self.out_edges + 1] = block end
function BasicBlock:add_in_edge(block) self.in_edges[#self.in_edges + 1] = block end

local ControlFlowGraph = class()
function ControlFlowGraph.new()
  return setmetatable({blocks = {}, size = 0, node_count = 0, start_node = nil, edges = {}},
    ControlFlowGraph)
end
function ControlFlowGraph:create_node(name)
  local blocks = self.blocks
  while self.size <= name do
    self.size = self.size + 1
    blocks[self.size] = false
  end
  local node = blocks[name + 1]
  if not node then
    node = BasicBlock.new(name)
    blocks[name + 1] = node
    self.node_count = self.node_count + 1
    if self.node_count == 1 then self.start_node = node end
  end
  return node
end
function ControlFlowGraph:add_edge(from_name, to_name)
  local src = self:create_node(from_name)
  local dst = self:create_node(to_name)
  src:add_out_edge(dst)
  dst:add_in_edge(src)
  self.edges[#self.edges + 1] = {src, dst}
end
function ControlFlowGraph:num_nodes() return self.node_count end

local SimpleLoop = class()
function SimpleLoop.new(header, is_reducible)
  local loop = setmetatable({blocks = {}, children = {}, parent = nil, header = nil, is_root = false,
    is_reducible = is_reducible, counter = 0, nesting_level = 0, depth_level = 0}, SimpleLoop)
  if header ~= nil then loop:set_header(header) end
  return loop
end
function SimpleLoop:add_node(block) self.blocks[#self.blocks + 1] = block end
function SimpleLoop:add_child_loop(loop) self.children[#self.children + 1] = loop end
function SimpleLoop:set_parent(parent)
  self.parent = parent
  parent:add_child_loop(self)
end
function SimpleLoop:set_header(block)
  self:add_node(block)
  self.header = block
end
function SimpleLoop:set_nesting_level(level)
  self.nesting_level = level
  if level == 0 then self.is_root = true end
end

local LoopStructureGraph = class()
function LoopStructureGraph.new()
  local root = SimpleLoop.new(nil, true)
  root:set_nesting_level(0)
  root.counter = 0
  return setmetatable({root = root, loop_counter = 1, loops = {root}}, LoopStructureGraph)
end
function LoopStructureGraph:create_new_loop(block, is_reducible)
  local loop = SimpleLoop.new(block, is_reducible)
  loop.counter = self.loop_counter
  self.loop_counter = self.loop_counter + 1
  self.loops[#self.loops + 1] = loop
  return loop
end
function LoopStructureGraph:calculate_nesting_level()
  for _, loop in ipairs(self.loops) do
    if not loop.is_root and loop.parent == nil then loop:set_parent(self.root) end
  end
  self:nesting_level_rec(self.root, 0)
end
function LoopStructureGraph:nesting_level_rec(loop, depth)
  loop.depth_level = depth
  for _, child in ipairs(loop.children) do
    self:nesting_level_rec(child, depth + 1)
    loop:set_nesting_level(math.max(loop.nesting_level, 1 + child.nesting_level))
  end
end
function LoopStructureGraph:num_loops() return #self.loops end

local UnionFindNode = class()
function UnionFindNode.new()
  return setmetatable({parent = nil, block = nil, loop = nil, dfs_number = 0}, UnionFindNode)
end
function UnionFindNode:init_node(block, dfs_number)
  self.parent = self
  self.block = block
  self.dfs_number = dfs_number
  self.loop = nil
end
-- The set's representative, with the path to it compressed.
function UnionFindNode:find_set()
  local path = {}
  local node = self
  while node ~= node.parent do
    if node.parent ~= node.parent.parent then path[#path + 1] = node end
    node = node.parent
  end
  for _, n in ipairs(path) do n.parent = node.parent end
  return node
end
function UnionFindNode:union(other) self.parent = other end

local BB_NONHEADER, BB_REDUCIBLE, BB_SELF, BB_IRREDUCIBLE, BB_DEAD = 1, 2, 3, 4, 5
local UNVISITED = 2147483647
local MAX_NON_BACK_PREDS = 32768

-- An integer set that keeps the order of insertion.
local IntSet = class()
function IntSet.new() return setmetatable({items = {}, seen = {}}, IntSet) end
function IntSet:add(n)
  if not self.seen[n] then
    self.seen[n] = true
    self.items[#self.items + 1] = n
  end
end
function IntSet:size() return #self.items end

local HavlakLoopFinder = class()
function HavlakLoopFinder.new(cfg, lsg)
  return setmetatable({cfg = cfg, lsg = lsg, non_back_preds = {}, back_preds = {}, number = {}, header = {},
    type = {}, last = {}, nodes = {}}, HavlakLoopFinder)
end
function HavlakLoopFinder:is_ancestor(w, v)
  return w <= v and v <= self.last[w + 1]
end
-- Numbers the blocks in depth-first preorder from the start node; last[i]
-- is the largest number below block i. An explicit stack keeps deep graphs
-- off the call stack.
function HavlakLoopFinder:do_dfs(start)
  local nodes, number, last = self.nodes, self.number, self.last
  nodes[1]:init_node(start, 0)
  number[start.name + 1] = 0
  local stack, ids, edge = {start}, {0}, {0}
  local top = 1
  local last_id = 0
  while top > 0 do
    local node = stack[top]
    local ei = edge[top]
    if ei < #node.out_edges then
      edge[top] = ei + 1
      local target = node.out_edges[ei + 1]
      if number[target.name + 1] == UNVISITED then
        last_id = last_id + 1
        nodes[last_id + 1]:init_node(target, last_id)
        number[target.name + 1] = last_id
        top = top + 1
        stack[top] = target
        ids[top] = last_id
        edge[top] = 0
      end
    else
      last[ids[top] + 1] = last_id
      stack[top] = nil
      ids[top] = nil
      edge[top] = nil
      top = top - 1
    end
  end
  return last_id
end
function HavlakLoopFinder:identify_edges(size)
  local number, nodes, header, type = self.number, self.nodes, self.header, self.type
  for i = 1, size do number[i] = UNVISITED end
  self:do_dfs(self.cfg.start_node)
  for w = 0, size - 1 do
    header[w + 1] = 0
    type[w + 1] = BB_NONHEADER
    local block = nodes[w + 1].block
    if block == nil then
      type[w + 1] = BB_DEAD
    else
      self:process_edges(block, w)
    end
  end
end
function HavlakLoopFinder:process_edges(block, w)
  local number = self.number
  for _, pred in ipairs(block.in_edges) do
    local v = number[pred.name + 1]
    if v ~= UNVISITED then
      if self:is_ancestor(w, v) then
        local preds = self.back_preds[w + 1]
        preds[#preds + 1] = v
      else
        self.non_back_preds[w + 1]:add(v)
      end
    end
  end
end
function HavlakLoopFinder:find_loops()
  if self.cfg.start_node == nil then return end
  local size = self.cfg.size
  local non_back_preds, back_preds, number = self.non_back_preds, self.back_preds, self.number
  local header, type, last, nodes = self.header, self.type, self.last, self.nodes
  for i = 1, size do
    non_back_preds[i] = IntSet.new()
    back_preds[i] = {}
    number[i] = UNVISITED
    header[i] = 0
    type[i] = 0
    last[i] = 0
    nodes[i] = UnionFindNode.new()
  end
  self:identify_edges(size)
  header[1] = 0
  for w = size - 1, 0, -1 do
    local node_w = nodes[w + 1].block
    if node_w ~= nil then
      local pool = {}
      self:step_d(w, pool)
      local work = {}
      for i, x in ipairs(pool) do work[i] = x end
      if #pool ~= 0 then type[w + 1] = BB_REDUCIBLE end
      while #work > 0 do
        local x = table.remove(work, 1)
        if non_back_preds[x.dfs_number + 1]:size() > MAX_NON_BACK_PREDS then return end
        self:step_e(w, pool, work, x)
      end
      if #pool > 0 or type[w + 1] == BB_SELF then
        local loop = self.lsg:create_new_loop(node_w, type[w + 1] ~= BB_IRREDUCIBLE)
        self:set_loop_attribute(w, pool, loop)
      end
    end
  end
end
function HavlakLoopFinder:step_d(w, pool)
  local nodes = self.nodes
  for _, v in ipairs(self.back_preds[w + 1]) do
    if v ~= w then
      pool[#pool + 1] = nodes[v + 1]:find_set()
    else
      self.type[w + 1] = BB_SELF
    end
  end
end
local function includes(list, value)
  for _, x in ipairs(list) do
    if x == value then return true end
  end
  return false
end
function HavlakLoopFinder:step_e(w, pool, work, x)
  local nodes = self.nodes
  for _, i in ipairs(self.non_back_preds[x.dfs_number + 1].items) do
    local ydash = nodes[i + 1]:find_set()
    if not self:is_ancestor(w, ydash.dfs_number) then
      self.type[w + 1] = BB_IRREDUCIBLE
      self.non_back_preds[w + 1]:add(ydash.dfs_number)
    elseif ydash.dfs_number ~= w and not includes(pool, ydash) then
      work[#work + 1] = ydash
      pool[#pool + 1] = ydash
    end
  end
end
function HavlakLoopFinder:set_loop_attribute(w, pool, loop)
  local nodes, header = self.nodes, self.header
  local node_w = nodes[w + 1]
  node_w.loop = loop
  for _, node in ipairs(pool) do
    header[node.dfs_number + 1] = w
    node:union(node_w)
    if node.loop ~= nil then
      node.loop:set_parent(loop)
    else
      loop:add_node(node.block)
    end
  end
end

local LoopTesterApp = class()
function LoopTesterApp.new()
  return setmetatable({cfg = ControlFlowGraph.new(), lsg = LoopStructureGraph.new()}, LoopTesterApp)
end
function LoopTesterApp:build_diamond(start)
  self:build_connect(start, start + 1)
  self:build_connect(start, start + 2)
  self:build_connect(start + 1, start + 3)
  self:build_connect(start + 2, start + 3)
  return start + 3
end
function LoopTesterApp:build_connect(start, finish) self.cfg:add_edge(start, finish) end
function LoopTesterApp:build_straight(start, n)
  for i = 0, n - 1 do self:build_connect(start + i, start + i + 1) end
  return start + n
end
function LoopTesterApp:build_base_loop(from)
  local header = self:build_straight(from, 1)
  local diamond1 = self:build_diamond(header)
  local d11 = self:build_straight(diamond1, 1)
  local diamond2 = self:build_diamond(d11)
  local footer = self:build_straight(diamond2, 1)
  self:build_connect(diamond2, d11)
  self:build_connect(diamond1, header)
  self:build_connect(footer, from)
  return self:build_straight(footer, 1)
end
function LoopTesterApp:construct_simple_cfg()
  self.cfg:create_node(0)
  self:build_base_loop(0)
  self.cfg:create_node(1)
  self:build_connect(0, 2)
end
function LoopTesterApp:construct_cfg(trees, par_loops, ppar_loops, pppar_loops)
  local n = 2
  for _ = 1, trees do
    self.cfg:create_node(n + 1)
    self:build_connect(2, n + 1)
    n = n + 1
    for _ = 1, par_loops do
      local top = n
      n = self:build_straight(n, 1)
      for _ = 1, ppar_loops do
        local top2 = n
        n = self:build_straight(n, 1)
        for _ = 1, pppar_loops do n = self:build_base_loop(n) end
        local bottom2 = self:build_straight(n, 1)
        self:build_connect(n, top2)
        n = bottom2
      end
      local bottom = self:build_straight(n, 1)
      self:build_connect(n, top)
      n = bottom
    end
    self:build_connect(n, 1)
  end
end
function LoopTesterApp:find_loops(lsg) HavlakLoopFinder.new(self.cfg, lsg):find_loops() end
function LoopTesterApp:run(dummy_loops, find_loop_iterations, trees, par_loops, ppar_loops, pppar_loops)
  self:construct_simple_cfg()
  for _ = 1, dummy_loops do self:find_loops(LoopStructureGraph.new()) end
  self:construct_cfg(trees, par_loops, ppar_loops, pppar_loops)
  self:find_loops(self.lsg)
  for _ = 1, find_loop_iterations do self:find_loops(LoopStructureGraph.new()) end
  self.lsg:calculate_nesting_level()
  return {self.lsg:num_loops(), self.cfg:num_nodes(), self.lsg.root.nesting_level}
end

local result = LoopTesterApp.new():run(10, 40, 3, 5, 5, 4)
print("Havlak " .. result[1] .. " " .. result[2] .. " " .. result[3])
