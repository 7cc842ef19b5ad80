# Havlak: loop recognition. Builds a generated control-flow graph of nested
# loops and finds its loop nesting forest with union-find, many times over.


class BasicBlock:
    def __init__(self, name):
        self.name = name
        self.in_edges = []
        self.out_edges = []

    def add_out_edge(self, block):
        self.out_edges.append(block)

    def add_in_edge(self, block):
        self.in_edges.append(block)


class ControlFlowGraph:
    def __init__(self):
        self.blocks = []
        self.node_count = 0
        self.start_node = None
        self.edges = []

    def create_node(self, name):
        blocks = self.blocks
        while len(blocks) <= name:
            blocks.append(None)
        node = blocks[name]
        if node is None:
            node = BasicBlock(name)
            blocks[name] = node
            self.node_count += 1
            if self.node_count == 1:
                self.start_node = node
        return node

    def add_edge(self, from_name, to_name):
        src = self.create_node(from_name)
        dst = self.create_node(to_name)
        src.add_out_edge(dst)
        dst.add_in_edge(src)
        self.edges.append([src, dst])

    def num_nodes(self):
        return self.node_count


class SimpleLoop:
    def __init__(self, header, is_reducible):
        self.blocks = []
        self.children = []
        self.parent = None
        self.header = None
        self.is_root = False
        self.is_reducible = is_reducible
        self.counter = 0
        self.nesting_level = 0
        self.depth_level = 0
        if header is not None:
            self.set_header(header)

    def add_node(self, block):
        self.blocks.append(block)

    def add_child_loop(self, loop):
        self.children.append(loop)

    def set_parent(self, parent):
        self.parent = parent
        parent.add_child_loop(self)

    def set_header(self, block):
        self.add_node(block)
        self.header = block

    def set_nesting_level(self, level):
        self.nesting_level = level
        if level == 0:
            self.is_root = True


class LoopStructureGraph:
    def __init__(self):
        root = SimpleLoop(None, True)
        root.set_nesting_level(0)
        root.counter = 0
        self.root = root
        self.loop_counter = 1
        self.loops = [root]

    def create_new_loop(self, block, is_reducible):
        loop = SimpleLoop(block, is_reducible)
        loop.counter = self.loop_counter
        self.loop_counter += 1
        self.loops.append(loop)
        return loop

    def calculate_nesting_level(self):
        for loop in self.loops:
            if not loop.is_root and loop.parent is None:
                loop.set_parent(self.root)
        self.nesting_level_rec(self.root, 0)

    def nesting_level_rec(self, loop, depth):
        loop.depth_level = depth
        for child in loop.children:
            self.nesting_level_rec(child, depth + 1)
            loop.set_nesting_level(max(loop.nesting_level, 1 + child.nesting_level))

    def num_loops(self):
        return len(self.loops)


class UnionFindNode:
    def __init__(self):
        self.parent = None
        self.block = None
        self.loop = None
        self.dfs_number = 0

    def init_node(self, block, dfs_number):
        self.parent = self
        self.block = block
        self.dfs_number = dfs_number
        self.loop = None

    def find_set(self):
        """The set's representative, with the path to it compressed."""
        path = []
        node = self
        while node is not node.parent:
            if node.parent is not node.parent.parent:
                path.append(node)
            node = node.parent
        for n in path:
            n.parent = node.parent
        return node

    def union(self, other):
        self.parent = other


BB_NONHEADER = 1
BB_REDUCIBLE = 2
BB_SELF = 3
BB_IRREDUCIBLE = 4
BB_DEAD = 5
UNVISITED = 2147483647
MAX_NON_BACK_PREDS = 32768


class IntSet:
    """An integer set that keeps the order of insertion."""

    def __init__(self):
        self.items = []
        self.seen = {}

    def add(self, n):
        seen = self.seen
        if n not in seen:
            seen[n] = True
            self.items.append(n)

    def size(self):
        return len(self.items)


class HavlakLoopFinder:
    def __init__(self, cfg, lsg):
        self.cfg = cfg
        self.lsg = lsg
        self.non_back_preds = []
        self.back_preds = []
        self.number = []
        self.header = []
        self.type = []
        self.last = []
        self.nodes = []

    def is_ancestor(self, w, v):
        return w <= v and v <= self.last[w]

    def do_dfs(self, start):
        """Numbers the blocks in depth-first preorder from the start node;
        last[i] is the largest number below block i. An explicit stack keeps
        deep graphs off the call stack."""
        nodes = self.nodes
        number = self.number
        last = self.last
        nodes[0].init_node(start, 0)
        number[start.name] = 0
        stack = [start]
        ids = [0]
        edge = [0]
        last_id = 0
        while len(stack) > 0:
            top = len(stack) - 1
            node = stack[top]
            ei = edge[top]
            if ei < len(node.out_edges):
                edge[top] = ei + 1
                target = node.out_edges[ei]
                if number[target.name] == UNVISITED:
                    last_id += 1
                    nodes[last_id].init_node(target, last_id)
                    number[target.name] = last_id
                    stack.append(target)
                    ids.append(last_id)
                    edge.append(0)
            else:
                last[ids[top]] = last_id
                stack.pop()
                ids.pop()
                edge.pop()
        return last_id

    def identify_edges(self, size):
        number = self.number
        nodes = self.nodes
        header = self.header
        type = self.type
        for i in range(size):
            number[i] = UNVISITED
        self.do_dfs(self.cfg.start_node)
        for w in range(size):
            header[w] = 0
            type[w] = BB_NONHEADER
            block = nodes[w].block
            if block is None:
                type[w] = BB_DEAD
            else:
                self.process_edges(block, w)

    def process_edges(self, block, w):
        number = self.number
        for pred in block.in_edges:
            v = number[pred.name]
            if v != UNVISITED:
                if self.is_ancestor(w, v):
                    self.back_preds[w].append(v)
                else:
                    self.non_back_preds[w].add(v)

    def find_loops(self):
        if self.cfg.start_node is None:
            return
        size = len(self.cfg.blocks)
        non_back_preds = self.non_back_preds
        back_preds = self.back_preds
        number = self.number
        header = self.header
        type = self.type
        last = self.last
        nodes = self.nodes
        for i in range(size):
            non_back_preds.append(IntSet())
            back_preds.append([])
            number.append(UNVISITED)
            header.append(0)
            type.append(0)
            last.append(0)
            nodes.append(UnionFindNode())
        self.identify_edges(size)
        header[0] = 0
        for w in range(size - 1, -1, -1):
            node_w = nodes[w].block
            if node_w is not None:
                pool = []
                self.step_d(w, pool)
                work = pool[0:]
                if len(pool) != 0:
                    type[w] = BB_REDUCIBLE
                while len(work) > 0:
                    x = work.pop(0)
                    if non_back_preds[x.dfs_number].size() > MAX_NON_BACK_PREDS:
                        return
                    self.step_e(w, pool, work, x)
                if len(pool) > 0 or type[w] == BB_SELF:
                    loop = self.lsg.create_new_loop(node_w, type[w] != BB_IRREDUCIBLE)
                    self.set_loop_attribute(w, pool, loop)

    def step_d(self, w, pool):
        nodes = self.nodes
        for v in self.back_preds[w]:
            if v != w:
                pool.append(nodes[v].find_set())
            else:
                self.type[w] = BB_SELF

    def step_e(self, w, pool, work, x):
        nodes = self.nodes
        for i in self.non_back_preds[x.dfs_number].items:
            ydash = nodes[i].find_set()
            if not self.is_ancestor(w, ydash.dfs_number):
                self.type[w] = BB_IRREDUCIBLE
                self.non_back_preds[w].add(ydash.dfs_number)
            elif ydash.dfs_number != w and ydash not in pool:
                work.append(ydash)
                pool.append(ydash)

    def set_loop_attribute(self, w, pool, loop):
        nodes = self.nodes
        header = self.header
        node_w = nodes[w]
        node_w.loop = loop
        for node in pool:
            header[node.dfs_number] = w
            node.union(node_w)
            if node.loop is not None:
                node.loop.set_parent(loop)
            else:
                loop.add_node(node.block)


class LoopTesterApp:
    def __init__(self):
        self.cfg = ControlFlowGraph()
        self.lsg = LoopStructureGraph()

    def build_diamond(self, start):
        self.build_connect(start, start + 1)
        self.build_connect(start, start + 2)
        self.build_connect(start + 1, start + 3)
        self.build_connect(start + 2, start + 3)
        return start + 3

    def build_connect(self, start, finish):
        self.cfg.add_edge(start, finish)

    def build_straight(self, start, n):
        for i in range(n):
            self.build_connect(start + i, start + i + 1)
        return start + n

    def build_base_loop(self, start):
        header = self.build_straight(start, 1)
        diamond1 = self.build_diamond(header)
        d11 = self.build_straight(diamond1, 1)
        diamond2 = self.build_diamond(d11)
        footer = self.build_straight(diamond2, 1)
        self.build_connect(diamond2, d11)
        self.build_connect(diamond1, header)
        self.build_connect(footer, start)
        return self.build_straight(footer, 1)

    def construct_simple_cfg(self):
        self.cfg.create_node(0)
        self.build_base_loop(0)
        self.cfg.create_node(1)
        self.build_connect(0, 2)

    def construct_cfg(self, trees, par_loops, ppar_loops, pppar_loops):
        n = 2
        for _ in range(trees):
            self.cfg.create_node(n + 1)
            self.build_connect(2, n + 1)
            n = n + 1
            for _ in range(par_loops):
                top = n
                n = self.build_straight(n, 1)
                for _ in range(ppar_loops):
                    top2 = n
                    n = self.build_straight(n, 1)
                    for _ in range(pppar_loops):
                        n = self.build_base_loop(n)
                    bottom2 = self.build_straight(n, 1)
                    self.build_connect(n, top2)
                    n = bottom2
                bottom = self.build_straight(n, 1)
                self.build_connect(n, top)
                n = bottom
            self.build_connect(n, 1)

    def find_loops(self, lsg):
        HavlakLoopFinder(self.cfg, lsg).find_loops()

    def run(self, dummy_loops, find_loop_iterations, trees, par_loops, ppar_loops, pppar_loops):
        self.construct_simple_cfg()
        for _ in range(dummy_loops):
            self.find_loops(LoopStructureGraph())
        self.construct_cfg(trees, par_loops, ppar_loops, pppar_loops)
        self.find_loops(self.lsg)
        for _ in range(find_loop_iterations):
            self.find_loops(LoopStructureGraph())
        self.lsg.calculate_nesting_level()
        return [self.lsg.num_loops(), self.cfg.num_nodes(), self.lsg.root.nesting_level]


result = LoopTesterApp().run(10, 40, 3, 5, 5, 4)
print("Havlak %d %d %d" % (result[0], result[1], result[2]))
